#pragma once
// The sequence player lives with the base helpers: the engine steps characters'
// animations as the stage runs, and drawing reads what they show.
#include "base/anim.h"
