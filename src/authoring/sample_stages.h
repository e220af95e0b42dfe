#pragma once
// Stages the builder makes, for benchmarks, tests and trying the harness: a screen of
// walking computer characters, and a crowded stage of a thousand characters among
// moving block characters.
#include "engine/stage_world.h"

class cStageBuilder;

sStageDesc MakeDemoStageDesc();
// `comCount` walking characters and `blockCount` moving block characters, hit-check level 10.
sStageDesc MakeHeavyStageDesc(int comCount = 1000, int blockCount = 200);

// A small playable stage for trying the harness: a floor with a step and a pit-free
// platform, the player with the usual controls (walk left and right, button 1 jumps) and
// two computer characters patrolling between walls. `vessorin-tool sample-stage` writes it.
cStageBuilder MakeSampleStage();
