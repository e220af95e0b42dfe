// The hit phase of a sub-step (shots against characters, characters against
// characters, shots against shots), damage, impact, defeat, the item phase and the
// command of the block under the player's feet.
//
// Lists may grow while a phase walks them (a death flow fires shots or summons): each
// phase walks by index over the count it found at its start, so newcomers join from
// the next phase, and removal is only marked here and carried out between phases.
//
// Decided once, here:
// - Invincible mode 1 ("shots hit") lets shots and bodies touch the character (their
//   triggers are raised, a shot that does not pierce is used up) but it takes no damage
//   and no impact; mode 2 ("shots pass") also lets shots pass it without any trigger,
//   and the nearest-character search skips it.
// - An attack counts as having hurt (invincibility after it, the body attacker's
//   cool-down) when it carries power or impact, even when the defence leaves 0 damage;
//   "damaged" (trigger 1) is raised when the power is not 0, "impact" (trigger 2) when a
//   knock-back resulted.
// - The two body attacks of one contact are both decided from the state before either
//   lands: a character defeated by the other's body attack still hurts it in the same
//   contact; defeats follow after both.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/flow_math.h"
#include "data/database.h"
#include "engine/hit_grid.h"
#include "engine/stage_world.h"

namespace {
constexpr int kSoundHit = 7;
constexpr int kSoundDefeat = 9;
// Below this many candidate pairs the hit phase uses the plain loops.
constexpr size_t kPlainPairs = 4096;

enum : int {
  kTrigDamaged = 1,
  kTrigImpact = 2,
  kTrigCharaTouch = 4,
  kTrigShotHit = 7,
  kTrigItem = 8,
  kTrigAttackDamaged = 18,
  kTrigAttackImpact = 19,
  kTrigAttackHit = 20,
};

bool Takes(const cChara& c) { return c.m_bActive && !c.m_bDead && !c.m_bRemove; }

bool HasAttacker(const cChara& c, int id) {
  for (const sAttacker& a : c.m_Attackers)
    if (a.id == id) return true;
  return false;
}

void AddAttacker(cChara& c, int id, int steps) {
  if (steps <= 0) return;
  for (sAttacker& a : c.m_Attackers)
    if (a.id == id) {
      a.remaining = steps;
      return;
    }
  c.m_Attackers.push_back({id, steps});
}

// A box of w x h dots in the character's (scaled) cell, centred horizontally and
// centred or bottom-aligned vertically.
sBox CellBox(const cChara& c, int w, int h, bool bottom) {
  const int t = c.Size();
  w = std::clamp(w, 1, 32);
  h = std::clamp(h, 1, 32);
  const double ox = c.m_dLeft - c.m_nOffX, oy = c.m_dTop - c.m_nOffY;
  const double l = ox + (32 - w) / 2 * t;
  const double tp = oy + (bottom ? (32 - h) * t : (32 - h) / 2 * t);
  return {l, tp, l + w * t - 1, tp + h * t - 1};
}

// Walks the pairs (x, character of group g) that the broad phase finds, in the order of
// the plain loops "for each group g, for each x, for each character of g": each x asks
// the grid once, its candidates sorted by group and place. When a visit changes the
// world (epoch), the grid is built again and the candidates asked again, each walk
// going on after the pair it had reached.
struct sPairWalk {
  std::vector<uint32_t> list, cand;
  std::vector<size_t> start, pos;
};

// boxOf(k, box): false when x number k takes no part (now). visit(k, g, i): true when x
// is done with its pairs. groupOn(g): whether group g is walked.
// Scratch lists of the walk, kept between sub-steps (the hit phase never nests).
sPairWalk& PairWalk() {
  static sPairWalk s_Walk;
  return s_Walk;
}

template <class BoxOf, class GroupOn, class Visit, class Rebuild>
void WalkPairs(sPairWalk& pw, cHitGrid& grid, size_t nX, const int64_t& epoch, BoxOf boxOf, GroupOn groupOn,
               Rebuild rebuild, Visit visit) {
  bool anyGroup = false;
  for (size_t g = 0; g < 8; ++g) anyGroup |= groupOn(g);
  if (!anyGroup) return;
  int64_t built = epoch;
  auto gather = [&] {
    pw.list.clear();
    pw.start.assign(nX + 1, 0);
    sBox b;
    for (size_t k = 0; k < nX; ++k) {
      pw.start[k] = pw.list.size();
      if (!boxOf(k, b)) continue;
      grid.Query(b, pw.cand);
      pw.list.insert(pw.list.end(), pw.cand.begin(), pw.cand.end());
    }
    pw.start[nX] = pw.list.size();
  };
  gather();
  pw.pos.assign(pw.start.begin(), pw.start.end() - 1);
  sBox b;
  for (size_t g = 0; g < 8; ++g) {
    if (!groupOn(g)) continue;
    const uint32_t lo = cHitGrid::Key(g, 0), hi = cHitGrid::Key(g + 1, 0);
    for (size_t k = 0; k < nX; ++k) {
      if (!boxOf(k, b)) continue;
      size_t& p = pw.pos[k];
      while (p < pw.start[k + 1] && pw.list[p] < lo) ++p;
      while (p < pw.start[k + 1] && pw.list[p] < hi) {
        const uint32_t key = pw.list[p++];
        const bool done = visit(k, g, cHitGrid::Index(key));
        if (built != epoch) {
          rebuild();
          built = epoch;
          gather();
          pw.pos.resize(nX);
          for (size_t j = 0; j < nX; ++j) {
            auto first = pw.list.begin() + static_cast<std::ptrdiff_t>(pw.start[j]);
            auto last = pw.list.begin() + static_cast<std::ptrdiff_t>(pw.start[j + 1]);
            auto at = j < k ? std::lower_bound(first, last, hi)
                            : (j == k ? std::upper_bound(first, last, key) : std::lower_bound(first, last, lo));
            pw.pos[j] = static_cast<size_t>(at - pw.list.begin());
          }
        }
        if (done) break;
      }
    }
  }
}
}  // namespace

void IStageHooks::Defeat(cStageWorld& w, cChara& c) {
  c.m_bDead = true;
  // With a defeat effect playing it stays until the effect ends (AdvanceEffects).
  if (!c.m_Effect.Running()) w.DeleteChara(c);
}

sBox cStageWorld::CharaContactBox(const cChara& c) const {
  const sStageDesc& d = m_Desc;
  const bool p = c.IsPlayer();
  switch (c.m_Info.m_nHitRange) {
    case 1: return ShotContactBox(c);
    case 2: return CellBox(c, p ? d.playerShotW : d.comShotW, p ? d.playerShotH : d.comShotH, false);
    case 3: return CellBox(c, 32, 32, false);
    default: {
      const sBoxSize& b = p ? (c.Flying() ? d.playerCharaFly : d.playerChara) : (c.Flying() ? d.comCharaFly : d.comChara);
      return CellBox(c, b.w, b.h, b.bottom != 0);
    }
  }
}

sBox cStageWorld::ShotContactBox(const cChara& c) const {
  const bool p = c.IsPlayer();
  return CellBox(c, p ? m_Desc.playerShotContactW : m_Desc.comShotContactW,
                 p ? m_Desc.playerShotContactH : m_Desc.comShotContactH, false);
}

sBox cStageWorld::ItemContactBox(const cChara& c) const {
  return CellBox(c, m_Desc.playerItemW, m_Desc.playerItemH, false);
}

// ---------------------------------------------------------------- damage and defeat

bool cStageWorld::ApplyDamage(cChara& v, int64_t power) {
  const int64_t defence = v.m_Info.m_nDefence;
  const int64_t damage = power > 0 ? std::clamp<int64_t>(power - defence, 0, 999999) : power;
  const int before = v.m_nHp;
  if (!v.m_Info.m_nInvulnerable) {
    const int64_t maxLife = std::max<int64_t>(0, v.m_Info.m_nMaxLife);
    v.m_nHp = flowmath::Clamp64(int64_t{v.m_nHp} - damage, 0, maxLife);
  }
  v.ShowGauge(0, before);
  return v.m_nHp <= 0;
}

bool cStageWorld::ApplyImpact(cChara& v, int impact, double dx, double dy) {
  int a = std::clamp(impact, -128, 127);
  const int res = v.m_Info.m_nImpactResist;
  if (a > 0) a = std::min(a - res, 20);
  else if (a < 0) a = std::max(a + res, -20);
  if (a == 0 || (impact > 0 && a < 0) || (impact < 0 && a > 0)) return false;
  const double sum = std::fabs(dx) + std::fabs(dy);
  if (!(sum > 0.0) || !std::isfinite(sum)) return false;
  const int S = m_Sub.S;
  auto knock = [S](double i) {
    double v = (std::sqrt(1.0 + 128.0 * S * std::fabs(i)) - 1.0) / (2.0 * S);
    return i < 0 ? -v : v;
  };
  const double ix = a * dx / sum, iy = a * dy / sum;
  const double kx = knock(ix), ky = knock(iy);
  v.m_dKnockVx = kx;
  v.m_dKnockVy = ky;
  // A knock-back against a running push cancels it (vertically the velocity as well).
  if (kx * v.m_dPushVx < 0) v.m_dPushVx = 0;
  if (ky * v.m_dPushVy < 0) {
    v.m_dPushVy = 0;
    v.m_dVy = 0;
  }
  return kx != 0.0 || ky != 0.0;
}

void cStageWorld::StartHitEffect(int number, const sBox& a, const sBox& b) {
  const auto& effects = Database().m_Effects;
  if (number < 1 || static_cast<size_t>(number) >= effects.size()) return;
  const cEffectRecord& rec = effects[static_cast<size_t>(number)];
  sEffectOverlay e;
  e.number = number;
  e.w = std::clamp(rec.m_nWidth, 0, 1 << 28);
  e.h = std::clamp(rec.m_nHeight, 0, 1 << 28);
  e.stageX = (a.left + a.right + b.left + b.right) / 4 - e.w / 2;
  e.stageY = (a.top + a.bottom + b.top + b.bottom) / 4 - e.h / 2;
  m_Overlays.StartEffect(e);
}

void cStageWorld::DefeatChara(cChara& c) {
  if (c.IsPlayer()) {
    c.m_nHp = std::min(c.m_nHp, 0);
    StartDeath();
    return;
  }
  if (c.m_bDefeated || c.m_bRemove) return;
  c.m_bDefeated = true;
  ++m_nWorldEpoch;
  c.m_nHp = std::min(c.m_nHp, 0);
  // Without a defeat effect a repeating effect must not keep the defeated character forever.
  if (c.m_Info.m_nDefeatEffect > 0) StartCharaEffect(c, c.m_Info.m_nDefeatEffect, c.m_Info.m_nDefeatEffectMode, 0);
  else c.m_Effect = sEffectRun{};
  m_pHooks->PlaySound(*this, kSoundDefeat);
  m_pHooks->Defeat(*this, c);
}

// ---------------------------------------------------------------- hit phase

int cStageWorld::RunHitPhase() {
  const size_t sub = static_cast<size_t>(std::max(0, m_nSubStep - 1));
  if (sub < m_ShotHitTable.size() && m_ShotHitTable[sub]) ShotsHitCharas();
  for (auto& s : m_Shots)
    if (s->m_bEnded) s->m_bRemove = true;
  CharasHitCharas();
  ShotsHitShots();
  if (m_nResult == 1) return 1;
  const cPlayerChara* p = Player();
  if (m_nResult == 2 || (p && p->m_bDead)) return 2;
  return 0;
}

void cStageWorld::HitByShot(cShot& s, cChara& c) {
  cChara* owner = FindChara(s.m_nOwnerId);
  if (owner && (owner->m_bRemove || owner->m_bDead)) owner = nullptr;
  const bool forOwner = owner && s.m_bCountsForOwner;
  m_pHooks->RaiseTriggerTagged(*this, c, kTrigShotHit, owner, 0);
  if (forOwner) m_pHooks->RaiseTriggerTagged(*this, *owner, kTrigAttackHit, &c, s.m_nTag);
  const bool carries = s.m_nPower != 0 || s.m_nImpact != 0 || s.m_nHitCmd != 0;
  if (c.m_nInvincibleMode == 0 && !c.m_bDead && !c.m_bRemove) {
    if (s.m_nPower != 0) {
      ApplyDamage(c, s.m_nPower);
      StartHitEffect(s.m_nHitEffect, s.Box(), ShotContactBox(c));
      m_pHooks->RaiseTriggerTagged(*this, c, kTrigDamaged, owner, 0);
      if (forOwner) m_pHooks->RaiseTriggerTagged(*this, *owner, kTrigAttackDamaged, &c, s.m_nTag);
    }
    if (s.m_nImpact != 0) {
      double dx = s.m_dVx, dy = s.m_dVy;
      if (dx == 0 && dy == 0) dx = s.m_nFacing == 1 ? 1 : -1;
      if (ApplyImpact(c, s.m_nImpact, dx, dy)) {
        m_pHooks->RaiseTriggerTagged(*this, c, kTrigImpact, owner, 0);
        if (forOwner) m_pHooks->RaiseTriggerTagged(*this, *owner, kTrigAttackImpact, &c, s.m_nTag);
      }
    }
  }
  if (s.m_nHitCmd != 0)
    if (cPlayerChara* p = Player(); p && !p->m_bDead) {
      ++m_nWorldEpoch;
      int r = m_pHooks->RunPlayerCommands(*this, *p, IStageHooks::kPaletteItem, s.m_nHitCmd);
      if (r == 1 && m_nResult == 0) m_nResult = 1;
      if (r == 2 || p->m_nHp <= 0) DefeatChara(*p);
    }
  if (c.m_nHp <= 0 && !c.m_bDead && !c.m_bRemove) {
    DefeatChara(c);
  } else if (carries || m_bShotAlwaysInvincible) {
    const int F = c.IsPlayer() ? m_Desc.playerInvincible : m_Desc.comInvincible;
    c.m_nInvincible = static_cast<int>(std::clamp<int64_t>(int64_t{F} * m_Sub.S, 0, 2000000000));
  }
  const bool removed = c.m_bBlockChara ? !s.m_bPierceBlockChara : !s.m_bPierceChara;
  if (removed) s.m_bEnded = true;
  else s.m_HitList.push_back(c.m_nId);
}

int cStageWorld::ShotsHitCharas() {
  const bool onScreenOnly = m_Desc.onScreenHits != 0;
  const size_t nShots = m_Shots.size();
  for (auto& g : m_ShotGroupIdx) g.clear();
  for (size_t i = 0; i < nShots; ++i) {
    const cShot& s = *m_Shots[i];
    if (s.m_bRemove || s.m_bEnded) continue;
    if (onScreenOnly && !s.m_bOnScreen) continue;
    m_ShotGroupIdx[static_cast<size_t>(s.m_nFaction & 7)].push_back(static_cast<int>(i));
  }
  auto eligible = [&](const cShot& s, const cChara& c) {
    if (!Takes(c)) return false;
    if (onScreenOnly && !c.m_bOnScreen) return false;
    if (c.m_nInvincibleMode == 2) return false;
    if (c.m_nInvincible > 0 && (s.m_nPower != 0 || s.m_nImpact != 0 || s.m_nHitCmd != 0)) return false;
    return !s.HasHit(c.m_nId);
  };
  std::array<size_t, 8> counts{};
  for (size_t g = 0; g < 8; ++g) counts[g] = m_Groups[g].size();
  size_t nShotsIn = 0, nCharas = 0;
  for (const auto& g : m_ShotGroupIdx) nShotsIn += g.size();
  for (size_t n : counts) nCharas += n;
  if (nShotsIn == 0) return 0;
  // Few pairs: the plain loops cost less than the grid (and meet the same pairs).
  if (m_bBroadPhase && nShotsIn * nCharas > kPlainPairs) {
    auto rebuild = [&] { m_HitGrid.Build(*this, counts, false); };
    rebuild();
    for (size_t sg = 0; sg < 8; ++sg) {
      const std::vector<int>& shots = m_ShotGroupIdx[sg];
      if (shots.empty()) continue;
      WalkPairs(
          PairWalk(), m_HitGrid, shots.size(), m_nWorldEpoch,
          [&](size_t k, sBox& b) {
            const cShot& s = *m_Shots[static_cast<size_t>(shots[k])];
            if (s.m_bEnded || s.m_bRemove) return false;
            b = s.Box();
            return true;
          },
          [&](size_t g) { return g != sg && counts[g] > 0; }, rebuild,
          [&](size_t k, size_t g, size_t i) {
            // The grid has found the boxes touching.
            cShot& s = *m_Shots[static_cast<size_t>(shots[k])];
            cChara& c = *m_Groups[g][i];
            if (!eligible(s, c)) return false;
            HitByShot(s, c);
            return s.m_bEnded;
          });
    }
    return 0;
  }
  for (size_t sg = 0; sg < 8; ++sg) {
    if (m_ShotGroupIdx[sg].empty()) continue;
    for (size_t cg = 0; cg < 8; ++cg) {
      if (cg == sg) continue;
      const size_t nChara = counts[cg];
      for (int si : m_ShotGroupIdx[sg]) {
        cShot& s = *m_Shots[static_cast<size_t>(si)];
        if (s.m_bEnded || s.m_bRemove) continue;
        for (size_t ci = 0; ci < nChara; ++ci) {
          cChara& c = *m_Groups[cg][ci];
          if (!eligible(s, c) || !BoxesTouch(s.Box(), ShotContactBox(c))) continue;
          HitByShot(s, c);
          if (s.m_bEnded) break;
        }
      }
    }
  }
  return 0;
}

void cStageWorld::BodyAttack(cChara& a, cChara& v, bool& landed, bool& defeated) {
  landed = defeated = false;
  const int64_t power = a.m_Info.m_nBodyPower;
  const int impact = a.m_Info.m_nBodyImpact;
  if (power == 0 && impact == 0) return;
  landed = true;
  cChara* parent = a.m_bActsForParent ? FindChara(a.m_nParentId) : nullptr;
  if (parent && (parent->m_bRemove || parent->m_bDead)) parent = nullptr;
  if (v.m_nInvincibleMode == 0) {
    if (power != 0) {
      defeated = ApplyDamage(v, power);
      StartHitEffect(a.m_Info.m_nHitEffect, CharaContactBox(a), CharaContactBox(v));
      m_pHooks->RaiseTriggerTagged(*this, v, kTrigDamaged, &a, 0);
      if (parent) m_pHooks->RaiseTriggerTagged(*this, *parent, kTrigAttackDamaged, &v, 0);
    }
    if (impact != 0) {
      // Along the attacker's motion; its vertical part only while it flies or falls
      // faster than eight frames of free fall.
      const double dy = (a.Flying() || a.m_dVy > 8.0 * m_Sub.S * m_Sub.g) ? a.m_dVy : 0.0;
      if (ApplyImpact(v, impact, a.m_dVx, dy)) {
        m_pHooks->RaiseTriggerTagged(*this, v, kTrigImpact, &a, 0);
        if (parent) m_pHooks->RaiseTriggerTagged(*this, *parent, kTrigAttackImpact, &v, 0);
      }
    }
  }
  if (!defeated && v.m_nHp > 0) {
    const bool p = v.IsPlayer();
    const int64_t S = m_Sub.S;
    v.m_nInvincible = static_cast<int>(std::clamp<int64_t>((p ? m_Desc.playerInvincible : m_Desc.comInvincible) * S, 0, 2000000000));
    AddAttacker(v, a.m_nId, static_cast<int>(std::clamp<int64_t>((p ? m_Desc.playerBodyInterval : m_Desc.comBodyInterval) * S, 0, 2000000000)));
  }
}

void cStageWorld::CharasHitCharas() {
  const bool onScreenOnly = m_Desc.onScreenHits != 0;
  auto takes = [&](const cChara& c) {
    return Takes(c) && !c.m_bBlockChara && (!onScreenOnly || c.m_bOnScreen);
  };
  auto partnerOf = [&](cChara& x) -> cChara* {
    if (x.m_bActsForParent)
      if (cChara* parent = FindChara(x.m_nParentId); parent && !parent->m_bRemove) return parent;
    return &x;
  };
  bool anyLanded = false;
  // `touching`: the broad phase has found the boxes touching.
  auto contact = [&](cChara& P, cChara& R, bool touching) {
    if (!takes(P) || !takes(R)) return;
    if (!touching && !BoxesTouch(CharaContactBox(P), CharaContactBox(R))) return;
    const bool pShielded = P.m_nInvincible > 0 || HasAttacker(P, R.m_nId);
    const bool rShielded = R.m_nInvincible > 0 || HasAttacker(R, P.m_nId);
    if (!pShielded) {
      m_pHooks->RaiseTrigger(*this, P, kTrigCharaTouch, partnerOf(R));
      if (cChara* par = partnerOf(R); par != &R) m_pHooks->RaiseTrigger(*this, *par, kTrigAttackHit, &P);
    }
    if (!rShielded) {
      m_pHooks->RaiseTrigger(*this, R, kTrigCharaTouch, partnerOf(P));
      if (cChara* par = partnerOf(P); par != &P) m_pHooks->RaiseTrigger(*this, *par, kTrigAttackHit, &R);
    }
    // Both ways, as the contact found them.
    const bool rHurtsP = !pShielded && !P.m_bDead && !R.m_bDead;
    const bool pHurtsR = !rShielded && !P.m_bDead && !R.m_bDead;
    bool landed = false, pDown = false, rDown = false;
    if (rHurtsP) {
      BodyAttack(R, P, landed, pDown);
      anyLanded |= landed;
    }
    if (pHurtsR) {
      BodyAttack(P, R, landed, rDown);
      anyLanded |= landed;
    }
    if (P.m_nHp <= 0 && !P.m_bDead && (rHurtsP)) DefeatChara(P);
    if (R.m_nHp <= 0 && !R.m_bDead && (pHurtsR)) DefeatChara(R);
  };
  std::array<size_t, 8> counts{};
  size_t nCharas = 0;
  for (size_t g = 0; g < 8; ++g) nCharas += counts[g] = m_Groups[g].size();
  if (m_bBroadPhase && nCharas * nCharas > kPlainPairs) {
    auto rebuild = [&] { m_HitGrid.Build(*this, counts, true); };
    rebuild();
    for (size_t gi = 0; gi < 8; ++gi) {
      const size_t ni = counts[gi];
      if (ni == 0) continue;
      WalkPairs(
          PairWalk(), m_HitGrid, ni, m_nWorldEpoch,
          [&](size_t k, sBox& b) {
            const cChara& P = *m_Groups[gi][k];
            if (!takes(P)) return false;
            b = m_HitGrid.BoxAt(gi, k);
            return true;
          },
          [&](size_t g) { return g > gi && counts[g] > 0; }, rebuild,
          [&](size_t k, size_t g, size_t i) {
            cChara& P = *m_Groups[gi][k];
            contact(P, *m_Groups[g][i], true);
            return !takes(P);
          });
    }
  } else {
    for (size_t gi = 0; gi < 8; ++gi)
      for (size_t gj = gi + 1; gj < 8; ++gj)
        for (size_t a = 0; a < counts[gi]; ++a)
          for (size_t b = 0; b < counts[gj]; ++b) contact(*m_Groups[gi][a], *m_Groups[gj][b], false);
  }
  if (anyLanded) m_pHooks->PlaySound(*this, kSoundHit);
}

void cStageWorld::ShotsHitShots() {
  const size_t n = m_Shots.size();
  bool any = false;
  for (size_t i = 0; i < n && !any; ++i) any = m_Shots[i]->m_bCollideShots && !m_Shots[i]->m_bRemove;
  if (!any) return;
  for (auto& g : m_ShotGroupIdx) g.clear();
  for (size_t i = 0; i < n; ++i) {
    const cShot& s = *m_Shots[i];
    if (s.m_bRemove || s.m_bEnded) continue;
    if (m_Desc.onScreenHits && !s.m_bOnScreen) continue;
    m_ShotGroupIdx[static_cast<size_t>(s.m_nFaction & 7)].push_back(static_cast<int>(i));
  }
  for (size_t gj = 0; gj < 8; ++gj)
    for (size_t gk = gj + 1; gk < 8; ++gk)
      for (int ai : m_ShotGroupIdx[gj])
        for (int bi : m_ShotGroupIdx[gk]) {
          cShot& a = *m_Shots[static_cast<size_t>(ai)];
          cShot& b = *m_Shots[static_cast<size_t>(bi)];
          if (a.m_bRemove || b.m_bRemove) continue;
          if (!a.m_bCollideShots && !b.m_bCollideShots) continue;
          if (!BoxesTouch(a.Box(), b.Box())) continue;
          if (a.m_bCollideShots && b.m_bCollideShots) {
            if (a.m_nVanish <= b.m_nVanish) a.m_bRemove = true;
            if (b.m_nVanish <= a.m_nVanish) b.m_bRemove = true;
          } else {
            (a.m_bCollideShots ? a : b).m_bRemove = true;
          }
        }
}

// ---------------------------------------------------------------- items and blocks

int cStageWorld::RunItemPhase() {
  cPlayerChara* p = Player();
  if (!p || p->m_bDead) return 0;
  const sBox pick = ItemContactBox(*p);
  // Mode 1 items leave the touched list once they no longer touch the player.
  auto& touched = p->m_TouchedItems;
  touched.erase(std::remove_if(touched.begin(), touched.end(),
                               [&](int id) {
                                 for (const auto& it : m_Items)
                                   if (it->m_nId == id) return it->m_bRemove || !BoxesTouch(it->Box(), pick);
                                 return true;
                               }),
                touched.end());
  const size_t n = m_Items.size();
  for (size_t i = 0; i < n; ++i) {
    cItem& it = *m_Items[i];
    if (it.m_bRemove || it.m_bTaken || !it.m_bActive) continue;
    const int mode = it.m_Info.m_nPickupMode;
    if (mode == 2 || !BoxesTouch(it.Box(), pick)) continue;
    if (mode == 1) {
      if (std::find(touched.begin(), touched.end(), it.m_nId) != touched.end()) continue;
      touched.push_back(it.m_nId);
    }
    m_pHooks->RaiseTrigger(*this, *p, kTrigItem, nullptr);
    if (it.m_Info.m_nPickupDisplay) {
      ++p->m_nPickupShows;
      p->m_nPickupGraphic = it.m_Info.m_nGraphic;
      p->m_nPickupKind = it.m_Info.m_nGraphicKind;
      p->m_nPickupGraphic2 = it.m_Info.m_nGraphic2;
    }
    if (it.m_Info.m_nPickupSound != 0) m_pHooks->PlaySound(*this, it.m_Info.m_nPickupSound + 16);
    if (mode == 0) {
      it.m_bTaken = true;
      it.m_bRemove = true;
    }
    ++m_nWorldEpoch;
    const int r = it.m_nPalette < 0 ? m_pHooks->RunPlayerCommands(*this, *p, IStageHooks::kPlacedItem, it.m_Info.defIndex)
                  : m_pHooks->RunPlayerCommands(*this, *p,
                                                it.m_nPalette == 0 ? IStageHooks::kCommonPaletteItem
                                                                   : IStageHooks::kPaletteItem,
                                                it.m_nPaletteIndex);
    if (r == 1 || m_nResult == 1) {
      if (m_nResult == 0) m_nResult = 1;
      return 1;
    }
    if (r == 2 || p->m_nHp <= 0 || p->m_bDead) {
      DefeatChara(*p);
      return 2;
    }
  }
  return 0;
}

int cStageWorld::RunBlockCommand() {
  cPlayerChara* p = Player();
  if (!p || p->m_bDead || !p->m_pUnderFeet || p->m_pUnderFeet->touchCmdKind == 0) return 0;
  const cMapCell* cell = p->m_pUnderFeet;
  if (cell == p->m_pCmdBlock && p->m_nCmdCooldown > 0) return 0;
  p->m_pCmdBlock = cell;
  p->m_nCmdCooldown = 60 * m_Sub.S;
  // Kind 1 names an entry of the stage's item palette; other kinds run nothing.
  if (cell->touchCmdKind != 1) return 0;
  const int r = m_pHooks->RunPlayerCommands(*this, *p, IStageHooks::kPaletteItem, cell->touchCmd);
  if (r == 1 || m_nResult == 1) {
    if (m_nResult == 0) m_nResult = 1;
    return 1;
  }
  if (r == 2 || p->m_nHp <= 0) {
    DefeatChara(*p);
    return 2;
  }
  return 0;
}

void cStageWorld::EvaluateBlockConditions() {
  const size_t n = std::min(m_Desc.blocks.size(), m_BlockHeld.size());
  for (size_t i = 0; i < n; ++i) {
    const sBlockInfo& b = m_Desc.blocks[i];
    if (!b.hasConditions) continue;
    if (b.m_nCondOnce && m_BlockHeldOnce[i]) {
      m_BlockHeld[i] = 1;
      continue;
    }
    const bool held = m_pHooks->BlockConditions(*this, b);
    m_BlockHeld[i] = held ? 1 : 0;
    if (held && b.m_nCondOnce) m_BlockHeldOnce[i] = 1;
  }
}
