// Movement commands: each running command gives its character a velocity (or
// accelerates its push velocities) once per sub-step, as part of the character's
// behaviour step, before block collision turns velocities into positions.
#include "engine/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/flow_records.h"
#include "input/input.h"
#include "engine/stage_world.h"

namespace {

// Scales each component of a diagonal so the combined speed equals the straight speed.
const double kDiagonal = 1.0 / std::sqrt(2.0);
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

const cEdMove& MoveOf(const cFlowCmd& cmd) {
  static const cEdMove kNone;
  return cmd.m_Move ? *cmd.m_Move : kNone;
}

// At least 1, so every division by the sub-step count stays defined.
int SubSteps(const cStageWorld& w) { return std::max(1, w.m_Sub.S); }

// A zero command-facing setting lets velocity turn the character; ChangeDirection acts only when
// it is not zero.
bool TurnsByItself(const cChara& c) { return c.m_Info.m_nCommandFacing == 0; }

// Missing parameters read as 0.
int Param(const cFlowCmd& cmd, size_t i) { return i < cmd.m_Params.size() ? cmd.m_Params[i] : 0; }

// Maps any angle into 0..359; e.g. -30 gives 330 and 725 gives 5.
int Wrap360(int64_t a) {
  int64_t r = a % 360;
  return static_cast<int>(r < 0 ? r + 360 : r);
}

// Centre of the character's drawing rectangle on the screen (whole dots).
sVec2 DrawCentre(const cStageWorld& w, const cChara& c) {
  // Truncates the screen position to whole dots before adding half the drawn size, 16 dots per
  // size unit.
  double l = std::trunc(c.m_dLeft - c.m_nOffX - w.m_Camera[0].m_dPos);
  double t = std::trunc(c.m_dTop - c.m_nOffY - w.m_Camera[1].m_dPos);
  int half = 16 * c.Size();
  return {l + half, t + half};
}

sVec2 BoxCentre(const cChara& c) { return {(c.m_dLeft + c.m_dRight) / 2, (c.m_dTop + c.m_dBottom) / 2}; }

// The scroll step of an axis that auto-scrolls and is not held at a limit, else 0.
double ScrollStep(const cStageWorld& w, int axis) {
  const cCameraAxis& a = w.m_Camera[static_cast<size_t>(axis)];
  return a.AutoScrolls() ? a.SyncStep() : 0.0;
}

void FaceByVelocity(cChara& c, const cEdMove& m, double vx) {
  // A zero velocity leaves the facing as it was.
  if (!TurnsByItself(c) || m.m_nNoTurn) return;
  if (vx < 0) c.m_nFacing = 0;
  else if (vx > 0) c.m_nFacing = 1;
}

// Sets the velocity of this sub-step, or, for an inertial move, accelerates the push
// velocities towards it. False when an inertial move has no maximum speed.
bool Apply(sMoveCall& call, double vx, double vy) {
  cChara& c = call.c;
  const cEdMove& m = MoveOf(call.cmd);
  const int S = SubSteps(call.w);
  // A plain move adds to this sub-step's velocity; the vertical part applies only to flying
  // characters.
  if (!m.m_nInertia) {
    c.m_dVx += vx;
    if (c.Flying()) c.m_dVy += vy;
    FaceByVelocity(c, m, vx);
    return true;
  }
  double maxV = std::fabs(m.m_nMaxSpeed * 0.1 / S);
  // No maximum speed: the move idles until its time is up.
  if (maxV == 0.0) return true;
  // Speeds are divided by S once, accelerations twice.
  auto accel = [&](double& push, bool& decay, double target) {
    // A zero target leaves the push velocity and its decay flag untouched.
    if (target == 0.0) return;
    double a = target / S;
    // Accelerating against the current push is scaled by the brake factor and marks the push as
    // decaying; e.g. push 1.0, a -0.2 and brake 2 give 0.6.
    if ((push > 0 && a < 0) || (push < 0 && a > 0)) {
      a *= m.m_dBrakeFactor;
      decay = true;
    } else {
      decay = false;
    }
    // Clamped to plus or minus maxV; e.g. maximum speed 30 with S 2 gives maxV 1.5.
    push = std::clamp(push + a, -maxV, maxV);
  };
  accel(c.m_dPushVx, c.m_bPushDecayX, vx);
  if (c.Flying()) accel(c.m_dPushVy, c.m_bPushDecayY, vy);
  FaceByVelocity(c, m, vx);
  return true;
}

sVec2 VelocityForCode(int resolved, double v) {
  // Codes 2 and 3 move along x, 6 and 7 along y, and 8 to 11 diagonally with each part scaled by
  // kDiagonal; any other code stands still. E.g. v 2 with code 11 gives about (1.41, 1.41).
  switch (resolved) {
    case 2: return {-v, 0};
    case 3: return {v, 0};
    case 6: return {0, -v};
    case 7: return {0, v};
    case 8: return {-v * kDiagonal, -v * kDiagonal};
    case 9: return {-v * kDiagonal, v * kDiagonal};
    case 10: return {v * kDiagonal, -v * kDiagonal};
    case 11: return {v * kDiagonal, v * kDiagonal};
    default: return {0, 0};
  }
}

sVec2 AngleVelocity(int angle, double v) {
  // Angle 0 gives (-v, 0) and 90 gives (0, -v).
  double a = angle * kDegToRad;
  return {-std::cos(a) * v, -std::sin(a) * v};
}

// The point a move with a target position aims at (world dots).
sVec2 TargetPoint(const cStageWorld& w, const cChara& c, const cEdMove& m, const sMoveWork& mw) {
  // Mode 1 measures from the map's first cell inside the margin (320 dots on each axis), mode 2
  // from the camera position, and any other mode from the character's box centre.
  switch (m.m_nCoordMode) {
    case 1: return {kGridMargin * 32.0 + mw.offX, kGridMargin * 32.0 + mw.offY};
    case 2: return {w.m_Camera[0].m_dPos + mw.offX, w.m_Camera[1].m_dPos + mw.offY};
    default: {
      sVec2 ctr = BoxCentre(c);
      return {ctr.x + mw.offX, ctr.y + mw.offY};
    }
  }
}

void FirstStepCommon(sMoveCall& call) {
  const cEdMove& m = MoveOf(call.cmd);
  cChara& c = call.c;
  int clone = c.m_nCloneValue;
  // E.g. clone value 2, 15 per clone and base angle 30 give 60, or 300 when mirrored for facing 1;
  // the 64-bit product cannot overflow.
  int64_t a = static_cast<int64_t>(clone) * m.m_nAnglePerClone + m.m_nAngle;
  if (m.m_nMirrorAngle && c.m_nFacing == 1) a = 360 - a;
  call.mw.startAngle = Wrap360(a);
  // Target offsets are blocks of 32 dots plus dots, negated per axis for facing 1 when that axis
  // mirrors.
  call.mw.offX = m.m_nTargetXBlocks * 32.0 + m.m_nTargetXDots;
  call.mw.offY = m.m_nTargetYBlocks * 32.0 + m.m_nTargetYDots;
  if (m.m_nMirrorX && c.m_nFacing == 1) call.mw.offX = -call.mw.offX;
  if (m.m_nMirrorY && c.m_nFacing == 1) call.mw.offY = -call.mw.offY;
}

bool StraightMove(sMoveCall& call) {
  cChara& c = call.c;
  const cEdMove& m = MoveOf(call.cmd);
  sMoveWork& mw = call.mw;
  // The velocity is worked out once, on the first step, and kept in the work data for the rest of
  // the move.
  if (call.first) {
    FirstStepCommon(call);
    sVec2 vel;
    if (m.m_nTargetMode == 1) {
      sVec2 p = TargetPoint(call.w, c, m, mw);
      sVec2 ctr = BoxCentre(c);
      vel = AimVelocity(ctr.x, ctr.y, p.x, p.y, mw.v);
    } else {
      int code = ResolveDirection(m.m_nDirection, c.m_nFacing, c.Flying(), call.startDir);
      // Any angle setting replaces the fixed direction vectors with the angle of the resolved
      // direction plus the start angle.
      bool angled = m.m_nAngle != 0 || m.m_nAnglePerClone != 0;
      vel = angled ? AngleVelocity(DirectionBaseAngle(code) + mw.startAngle, mw.v) : VelocityForCode(code, mw.v);
    }
    mw.vx = vel.x;
    mw.vy = vel.y;
    mw.prevFacing = c.m_nFacing;
  } else if (m.m_nFollowFacing && TurnsByItself(c) && c.m_nFacing != mw.prevFacing) {
    mw.vx = -mw.vx;
    mw.vy = -mw.vy;
  }
  bool ok = Apply(call, mw.vx, c.Flying() ? mw.vy : 0.0);
  // Recorded after Apply, so a turn made by Apply itself is not taken as a new turn that would
  // reverse the velocity on the next step.
  mw.prevFacing = c.m_nFacing;
  return ok;
}

bool GroundTurnBack(sMoveCall& call) {
  cChara& c = call.c;
  // Only grounded characters walk here; a flying one gets no velocity.
  if (c.Flying()) return true;
  cStageWorld& w = call.w;
  const double v = call.mw.v;
  auto along = [&] { return c.m_nFacing == 1 ? v : -v; };
  // While knocked back it only keeps walking along its facing.
  if (c.m_dKnockVx != 0 || c.m_dKnockVy != 0) {
    c.m_dVx += along();
    return true;
  }
  // After a bump it turns round and its walk velocity reverses.
  if (c.m_bBumped) {
    double before = along();
    int oldFacing = c.m_nFacing;
    c.m_nFacing = 1 - c.m_nFacing;
    c.m_bBumped = false;
    double vx = -before;
    // When riding another character, d is how far that character's left edge lies from the
    // recorded ride box; e.g. facing 1, v 2 and d -3 count as against and give -8, while d 3 gives
    // 1.
    if (const cChara* b = w.FindChara(c.m_nRideId)) {
      double d = b->m_dLeft - c.m_RideBox.left;
      bool against = (oldFacing == 1 && d < 0) || (oldFacing == 0 && d > 0);
      vx = against ? 2 * d - before : d - before;
    }
    c.m_dVx += vx;
    return true;
  }
  // Looks at the row just below the feet, clamped to the last grid row, under both bottom corners.
  int row = cMapGrid::DotToCell(c.m_dBottom + 1.1);
  row = std::min(row, w.m_Grid.Rows() - 1);
  const cMapCell& l = w.m_Grid.At(cMapGrid::DotToCell(c.m_dLeft), row);
  const cMapCell& r = w.m_Grid.At(cMapGrid::DotToCell(c.m_dRight), row);
  bool ls = w.Solidity(l, c) != 0, rs = w.Solidity(r, c) != 0;
  // With ground under only one corner it turns toward that corner; with ground under both or
  // neither the facing stays.
  if (ls && !rs) c.m_nFacing = 0;
  else if (!ls && rs) c.m_nFacing = 1;
  c.m_dVx += along();
  return true;
}

bool CircleMove(sMoveCall& call) {
  cChara& c = call.c;
  const cEdMove& m = MoveOf(call.cmd);
  sMoveWork& mw = call.mw;
  // Zero sweep keeps the character still and returns true; an infinite or NaN omega returns false,
  // which RunMoveStep reports as failure.
  if (mw.omega == 0.0 || !std::isfinite(mw.omega)) {
    // A circle of no sweep idles for its time; only a real division by zero ends it.
    c.m_dVx = 0;
    if (c.Flying()) c.m_dVy = 0;
    return std::isfinite(mw.omega);
  }
  if (call.first) {
    mw.theta = mw.startAngle;
    int sense = m.m_nTurnSense;
    // Senses 2 and 3 take the turning sense from the facing, 3 being the reverse of 2; any value
    // other than 1 ends up as 0.
    if (sense == 2) sense = c.m_nFacing == 0 ? 0 : 1;
    else if (sense == 3) sense = c.m_nFacing == 0 ? 1 : 0;
    mw.sense = sense == 1 ? 1 : 0;
  }
  double th = mw.theta * kDegToRad;
  // Arc per step: radius times omega in radians; e.g. radius 32 and omega 2 give about 1.12 dots.
  double k = kDegToRad * mw.radius * mw.omega;
  // Sets the velocity outright rather than adding to it; a locked axis gets 0.
  c.m_dVx = m.m_nNoMoveX ? 0.0 : -k * std::cos(th);
  if (c.Flying()) c.m_dVy = m.m_nNoMoveY ? 0.0 : (mw.sense == 1 ? k * std::sin(th) : -k * std::sin(th));
  // The angle advances after use and is kept in 0..360.
  mw.theta += mw.omega;
  while (mw.theta >= 360.0) mw.theta -= 360.0;
  while (mw.theta < 0.0) mw.theta += 360.0;
  FaceByVelocity(c, m, c.m_dVx);
  return true;
}

// Velocity towards a point (screen dots) by the rules of aiming at a point; may snap.
sVec2 AimAtPoint(sMoveCall& call, const cChara* target, double px, double py) {
  cStageWorld& w = call.w;
  cChara& c = call.c;
  const cEdMove& m = MoveOf(call.cmd);
  const double v = call.mw.v;
  sVec2 ctr = DrawCentre(w, c);
  sVec2 vel;
  // Both axes are aimed only for a flying character with neither axis locked.
  bool both = c.Flying() && !m.m_nNoMoveX && !m.m_nNoMoveY;
  bool moveX = true, moveY = false;
  if (both) {
    moveY = true;
    bool targetSync = target && target->m_Info.m_nAutoScrollSync != 0;
    double sx = ScrollStep(w, 0), sy = ScrollStep(w, 1);
    if (v >= 0) {
      vel = AimVelocity(ctr.x, ctr.y, px, py, v);
      // For an unsynced target the scroll step is taken off the velocity; a synced target chased
      // by an unsynced character while the camera scrolls gets a leading velocity instead.
      if (!targetSync) {
        vel.x -= sx;
        vel.y -= sy;
      } else if (!c.m_Info.m_nAutoScrollSync && (sx != 0 || sy != 0)) {
        vel = LeadVelocity(px - ctr.x, py - ctr.y, sx, sy, v, vel);
      }
    } else {
      // A negative speed flees diagonally at |v| times kDiagonal per axis; the scroll step comes
      // off only when exactly one of the two is synced.
      double a = -v * kDiagonal;
      vel.x = ctr.x < px ? -a : a;  // away from the point; a tie moves right
      vel.y = ctr.y < py ? -a : a;
      if (targetSync != (c.m_Info.m_nAutoScrollSync != 0)) {
        vel.x -= sx;
        vel.y -= sy;
      }
    }
  } else if (c.Flying() && m.m_nNoMoveX && !m.m_nNoMoveY) {
    // With x locked a flying character moves only vertically; in the remaining case it moves only
    // horizontally, at full speed.
    moveX = false;
    moveY = true;
    vel.y = ctr.y >= py ? -v : v;
  } else {
    vel.x = ctr.x >= px ? -v : v;
  }
  // When the point is closer than one step on every moving axis, the character is put on it and
  // gets no velocity.
  if (m.m_nSnapToAim) {
    double dx = px - ctr.x, dy = py - ctr.y;
    bool nearX = !moveX || std::fabs(dx) < std::fabs(moveX ? v : 0);
    bool nearY = !moveY || std::fabs(dy) < std::fabs(v);
    if (nearX && nearY) {
      if (moveX) c.m_dLeft += dx;
      if (moveY) c.m_dTop += dy;
      c.Recompute();
      return {0, 0};
    }
  }
  return vel;
}

sVec2 TargetAimPoint(const cStageWorld& w, const cChara& t, const sMoveWork& mw) {
  sVec2 p = DrawCentre(w, t);
  return {p.x + mw.offX, p.y + mw.offY};
}

sVec2 Rotate(sVec2 v, int degrees) {
  if (degrees == 0) return v;
  double a = degrees * kDegToRad;
  return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

const cChara* TargetIn(const sMoveCall& call, int slot) {
  // Slot numbers are masked to 0..3; no target list means no target.
  const cChara* t = call.targets ? call.targets[slot & 3] : nullptr;
  return t;
}

bool ChargeMove(sMoveCall& call) {
  const cEdMove& m = MoveOf(call.cmd);
  sMoveWork& mw = call.mw;
  // The aim is taken once, rotated by the start angle, and reused; a missing or dead target leaves
  // a zero velocity for the whole move.
  if (call.first) {
    FirstStepCommon(call);
    mw.vx = mw.vy = 0;
    const cChara* t = TargetIn(call, m.m_nTargetSlot);
    if (t && !t->m_bDead) {
      sVec2 p = TargetAimPoint(call.w, *t, mw);
      sVec2 vel = Rotate(AimAtPoint(call, t, p.x, p.y), mw.startAngle);
      mw.vx = vel.x;
      mw.vy = vel.y;
    }
  }
  return Apply(call, mw.vx, mw.vy);
}

bool HomingMove(sMoveCall& call) {
  const cEdMove& m = MoveOf(call.cmd);
  sMoveWork& mw = call.mw;
  if (call.first) FirstStepCommon(call);
  const cChara* t = TargetIn(call, m.m_nTargetSlot);
  // Without a live target nothing is applied this step.
  if (!t || t->m_bDead) return true;
  // A standing character homes horizontally only, and not at all without that axis.
  if (!call.c.Flying() && m.m_nNoMoveX) return true;
  sVec2 now = TargetAimPoint(call.w, *t, mw);
  // With no lag it re-aims at the target every step.
  if (mw.badness <= 0) {
    sVec2 vel = AimAtPoint(call, t, now.x, now.y);
    mw.vx = vel.x;
    mw.vy = vel.y;
  } else if (!mw.queued) {
    mw.qx = now.x;
    mw.qy = now.y;
    mw.queued = true;
    sVec2 vel = AimAtPoint(call, t, now.x, now.y);
    mw.vx = vel.x;
    mw.vy = vel.y;
  } else if (mw.steps % mw.badness == 0) {
    sVec2 vel = AimAtPoint(call, t, mw.qx, mw.qy);
    mw.vx = vel.x;
    mw.vy = vel.y;
    mw.qx = now.x;
    mw.qy = now.y;
  }
  return Apply(call, mw.vx, mw.vy);
}

bool AvoidOffScreen(sMoveCall& call) {
  cStageWorld& w = call.w;
  cChara& c = call.c;
  const cEdMove& m = MoveOf(call.cmd);
  const double v = call.mw.v;
  int code = ResolveDirection(m.m_nDirection, c.m_nFacing, c.Flying(), call.startDir);
  bool left = code == 2 || code == 8 || code == 9, right = code == 3 || code == 10 || code == 11;
  bool up = code == 6 || code == 8 || code == 10, down = code == 7 || code == 9 || code == 11;
  // Edges are taken relative to the camera, so the limits are in screen dots.
  double sl = c.m_dLeft - w.m_Camera[0].m_dPos, sr = c.m_dRight - w.m_Camera[0].m_dPos;
  double st = c.m_dTop - w.m_Camera[1].m_dPos, sb = c.m_dBottom - w.m_Camera[1].m_dPos;
  double sx = ScrollStep(w, 0), sy = ScrollStep(w, 1);
  double vx = 0, vy = 0;
  // A move heading past a screen limit is turned back at v plus that axis's scroll step.
  if (right && sl > 608) vx = -v + sx;
  if (left && sr < 32) vx = v + sx;
  if (down && st > 448) vy = -v + sy;
  if (up && sb < 32) vy = v + sy;
  // Never away into the margin.
  if (vx < 0 && c.m_dLeft + vx < kGridMargin * 32.0) vx = 0;
  if (vx > 0 && c.m_dRight + vx >= w.m_nMapRight) vx = 0;
  if (vy < 0 && c.m_dTop + vy < kGridMargin * 32.0) vy = 0;
  if (vy > 0 && c.m_dBottom + vy >= w.m_nMapBottom) vy = 0;
  return Apply(call, vx, vy);
}

void DisableMovement(cChara& c) {
  // Clears the own, push and knockback velocities, then sets the disabled flag.
  c.m_dVx = c.m_dVy = 0;
  c.m_dPushVx = c.m_dPushVy = 0;
  c.m_dKnockVx = c.m_dKnockVy = 0;
  c.m_bMoveDisabled = true;
}

void ChangeDirection(sMoveCall& call) {
  cChara& c = call.c;
  // Applies only to characters whose facing is set by commands.
  if (TurnsByItself(c)) return;
  const int S = SubSteps(call.w);
  // Acts when the step count is a multiple of 6 times S, 0 included.
  if (call.mw.steps % (6 * S) != 0) return;
  int opt = Param(call.cmd, 0);
  auto towards = [&](const cChara* t, bool away) {
    if (!t) return;
    double mine = (c.m_dLeft + c.m_dRight) / 2, theirs = (t->m_dLeft + t->m_dRight) / 2;
    int f = theirs > mine ? 1 : 0;
    c.m_nFacing = away ? 1 - f : f;
  };
  // Options 2 to 9 take target slots 0 to 3 in pairs, odd options facing away; e.g. option 5 faces
  // away from slot 1.
  if (opt == 0) c.m_nFacing = 0;
  else if (opt == 1) c.m_nFacing = 1;
  else if (opt >= 2 && opt <= 9) towards(TargetIn(call, (opt - 2) / 2), (opt & 1) != 0);
  else if (opt == 10 || opt == 11) {
    // The side where a block was last touched, in this sub-step or an earlier one.
    int side = c.m_nLastBlockSide;
    // A negative side means none is recorded, and the facing stays.
    if (side >= 0) c.m_nFacing = opt == 10 ? side : 1 - side;
  }
}

bool Jump(sMoveCall& call) {
  cStageWorld& w = call.w;
  cChara& c = call.c;
  sMoveWork& mw = call.mw;
  int mode = Param(call.cmd, 0);
  if (call.first) {
    bool forbidden = false;
    // Only a player can be forbidden to jump.
    if (c.IsPlayer()) forbidden = static_cast<cPlayerChara&>(c).m_bJumpForbidden;
    // No new jump while one runs or during knockback; the move still reports success.
    if (c.m_bJumping || c.m_dKnockVx != 0 || c.m_dKnockVy != 0 || forbidden) return true;
    double h = Param(call.cmd, 2);
    if (mode == 2 && c.IsPlayer()) {
      // Between the minimum and the maximum height by the share of the speed limit.
      double share = w.m_Sub.vmax > 0 ? std::min(1.0, std::fabs(c.m_dPushVx) / w.m_Sub.vmax) : 0.0;
      // E.g. minimum 2, maximum 6 and half the speed limit give height 4; a zero speed limit uses
      // the minimum.
      double lo = Param(call.cmd, 3), hi = Param(call.cmd, 4);
      h = lo + (hi - lo) * share;
    }
    double vy = w.JumpVelocity(h, c.IsPlayer());
    // A character riding another jumps 2% faster when this is the last sub-step.
    if (c.m_bRiding && w.m_nSubStep == w.m_Sub.S) vy *= 1.02;
    c.m_dVy = vy;
    c.m_bAirborne = true;
    c.m_bJumping = true;
    c.m_bRiding = false;
    mw.cut = false;
    return true;
  }
  // Jump mode 1 lets a player cut a rising jump to 30% of its speed, once, when the jump key is
  // released.
  if (mode == 1 && c.IsPlayer() && !mw.cut && c.m_dVy < 0 && !call.jumpKeyHeld) {
    c.m_dVy *= 0.3;
    mw.cut = true;
  }
  return true;
}

}  // namespace

void InitMoveWork(const cStageWorld& w, const cChara& c, const cFlowCmd& cmd, int clone, sMoveWork& mw,
                  int& durationSub) {
  const cEdMove& m = MoveOf(cmd);
  const int S = SubSteps(w);
  // Resets all work data before filling it.
  mw = sMoveWork{};
  // A base value plus its increment per clone value, in 64 bits.
  auto byClone = [clone](int16_t base, int16_t perClone) {
    // E.g. base 20, 5 per clone and clone value 3 give 35.
    return static_cast<int64_t>(base) + static_cast<int64_t>(perClone) * clone;
  };
  // Speed is in tenths of a dot, spread over the sub-steps; e.g. 20 with S 2 gives 1.0 per
  // sub-step.
  mw.v = byClone(m.m_nSpeed, m.m_nSpeedPerClone) * 0.1 / S;
  double units = static_cast<double>(byClone(m.m_nDistance, m.m_nDistancePerClone));
  // Distance unit 1 counts dots; any other unit counts 16 dots.
  mw.d = m.m_nDistanceUnit == 1 ? units : units * 16.0;
  mw.duration = durationSub;
  const int type = cmd.m_nType;
  if (type == 2 || type == 3 || type == 5 || type == 7) {
    if (m.m_nGivenPair == 1) {
      // Time and distance: a zero time has no speed.
      mw.v = durationSub > 0 ? mw.d / durationSub : 0.0;
    } else if (m.m_nGivenPair == 2) {
      // Speed and distance: a zero speed never arrives; the move ends at once.
      if (mw.v == 0.0) {
        durationSub = 0;
      } else {
        // E.g. 160 dots at 2 per sub-step give 80 sub-steps; the count is capped at 2e9 so it fits
        // an int.
        double t = std::fabs(mw.d / mw.v);
        durationSub = t >= 2e9 ? 2000000000 : static_cast<int>(t);
      }
      // A negative speed keeps its sign: the move goes the other way.
    }
  } else if (type == 4) {
    // The radius is clamped to 0..20 units of 16 dots, at most 320.
    mw.radius = std::clamp<int64_t>(byClone(m.m_nRadiusOrLag, m.m_nRadiusOrLagPerClone), 0, 20) * 16.0;
    double start = static_cast<double>(m.m_nAngle) + static_cast<double>(m.m_nAnglePerClone) * clone;
    double end = static_cast<double>(m.m_nDistance) + static_cast<double>(m.m_nDistancePerClone) * clone;
    // Mirroring for facing 1 turns both the start and the end by 180 degrees.
    if (c.m_nFacing == 1 && m.m_nMirrorX) {
      start += 180;
      end += 180;
    }
    mw.startAngle = Wrap360(static_cast<int64_t>(start));
    double span = std::fabs(end - start);
    if (m.m_nGivenPair == 1) {
      // The angular speed is given (speed field, degrees per frame in tenths).
      mw.omega = mw.v;
      double t = mw.omega != 0.0 ? span / std::fabs(mw.omega) : 0.0;
      durationSub = mw.omega != 0.0 ? static_cast<int>(std::min(t, 2e9)) : 0;
    } else {
      // A sweep over no time is a real division by zero (the move ends); no sweep idles.
      mw.omega = durationSub > 0 ? span / durationSub
                                 : (span == 0.0 ? 0.0 : std::numeric_limits<double>::infinity());
    }
  } else if (type == 6) {
    // Lag in steps, clamped so a negative value means no lag.
    mw.badness = static_cast<int>(std::clamp<int64_t>(byClone(m.m_nRadiusOrLag, m.m_nRadiusOrLagPerClone), 0, 1000000));
  } else if (type == 10) {
    double v = w.JumpVelocity(Param(cmd, 2), c.IsPlayer());
    // Rise time times 6 times S sub-steps, clamped to fit an int.
    int64_t rise = static_cast<int64_t>(w.JumpRiseTime(v)) * 6 * S;
    durationSub = static_cast<int>(std::clamp<int64_t>(rise, 0, 2000000000));
  }
  // Stored again because durationSub may have changed above.
  mw.duration = durationSub;
}

bool RunMoveStep(sMoveCall& call) {
  bool ok = true;
  switch (call.cmd.m_nType) {
    case 2: ok = StraightMove(call); break;
    case 3: ok = GroundTurnBack(call); break;
    case 4: ok = CircleMove(call); break;
    case 5: ok = ChargeMove(call); break;
    case 6: ok = HomingMove(call); break;
    case 7: ok = AvoidOffScreen(call); break;
    case 8: DisableMovement(call.c); break;
    case 9: ChangeDirection(call); break;
    case 10: ok = Jump(call); break;
    default: break;
  }
  // Counted after the call, so the first call after InitMoveWork sees 0.
  ++call.mw.steps;
  // Any non-finite velocity component is zeroed before failure is reported.
  if (!ok || !std::isfinite(call.c.m_dVx) || !std::isfinite(call.c.m_dVy)) {
    // No usable velocity (a division by zero in the author's numbers): stand still.
    if (!std::isfinite(call.c.m_dVx)) call.c.m_dVx = 0;
    if (!std::isfinite(call.c.m_dVy)) call.c.m_dVy = 0;
    return false;
  }
  return true;
}
