#pragma once
// Movement commands (types 2 to 10): the velocities they give a character in each
// sub-step, facing, inertia, and the aiming rule shared with aiming shots.
#include <cstdint>

#include "engine/aiming.h"

class cStageWorld;
class cChara;
class cEdMove;
class cFlowCmd;

// Working values of one running movement command.
struct sMoveWork {
  double v = 0;              // speed per sub-step (dots)
  double d = 0;              // distance (dots)
  int duration = 0;          // sub-steps
  double vx = 0, vy = 0;     // the move's velocity
  int startAngle = 0;        // degrees 0..359
  double offX = 0, offY = 0; // start offsets (dots)
  int prevFacing = -1;
  int steps = 0;             // steps run
  // Circle move.
  double radius = 0, omega = 0, theta = 0;
  int sense = 0;
  // Homing move: badness and the recorded target position.
  int badness = 0;
  double qx = 0, qy = 0;
  bool queued = false;
  // Jump: the vertical velocity was cut once (key released).
  bool cut = false;
};

// What a movement step needs from the flow that runs it.
struct sMoveCall {
  cStageWorld& w;
  cChara& c;
  const cFlowCmd& cmd;
  sMoveWork& mw;
  bool first;             // the command's first step
  int startDir;           // direction slot held when the flow started
  cChara* const* targets; // the character's four target slots (null: empty)
  bool jumpKeyHeld;       // button 1 of the player's input, for the key-adjusted jump
};

// Working values set when the flow instance is created. `durationSub` is the command's
// duration in sub-steps; the function may change it (a move given by speed and distance,
// a jump's rise time).
void InitMoveWork(const cStageWorld& w, const cChara& c, const cFlowCmd& cmd, int cloneValue, sMoveWork& mw,
                  int& durationSub);
// One sub-step of the movement command. Returns false when the command must end now
// (a move that cannot have a velocity, such as one of speed 0 given by distance).
bool RunMoveStep(sMoveCall& call);
