#pragma once
#include "app/player_options.h"

// Runs the player with parsed options; returns the process exit code.
int RunPlayer(const PlayerOptions& options);
