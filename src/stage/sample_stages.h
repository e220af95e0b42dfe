#pragma once
// Stages the builder makes, for benchmarks, tests and trying the harness: a screen of
// walking computer characters, and a crowded stage of a thousand characters among
// moving block characters. A patrol mover stands in for the movement commands of flows.
#include "stage/stage_world.h"

class cStageBuilder;

sStageDesc MakeDemoStageDesc();
// `comCount` walking characters and `blockCount` moving block characters, hit-check level 10.
sStageDesc MakeHeavyStageDesc(int comCount = 1000, int blockCount = 200);

// Hooks that move characters the way simple patrol flows would: walkers turn round
// every few seconds, block characters sway sideways and up and down.
class cPatrolHooks : public IStageHooks {
 public:
  bool Behaviour(cStageWorld& w, cChara& c) override;
};

// A small playable stage for trying the harness: a floor with a step and a pit-free
// platform, the player with the usual controls (walk left and right, button 1 jumps) and
// two computer characters patrolling between walls. `vessorin-tool sample-stage` writes it.
cStageBuilder MakeSampleStage();
