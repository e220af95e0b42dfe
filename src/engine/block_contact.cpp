// Contacts between characters and block characters: standing on them and being
// carried, being pushed out of them, and being crushed.
//
// Every test here only looks at block characters near the character, so the candidates
// come from a coarse grid over the block characters' boxes (the union of where each
// was at the start of the sub-step and where it is now). The candidates are visited in
// list order, the same order as a loop over all block characters, so the result does
// not depend on the grid.
#include <algorithm>
#include <cmath>

#include "base/report.h"
#include "engine/stage_world.h"

namespace {
// Grid cells are 64 dots wide; coordinates map to cells by dividing by 1 << kCellShift.
constexpr int kCellShift = 6;  // 64-dot cells

// Overlap on one axis: far edge of the first minus near edge of the second, plus 1,
// when the second begins inside the first; else the other way round.
double Overlap(double a1, double a2, double b1, double b2) {
  // For example, a from 0 to 10 and b from 5 to 20 give 10 - 5 + 1 = 6; a from 5 to 20 and b from
  // 0 to 10 give 10 - 5 + 1 = 6 as well.
  if (b1 >= a1 && b1 <= a2) return a2 - b1 + 1;
  return b2 - a1 + 1;
}

sBox Union(const sBox& a, const sBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Negative or NaN coordinates go to cell 0, and coordinates at or past the grid go to the last
// cell, so off-area boxes still land on edge cells; 130 dots gives cell 2.
int CellOf(double d, int limit) {
  if (!(d >= 0)) return 0;
  double c = d / (1 << kCellShift);
  if (c >= limit) return limit - 1;
  return static_cast<int>(c);
}

bool PointInside(double x, double y, const sBox& b) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}
}  // namespace

// Every contact test below uses this filter; the index itself also lists inactive or dead block
// characters.
bool BlockCharaTakesPart(const cChara& b) { return b.m_bBlockChara && b.m_bActive && !b.m_bDead && !b.m_bRemove; }

void cStageWorld::BuildBlockCharaIndex() {
  // Only cells recorded in m_BUsed are cleared, so a rebuild does not sweep the whole grid.
  for (int i : m_BUsed) m_BCells[static_cast<size_t>(i)].clear();
  m_BUsed.clear();
  m_BlockCharas.clear();
  m_BlockSpan.clear();
  for (auto& c : m_Charas)
    if (c->m_bBlockChara && !c->m_bRemove) {
      m_BlockCharas.push_back(c.get());
      m_BlockSpan.push_back(Union(c->m_PrevBox, c->Box()));
    }
  // Without the broad phase no grid is filled, and Candidates returns the whole list.
  if (!m_bBroadPhase) return;
  // The extra cell covers a partly filled last column or row of the padded stage; a change of size
  // replaces every cell, so the old used list no longer applies.
  int w = (m_nPaddedW >> kCellShift) + 1;
  int h = (m_nPaddedH >> kCellShift) + 1;
  if (w != m_nBCellsW || h != m_nBCellsH) {
    m_nBCellsW = w;
    m_nBCellsH = h;
    m_BCells.assign(static_cast<size_t>(w) * static_cast<size_t>(h), {});
    m_BUsed.clear();
  }
  for (size_t i = 0; i < m_BlockCharas.size(); ++i) {
    const sBox& s = m_BlockSpan[i];
    int x0 = CellOf(s.left, w), x1 = CellOf(s.right, w), y0 = CellOf(s.top, h), y1 = CellOf(s.bottom, h);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        auto& cell = m_BCells[static_cast<size_t>(x + y * w)];
        // A cell's first entry records it in m_BUsed, so the next build can clear it.
        if (cell.empty()) m_BUsed.push_back(x + y * w);
        // Because i rises, each cell's list stays in block-character list order.
        cell.push_back(static_cast<int>(i));
      }
  }
}

void cStageWorld::Candidates(const sBox& region, std::vector<cChara*>& out) const {
  out.clear();
  if (!m_bBroadPhase) {
    for (cChara* b : m_BlockCharas) out.push_back(b);
    return;
  }
  if (m_BlockCharas.empty()) return;
  int w = m_nBCellsW, h = m_nBCellsH;
  int x0 = CellOf(region.left, w), x1 = CellOf(region.right, w), y0 = CellOf(region.top, h),
      y1 = CellOf(region.bottom, h);
  // Each visit stamps m_nSeenMark, so a block character spread over several cells is tested only
  // once; when the counter wraps to 0, all stamps are reset.
  if (m_Seen.size() < m_BlockCharas.size()) m_Seen.assign(m_BlockCharas.size(), 0);
  if (++m_nSeenMark == 0) {
    std::fill(m_Seen.begin(), m_Seen.end(), 0);
    m_nSeenMark = 1;
  }
  m_Scratch.clear();
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      for (int i : m_BCells[static_cast<size_t>(x + y * w)]) {
        if (m_Seen[static_cast<size_t>(i)] == m_nSeenMark) continue;
        m_Seen[static_cast<size_t>(i)] = m_nSeenMark;
        // The cell only makes the block character a candidate; its span must still touch the
        // region itself.
        if (BoxesTouch(m_BlockSpan[static_cast<size_t>(i)], region)) m_Scratch.push_back(i);
      }
  // Sorting the indices restores list order, matching the path without a grid.
  std::sort(m_Scratch.begin(), m_Scratch.end());
  for (int i : m_Scratch) out.push_back(m_BlockCharas[static_cast<size_t>(i)]);
}

int cStageWorld::ContactBlockCharas(cChara& c) {
  if (m_BlockCharas.empty() && !c.m_bRiding) {
    // Nothing to meet (a rider whose block character has gone still leaves it below);
    // pressed from both sides by the map, a standing character is crushed all the same.
    if (c.Flying()) return MOVE_OK;
    return ((c.m_bLeft && c.m_bRight) || (c.m_bUp && c.m_bDown)) ? MOVE_DEADLY : MOVE_OK;
  }
  return c.Flying() ? ContactFlying(c) : ContactStanding(c);
}

int cStageWorld::ContactFlying(cChara& c) {
  if (c.BlockMode() == 0) return MOVE_OK;
  // thread_local keeps the buffer's capacity between calls; Candidates clears it each time.
  static thread_local std::vector<cChara*> cand;
  sBox region = c.Box();
  // The search area grows by the character's own size plus 2 dots on each side.
  region.left -= c.m_nWidth + 2;
  region.right += c.m_nWidth + 2;
  region.top -= c.m_nHeight + 2;
  region.bottom += c.m_nHeight + 2;
  Candidates(region, cand);

  // A contact on one side holds its flag, the coordinate to move to, the block's velocity on that
  // axis, and the block itself.
  struct Side {
    bool set = false;
    double value = 0;
    double bv = 0;
    cChara* b = nullptr;
  };
  // cl is the left side, cr the right side, cc the ceiling and cf the floor.
  Side cl, cr, cc, cf;
  bool any = false;
  auto edgeTests = [&](bool vertical, bool horizontal) {
    // The character may have been moved by a whole block character's width: look again.
    static thread_local std::vector<cChara*> near;
    sBox around = c.Box();
    around.left -= 2;
    around.right += 2;
    around.top -= 2;
    around.bottom += 2;
    Candidates(around, near);
    for (cChara* b : near) {
      if (b == &c || !BlockCharaTakesPart(*b)) continue;
      sBox box = c.Box(), bb = b->Box();
      if (!BoxesTouch(box, bb)) continue;
      if (vertical) {
        // A one-dot strip along the top edge, inset 1 dot at each end; the ceiling keeps the
        // largest block bottom + 1, and the floor keeps the smallest block top minus height.
        if (BoxesTouch({box.left + 1, box.top, box.right - 1, box.top}, bb)) {
          c.m_bUp = true;
          if (!cc.set || bb.bottom + 1 > cc.value) cc = {true, bb.bottom + 1, b->m_dVy, b};
        }
        if (BoxesTouch({box.left + 1, box.bottom, box.right - 1, box.bottom}, bb)) {
          c.m_bDown = true;
          double v = bb.top - c.m_nHeight;
          if (!cf.set || v < cf.value) cf = {true, v, b->m_dVy, b};
        }
      }
      if (horizontal) {
        if (BoxesTouch({box.left, box.top + 1, box.left, box.bottom - 1}, bb)) {
          c.m_bLeft = true;
          if (!cl.set || bb.right + 1 > cl.value) cl = {true, bb.right + 1, b->m_dVx, b};
        }
        if (BoxesTouch({box.right, box.top + 1, box.right, box.bottom - 1}, bb)) {
          c.m_bRight = true;
          double v = bb.left - c.m_nWidth;
          if (!cr.set || v < cr.value) cr = {true, v, b->m_dVx, b};
        }
      }
    }
  };
  for (cChara* b : cand) {
    if (b == &c || !BlockCharaTakesPart(*b)) continue;
    sBox box = c.Box(), bb = b->Box();
    if (!BoxesTouch(box, bb)) continue;
    any = true;
    double ox = Overlap(box.left, box.right, bb.left, bb.right);
    double oy = Overlap(box.top, box.bottom, bb.top, bb.bottom);
    // An overlap wider than it is tall counts as a contact above or below; otherwise it counts as
    // a side contact.
    if (ox > oy) {
      if (BoxesTouch({box.left + 1, box.top, box.right - 1, box.top}, bb)) {
        c.m_bUp = true;
        if (!cc.set || bb.bottom + 1 > cc.value) cc = {true, bb.bottom + 1, b->m_dVy, b};
      }
      if (BoxesTouch({box.left + 1, box.bottom, box.right - 1, box.bottom}, bb)) {
        c.m_bDown = true;
        double v = bb.top - c.m_nHeight;
        if (!cf.set || v < cf.value) cf = {true, v, b->m_dVy, b};
      }
    } else {
      if (BoxesTouch({box.left, box.top + 1, box.left, box.bottom - 1}, bb)) {
        c.m_bLeft = true;
        if (!cl.set || bb.right + 1 > cl.value) cl = {true, bb.right + 1, b->m_dVx, b};
      }
      if (BoxesTouch({box.right, box.top + 1, box.right, box.bottom - 1}, bb)) {
        c.m_bRight = true;
        double v = bb.left - c.m_nWidth;
        if (!cr.set || v < cr.value) cr = {true, v, b->m_dVx, b};
      }
    }
  }
  if (any) m_pHooks->RaiseTrigger(*this, c, 5, nullptr);
  // BlockMode 0 has already returned above; under mode 2 any contact is deadly and nothing is
  // pushed.
  if (c.BlockMode() == 2) return (cl.set || cr.set || cc.set || cf.set) ? MOVE_DEADLY : MOVE_OK;

  auto applyVertical = [&]() {
    if (cc.set) {
      c.m_dTop = cc.value;
      c.Recompute();
    }
    if (cf.set) {
      c.m_dTop = cf.value;
      c.Recompute();
    }
  };
  auto applyHorizontal = [&]() {
    if (cl.set) {
      c.m_dLeft = cl.value;
      if (!(c.m_bRiding && cl.b && cl.b->m_nId == c.m_nRideId)) c.m_bBumped = true;
      c.Recompute();
    }
    if (cr.set) {
      c.m_dLeft = cr.value;
      if (!(c.m_bRiding && cr.b && cr.b->m_nId == c.m_nRideId)) c.m_bBumped = true;
      c.Recompute();
    }
  };
  auto resolveVertical = [&]() {
    cc = {};
    cf = {};
    edgeTests(true, false);
    applyVertical();
  };
  auto resolveHorizontal = [&]() {
    cl = {};
    cr = {};
    edgeTests(false, true);
    applyHorizontal();
  };

  if (cl.set) {
    c.m_dPushVx = 0;
    // The character is pushed only when the left block is not moving away (bv >= 0) or the
    // character is moving into it. Otherwise the left flag is dropped, and the ceiling and floor
    // are tested afresh from the current box.
    if (cl.bv >= 0 || c.m_dVx < 0) {
      c.m_dLeft = cl.value;
      c.m_bBumped = true;
      c.Recompute();
    } else {
      c.m_bLeft = false;
      resolveVertical();
    }
  }
  if (cr.set) {
    c.m_dPushVx = 0;
    // This mirrors the left case: a right block moving away from a character that is not following
    // is dropped.
    if (cr.bv <= 0 || c.m_dVx > 0) {
      c.m_dLeft = cr.value;
      c.m_bBumped = true;
      c.Recompute();
    } else {
      c.m_bRight = false;
      resolveVertical();
    }
  }
  if (cc.set) {
    c.m_dPushVy = 0;
    if (cc.bv >= 0 || c.m_dVy < 0) {
      c.m_dTop = cc.value;
      c.Recompute();
    } else {
      c.m_bUp = false;
      resolveHorizontal();
    }
  }
  if (cf.set) {
    c.m_dPushVy = 0;
    // A floor block moving down from a character that is not falling faster falls back to
    // horizontal tests; the early return gives the same MOVE_OK as the end.
    if (cf.bv <= 0 || c.m_dVy > 0) {
      c.m_dTop = cf.value;
      c.Recompute();
    } else {
      c.m_bDown = false;
      resolveHorizontal();
      return MOVE_OK;
    }
  }
  return MOVE_OK;
}

int cStageWorld::ContactStanding(cChara& c) {
  static thread_local std::vector<cChara*> cand;
  // S scales the velocity thresholds below, such as 2.0 / S and 0.4 / S.
  const int S = m_Sub.S;
  const int w = c.m_nWidth, h = c.m_nHeight;
  const int h2 = h / 2, h3 = h / 3;
  const sBox start = c.Box();
  // The starting left edge is kept so side pushes can be undone when the character is squeezed
  // from both sides in the air.
  const double startLeft = c.m_dLeft;

  sBox region = Union(start, c.m_PrevBox);
  region.left -= w + 2;
  region.right += w + 2;
  region.top -= h + 2;
  // Eight extra dots below make floors just under the character candidates.
  region.bottom += h + 8;
  Candidates(region, cand);

  struct Cand {
    bool set = false;
    double value = 0;
    cChara* b = nullptr;
    double bvx = 0, bvy = 0;
    sBox box;
  };
  Cand cl, cr, cc, cd;
  bool touched = false;
  // The highest floor wins (the smallest top - h); m_bDown is set only by a block that is moving
  // up.
  auto landing = [&](cChara* b) {
    if (b->m_dVy < 0) c.m_bDown = true;
    double v = b->m_dTop - h;
    if (!cd.set || v < cd.value) cd = {true, v, b, b->m_dVx, b->m_dVy, b->Box()};
  };
  auto leftEdge = [&](cChara* b, const sBox& bb) {
    c.m_bLeft = true;
    // A left push puts the character 1.5 dots past the block's right edge; a right push puts its
    // right side 0.5 dots before the block's left edge.
    double v = bb.right + 1.5;
    if (!cl.set || v > cl.value) cl = {true, v, b, b->m_dVx, b->m_dVy, bb};
  };
  auto rightEdge = [&](cChara* b, const sBox& bb) {
    c.m_bRight = true;
    double v = bb.left - w - 0.5;
    if (!cr.set || v < cr.value) cr = {true, v, b, b->m_dVx, b->m_dVy, bb};
  };

  for (cChara* b : cand) {
    if (b == &c || !BlockCharaTakesPart(*b)) continue;
    const sBox box = c.Box();
    const sBox bb = b->Box();
    if (!BoxesTouch(box, bb)) continue;
    touched = true;
    const sBox upper{box.left, box.top, box.right, box.top + h2};
    if (BoxesTouch(upper, bb)) {
      const sBox fast{c.m_PrevBox.left, box.top, c.m_PrevBox.right, box.bottom};
      const bool fastHitsPrev = BoxesTouch(fast, b->m_PrevBox);
      // The character is falling faster than 2 / S, it was above the block's previous box, and the
      // two previous boxes overlapped across: this counts as landing even though the block touches
      // the upper half. With S = 4, the threshold is vy > 0.5.
      if (c.m_dVy > 2.0 / S && fastHitsPrev && c.m_PrevBox.top < b->m_PrevBox.top) {
        DebugLog("D Hit");
        landing(b);
        continue;
      }
      double ox = Overlap(upper.left, upper.right, bb.left, bb.right);
      double oy = Overlap(upper.top, upper.bottom, bb.top, bb.bottom);
      // It is a ceiling if the overlap is wider than tall by more than 0.4 / S and the character
      // reaches lower than the block, or if the character was below the block's previous box
      // without touching its current box.
      bool ceiling = (ox - oy > 0.4 / S && box.bottom > bb.bottom) ||
                     (fastHitsPrev && c.m_PrevBox.top > b->m_PrevBox.top && !BoxesTouch(c.m_PrevBox, bb));
      if (ceiling) {
        if (b->m_dVy > 0) c.m_bUp = true;
        double v = bb.bottom + 1;
        if (!cc.set || v > cc.value) cc = {true, v, b, b->m_dVx, b->m_dVy, bb};
        if (c.m_bRiding && c.m_dVy < 0) c.m_bDown = true;
        continue;
      }
      const sBox leftSeg{box.left, upper.top, box.left, upper.bottom};
      const sBox rightSeg{box.right, upper.top, box.right, upper.bottom};
      // The edge on the side of travel is tested first, and only one side is taken per block.
      if (c.m_dVx >= 0) {
        if (BoxesTouch(rightSeg, bb))
          rightEdge(b, bb);
        else if (BoxesTouch(leftSeg, bb))
          leftEdge(b, bb);
      } else {
        if (BoxesTouch(leftSeg, bb))
          leftEdge(b, bb);
        else if (BoxesTouch(rightSeg, bb))
          rightEdge(b, bb);
      }
      continue;
    }
    double fx = Overlap(box.left, box.right, bb.left, bb.right);
    double fy = Overlap(box.top, box.bottom, bb.top, bb.bottom);
    // For contact in the lower half, a narrow overlap makes a side contact; otherwise the block
    // counts as a floor only if it touches the bottom third, inset by 1 dot at each end.
    if (fx < fy) {
      if (BoxesTouch({box.right, box.top, box.right, box.bottom}, bb)) rightEdge(b, bb);
      if (BoxesTouch({box.left, box.top, box.left, box.bottom}, bb)) leftEdge(b, bb);
    } else if (BoxesTouch({box.left + 1, box.bottom - h3, box.right - 1, box.bottom}, bb)) {
      landing(b);
    }
  }

  bool landed = false;
  // Ceiling without landing.
  if (cc.set && !cd.set) {
    // A ceiling block moving up is applied only when the map corners are clear and no other block
    // lies in the span from the new top down to the bottom.
    bool apply = true;
    if (cc.bvy < 0) {
      apply = !CornersSolid(c);
      if (apply) {
        const sBox span{c.m_dLeft, cc.value, c.m_dRight, c.m_dBottom};
        for (cChara* b : cand) {
          if (b == &c || b == cc.b || !BlockCharaTakesPart(*b)) continue;
          if (BoxesTouch(span, b->Box())) {
            apply = false;
            break;
          }
        }
      }
    }
    if (apply) {
      c.m_dTop = cc.value;
      c.m_dVy = cc.bvy;
      c.m_dPushVy = 0;
      c.m_bJumping = true;
      c.Recompute();
      CollideFloorCeiling(c);
    }
  }
  // Landing.
  if (cd.set) {
    // When the block is moving down, the map corners are solid and the character is not squeezed
    // from both sides, the ride is dropped instead of landing.
    if (!(cl.set && cr.set) && cd.bvy > 0 && CornersSolid(c)) {
      c.m_bRiding = false;
    } else {
      c.m_dPushVy = 0;
      if (!c.m_bRiding) {
        c.m_bRiding = true;
        // Triggers 16 (for players only) and 17 are raised on the block, and only when the ride
        // begins.
        if (c.IsPlayer()) m_pHooks->RaiseTrigger(*this, *cd.b, 16, &c);
        m_pHooks->RaiseTrigger(*this, *cd.b, 17, &c);
      }
      c.m_dTop = cd.value;
      c.m_dVy = 0;
      c.m_nAir = 0;
      c.m_bAirborne = false;
      c.m_bJumping = false;
      c.m_nRideId = cd.b->m_nId;
      c.m_RideBox = cd.box;
      c.Recompute();
      landed = true;
    }
  }
  // Sides.
  if (!(cl.set && cr.set && !cd.set && !cc.set)) {
    if (cl.set) {
      c.m_dLeft = cl.value;
      c.m_dPushVx = 0;
      // A side contact with the block being ridden does not count as a bump.
      if (!(c.m_bRiding && cl.b->m_nId == c.m_nRideId)) c.m_bBumped = true;
      c.Recompute();
    }
    if (cr.set) {
      c.m_dLeft = cr.value;
      c.m_dPushVx = 0;
      if (!(c.m_bRiding && cr.b->m_nId == c.m_nRideId)) c.m_bBumped = true;
      c.Recompute();
    }
  }
  // Pressed from both sides in the air: back to where it was, under the block above.
  if (cl.set && cr.set && !cd.set) {
    c.m_dLeft = startLeft;
    c.m_bLeft = c.m_bRight = false;
    c.Recompute();
    const sBox upper{start.left, start.top, start.right, start.top + h2};
    // Only the first candidate touching the starting upper half is used.
    for (cChara* b : cand) {
      if (b == &c || !BlockCharaTakesPart(*b)) continue;
      if (!BoxesTouch(upper, b->Box())) continue;
      c.m_dTop = b->m_dBottom + 1;
      c.m_dVy = b->m_dVy;
      c.m_dPushVy = 0;
      c.m_bJumping = true;
      if (cc.set && b->m_dVy > 0) c.m_bUp = true;
      c.Recompute();
      break;
    }
  }
  // The character may have moved by up to a block character's size: widen the candidates.
  const sBox moved = c.Box();
  // After a move, the crush and ride checks below look for candidates over both the old region and
  // the new one.
  if (moved.left != start.left || moved.top != start.top) {
    sBox now = c.Box();
    now.left -= 2;
    now.right += 2;
    now.top -= 2;
    now.bottom += 8;
    Candidates(Union(region, now), cand);
  }
  if (touched || c.m_bRiding) m_pHooks->RaiseTrigger(*this, c, 5, nullptr);
  if (c.m_bRiding) m_pHooks->RaiseTrigger(*this, c, 6, nullptr);

  // Crushing.
  bool deadly = (c.m_bLeft && c.m_bRight) || (c.m_bUp && c.m_bDown);
  if (!deadly && touched) {
    auto cornersInside = [&](const sBox& box) {
      // Bottom corners use bottom - 1; the character is crushed when every corner lies inside some
      // block character, either now or at the start.
      const double pts[4][2] = {{box.left, box.top},
                                {box.right, box.top},
                                {box.left, box.bottom - 1},
                                {box.right, box.bottom - 1}};
      for (const auto& pt : pts) {
        bool in = false;
        for (cChara* b : cand) {
          if (b == &c || !BlockCharaTakesPart(*b)) continue;
          if (PointInside(pt[0], pt[1], b->Box())) {
            in = true;
            break;
          }
        }
        if (!in) return false;
      }
      return true;
    };
    deadly = cornersInside(c.Box()) || cornersInside(start);
  }
  // Nudging out of solid map cells towards the contact.
  const bool flags[4] = {c.m_bLeft, c.m_bRight, c.m_bUp, c.m_bDown};
  for (int f = 0; f < 4; ++f) {
    if (!flags[f]) continue;
    // Up to 15 steps of 0.1 dot (1.5 dots in all) per flagged side, stopping once the map corners
    // are clear.
    for (int i = 0; i < 15 && CornersSolid(c); ++i) {
      if (f == 0) c.m_dLeft -= 0.1;
      if (f == 1) c.m_dLeft += 0.1;
      if (f == 2) c.m_dTop -= 0.1;
      if (f == 3) c.m_dTop += 0.1;
      c.Recompute();
    }
  }
  // Keeping the ride.
  if (c.m_bRiding && !landed) {
    cChara* keep = nullptr;
    // The ride is kept only when not knocked upward; a 5-dot strip under the feet is checked
    // against the current block first, then against the candidates in order.
    if (c.m_dKnockVy >= 0) {
      const sBox strip{c.m_dLeft, c.m_dBottom, c.m_dRight, c.m_dBottom + 5};
      cChara* ridden = FindChara(c.m_nRideId);
      if (ridden && BlockCharaTakesPart(*ridden) && BoxesTouch(strip, ridden->Box())) {
        keep = ridden;
      } else {
        for (cChara* b : cand) {
          if (b == &c || !BlockCharaTakesPart(*b)) continue;
          if (BoxesTouch(strip, b->Box())) {
            keep = b;
            break;
          }
        }
      }
    }
    if (keep) {
      c.m_nRideId = keep->m_nId;
      c.m_nAir = 0;
    } else {
      c.m_bRiding = false;
      // When the ride is lost, vertical speed is zeroed unless a knock is in progress, and the
      // character counts as bumped.
      if (c.m_dKnockVx == 0 && c.m_dKnockVy == 0) c.m_dVy = 0;
      c.m_bBumped = true;
    }
  }
  if (c.m_bRiding) {
    // The ride box follows the ridden block's current box, for the next sub-step.
    if (cChara* b = FindChara(c.m_nRideId)) c.m_RideBox = b->Box();
  }
  return deadly ? MOVE_DEADLY : MOVE_OK;
}
