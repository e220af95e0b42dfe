// Conditions of flows, of command blocks and of objects' appearance lists, and the key
// condition of flows.
//
// Variable numbers in conditions are storage indexes: they count from 0 (the editor
// shows them counting from 1). The same holds for kinds 1-3 and for variable operands.
#include <cmath>

#include "base/random.h"
#include "base/safe_at.h"
#include "base/flow_math.h"
#include "engine/flow_runtime.h"
#include "engine/status_access.h"

#include <algorithm>

namespace {

// Widens the stored 32-bit variable to int64_t, so every comparison in this file runs on 64-bit
// values.
int64_t VarAt(std::vector<int32_t>& vars, int index) { return SafeAt(vars, index); }

// Statuses compared in 8 or 16 bits; the operand is cut to that width.
int StatusWidth(int status) { return CharaStatusWidth(status); }

}  // namespace

// Mode 0 needs every condition to hold and stops at the first that fails. Mode 1 needs any one and
// stops at the first that holds. Any other mode fails. An empty list passes in mode 0 and fails in
// mode 1. Because evaluation stops early, later kind-4 conditions neither draw their random
// operand nor write it back.
bool cFlowEngine::EvalCondList(cStageWorld& w, cChara& c, const std::vector<cCond>& conds, int mode) {
  // Kind 4 writes its operand back into the record, as the stored condition is the
  // character's own copy.
  auto& list = const_cast<std::vector<cCond>&>(conds);
  if (mode == 0) {
    for (cCond& k : list)
      if (!EvalCond(w, c, k)) return false;
    return true;
  }
  if (mode == 1) {
    for (cCond& k : list)
      if (EvalCond(w, c, k)) return true;
    return false;
  }
  return false;
}

// A flow without conditions always passes. With condOnce set, the list is evaluated only until it
// first passes, and after that the flow passes without testing it again.
bool cFlowEngine::CheckFlowConditions(cStageWorld& w, cChara& c, const cFlow& def, cFlowRun& run) {
  if (!run.hasConds) return true;
  if (run.condOnce && run.condPassedOnce) return true;
  if (!EvalCondList(w, c, def.m_Conds, def.m_nCondMode)) return false;
  run.condPassedOnce = true;
  return true;
}

// Non-repeating keys pass only on the update where the match turns true. Matches true, true,
// false, true give true, false, false, true. While a match stays true, an always-trigger flow with
// a nonzero group marks that group busy and free, and flags the groups to be freed.
bool cFlowEngine::CheckKeyCondition(cStageWorld& w, cChara& c, cCharaFlows& cf, const cFlow&, cFlowRun& run) {
  if (run.keys.empty()) return true;
  // Key conditions read the player's input whoever owns the flow; mirroring follows
  // the evaluating character's facing.
  sKeyMatchOptions opt;
  opt.lateStepAlways = m_Opt.lateKeyStepAlways;
  (void)w;
  // The step match is recomputed only when new input has arrived or the character has turned.
  // Otherwise the cached result is reused.
  if (run.keySerial != m_nInputSerial || run.keyFacing != c.m_nFacing) {
    run.keyMatch = MatchKeySteps(run.keys.data(), static_cast<int>(run.keys.size()), run.keyGap, m_Input,
                                 c.m_nFacing == 0, opt);
    run.keySerial = m_nInputSerial;
    run.keyFacing = c.m_nFacing;
  }
  const bool match = run.keyMatch;
  if (run.keyRepeat) return match;
  if (!match) {
    run.keyWasTrue = false;
    return false;
  }
  if (run.keyWasTrue) {
    const uint8_t g = static_cast<uint8_t>(run.group);
    if (run.trigger == kTriggerAlways && g != 0) {
      cf.m_GroupBusy[g] = 1;
      cf.m_GroupFree[g] = 1;
      cf.m_bGroupsToFree = true;
    }
    return false;
  }
  run.keyWasTrue = true;
  return true;
}

// Subject 0 is the character itself and 1-4 are targets 0-3; a missing target clears ok. Subject 5
// returns null with ok still true, so callers must treat 5 (system) themselves. Any other value
// clears ok.
cChara* cFlowEngine::Subject(cStageWorld& w, cChara& c, int subject, bool& ok) {
  ok = true;
  if (subject == 0) return &c;
  if (subject >= 1 && subject <= 4) {
    cChara* t = Target(w, c, subject - 1);
    ok = t != nullptr;
    return t;
  }
  if (subject == 5) return nullptr;
  ok = false;
  return nullptr;
}

// A null character or an out-of-range status clears ok and gives 0. For status 0 (a variable), a
// bad index is reported and variable 0 is read, with ok left true.
int64_t cFlowEngine::Status(cStageWorld&, cChara* c, int, int status, int varIndex, bool& ok) {
  ok = true;
  if (!c) {
    ok = false;
    return 0;
  }
  if (status < 0 || status >= kCharaStatusCount) {
    ok = false;
    return 0;
  }
  if (status == 0 && (varIndex < 0 || varIndex >= static_cast<int>(c->m_Vars.size()))) {
    ReportSafeAtError(false, varIndex, static_cast<long long>(c->m_Vars.size()), 4);
    return c->m_Vars[0];
  }
  return ReadCharaStatus(*c, status, varIndex);
}

// When lives are at the unlimited mark, an operand reads 0. As the tested value it clears ok, so
// the condition fails.
int64_t cFlowEngine::SystemStatus(cStageWorld& w, int status, bool asOperand, bool& ok) {
  ok = true;
  switch (status) {
    // Without a time limit the timer's value is tested, and an operand counts 0.
    case 0: return (w.m_Desc.timeLimitOn || !asOperand) ? w.m_nTimer : 0;
    case 1: return w.m_Camera[0].m_nAutoSpeed;
    case 2: return w.m_Camera[1].m_nAutoSpeed;
    case 3: return w.m_nScore;
    case 4:
      if (m_nLives >= kLivesUnlimited) {
        if (asOperand) return 0;
        ok = false;
      }
      return m_nLives;
    default: ok = false; return 0;
  }
}

// Kinds 1-3 compare common, stage and own variables against the stored value. Kinds 4-7 are the
// general comparison, flags, states and distance. Unknown kinds fail.
bool cFlowEngine::EvalCond(cStageWorld& w, cChara& c, cCond& k) {
  switch (k.m_nKind) {
    case 1: return flowmath::Compare(k.m_nOp, VarAt(w.m_CommonVars, k.m_nLeftIndex), k.m_nValue);
    case 2: return flowmath::Compare(k.m_nOp, VarAt(w.m_StageVars, k.m_nLeftIndex), k.m_nValue);
    case 3: {
      bool ok;
      int64_t a = Status(w, &c, 0, 0, k.m_nLeftIndex, ok);
      return flowmath::Compare(k.m_nOp, a, k.m_nValue);
    }
    // The right operand is worked out first: constant, random, status or variable. Any failure
    // makes the condition false.
    case 4: {
      bool ok = true;
      int64_t b = 0;
      switch (k.m_nRightKind) {
        case 0: b = k.m_nValue; break;
        case 1: b = flowmath::RandomIn(k.m_nRandomMin, k.m_nRandomMax, GameRandom().Next()); break;
        case 2: {
          if (k.m_nRightSubject == 5) {
            b = SystemStatus(w, k.m_nRightStatus, true, ok);
          } else {
            cChara* s = Subject(w, c, k.m_nRightSubject, ok);
            if (!ok) return false;
            // Status 8 can be read only from the player. For any other subject the condition
            // fails.
            if (k.m_nRightStatus == 8 && s && !s->IsPlayer()) return false;
            b = Status(w, s, k.m_nRightSubject, k.m_nRightStatus, k.m_nRightIndex, ok);
          }
          if (!ok) return false;
          break;
        }
        case 3:
          b = VarAt(k.m_nRightScope == 0 ? w.m_CommonVars : w.m_StageVars, k.m_nRightIndex);
          break;
        default: return false;
      }
      // The operand is stored before the percent and width adjustments below, so those adjustments
      // never reach the record.
      k.m_nValue = flowmath::ToI32(b);
      int64_t a = 0;
      bool charStatus = false;
      cChara* left = nullptr;
      if (k.m_nLeftKind == 1) {
        a = VarAt(k.m_nLeftScope == 0 ? w.m_CommonVars : w.m_StageVars, k.m_nLeftIndex);
      } else if (k.m_nLeftSubject == 5) {
        a = SystemStatus(w, k.m_nLeftStatus, false, ok);
        if (!ok) return false;
      } else {
        left = Subject(w, c, k.m_nLeftSubject, ok);
        if (!ok) return false;
        a = Status(w, left, k.m_nLeftSubject, k.m_nLeftStatus, k.m_nLeftIndex, ok);
        if (!ok) return false;
        charStatus = true;
      }
      // A percentage is taken only against the left character's maximum life (status 1) or gauge
      // (status 2). For any other left side the operand becomes 0.
      if (k.m_nPercent) {
        if (charStatus && (k.m_nLeftStatus == 1 || k.m_nLeftStatus == 2)) {
          int64_t max = k.m_nLeftStatus == 1 ? left->m_Info.m_nMaxLife : left->m_Info.m_nMaxGauge;
          b = std::clamp<int64_t>(flowmath::PercentOf(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX), max), 0, 999999);
        } else {
          b = 0;
        }
      }
      // The operand wraps to the status's signed width. With an 8-bit status, 200 becomes 200 &
      // 0xFF = 200, read as int8_t, so the status is compared against -56.
      if (charStatus) {
        int width = StatusWidth(k.m_nLeftStatus);
        if (width == 8) b = static_cast<int8_t>(static_cast<uint8_t>(b & 0xFF));
        else if (width == 16) b = static_cast<int16_t>(static_cast<uint16_t>(b & 0xFFFF));
      }
      return flowmath::Compare(k.m_nOp, a, b);
    }
    // The flag read is compared against the value stored in m_nLeftIndex. For subject 5, the left
    // status picks camera 0 or 1 and reads whether it auto-scrolls.
    case 5: {
      int64_t flag = 0;
      if (k.m_nLeftSubject == 5) {
        if (k.m_nLeftStatus < 0 || k.m_nLeftStatus > 1) return false;
        flag = w.m_Camera[static_cast<size_t>(k.m_nLeftStatus)].AutoScrolls() ? 1 : 0;
      } else {
        bool ok;
        cChara* s = Subject(w, c, k.m_nLeftSubject, ok);
        if (!ok || !s) return false;
        switch (k.m_nLeftStatus) {
          case 1: flag = s->m_Info.m_nInvisible; break;
          case 2: flag = s->m_Info.m_nCommandFacing != 0; break;
          // The flying mode 0..3, the invincible mode 0..2, the giant factor (1 normal).
          case 3: flag = s->Flying() ? std::max<int>(1, s->m_Info.m_nFlying) : 0; break;
          case 4: flag = s->m_nInvincibleMode; break;
          case 5: flag = s->Size(); break;
          case 6: flag = s->m_Info.m_nAutoScrollSync != 0; break;
          default: return false;
        }
      }
      return flowmath::Compare(k.m_nOp, flag, k.m_nLeftIndex);
    }
    // Subject 5 has no character to test, so it fails. A missing subject fails every test except
    // existence, which then reads false.
    case 6: {
      bool ok;
      cChara* s = Subject(w, c, k.m_nLeftSubject, ok);
      if (k.m_nLeftSubject == 5) return false;
      bool holds;
      switch (k.m_nLeftStatus) {
        case 0: if (!s) return false; holds = s->m_nFacing == 0; break;
        case 1: if (!s) return false; holds = s->m_nFacing == 1; break;
        case 2: if (!s) return false; holds = s->Flying() || s->m_bRiding || s->m_pUnderFeet != nullptr; break;
        case 3:
          if (!s) return false;
          if (s->IsPlayer()) {
            // The player is always marked on screen; its box is tested against the view.
            const double cx = w.m_Camera[0].m_dPos, cy = w.m_Camera[1].m_dPos;
            // The view is 640 by 480 dots from the camera position, with both corners inclusive.
            holds = BoxesTouch(s->Box(), {cx, cy, cx + 639, cy + 479});
          } else {
            holds = s->m_bOnScreen;
          }
          break;
        // A defeated occupant still on the stage exists.
        case 4: holds = s != nullptr && (s == &c || !s->m_bRemove); break;
        default: return false;
      }
      // Operator 1 negates the test.
      return holds != (k.m_nOp == 1);
    }
    case 7: return EvalDistance(w, c, k);
    default: return false;
  }
}

// Subject 0 measures to the player, not to the character itself; 1-4 measure to targets 0-3. D is
// value × 16 + m_nRightIndex, so value 3 with index 5 gives 53 dots.
bool cFlowEngine::EvalDistance(cStageWorld& w, cChara& e, const cCond& k) {
  cChara* o = nullptr;
  if (k.m_nLeftSubject == 0) o = w.Player();
  else if (k.m_nLeftSubject >= 1 && k.m_nLeftSubject <= 4) o = Target(w, e, k.m_nLeftSubject - 1);
  if (!o) return false;
  const double D = static_cast<double>(k.m_nValue) * 16.0 + k.m_nRightIndex;
  bool inside;
  // Shape 6 compares D with the straight distance between the two boxes' centres.
  if (k.m_nShape == 6) {
    double dx = (e.m_dLeft + e.m_dRight) / 2 - (o->m_dLeft + o->m_dRight) / 2;
    double dy = (e.m_dTop + e.m_dBottom) / 2 - (o->m_dTop + o->m_dBottom) / 2;
    inside = D >= std::sqrt(dx * dx + dy * dy);
  } else if (k.m_nShape >= 0 && k.m_nShape <= 5) {
    const bool vertical = k.m_nShape >= 3;
    const int axis = vertical ? 1 : 0;
    const bool right = e.m_nFacing == 1;
    double back = 0, front = 0;
    bool whole = false;
    // Shapes 0-2 measure across, 3-5 measure up and down. Shape %3 == 0 reaches D on both sides.
    // Shape 1 reaches D only toward the higher coordinate when m_nFacing is 1, else toward the
    // lower. Shape 2 does the opposite.
    switch (k.m_nShape % 3) {
      case 0: back = front = D; whole = true; break;
      case 1: back = right ? 0 : D; front = right ? D : 0; break;
      case 2: back = right ? D : 0; front = right ? 0 : D; break;
    }
    const double cam = w.m_Camera[static_cast<size_t>(axis)].m_dPos;
    auto screenStart = [&](const cChara& x) {
      return vertical ? x.m_dTop - x.m_nOffY - cam : x.m_dLeft - x.m_nOffX - cam;
    };
    const double start = screenStart(e);
    const int size = vertical ? e.m_nHeight : e.m_nWidth;
    const int half = size / 2;
    const double centre = start + half;
    // A side with no reach stops at the centre. Example: start 100, width 32, shape 1 facing 1, D
    // 48: lo = 116 and hi = 100 + 32 + 48 = 180.
    double lo = (back != 0 ? start : centre) - back;
    double hi = (front != 0 ? start + 2 * half : centre) + front;
    // With D 0 and both sides reached, the range is the character's own span.
    if (whole && back == 0 && front == 0) {
      lo = start;
      hi = start + 2 * half;
    }
    const int oOff = vertical ? o->m_nOffY : o->m_nOffX;
    const double n = screenStart(*o);
    const double f = n + (vertical ? o->m_nHeight : o->m_nWidth) - 1;
    double farTest = f - oOff;
    if (vertical && !m_Opt.plainVerticalDistance &&
        (o->m_dBottom - o->m_dTop) + oOff + 1 >= o->m_nHeight)
      farTest = f;
    // Inside when the other's span, start plus its offset to its far edge, overlaps lo..hi.
    // Vertically, unless plainVerticalDistance is set, a box filling its height keeps the far edge
    // without subtracting the offset.
    inside = farTest >= lo && n + oOff <= hi;
  } else {
    return false;
  }
  return inside != (k.m_nOp == 1);
}
