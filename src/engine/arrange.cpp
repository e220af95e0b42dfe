// Arrange rules: the numbers of a command that an arrange command may rewrite, by
// command type, and the rewrite itself.
#include <cstring>

#include "base/safe_at.h"
#include "base/flow_math.h"
#include "engine/flow_runtime.h"

namespace {

// Upper limit for the formation and movement-type entries in the table; ApplyArrangeRule replaces
// their range with the per-kind ranges below.
constexpr int64_t kBig = 2147483647;
// S2 and S28 hold three values each; their entries are numbered 200 + k and 280 + k.
constexpr int kS2 = 200, kS28 = 280;

using L = std::vector<sArrangeParam>;

// Each entry holds a label, min, max, a place ('M' for the move block, 'S' for the shot block, 'p'
// for the command's parameter list) and an index within that place. An entry's position in its
// list is the rule.param that selects it, so inserting or reordering entries changes which field
// existing rules address.
std::vector<L> BuildTable() {
  // The table is indexed by flow command type; types that are never assigned keep an empty list,
  // so rules for them do nothing.
  std::vector<L> t(kCmdTypeCount);
  const L moveAim = {{"目標X(bl)", -640, 640, 'M', 7},  {"目標X(dot)", -640, 640, 'M', 9},
                     {"目標Y(bl)", -640, 640, 'M', 8},  {"目標Y(dot)", -640, 640, 'M', 10},
                     {"角度", -7200, 7200, 'M', 2},    {"分身値による増加角度", -7200, 7200, 'M', 3}};
  // Types 2 and 5 share one list, so their param numbers match.
  t[2] = moveAim;
  t[5] = moveAim;
  t[6] = {{"誘導性能の悪さ", 0, 10, 'M', 26}, {"分身値による増加誘導性能の悪さ", 0, 10, 'M', 27},
          {"目標X(bl)", -640, 640, 'M', 7},    {"目標X(dot)", -640, 640, 'M', 9},
          {"目標Y(bl)", -640, 640, 'M', 8},    {"目標Y(dot)", -640, 640, 'M', 10}};
  t[11] = {{"グラフィック", 1, 120, 'S', 19},
           {"Z座標", 0, 7, 'S', 20},
           {"フォーメーション固有1", 0, kBig, 'S', kS2 + 0},
           {"フォーメーション固有2", 0, kBig, 'S', kS2 + 1},
           {"フォーメーション固有3", 0, kBig, 'S', kS2 + 2},
           {"発射数", 1, 127, 'S', 0},
           {"発射数に対する分身数", 0, 20, 'S', 12},
           {"角度のズレ", -7200, 7200, 'S', 7},
           {"分身値による角度のズレ", -7200, 7200, 'S', 8},
           {"分散角度", 0, 180, 'S', 10},
           {"発射位置のズレX(dot)", -640, 640, 'S', 13},
           {"分身値による発射位置のズレX(dot)", -640, 640, 'S', 14},
           {"発射位置のズレY(dot)", -640, 640, 'S', 15},
           {"分身値による発射位置のズレY(dot)", -640, 640, 'S', 16},
           {"勢力", 0, 7, 'S', 23},
           {"移動タイプ固有1", 0, kBig, 'S', kS28 + 0},
           {"移動タイプ固有2", 0, kBig, 'S', kS28 + 1},
           {"移動タイプ固有3", 0, kBig, 'S', kS28 + 2},
           {"速度", -200, 200, 'S', 31},
           {"分身値による増加速度", -200, 200, 'S', 32},
           {"加速度", -200, 200, 'S', 34},
           {"分身値による増加加速度", -200, 200, 'S', 35},
           {"飛距離(hbl)", 0, 64, 'S', 36},
           {"分身値による増加飛距離", -40, 40, 'S', 38},
           {"存在時間(1/10s)", 1, 999, 'S', 41},
           {"分身値よる増加存在時間", -99, 99, 'S', 42},
           {"消滅値", 1, 9, 'S', 47},
           {"威力", -999999, 999999, 'S', 48},
           {"衝撃", -20, 20, 'S', 50}};
  t[12] = {{"勢力", 0, 7, 'S', 23}, {"Z座標", 0, 7, 'S', 20}, {"威力", -999999, 999999, 'S', 48},
           {"衝撃", -20, 20, 'S', 50}};
  const L formation = {{"フォーメーション固有1", 0, kBig, 'S', kS2 + 0},
                       {"フォーメーション固有2", 0, kBig, 'S', kS2 + 1},
                       {"フォーメーション固有3", 0, kBig, 'S', kS2 + 2},
                       {"数", 1, 127, 'S', 0},
                       {"召喚位置のズレX(dot)", -640, 640, 'S', 13},
                       {"召喚位置のズレY(dot)", -640, 640, 'S', 15}};
  t[13] = formation;
  t[14] = {{"存在時間(1/10s)", 1, 9999, 'S', 36}, {"勢力", 0, 7, 'S', 23}};
  // Type 14 starts with its own two entries, so its formation entries are params 2 to 7 (count is
  // 5). Type 15 has one entry of its own, which shifts its formation entries to 1 to 6.
  t[14].insert(t[14].end(), formation.begin(), formation.end());
  t[15] = {{"存在時間(1/10s)", 1, 9999, 'S', 36}};
  t[15].insert(t[15].end(), formation.begin(), formation.end());
  t[17] = {{"次のステージの番号", 1, 99, 'p', 1},
           {"次のステージの初期位置X(bl)", 0, 999, 'p', 6},
           {"次のステージの初期位置Y(bl)", 0, 999, 'p', 7},
           {"クリア後のワールドマップの位置X", 0, 999, 'p', 3},
           {"クリア後のワールドマップの位置Y", 0, 999, 'p', 4}};
  t[19] = {{"メッセージID", 0, 999, 'p', 13}, {"座標X(bl)", 0, 20, 'p', 1}, {"座標Y(bl)", 0, 15, 'p', 2},
           {"表示位置のズレX(dot)", -999, 999, 'p', 3}, {"表示位置のズレY(dot)", -999, 999, 'p', 4}};
  t[20] = {{"距離(hbl)", 0, 64, 'M', 23},          {"分身値による増加距離(hbl)", -40, 40, 'M', 24},
           {"目標X(bl)", -640, 640, 'M', 7},        {"目標Y(bl)", -640, 640, 'M', 8},
           {"目標Xのズレ(dot)", -640, 640, 'M', 9}, {"目標Yのズレ(dot)", -640, 640, 'M', 10}};
  t[21] = {{"対象勢力", 0, 7, 'p', 2}, {"対象キャラID", 0, 99, 'p', 10},
           {"キャラ変数と比較する数値", -999999, 999999, 'p', 13}};
  t[22] = {{"乱数の最小値", -999999, 999999, 'p', 8}, {"乱数の最大値", -999999, 999999, 'p', 9}};
  t[24] = {{"対象勢力", 0, 7, 'p', 1}};
  t[26] = {{"グラフィック", 1, 119, 'p', 1}, {"ズレ", -999, 999, 'p', 2}};
  t[29] = {{"座標X(bl)", 0, 511, 'p', 2},       {"座標Y(bl)", 0, 511, 'p', 3},
           {"表示位置のズレX(dot)", -999, 999, 'p', 4}, {"表示位置のズレY(dot)", -999, 999, 'p', 5},
           {"表示倍率(%)", 1, 1000, 'p', 6}};
  t[32] = {{"ピクチャーID", 0, 999, 'p', 13},  {"座標X(bl)", 0, 511, 'p', 2},
           {"座標Y(bl)", 0, 511, 'p', 3},       {"表示位置のズレX(dot)", -999, 999, 'p', 4},
           {"表示位置のズレY(dot)", -999, 999, 'p', 5}, {"表示倍率(%)", 1, 1000, 'p', 7}};
  t[33] = {{"R", 0, 255, 'p', 0}, {"G", 0, 255, 'p', 1}, {"B", 0, 255, 'p', 2}, {"%", 0, 100, 'p', 3}};
  t[34] = {{"背景番号", 1, 8, 'p', 0}};
  return t;
}

// Ranges of the formation-specific values by formation (S1), and of the movement-type
// values by the shot's movement type (S27); {0, 0} where a value has no meaning.
struct sRange {
  int64_t lo, hi;
};
// Rows are indexed by the shot's m_nFormation (0 to 5) and columns by the value number k of
// entries 200 + k.
constexpr sRange kFormation[6][3] = {{{0, 40}, {0, 0}, {0, 0}},  {{0, 40}, {0, 0}, {0, 0}},
                                     {{0, 180}, {0, 0}, {0, 0}}, {{0, 40}, {1, 50}, {0, 40}},
                                     {{0, 0}, {0, 0}, {0, 0}},   {{0, 40}, {0, 0}, {0, 0}}};
// Rows are indexed by the shot's m_nMoveType (0 to 9) and columns by k of entries 280 + k.
constexpr sRange kShotMove[10][3] = {{{0, 0}, {0, 0}, {0, 0}},      {{0, 40}, {0, 0}, {0, 0}},
                                     {{0, 40}, {0, 7}, {0, 0}},     {{0, 40}, {0, 0}, {0, 0}},
                                     {{0, 40}, {0, 999}, {0, 0}},   {{0, 40}, {0, 999}, {0, 7}},
                                     {{0, 40}, {0, 999}, {0, 0}},   {{0, 40}, {0, 999}, {0, 7}},
                                     {{0, 100}, {0, 100}, {0, 359}}, {{0, 40}, {0, 0}, {0, 0}}};

// A field of a block as a typed location.
struct sField {
  // p is the address of the field; a null p, as in the default {}, means the index names no field,
  // and ApplyArrangeRule then stops.
  void* p = nullptr;
  // Width in bits: 8, 16 or 32. ReadField and WriteField treat any other width as no field.
  int bits = 0;
  bool isSigned = true;
};

// Every move index in the table is treated as a signed 16-bit field; an index not listed gives an
// empty field.
sField MoveField(cEdMove& m, int n) {
  switch (n) {
    case 2: return {&m.m_nAngle, 16, true};
    case 3: return {&m.m_nAnglePerClone, 16, true};
    case 7: return {&m.m_nTargetXBlocks, 16, true};
    case 8: return {&m.m_nTargetYBlocks, 16, true};
    case 9: return {&m.m_nTargetXDots, 16, true};
    case 10: return {&m.m_nTargetYDots, 16, true};
    case 23: return {&m.m_nDistance, 16, true};
    case 24: return {&m.m_nDistancePerClone, 16, true};
    case 26: return {&m.m_nRadiusOrLag, 16, true};
    case 27: return {&m.m_nRadiusOrLagPerClone, 16, true};
    default: return {};
  }
}

sField ShotField(cEdShot& s, int n) {
  // Indices 200 to 202 and 280 to 282 address the three-element formation and movement-type
  // arrays.
  if (n >= kS2 && n < kS2 + 3) return {&s.m_aFormationValues[n - kS2], 16, true};
  if (n >= kS28 && n < kS28 + 3) return {&s.m_aMoveTypeValues[n - kS28], 16, true};
  switch (n) {
    // The 8-bit fields are flagged unsigned, so ReadField reads them as 0 to 255.
    case 0: return {&s.m_nCount, 8, false};
    case 7: return {&s.m_nAngle, 16, true};
    case 8: return {&s.m_nAnglePerClone, 16, true};
    case 10: return {&s.m_nAngleJitter, 16, true};
    case 12: return {&s.m_nExtraClones, 8, false};
    case 13: return {&s.m_nOffsetX, 16, true};
    case 14: return {&s.m_nOffsetXPerClone, 16, true};
    case 15: return {&s.m_nOffsetY, 16, true};
    case 16: return {&s.m_nOffsetYPerClone, 16, true};
    case 19: return {&s.m_nGraphic, 16, true};
    case 20: return {&s.m_nZ, 8, false};
    case 23: return {&s.m_nFaction, 8, false};
    case 31: return {&s.m_nSpeed, 16, true};
    case 32: return {&s.m_nSpeedPerClone, 16, true};
    case 34: return {&s.m_nAcceleration, 16, true};
    case 35: return {&s.m_nAccelerationPerClone, 16, true};
    case 36: return {&s.m_nFlightDistance, 16, true};
    case 38: return {&s.m_nFlightDistancePerClone, 16, true};
    case 41: return {&s.m_nLifetime, 16, true};
    case 42: return {&s.m_nLifetimePerClone, 16, true};
    case 47: return {&s.m_nVanishValue, 8, false};
    case 48: return {&s.m_nPower, 32, true};
    case 50: return {&s.m_nImpact, 8, false};
    default: return {};
  }
}

int64_t ReadField(const sField& f) {
  switch (f.bits) {
    // Only 8-bit reads honour isSigned; 16-bit and 32-bit reads are always signed.
    case 8: return f.isSigned ? *static_cast<int8_t*>(f.p) : *static_cast<uint8_t*>(f.p);
    case 16: return *static_cast<int16_t*>(f.p);
    case 32: return *static_cast<int32_t*>(f.p);
    default: return 0;
  }
}

// The clamped value cut to the field's width.
void WriteField(const sField& f, int64_t v) {
  switch (f.bits) {
    // Only the low bits survive; for example, 300 written to an 8-bit field stores 44, and -1
    // written to 16 bits stores 0xFFFF, which reads back as -1.
    case 8: *static_cast<uint8_t*>(f.p) = static_cast<uint8_t>(v & 0xFF); break;
    case 16: *static_cast<int16_t*>(f.p) = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); break;
    case 32: *static_cast<int32_t*>(f.p) = static_cast<int32_t>(v); break;
    default: break;
  }
}

}  // namespace

const std::vector<sArrangeParam>& ArrangeableParams(int flowType) {
  // The table is built once on the first call, as a function-local static.
  static const std::vector<L> table = BuildTable();
  static const L none;
  if (flowType < 0 || flowType >= kCmdTypeCount) return none;
  return table[static_cast<size_t>(flowType)];
}

void ApplyArrangeRule(cFlowCmd& cmd, int flowType, const sArrangeRule& rule,
                      const std::function<bool(int, int, int64_t&)>& vars) {
  // A rule only touches commands of the type it names.
  if (rule.type != flowType) return;
  const L& list = ArrangeableParams(flowType);
  if (list.empty()) return;
  // An out-of-range param is reported through ReportSafeAtError and the rule is then skipped.
  if (rule.param < 0 || static_cast<size_t>(rule.param) >= list.size()) {
    ReportSafeAtError(false, rule.param, static_cast<long long>(list.size()), sizeof(sArrangeParam));
    return;
  }
  // Taken as a copy because min and max are overwritten below for the current shot; the shared
  // table keeps its own bounds.
  sArrangeParam e = list[static_cast<size_t>(rule.param)];
  sField f;
  if (e.place == 'p') {
    // Table indices are never negative, so only the upper bound against the parameter count is
    // checked.
    if (e.index >= static_cast<int>(cmd.m_Params.size())) {
      ReportSafeAtError(false, e.index, static_cast<long long>(cmd.m_Params.size()), 4);
      return;
    }
    f = {&cmd.m_Params[static_cast<size_t>(e.index)], 32, true};
  } else if (e.place == 'M') {
    // A command without a move block, or below without a shot block, is left unchanged.
    if (!cmd.m_Move) return;
    f = MoveField(*cmd.m_Move, e.index);
  } else {
    if (!cmd.m_Shot) return;
    cEdShot& s = *cmd.m_Shot;
    f = ShotField(s, e.index);
    if (e.index >= kS2 && e.index < kS2 + 3) {
      // Formation values take their range from kFormation whatever the command type; a formation
      // of 6 or more gets {0, 0}.
      sRange r = s.m_nFormation < 6 ? kFormation[s.m_nFormation][e.index - kS2] : sRange{0, 0};
      e.min = r.lo;
      e.max = r.hi;
    } else if (flowType == 11 && e.index >= kS28 && e.index < kS28 + 3) {
      sRange r = s.m_nMoveType < 10 ? kShotMove[s.m_nMoveType][e.index - kS28] : sRange{0, 0};
      e.min = r.lo;
      e.max = r.hi;
    }
  }
  if (!f.p) return;
  int64_t d = 0;
  // vars supplies the operand for rule.source and rule.index; when it returns false, nothing is
  // written.
  if (!vars(rule.source, rule.index, d)) return;
  // The field's current value, the operand and the entry's range go to flowmath::Operate, and its
  // result is stored cut to the field's width.
  WriteField(f, flowmath::Operate(rule.op, ReadField(f), d, e.min, e.max));
}
