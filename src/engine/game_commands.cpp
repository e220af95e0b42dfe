// The commands that change the game: stage clear, game wait, warp, target setting, the
// two status operations, vanish, and authors' code.
#include <algorithm>
#include <cmath>

#include "base/flow_math.h"
#include "base/random.h"
#include "base/report.h"
#include "base/text_codec.h"
#include "engine/aiming.h"
#include "engine/expression.h"
#include "engine/flow_runtime.h"
#include "engine/shots.h"
#include "engine/status_access.h"

namespace {

constexpr int kTypeStageClear = 17, kTypeGameWait = 18, kTypeWarp = 20, kTypeTarget = 21, kTypeStatus = 22,
              kTypeStatus2 = 23, kTypeVanish = 24, kTypeCode = 37, kTypeSummonBlock = 13, kTypeSummonChara = 14,
              kTypeSummonItem = 15, kTypeTakeItem = 25, kTypeGraphic = 26, kTypeAnimeSet = 27, kTypeAnime = 28,
              kTypeCharaEffect = 30, kTypeScreenEffect = 31, kTypeScreenColour = 33;
// Objects summoned across the whole stage in one tenth of a second; a summon past this
// is cut (reported once per stage), so no stored count can flood the stage.
constexpr int kMaxSummonsPerTenth = 1000;
// Item lists taking items whose lists take items: the chain is cut this deep.
constexpr int kMaxTakeItemDepth = 32;
// The cell index of a summoned block: it names no placed block.
constexpr int kSummonedBlock = 0x40000000;
// Children of children are followed this deep when a command reaches all of them.
constexpr int kMaxChildDepth = 1000;
const double kDiagonal = 1.0 / std::sqrt(2.0);

int32_t Param(const std::vector<int32_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }

bool Alive(const cChara* c) { return c && !c->m_bRemove && !c->m_bDead; }

double CentreX(const cChara& c) { return (c.m_dLeft + c.m_dRight) / 2; }
double CentreY(const cChara& c) { return (c.m_dTop + c.m_dBottom) / 2; }

// Whether a character's box may stand where it is: inside the stage and on no solid
// cell (tested every block along the edges and inside, so a large box cannot straddle a
// wall between its corners).
bool PlaceAllowed(const cStageWorld& w, const cChara& c) {
  if (!(c.m_dLeft >= 0) || !(c.m_dTop >= 0) || !(c.m_dRight < w.m_nPaddedW) || !(c.m_dBottom < w.m_nPaddedH))
    return false;
  for (double y = c.m_dTop;; y += 32) {
    const double yy = std::min(y, c.m_dBottom);
    for (double x = c.m_dLeft;; x += 32) {
      const double xx = std::min(x, c.m_dRight);
      if (w.Solidity(w.m_Grid.AtDot(xx, yy), c) != 0) return false;
      if (xx >= c.m_dRight) break;
    }
    if (yy >= c.m_dBottom) break;
  }
  return true;
}

// A stage path named by a command stays inside the project: no root, no drive, no "..".
bool PathStaysInside(const std::string& p) {
  if (p.empty() || p[0] == '\\' || p[0] == '/' || p.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (size_t i = 0; i <= p.size(); ++i) {
    // A "\" that is the trail byte of a double-byte character is no separator.
    if (i < p.size() && IsSjisLead(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (i == p.size() || p[i] == '\\' || p[i] == '/') {
      if (p.compare(start, i - start, "..") == 0) return false;
      start = i + 1;
    }
  }
  return true;
}

}  // namespace

const cCodeProgram& cFlowEngine::CodeProgram(const std::string& text) {
  auto it = m_CodeCache.find(text);
  if (it == m_CodeCache.end()) it = m_CodeCache.emplace(text, std::make_shared<const cCodeProgram>(text)).first;
  return *it->second;
}

int cFlowEngine::GameCommand(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd, int type) {
  const bool first = cr.counter == 0;
  const std::vector<int32_t>& p = cmd.m_Params;
  switch (type) {
    case kTypeCode: {
      if (!cr.code) cr.code = &CodeProgram(cmd.m_Text);
      sCodeContext ctx;
      ctx.world = &w;
      ctx.engine = this;
      ctx.self = &c;
      ctx.compat = m_Opt.exprCompat;
      // Code that changed the executing character's life or second gauge shows it.
      const int hp = c.m_nHp, sp = c.m_nSp;
      if (RunCodeProgram(*cr.code, ctx)) {
        if (c.m_nHp != hp) c.ShowGauge(0, hp);
        if (c.m_nSp != sp) c.ShowGauge(1, sp);
      }
      return 0;
    }
    case kTypeStageClear:
      if (!first) return 0;
      StageClear(w, c, cmd);
      return 1;
    case kTypeGameWait:
      if (first && Param(p, 0) > 0)
        // Each wait stops the stage for its own length: two in one frame add up.
        w.m_nWaitFrames = static_cast<int>(
            std::min<int64_t>(int64_t{w.m_nWaitFrames} + int64_t{Param(p, 0)} * 6, 1000000000));
      return 0;
    case kTypeWarp:
      if (first) Warp(w, c, cmd);
      return 0;
    case kTypeTarget:
      if (first) SetTarget(w, c, p);
      return 0;
    case kTypeStatus:
      if (first) StatusOperation(w, c, p);
      return 0;
    case kTypeStatus2:
      if (first) StatusOperation2(w, c, p);
      return 0;
    case kTypeVanish:
      if (first) Vanish(w, c, p);
      return 0;
    case kTypeSummonBlock:
    case kTypeSummonChara:
    case kTypeSummonItem:
      // At its first update and then every tenth of a second while it runs.
      if (cr.counter % (6 * std::max(1, w.m_Sub.S)) == 0) Summon(w, c, run, cmd, type);
      return 0;
    case kTypeTakeItem: return first ? TakeItem(w, c, p) : 0;
    case kTypeCharaEffect:
    case kTypeScreenEffect:
    case kTypeScreenColour:
      if (first) EffectCommand(w, c, p, type);
      return 0;
    case kTypeGraphic:
      if (first) ChangeGraphic(c, Param(p, 0), Param(p, 1), Param(p, 2));
      return 0;
    case kTypeAnimeSet:
      if (first && !SetAnimeSet(c, Param(p, 0)))
        WriteReport("Animation-set command names set %d, which does not exist: nothing changed", Param(p, 0));
      return 0;
    case kTypeAnime:
      // Tagged with the flow that runs it, so that the flow's stop takes it away.
      if (first) AddPlayback(c, Param(p, 0), run.instanceId > 0 ? run.instanceId : -1);
      return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------- stage clear

void cFlowEngine::StageClear(cStageWorld& w, cChara& c, const cFlowCmd& cmd) {
  const std::vector<int32_t>& p = cmd.m_Params;
  sStageClear& k = w.m_Clear;
  k = sStageClear{};
  k.next = std::clamp(Param(p, 0), 0, 3);
  if (k.next == 0) k.number = w.m_nStageNumber + 1;
  if (k.next == 1) k.number = Param(p, 1);
  if (k.next == 2) {
    if (cmd.m_Text.empty()) {
      ErrorBox("ステージファイル  が不正です。\nステージファイルとして認識できません。");
    } else if (!PathStaysInside(cmd.m_Text)) {
      WriteReportText("Stage clear names a stage outside the project: " + SjisToUtf8(cmd.m_Text) + "; no next stage");
    } else {
      k.path = cmd.m_Text;
    }
  }
  // The world map's size is the mode flow's to apply; here only what no map can hold goes.
  k.setMapPos = Param(p, 2) != 0;
  k.mapX = std::max(0, Param(p, 3));
  k.mapY = std::max(0, Param(p, 4));
  k.setStart = Param(p, 5) != 0;
  k.startX = Param(p, 6);
  k.startY = Param(p, 7);
  const int facing = Param(p, 8);
  const cPlayerChara* pl = w.Player();
  k.startFacing = facing == 2 ? (pl ? pl->m_nFacing : 0) : (facing == 1 ? 1 : 0);
  (void)c;
  if (w.m_nResult == 0) w.m_nResult = 1;
}

// ---------------------------------------------------------------- warp

void cFlowEngine::Warp(cStageWorld& w, cChara& c, const cFlowCmd& cmd) {
  if (!cmd.m_Move) return;
  const cEdMove& m = *cmd.m_Move;
  const double oldLeft = c.m_dLeft, oldTop = c.m_dTop;
  // The direction code with the facing of `ref`; "input direction" is the direction held
  // now, diagonals kept unless the system data sends a walker's diagonal sideways.
  auto resolve = [&](const cChara& ref) {
    int code = m.m_nDirection;
    if (code == 12) {
      code = ResolveDirection(12, ref.m_nFacing, true, StartDirection(w, c));
      if (m_Opt.warpDiagonalToSide && !ref.Flying()) {
        if (code == 8 || code == 9) code = 2;
        if (code == 10 || code == 11) code = 3;
      }
      return code;
    }
    return ResolveDirection(code, ref.m_nFacing, true, 0);
  };
  auto displacement = [&](int code, double& dx, double& dy) {
    const double d = (static_cast<double>(m.m_nDistancePerClone) * c.m_nCloneValue + m.m_nDistance) * 16.0;
    dx = dy = 0;
    switch (code) {
      case 2: dx = -d; break;
      case 3: dx = d; break;
      case 6: dy = -d; break;
      case 7: dy = d; break;
      case 8: dx = -d * kDiagonal; dy = -d * kDiagonal; break;
      case 9: dx = -d * kDiagonal; dy = d * kDiagonal; break;
      case 10: dx = d * kDiagonal; dy = -d * kDiagonal; break;
      case 11: dx = d * kDiagonal; dy = d * kDiagonal; break;
      default: break;
    }
  };
  const int mode = m.m_nTargetMode;
  if (mode == 0) {
    double dx, dy;
    displacement(resolve(c), dx, dy);
    c.m_dLeft += dx;
    c.m_dTop += dy;
  } else if (mode >= 1 && mode <= 4) {
    cChara* ref = Target(w, c, mode - 1);
    if (!ref) return;
    double dx, dy;
    displacement(resolve(*ref), dx, dy);
    c.m_dLeft = CentreX(*ref) - (c.m_nWidth - 1) / 2.0 + dx;
    c.m_dTop = CentreY(*ref) - (c.m_nHeight - 1) / 2.0 + dy;
  } else if (mode == 5) {
    double x = m.m_nTargetXDots + 32.0 * m.m_nTargetXBlocks;
    double y = m.m_nTargetYDots + 32.0 * m.m_nTargetYBlocks;
    if (c.m_nFacing == 1 && m.m_nMirrorX) x = -x;
    if (c.m_nFacing == 1 && m.m_nMirrorY) y = -y;
    switch (m.m_nCoordMode) {
      case 0:
        c.m_dLeft += x;
        c.m_dTop += y;
        break;
      case 1:
        // Block (M7, M8) of the map, then the dots; the box keeps its place in its cell.
        c.m_dLeft = (m.m_nTargetXBlocks + 10) * 32.0 + c.m_nOffX + m.m_nTargetXDots;
        c.m_dTop = (m.m_nTargetYBlocks + 10) * 32.0 + c.m_nOffY + m.m_nTargetYDots;
        break;
      default:
        // A point of the screen: the box is put there once. The character is not held
        // to the screen afterwards; what moves the screen (the automatic scroll) moves
        // it only when its scroll-sync switch says so.
        c.m_dLeft = w.m_Camera[0].m_dPos + x;
        c.m_dTop = w.m_Camera[1].m_dPos + y;
        break;
    }
  } else {
    return;
  }
  c.Recompute();
  if (!PlaceAllowed(w, c)) {
    c.m_dLeft = oldLeft;
    c.m_dTop = oldTop;
    c.Recompute();
    return;
  }
  if (!c.Flying()) c.m_dPushVx = c.m_dPushVy = 0;
}

// ---------------------------------------------------------------- target setting

void cFlowEngine::SetTarget(cStageWorld& w, cChara& c, const std::vector<int32_t>& p) {
  const int slot = Param(p, 0), choice = Param(p, 1), faction = Param(p, 2);
  if (slot < 0 || slot >= kTargetSlots) return;
  const bool allFactions = Param(p, 3) != 0;
  const int range = Param(p, 4);
  auto passes = [&](const cChara& x) {
    if (Param(p, 5) && &x == &c) return false;
    if (Param(p, 6) && x.m_nInvincibleMode == 1) return false;
    if (Param(p, 7) && x.m_nInvincibleMode == 2) return false;
    if (Param(p, 8) && x.m_bBlockChara) return false;
    if (Param(p, 9) && x.m_Info.m_nCid != Param(p, 10)) return false;
    if (Param(p, 11)) {
      const int v = Param(p, 12);
      if (v < 0 || v >= 8) return false;
      if (!flowmath::Compare(Param(p, 14), x.m_Vars[static_cast<size_t>(v)], Param(p, 13))) return false;
    }
    return true;
  };
  // Candidates in list order: the player, then the computer characters.
  std::vector<cChara*> all;
  all.reserve(w.m_Charas.size() + 1);
  if (cPlayerChara* pl = w.Player(); Alive(pl)) all.push_back(pl);
  for (auto& x : w.m_Charas)
    if (Alive(x.get())) all.push_back(x.get());
  auto onScreen = [](const cChara& x) { return x.IsPlayer() || x.m_bOnScreen; };
  auto nearestOf = [&](int fac, int screen) -> cChara* {  // screen: 0 any, 1 on, 2 off
    cChara* best = nullptr;
    double bestD = 0;
    for (cChara* x : all) {
      if (x->m_nFaction != fac || !passes(*x)) continue;
      if (screen == 1 && !onScreen(*x)) continue;
      if (screen == 2 && onScreen(*x)) continue;
      const double d = std::fabs(CentreX(*x) - CentreX(c)) + std::fabs(CentreY(*x) - CentreY(c));
      if (!best || d < bestD) {
        best = x;
        bestD = d;
      }
    }
    return best;
  };
  auto nearest = [&](int screen) -> cChara* {
    if (!allFactions) return nearestOf(faction, screen);
    cChara* best = nullptr;
    double bestD = 0;
    for (int f = 0; f < 8; ++f)
      if (cChara* x = nearestOf(f, screen)) {
        const double d = std::fabs(CentreX(*x) - CentreX(c)) + std::fabs(CentreY(*x) - CentreY(c));
        if (!best || d < bestD) {
          best = x;
          bestD = d;
        }
      }
    return best;
  };
  auto lastChild = [&](bool filtered) -> cChara* {
    cChara* best = nullptr;
    for (cChara* x : all)
      if (x->m_nParentId == c.m_nId && (!filtered || passes(*x)) && (!best || x->m_nId > best->m_nId)) best = x;
    return best;
  };
  cChara* found = nullptr;
  switch (choice) {
    case 0: found = Alive(w.Player()) ? w.Player() : nullptr; break;
    case 1: found = &c; break;
    case 2:
      if (range == 0) {
        found = nearest(1);
        if (!found) found = nearest(2);
      } else {
        found = nearest(range == 2 ? 1 : 0);
      }
      break;
    case 3:
      for (int f = allFactions ? 0 : faction; f <= (allFactions ? 7 : faction) && !found; ++f)
        for (cChara* x : all)
          if (x->m_nFaction == f && passes(*x)) {
            found = x;
            break;
          }
      break;
    case 4: {
      cChara* parent = w.FindChara(c.m_nParentId);
      found = Alive(parent) ? parent : nullptr;
      break;
    }
    case 5: {
      // The last one summoned, and only that one: once it has gone there is none.
      cChara* k = w.FindChara(c.m_nLastChildId);
      found = Alive(k) && k->m_nParentId == c.m_nId ? k : nullptr;
      break;
    }
    case 6: found = lastChild(true); break;
    case 7: case 8: case 9: case 10: found = Target(w, c, choice - 7); break;
    default: break;
  }
  if (!found && Param(p, 15) == 1) return;
  SetTargetSlot(w, c, slot, found);
}

// ---------------------------------------------------------------- status operations

// Whether a character counts as invincible for the switch that spares invincible
// characters: its invincible mode or its definition's invulnerable switch.
static bool Invincible(const cChara& x) { return x.m_nInvincibleMode != 0 || x.m_Info.m_nInvulnerable != 0; }

void cFlowEngine::StatusOperation(cStageWorld& w, cChara& c, const std::vector<int32_t>& p) {
  const int what = Param(p, 0), subjectNo = Param(p, 3), status = Param(p, 4), op = Param(p, 5);
  // The operand.
  int64_t d = 0;
  switch (Param(p, 6)) {
    case 0: d = Param(p, 7); break;
    case 1: d = GameRandom().Range(Param(p, 8), Param(p, 9)); break;
    case 2: {
      const int os = Param(p, 12), ost = Param(p, 13);
      bool ok = true;
      if (os == 5) {
        d = SystemStatus(w, ost, true, ok);
      } else {
        cChara* s = Subject(w, c, os, ok);
        if (!ok || !s) return;
        if (ost == 8 && !s->IsPlayer()) return;
        if (ost < 0 || ost >= kCharaStatusCount) return;
        d = ReadCharaStatus(*s, ost, Param(p, 11));
      }
      if (!ok) return;
      break;
    }
    case 3: {
      std::vector<int32_t>& vars = Param(p, 10) == 0 ? w.m_CommonVars : w.m_StageVars;
      const int i = Param(p, 11);
      if (i < 0 || static_cast<size_t>(i) >= vars.size()) {
        WriteReport("Status operation reads variable %d outside its %zu: nothing done", i, vars.size());
        return;
      }
      d = vars[static_cast<size_t>(i)];
      break;
    }
    default: return;
  }
  // Variables.
  if (what == 1) {
    std::vector<int32_t>& vars = Param(p, 1) == 0 ? w.m_CommonVars : w.m_StageVars;
    const int i = Param(p, 2);
    if (i < 0 || static_cast<size_t>(i) >= vars.size()) {
      WriteReport("Status operation writes variable %d outside its %zu: nothing done", i, vars.size());
      return;
    }
    int32_t& v = vars[static_cast<size_t>(i)];
    if (Param(p, 14)) d = flowmath::PercentOf(v, std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
    v = static_cast<int32_t>(flowmath::Operate(op, v, d, kCodeVarMin, kCodeVarMax));
    return;
  }
  if (what != 0) return;
  // System statuses.
  if (subjectNo == 5) {
    if (status < 0 || status >= kSystemStatusCount) return;
    if (status == 4 && m_nLives >= kLivesUnlimited) return;
    const int64_t cur = ReadCodeSystemStatus(w, *this, status);
    if (Param(p, 14)) d = flowmath::PercentOf(cur, std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
    int64_t lo = 0, hi = 999999;
    if (status == 0) hi = 999;
    if (status == 1 || status == 2) lo = -480, hi = 480;
    if (status == 4) hi = 99;
    WriteCodeSystemStatus(w, *this, status, flowmath::Operate(op, cur, d, lo, hi));
    return;
  }
  bool ok = true;
  cChara* s = Subject(w, c, subjectNo, ok);
  if (!ok || !s || status < 0 || status >= kCharaStatusCount) return;
  if (Param(p, 17) && Invincible(*s)) return;
  if (status == 8 && !s->IsPlayer()) return;  // sight belongs to the player alone
  const int varIndex = Param(p, 2);
  if (status == 0 && (varIndex < 0 || varIndex >= 8)) {
    WriteReport("Status operation names character variable %d: nothing done", varIndex);
    return;
  }
  const int64_t cur = ReadCharaStatus(*s, status, varIndex);
  d = std::clamp<int64_t>(d, INT32_MIN, INT32_MAX);
  if (status == 1 || status == 2) {
    const int64_t max = status == 1 ? s->m_Info.m_nMaxLife : s->m_Info.m_nMaxGauge;
    if (Param(p, 15) == 1) d = flowmath::PercentOf(max, d);
    else if (Param(p, 15) == 2) d = flowmath::PercentOf(cur, d);
  }
  if (Param(p, 14)) d = flowmath::PercentOf(cur, std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
  int64_t lo, hi;
  OperationStatusRange(status, lo, hi);
  // Worked in 64 bits and clamped, whatever width the status is stored in.
  const int64_t v = flowmath::Operate(op, cur, d, lo, hi);
  if (status == 1 || status == 2) {
    // A change of life by the difference, kept within 0..maximum. Invincibility does
    // not spare the character (the switch p17 does), nor does its definition's
    // invulnerable switch: an author's status operation is no attack.
    const int64_t max = std::max<int64_t>(0, status == 1 ? s->m_Info.m_nMaxLife : s->m_Info.m_nMaxGauge);
    const int64_t now = std::clamp<int64_t>(cur + (v - cur), 0, max);
    StoreCharaStatus(*s, status, 0, now);
    if (Param(p, 16)) s->ShowGauge(status - 1, static_cast<int>(cur));
    if (status == 1 && now <= 0 && s != &c) w.DefeatChara(*s);
    return;
  }
  StoreCharaStatus(*s, status, varIndex, v);
}

void cFlowEngine::StatusOperation2(cStageWorld& w, cChara& c, const std::vector<int32_t>& p) {
  const int subjectNo = Param(p, 0), what = Param(p, 1), value = Param(p, 2);
  if (subjectNo == 5) {
    if (what == 0 || what == 1) w.m_Camera[static_cast<size_t>(what)].SetAuto(value == 1);
    return;
  }
  bool ok = true;
  cChara* s = Subject(w, c, subjectNo, ok);
  if (!ok || !s) return;
  switch (what) {
    case 0:
      if (s->IsPlayer()) {
        s->m_nHp = 0;
        if (s != &c) w.DefeatChara(*s);
      } else {
        w.DeleteChara(*s);
      }
      break;
    case 1: s->m_Info.m_nInvisible = value != 0 ? 1 : 0; break;
    case 2: s->m_Info.m_nCommandFacing = value != 0 ? 1 : 0; break;
    case 3:
      if (s->IsPlayer()) {
        s->m_Info.m_nFlying = static_cast<uint8_t>(std::clamp(value, 0, 3));
        if ((value != 0) != s->Flying()) w.SetFlying(*s, value != 0);
      }
      break;
    case 4: s->m_nInvincibleMode = std::clamp(value, 0, 2); break;
    case 5: {
      const int size = std::clamp(value, 1, 10);
      if (size == s->Size()) break;
      // Resized about the box's bottom centre, so it stays standing where it stood.
      const double cx = CentreX(*s), bottom = s->m_dBottom;
      s->m_Info.m_nSize = static_cast<uint8_t>(size);
      w.BuildBox(*s);
      s->m_dLeft = cx - (s->m_nWidth - 1) / 2.0;
      s->m_dTop = bottom - (s->m_nHeight - 1);
      s->Recompute();
      break;
    }
    case 6: s->m_Info.m_nAutoScrollSync = value != 0 ? 1 : 0; break;
    default: break;
  }
}

// ---------------------------------------------------------------- vanish

void cFlowEngine::Vanish(cStageWorld& w, cChara& c, const std::vector<int32_t>& p) {
  const int what = Param(p, 0), faction = Param(p, 1);
  const bool onScreenOnly = Param(p, 2) == 0;
  auto vanishChara = [&](cChara& x) {
    if (x.IsPlayer()) {
      x.m_nHp = 0;
      w.DefeatChara(x);
    } else {
      w.DeleteChara(x);
    }
  };
  auto removeShotsOf = [&](int ownerId) {
    for (auto& s : w.m_Shots)
      if (s->m_nOwnerId == ownerId) s->m_bRemove = true;
  };
  // Everyone summoned by `c` and by those, in list order, at most kMaxChildDepth deep.
  auto descendants = [&] {
    std::vector<cChara*> out;
    std::vector<int> level{c.m_nId};
    for (int depth = 0; depth < kMaxChildDepth && !level.empty(); ++depth) {
      std::vector<int> next;
      for (auto& x : w.m_Charas)
        if (Alive(x.get()) && std::find(level.begin(), level.end(), x->m_nParentId) != level.end() &&
            std::find(out.begin(), out.end(), x.get()) == out.end()) {
          out.push_back(x.get());
          next.push_back(x->m_nId);
        }
      level.swap(next);
    }
    return out;
  };
  switch (what) {
    case 0: {
      std::vector<cChara*> hit;
      // The player is always on the screen.
      if (cPlayerChara* pl = w.Player(); Alive(pl) && pl->m_nFaction == faction) hit.push_back(pl);
      for (auto& x : w.m_Charas)
        if (Alive(x.get()) && x->m_nFaction == faction && (!onScreenOnly || x->m_bOnScreen)) hit.push_back(x.get());
      for (cChara* x : hit) vanishChara(*x);
      break;
    }
    case 1:
      for (auto& s : w.m_Shots)
        if (s->m_nFaction == faction && (!onScreenOnly || s->m_bOnScreen)) s->m_bRemove = true;
      break;
    case 2:
    case 4:
    case 5: {
      const std::vector<cChara*> kids = descendants();
      if (what != 2)
        for (cChara* k : kids) removeShotsOf(k->m_nId);
      if (what == 4) removeShotsOf(c.m_nId);
      for (cChara* k : kids) vanishChara(*k);
      break;
    }
    case 3: removeShotsOf(c.m_nId); break;
    default: break;
  }
}

// ---------------------------------------------------------------- summons

void cFlowEngine::Summon(cStageWorld& w, cChara& c, cFlowRun& run, const cFlowCmd& cmd, int type) {
  if (!cmd.m_Shot) return;
  const cEdShot& sh = *cmd.m_Shot;
  if (cmd.m_nSound && (!cmd.m_nSoundOnScreenOnly || c.m_bOnScreen)) PlayCommandSound(w, c, cmd.m_nSound);
  const sStageScripts* scripts = w.m_Desc.scripts.get();
  const sPaletteDefs* pal = scripts ? scripts->Palette(sh.m_nSummonPalette) : nullptr;
  if (!pal) return;
  const int index = sh.m_nSummonIndex;
  auto inPalette = [&](size_t n) { return index >= 0 && static_cast<size_t>(index) < n; };
  const size_t at = static_cast<size_t>(index);
  const int S = std::max(1, w.m_Sub.S);
  // Lifetime in sub-steps; none (0 or less stored) lives until something removes it.
  const int lifetime =
      sh.m_nFlightDistance > 0 ? static_cast<int>(std::min<int64_t>(int64_t{sh.m_nFlightDistance} * 6 * S, 2000000000))
                               : -1;
  auto allowed = [&] {
    const int64_t window = w.m_nFrame / 6;
    if (window != w.m_nSummonWindow) {
      w.m_nSummonWindow = window;
      w.m_nSummonedInWindow = 0;
    }
    if (w.m_nSummonedInWindow >= kMaxSummonsPerTenth) {
      if (!w.m_bSummonCapReported) {
        WriteReport("More than %d objects summoned in a tenth of a second: further summons are cut",
                    kMaxSummonsPerTenth);
        w.m_bSummonCapReported = true;
      }
      return false;
    }
    ++w.m_nSummonedInWindow;
    return true;
  };
  cChara* targets[kTargetSlots] = {};
  for (int s = 0; s < kTargetSlots; ++s) targets[s] = Target(w, c, s);
  sVolleyCall call{w, c, sh, targets, run.startDir, {}, 32, 32};
  const int cellSize = 32;
  switch (type) {
    case kTypeSummonChara: {
      if (!inPalette(pal->charas.size())) return;
      const sCharaInfo& def = pal->charas[at];
      if (def.m_nSide != 1) return;  // only computer characters are summoned
      call.placeW = call.placeH = cellSize * std::clamp<int>(def.m_nSize, 1, 10);
      call.place = [&, def](double left, double top) {
        if (!allowed()) return;
        sCharaInfo info = def;
        info.defIndex = -1;  // no placed character: its flows and no appearance conditions
        info.hasConditions = false;
        info.m_nX = info.m_nY = 0;
        info.m_nFaction = static_cast<uint8_t>(std::min<int>(sh.m_nFaction, 7));
        info.m_nPlacement = -1;
        cComChara* k = w.AddComChara(info);
        k->m_dLeft = left + k->m_nOffX;
        k->m_dTop = top + k->m_nOffY;
        k->Recompute();
        k->m_PrevBox = k->Box();
        k->m_nLifetime = lifetime;
        k->m_nParentId = c.m_nId;
        c.m_nLastChildId = k->m_nId;
        if (inPalette(pal->charaFlows.size())) SetFlows(w, *k, pal->charaFlows[at]);
      };
      break;
    }
    case kTypeSummonItem: {
      if (!inPalette(pal->items.size())) return;
      const sItemInfo& def = pal->items[at];
      call.placeW = call.placeH = cellSize;
      call.place = [&, def](double left, double top) {
        if (!allowed()) return;
        sItemInfo info = def;
        info.defIndex = -1;
        info.hasConditions = false;
        info.m_nX = info.m_nY = 0;
        cItem* it = w.AddItem(info);
        it->m_dLeft = left + (cellSize - it->m_nWidth) / 2;
        it->m_dTop = top + (cellSize - it->m_nHeight) / 2;
        it->m_dRight = it->m_dLeft + it->m_nWidth - 1;
        it->m_dBottom = it->m_dTop + it->m_nHeight - 1;
        it->m_nLifetime = lifetime;
        it->m_nPalette = sh.m_nSummonPalette;
        it->m_nPaletteIndex = index;
      };
      break;
    }
    case kTypeSummonBlock: {
      if (!inPalette(pal->blocks.size())) return;
      const sBlockInfo& def = pal->blocks[at];
      call.placeW = call.placeH = cellSize;
      const int mode = sh.m_nBlockSummonMode;
      // The volley runs after this block has closed: what is local to it goes by value.
      call.place = [&, mode, def](double left, double top) {
        // The map cell under the place's centre.
        const int x = cMapGrid::DotToCell(left + cellSize / 2) - kGridMargin;
        const int y = cMapGrid::DotToCell(top + cellSize / 2) - kGridMargin;
        const bool there = !w.m_Grid.At(x + kGridMargin, y + kGridMargin).Empty();
        if (mode == 1 || (mode == 2 && there)) {
          w.m_Grid.Remove(x, y);
          return;
        }
        if (mode != 0 && mode != 2) return;
        if (!allowed()) return;
        sBlockInfo b = def;
        b.m_nX = static_cast<int16_t>(std::clamp(x, -1, 32767));
        b.m_nY = static_cast<int16_t>(std::clamp(y, -1, 32767));
        b.hasConditions = false;
        b.defIndex = kSummonedBlock;
        w.m_Grid.Place(b);
      };
      break;
    }
    default: return;
  }
  FireVolley(call);
}

// ---------------------------------------------------------------- take an item

int cFlowEngine::TakeItem(cStageWorld& w, cChara& c, const std::vector<int32_t>& p) {
  if (m_bItemChainCut) return 0;
  const int palette = Param(p, 0), index = Param(p, 1);
  const sStageScripts* scripts = w.m_Desc.scripts.get();
  const sPaletteDefs* pal = scripts ? scripts->Palette(palette) : nullptr;
  if (!pal || index < 0 || static_cast<size_t>(index) >= pal->itemCmds.size()) {
    WriteReport("Take-item names item %d of palette %d, which does not exist: nothing done", index, palette);
    return 0;
  }
  cPlayerChara* pl = w.Player();
  const std::vector<cFlowCmd>& cmds = pal->itemCmds[static_cast<size_t>(index)];
  if (!pl || pl->m_bDead || cmds.empty()) return 0;
  if (m_nItemDepth >= kMaxTakeItemDepth) {
    WriteReport("Take-item lists nested %d deep (a list that takes itself): the chain is cut", kMaxTakeItemDepth);
    m_bItemChainCut = true;
    return 0;
  }
  ++m_nItemDepth;
  const int r = RunItemCommands(w, *pl, cmds);
  if (--m_nItemDepth == 0) m_bItemChainCut = false;
  if (r == 1) {
    if (w.m_nResult == 0) w.m_nResult = 1;
    return 1;
  }
  if (r == 2 && pl != &c) w.DefeatChara(*pl);
  return 0;
}
