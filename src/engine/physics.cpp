// Character motion through the tile map: the sub-step moves, gravity, block solidity,
// edge probing, wall, floor and ceiling collision, the block under the player's feet
// and the screen edges.
#include <cmath>
#include <cstdlib>

#include "base/report.h"
#include "engine/stage_world.h"

namespace {
constexpr int kSoundJumpBlock = 10;

// NaN falls through both tests and is returned unchanged.
double ClampAbs(double v, double limit) {
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}

// Never crosses zero: 0.3 moved by 0.5 gives 0.
double TowardZero(double v, double amount) {
  if (v > 0) return v - amount > 0 ? v - amount : 0.0;
  if (v < 0) return v + amount < 0 ? v + amount : 0.0;
  return v;
}

// Dot coordinate to a whole-dot integer as the probes use it.
int Dot(double d) {
  // NaN and values outside the int range become -1.
  if (!(d > -2147483648.0) || !(d < 2147483647.0)) return -1;
  return static_cast<int>(d);
}
}  // namespace

// Samples the column at x from the top edge downward in steps of m_nH1 - 1 dots, Size() + 1
// samples in all. Size 2 with m_nH1 16 samples top, top+15 and top+30. It returns the most solid
// cell, the earliest one on a tie.
const cMapCell& cStageWorld::ProbeVertical(const cChara& c, double x, int& solidity) const {
  int cx = cMapGrid::DotToCell(x);
  int n = c.Size() + 1;
  const cMapCell* best = &m_Grid.At(cx, cMapGrid::DotToCell(c.m_dTop));
  int bestS = Solidity(*best, c);
  for (int k = 1; k < n; ++k) {
    double y = c.m_dTop + static_cast<double>(k) * (c.m_nH1 - 1);
    const cMapCell& cell = m_Grid.At(cx, cMapGrid::DotToCell(y));
    int s = Solidity(cell, c);
    if (s > bestS) {
      bestS = s;
      best = &cell;
    }
  }
  solidity = bestS;
  return *best;
}

const cMapCell& cStageWorld::ProbeHorizontal(const cChara& c, double y, int& solidity) const {
  int cy = cMapGrid::DotToCell(y);
  int n = c.Size() + 1;
  const cMapCell* best = &m_Grid.At(cMapGrid::DotToCell(c.m_dLeft), cy);
  int bestS = Solidity(*best, c);
  double bestX = c.m_dLeft;
  for (int k = 1; k < n; ++k) {
    double x = c.m_dLeft + static_cast<double>(k) * (c.m_nW1 - 1);
    const cMapCell& cell = m_Grid.At(cMapGrid::DotToCell(x), cy);
    int s = Solidity(cell, c);
    if (s < bestS) continue;
    if (s == bestS) {
      // Equal strength: the sample nearer the middle of the edge, the earlier on a tie.
      double mid = (Dot(c.m_dLeft) + Dot(c.m_dRight)) / 2;
      // The strict comparison keeps the earlier sample when both are equally far from the middle.
      if (!(std::fabs(x - mid) < std::fabs(bestX - mid))) continue;
    }
    bestS = s;
    best = &cell;
    bestX = x;
  }
  solidity = bestS;
  return *best;
}

const cMapCell& cStageWorld::ProbeFeet(const cChara& c, double y, int& solidity) const {
  int cy = cMapGrid::DotToCell(y);
  int t = c.Size();
  // Always an even number of intervals, so there is always a middle sample. Size 1 with width 16
  // gives 3 samples: left, left+8 and the right edge.
  int m = (t % 2 == 1) ? t + 2 : t + 1;
  int step = c.m_nWidth / (m - 1);
  int mid = (Dot(c.m_dLeft) + Dot(c.m_dRight)) / 2;
  const cMapCell* best = nullptr;
  // Starting at -1, the first sample is always taken.
  int bestS = -1;
  double bestDist = 0;
  for (int k = 0; k < m; ++k) {
    double x = (k == m - 1) ? c.m_dRight : c.m_dLeft + static_cast<double>(k) * step;
    const cMapCell& cell = m_Grid.At(cMapGrid::DotToCell(x), cy);
    int s = Solidity(cell, c);
    double dist = std::fabs(x - mid);
    if (s > bestS || (s == bestS && dist < bestDist)) {
      bestS = s;
      best = &cell;
      bestDist = dist;
    }
  }
  solidity = bestS;
  return *best;
}

bool cStageWorld::CornersSolid(const cChara& c) const {
  const double xs[2] = {c.m_dLeft, c.m_dRight};
  const double ys[2] = {c.m_dTop, c.m_dBottom};
  for (double y : ys)
    for (double x : xs)
      if (Solidity(m_Grid.AtDot(x, y), c) != 0) return true;
  return false;
}

double cStageWorld::JumpVelocity(double halfBlocks, bool player) const {
  double g = m_Sub.g;
  // g 1 and 2 half-blocks give inner = 1 × (1 + 256) = 257, so v ≈ -(1 + 16.03)/2 ≈ -8.52.
  double inner = g * (g + 8.0 * 16.0 * halfBlocks);
  // Gravity of 0, below 0 or not a number has no jump that ends: no velocity at all.
  if (!(g > 0.0) || !(inner >= 0.0) || !std::isfinite(inner)) return 0.0;
  double v = -(g + std::sqrt(inner)) / 2.0;
  // The player's jump is scaled by the stage gravity setting: gravity 2 gives a factor of 0.94.
  if (player) v *= (0.99 - 0.025 * m_Desc.gravity);
  return v;
}

int cStageWorld::JumpRiseTime(double v) const {
  double g = m_Sub.g;
  int S = m_Sub.S;
  if (!(g > 0.0) || !std::isfinite(v)) return 1;
  double q = v / g;
  if (!(q > -1e9 && q < 1e9)) return 1;
  // q is truncated toward zero. S 2, g 0.25 and v -10 give q -40 and a 42, so t = 42/2/6 + 1 = 4
  // with integer division.
  long long a = static_cast<long long>(S) - static_cast<long long>(q);
  long long t = a / S / 6 + 1;
  if (t < 1) t = 1;
  if (t > 1000000) t = 1000000;
  return static_cast<int>(t);
}

void cStageWorld::BuildBox(cChara& c) {
  const sBoxSize& b = c.IsPlayer() ? (c.Flying() ? m_Desc.playerFly : m_Desc.playerStand)
                                   : (c.Flying() ? m_Desc.comFly : m_Desc.comStand);
  // The box is held to 1..32 dots per unit and then multiplied by Size(). w 20 at size 2 gives
  // width 40 and an x offset of (12/2)×2 = 12.
  int w = b.w < 1 ? 1 : (b.w > 32 ? 32 : b.w);
  int h = b.h < 1 ? 1 : (b.h > 32 ? 32 : b.h);
  int t = c.Size();
  c.m_nW1 = w;
  c.m_nH1 = h;
  c.m_nWidth = w * t;
  c.m_nHeight = h * t;
  c.m_nOffX = (32 - w) / 2 * t;
  c.m_nOffY = (b.bottom ? 32 - h : (32 - h) / 2) * t;
}

void cStageWorld::SetFlying(cChara& c, bool flying) {
  if (c.Flying() == flying) return;
  // Keeps the cell origin fixed, so the new box is offset from the same cell corner.
  double cellX = c.m_dLeft - c.m_nOffX;
  double cellY = c.m_dTop - c.m_nOffY;
  c.m_nFlying = flying ? 1 : 0;
  BuildBox(c);
  c.m_dLeft = cellX + c.m_nOffX;
  c.m_dTop = cellY + c.m_nOffY;
  c.Recompute();
  // Landing clears both the own and the push velocities.
  if (!flying) {
    c.m_dVx = c.m_dVy = 0;
    c.m_dPushVx = c.m_dPushVy = 0;
  }
  if (c.IsPlayer()) static_cast<cPlayerChara&>(c).m_nFlyChangeAge = 0;
}

void cStageWorld::FollowPlayer() {
  cPlayerChara* p = Player();
  if (!p) return;
  m_Camera[0].Follow(p->m_dLeft, p->m_nWidth);
  m_Camera[1].Follow(p->m_dTop, p->m_nHeight);
}

int cStageWorld::MoveHorizontal(cChara& c) {
  // Knock-back replaces the horizontal velocity outright; otherwise the decayed push is added to
  // it.
  if (c.m_dKnockVx != 0) {
    c.m_dVx = c.m_dKnockVx;
  } else if (c.m_dPushVx != 0) {
    if (c.m_bPushDecayX) c.m_dPushVx = TowardZero(c.m_dPushVx, c.m_dPushDecay);
    double push = c.m_dPushVx;
    if (c.IsPlayer()) {
      auto& p = static_cast<cPlayerChara&>(c);
      if (p.m_bSpeedScaled) push *= static_cast<double>(p.m_nEffectValue) / 100.0;
    }
    c.m_dVx += push;
  }
  // Clamped before the move, so no sub-step moves more than vmax dots.
  c.m_dVx = ClampAbs(c.m_dVx, m_Sub.vmax);
  c.m_dLeft += c.m_dVx;
  int result = MOVE_OK;
  if (c.IsPlayer()) {
    FollowPlayer();
    if (!c.Flying()) {
      if (c.m_dLeft < m_Camera[0].m_nLowest) c.m_dLeft = m_Camera[0].m_nLowest;
      // Keeps the last dot at m_nMapRight - 1.
      if (c.m_dLeft + c.m_nWidth - 1 >= m_nMapRight) c.m_dLeft = m_nMapRight - c.m_nWidth;
    } else {
      if (c.m_dLeft < m_Camera[0].m_dLower) c.m_dLeft = m_Camera[0].m_dLower;
      if (c.m_dLeft + c.m_nWidth - 1 >= m_Camera[0].m_dUpper) c.m_dLeft = m_Camera[0].m_dUpper - c.m_nWidth;
    }
  } else {
    if (c.m_dLeft < 0) {
      c.m_dLeft = 0;
      // Other characters leaving the padded area are pulled back and reported for removal.
      result = MOVE_REMOVE;
    } else if (c.m_dLeft + c.m_nWidth - 1 >= m_nPaddedW) {
      c.m_dLeft = m_nPaddedW - c.m_nWidth;
      result = MOVE_REMOVE;
    }
  }
  c.Recompute();
  return result;
}

void cStageWorld::ApplyGravity(cChara& c) {
  // Skipped while flying, riding, move-disabled or knocked upward.
  if (c.Flying() || c.m_bRiding || c.m_bMoveDisabled || c.m_dKnockVy < 0) return;
  c.m_dVy += m_Sub.g;
}

int cStageWorld::MoveVertical(cChara& c) {
  if (c.m_dKnockVy != 0) {
    if (c.Flying()) {
      c.m_dVy += c.m_dKnockVy;
    } else {
      bool grounded = c.m_bRiding || (c.m_pUnderFeet && Solidity(*c.m_pUnderFeet, c) != 0);
      // A downward knock on the ground is dropped. Otherwise the previous knock is swapped for the
      // current one, so knock does not pile up: vy 5 with previous knock 3 and current 2.5 becomes
      // 4.5.
      if (grounded && c.m_dKnockVy > 0)
        c.m_dKnockVy = 0;
      else
        c.m_dVy = c.m_dKnockVy + (c.m_dVy - c.m_dPrevKnockVy);
    }
  } else if (c.Flying() && c.m_dPushVy != 0) {
    if (c.m_bPushDecayY) c.m_dPushVy = TowardZero(c.m_dPushVy, c.m_dPushDecay);
    c.m_dVy += c.m_dPushVy;
  }
  // Stored so the next sub-step can take this knock back out.
  c.m_dPrevKnockVy = c.m_dKnockVy;
  c.m_dVy = ClampAbs(c.m_dVy, m_Sub.vmax);
  c.m_dTop += c.m_dVy;
  int result = MOVE_OK;
  if (c.IsPlayer() && c.Flying()) {
    FollowPlayer();
    if (c.m_dTop < m_Camera[1].m_dLower) c.m_dTop = m_Camera[1].m_dLower;
    if (c.m_dTop + c.m_nHeight - 1 >= m_Camera[1].m_dUpper) c.m_dTop = m_Camera[1].m_dUpper - c.m_nHeight;
  } else {
    bool outTop = false, outBottom = false, below = false;
    if (c.m_dTop < 0) {
      c.m_dTop = 0;
      outTop = true;
    } else if (c.m_dTop + c.m_nHeight - 1 >= m_nPaddedH) {
      c.m_dTop = m_nPaddedH - c.m_nHeight;
      outBottom = true;
    }
    // Sinking past the map bottom is deadly for walkers even inside the padded area.
    if (c.m_dTop + c.m_nHeight - 1 >= m_nMapBottom) below = true;
    if (!c.Flying() && (below || outBottom)) result = MOVE_DEADLY;
    if (c.Flying() && !c.IsPlayer() && (outTop || outBottom)) result = MOVE_REMOVE;
  }
  c.Recompute();
  if (c.IsPlayer()) FollowPlayer();
  return result;
}

int cStageWorld::CollideWalls(cChara& c) {
  // A flying character in block mode 0 passes through blocks.
  if (c.Flying() && c.BlockMode() == 0) return MOVE_OK;
  // The side being moved toward is checked first; flying block mode 1 always checks the right side
  // first.
  bool rightFirst = c.m_dVx > 0 || (c.Flying() && c.BlockMode() == 1);
  int result = MOVE_OK;
  for (int pass = 0; pass < 2; ++pass) {
    bool right = (pass == 0) == rightFirst;
    int s = 0;
    ProbeVertical(c, right ? c.m_dRight : c.m_dLeft, s);
    if (s == 0) continue;
    if ((s == 2 && c.IsPlayer()) || (c.Flying() && c.BlockMode() == 2)) result = MOVE_DEADLY;
    c.m_dPushVx = 0;
    c.m_nLastBlockSide = right ? 1 : 0;
    if (right) {
      c.m_bRight = true;
      // Right edge 70: 70 mod 32 = 6, so left moves back 7 and the right edge lands at 63, the
      // last dot of the previous cell.
      c.m_dLeft -= std::fmod(c.m_dRight, 32.0) + 1.0;
    } else {
      c.m_bLeft = true;
      // Left edge 70 moves up by 26 to 96, the first dot of the next cell.
      c.m_dLeft += 32.0 - std::fmod(c.m_dLeft, 32.0);
    }
    c.Recompute();
    if (c.IsPlayer()) FollowPlayer();
    m_pHooks->RaiseTrigger(*this, c, 9, nullptr);
    m_pHooks->RaiseTrigger(*this, c, 10, nullptr);
    m_pHooks->RaiseTrigger(*this, c, right ? 12 : 11, nullptr);
  }
  return result;
}

int cStageWorld::CollideFloorCeiling(cChara& c, bool recheck) {
  // Under-feet is cleared only on the first check; a recheck keeps it and counts no air steps.
  if (!recheck) c.m_pUnderFeet = nullptr;
  if (c.Flying() && c.BlockMode() == 0) return MOVE_OK;
  bool floorFirst = c.m_dVy > 0;
  int result = MOVE_OK;
  for (int pass = 0; pass < 2; ++pass) {
    bool floor = (pass == 0) == floorFirst;
    int s = 0;
    if (floor) {
      const cMapCell& cell = ProbeHorizontal(c, c.m_dBottom, s);
      if (s == 0) {
        if (recheck) continue;
        ++c.m_nAir;
        // A riding player never becomes airborne from this count.
        if (c.m_nAir >= m_Sub.airborneSteps && !(c.IsPlayer() && c.m_bRiding)) c.m_bAirborne = true;
        continue;
      }
      // Landing happens only when falling, flying or when m_bAlwaysLand is set; otherwise a floor
      // does not stop the character.
      if (!(c.m_dVy > 0 || c.Flying() || m_bAlwaysLand)) continue;
      const cMapCell* under = &cell;
      if (c.IsPlayer()) {
        int fs = 0;
        // For the player, the feet probe chooses the block stood on and can only raise the
        // solidity.
        under = &ProbeFeet(c, c.m_dBottom, fs);
        if (fs > s) s = fs;
      }
      if ((s == 2 && c.IsPlayer()) || (c.Flying() && c.BlockMode() == 2)) result = MOVE_DEADLY;
      c.m_pUnderFeet = under;
      c.m_dVy = 0;
      c.m_dPushVy = 0;
      c.m_bDown = true;
      c.m_nAir = 0;
      c.m_bAirborne = false;
      c.m_bJumping = false;
      // Bottom 70 moves up 7, so the bottom lands at 63.
      c.m_dTop -= std::fmod(c.m_dBottom, 32.0) + 1.0;
      c.Recompute();
      if (c.IsPlayer()) FollowPlayer();
      m_pHooks->RaiseTrigger(*this, c, 9, nullptr);
      m_pHooks->RaiseTrigger(*this, c, 13, nullptr);
      m_pHooks->RaiseTrigger(*this, c, 15, nullptr);
    } else {
      ProbeHorizontal(c, c.m_dTop, s);
      if (s == 0) continue;
      if ((s == 2 && c.IsPlayer()) || (c.Flying() && c.BlockMode() == 2)) result = MOVE_DEADLY;
      c.m_dVy = 0;
      c.m_dPushVy = 0;
      c.m_bUp = true;
      c.m_bJumping = true;
      c.m_dTop += 32.0 - std::fmod(c.m_dTop, 32.0);
      c.Recompute();
      if (c.IsPlayer()) FollowPlayer();
      m_pHooks->RaiseTrigger(*this, c, 9, nullptr);
      m_pHooks->RaiseTrigger(*this, c, 13, nullptr);
      m_pHooks->RaiseTrigger(*this, c, 14, nullptr);
    }
  }
  return result;
}

void cStageWorld::ApplyBlockUnderFeet(cPlayerChara& p) {
  int S = m_Sub.S;
  p.m_bJumpForbidden = false;
  p.m_bSpeedScaled = false;
  // An effect lasts S sub-steps. Values given as 50 with S 4 push 1.25 dots per sub-step; effects
  // 4 and 5 first cancel any push in the opposite direction.
  if (p.m_nEffectLeft > 0) {
    switch (p.m_nEffect) {
      case 3:
        // The push velocity is scaled in the same sub-steps (the horizontal move).
        p.m_dVx *= static_cast<double>(p.m_nEffectValue) / 100.0;
        p.m_bSpeedScaled = true;
        break;
      case 4:
        if (p.m_dPushVx > 0) p.m_dPushVx = 0;
        p.m_dVx -= p.m_nEffectValue * 0.1 / S;
        break;
      case 5:
        if (p.m_dPushVx < 0) p.m_dPushVx = 0;
        p.m_dVx += p.m_nEffectValue * 0.1 / S;
        break;
      default:
        break;
    }
    if (--p.m_nEffectLeft == 0) {
      // At the end a small downward velocity is added, unless the player is moving up.
      if (!(p.m_dVy < 0)) p.m_dVy += 1.0;
      p.m_nEffect = 0;
    }
    return;
  }
  if (!p.m_pUnderFeet || Solidity(*p.m_pUnderFeet, p) == 0) return;
  const cMapCell& cell = *p.m_pUnderFeet;
  switch (cell.effect) {
    case 1:
      m_pHooks->PlaySound(*this, kSoundJumpBlock);
      // The block's value is taken as its jump height in half-blocks.
      p.m_dVy = JumpVelocity(cell.effectValue, true);
      p.m_bAirborne = true;
      p.m_bJumping = true;
      break;
    case 2:
      p.m_bJumpForbidden = true;
      break;
    case 3:
    case 4:
    case 5:
      p.m_nEffect = cell.effect;
      p.m_nEffectValue = cell.effectValue;
      p.m_nEffectLeft = S;
      // Applies the first sub-step at once; m_nEffectLeft is now positive, so this inner call
      // takes the branch that returns.
      ApplyBlockUnderFeet(p);
      break;
    default:
      break;
  }
}

int cStageWorld::ClampPlayerX(cPlayerChara& p) {
  // Applies only when the camera auto-scrolls or the player flies.
  if (!(m_Camera[0].AutoScrolls() || p.Flying())) return MOVE_OK;
  double cam = m_Camera[0].m_dPos;
  if (p.m_dLeft < cam) {
    p.m_dLeft = cam;
    p.m_bLeft = true;
  } else if (p.m_dRight - cam >= 640) {
    p.m_dLeft = cam + 640 - p.m_nWidth - 1;
    p.m_bRight = true;
  }
  p.Recompute();
  FollowPlayer();
  return MOVE_OK;
}

int cStageWorld::ClampPlayerY(cPlayerChara& p) {
  if (!(m_Camera[1].AutoScrolls() || p.Flying())) return MOVE_OK;
  double cam = m_Camera[1].m_dPos;
  int result = MOVE_OK;
  if (p.m_dTop < cam) {
    p.m_dTop = cam;
    p.m_bUp = true;
  } else if (p.m_dBottom - cam >= 480) {
    p.m_dTop = cam + 480 - p.m_nHeight - 1;
    p.m_bDown = true;
    // Pushed off the bottom of an auto-scrolling screen, a walking player is killed.
    if (!p.Flying()) result = MOVE_DEADLY;
  }
  p.Recompute();
  FollowPlayer();
  return result;
}

void cStageWorld::DecayKnockBack(cChara& c) {
  // Knock of 1.0 with S 4 reaches zero after 4 calls.
  double d = 1.0 / m_Sub.S;
  c.m_dKnockVx = TowardZero(c.m_dKnockVx, d);
  c.m_dKnockVy = TowardZero(c.m_dKnockVy, d);
}

void cStageWorld::Carry(cChara& c) {
  if (!c.m_bRiding || c.Flying()) return;
  cChara* b = FindChara(c.m_nRideId);
  if (!b) return;
  // Adds the carrier's horizontal movement since m_RideBox was recorded; the vertical movement is
  // copied only while the carrier flies or is airborne.
  c.m_dVx += b->m_dLeft - c.m_RideBox.left;
  if (b->Flying() || b->m_bAirborne) c.m_dVy = b->m_dTop - c.m_RideBox.top;
  // Trigger 16 is raised for a player rider and 17 for every rider, both on the carrier, with the
  // rider passed along.
  if (c.IsPlayer()) m_pHooks->RaiseTrigger(*this, *b, 16, &c);
  m_pHooks->RaiseTrigger(*this, *b, 17, &c);
}
