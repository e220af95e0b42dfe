/*
 * Reads and writes character and stage statuses by number, with status 0 of a character picking
 * one of its eight variables by index. ReadCharaStatus and StoreCharaStatus map each number to its
 * field, and StoreCharaStatus narrows the value to that field's stored type. CodeStatusRange and
 * OperationStatusRange give the bounds callers clamp to before storing. WriteCodeStatus chains
 * range, clamp, store and read-back, so authors' code always gets back the value actually kept.
 * The system-status pair does the same for timer, scroll speeds, score and lives.
 */
#include "engine/status_access.h"

#include <algorithm>

#include "engine/chara.h"
#include "engine/flow_runtime.h"
#include "engine/stage_world.h"

int64_t ReadCharaStatus(const cChara& c, int status, int varIndex) {
  const sCharaInfo& i = c.m_Info;
  switch (status) {
    // Any variable index outside 0..7 reads as 0 rather than touching memory.
    case 0: return varIndex >= 0 && varIndex < 8 ? c.m_Vars[static_cast<size_t>(varIndex)] : 0;
    case 1: return c.m_nHp;
    case 2: return c.m_nSp;
    case 3: return i.m_nMaxLife;
    case 4: return i.m_nMaxGauge;
    case 5: return i.m_nCid;
    case 6: return i.m_nZ;
    case 7: return i.m_nMark;
    case 8: return i.m_nSight;
    case 9: return i.m_nBodyPower;
    case 10: return i.m_nBodyImpact;
    case 11: return i.m_nDefence;
    case 12: return i.m_nImpactResist;
    case 13: return i.m_nStop;
    case 14: return i.m_nScore;
    default: return 0;
  }
}

int CharaStatusWidth(int status) {
  switch (status) {
    // These widths follow the casts in StoreCharaStatus: 8 for the uint8_t and int8_t fields, 16
    // for the int16_t ones.
    case 5: case 6: case 8: case 10: case 12: return 8;
    case 7: case 13: return 16;
    default: return 32;
  }
}

void StoreCharaStatus(cChara& c, int status, int varIndex, int64_t value) {
  sCharaInfo& i = c.m_Info;
  // Only the int32 bound is applied here, so narrow fields keep low bits of out-of-range values
  // (300 into status 5 stores 44); callers must clamp to the status's range first.
  const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  switch (status) {
    case 0:
      if (varIndex >= 0 && varIndex < 8) c.m_Vars[static_cast<size_t>(varIndex)] = v;
      break;
    case 1: c.m_nHp = v; break;
    case 2: c.m_nSp = v; break;
    case 3:
      i.m_nMaxLife = v;
      // Lowered with the maximum, never raised: a life of 0 is a defeat on its way.
      c.m_nHp = std::min(c.m_nHp, v);
      break;
    case 4:
      i.m_nMaxGauge = v;
      // Same rule as max life: current SP never exceeds the new maximum.
      c.m_nSp = std::min(c.m_nSp, v);
      break;
    case 5: i.m_nCid = static_cast<uint8_t>(v); break;
    case 6: i.m_nZ = static_cast<uint8_t>(v); break;
    case 7: i.m_nMark = static_cast<int16_t>(v); break;
    case 8: i.m_nSight = static_cast<uint8_t>(v); break;
    case 9: i.m_nBodyPower = v; break;
    case 10: i.m_nBodyImpact = static_cast<int8_t>(v); break;
    case 11: i.m_nDefence = v; break;
    case 12: i.m_nImpactResist = static_cast<uint8_t>(v); break;
    case 13: i.m_nStop = static_cast<int16_t>(v); break;
    case 14: i.m_nScore = v; break;
    default: break;
  }
}

void CodeStatusRange(const cChara& c, int status, int64_t& lo, int64_t& hi) {
  lo = kCodeVarMin;
  hi = kCodeVarMax;
  switch (status) {
    // HP is bounded by the current max life, e.g. 0..50 for max 50; the max with 0 keeps hi from
    // dropping below lo.
    case 1: lo = 0; hi = std::max<int64_t>(0, c.m_Info.m_nMaxLife); break;
    case 2: lo = 0; hi = std::max<int64_t>(0, c.m_Info.m_nMaxGauge); break;
    case 3: case 4: lo = 1; break;
    case 5: lo = 0; hi = 99; break;
    case 6: lo = 0; hi = 7; break;
    case 7: lo = 0; hi = 119; break;
    case 8: lo = 0; hi = 40; break;
    case 10: lo = -20; hi = 20; break;
    case 11: lo = 0; break;
    case 12: lo = 0; hi = 20; break;
    case 13: lo = 0; hi = 200; break;
    default: break;
  }
}

void OperationStatusRange(int status, int64_t& lo, int64_t& hi) {
  lo = 0;
  hi = kCodeVarMax;
  switch (status) {
    // Operations allow negatives only for variables, body-attack power and body-attack impact.
    case 0: case 9: lo = kCodeVarMin; break;
    case 5: hi = 99; break;
    case 6: hi = 8; break;
    case 7: hi = 119; break;
    case 8: hi = 40; break;
    case 10: lo = -20; hi = 20; break;
    case 12: hi = 20; break;
    case 13: hi = 200; break;
    default: break;
  }
}

int64_t WriteCodeStatus(cStageWorld&, cChara& c, int status, int varIndex, int64_t value) {
  int64_t lo, hi;
  CodeStatusRange(c, status, lo, hi);
  // Example: writing HP 120 with max life 100 clamps to 100, stores it and returns 100.
  const int64_t v = std::clamp(value, lo, hi);
  StoreCharaStatus(c, status, varIndex, v);
  return ReadCharaStatus(c, status, varIndex);
}

void SetScrollSpeed(cStageWorld& w, int axis, int speed) {
  // The low bit picks the camera, so any axis value maps to 0 or 1.
  cCameraAxis& cam = w.m_Camera[static_cast<size_t>(axis & 1)];
  cam.SetAutoSpeed(speed, cam.m_nSubSteps);
}

int64_t ReadCodeSystemStatus(cStageWorld& w, const cFlowEngine& e, int status) {
  switch (status) {
    // Without a limit the timer stands at 999, and that is what code reads.
    case 0: return w.m_nTimer;
    case 1: return w.m_Camera[0].m_nAutoSpeed;
    case 2: return w.m_Camera[1].m_nAutoSpeed;
    case 3: return w.m_nScore;
    // Unlimited lives are reported as 0.
    case 4: return e.m_nLives >= kLivesUnlimited ? 0 : e.m_nLives;
    default: return 0;
  }
}

int64_t WriteCodeSystemStatus(cStageWorld& w, cFlowEngine& e, int status, int64_t value) {
  switch (status) {
    case 0: w.m_nTimer = static_cast<int>(std::clamp<int64_t>(value, 0, 999)); break;
    case 1:
    case 2: SetScrollSpeed(w, status - 1, static_cast<int>(std::clamp<int64_t>(value, -480, 480))); break;
    case 3: w.m_nScore = static_cast<int>(std::clamp<int64_t>(value, 0, 999999)); break;
    case 4:
      // Unlimited lives are never overwritten, so such a write reads back 0.
      if (e.m_nLives < kLivesUnlimited) e.m_nLives = static_cast<int>(std::clamp<int64_t>(value, 0, 99));
      break;
    default: break;
  }
  return ReadCodeSystemStatus(w, e, status);
}
