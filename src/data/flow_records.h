#pragma once
// The stored form of flows: conditions, command condition blocks, key steps, commands
// with their movement and shot blocks, and the flows that hold them. Data only; what a
// flow does at run time lives with the stage engine.
//
// Flows nest: a command of the item numbering carries flows of its own, so cFlow and
// cFlowCmd refer to each other. Readers cap the nesting (cRecordReader::Enter).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/data_record.h"

// Sizes of the project lists that stored indexes point into. -1: not known here (the
// index is then left alone), as when a tool looks at a file outside a running game.
struct cDefLimits {
  int animeSets = -1;     // animation sets
  int charaEffects = -1;  // character effects
  int effects = -1;       // effects
  int sounds = -1;        // sound effects
  int charaBmps = -1;     // dedicated character bitmaps
  // The common palette's three arrays (blocks, characters, items).
  int commonBlocks = -1, commonCharas = -1, commonItems = -1;
};

// One condition of a flow, a command block or an object's appearance list.
class cCond final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cCond)
  int8_t m_nKind = 0;
  int32_t m_nValue = 0;
  int32_t m_nRandomMin = 0;
  int32_t m_nRandomMax = 0;
  int8_t m_nLeftSubject = 0;
  int8_t m_nLeftStatus = 0;
  int8_t m_nLeftKind = 0;
  int8_t m_nLeftScope = 0;
  int16_t m_nLeftIndex = 0;
  int8_t m_nRightKind = 0;
  int8_t m_nRightSubject = 0;
  int8_t m_nRightStatus = 0;
  int8_t m_nRightScope = 0;
  int16_t m_nRightIndex = 0;
  int8_t m_nOp = 0;
  int8_t m_nPercent = 0;
  int8_t m_nShape = 0;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;

 private:
  int16_t m_aOldOperands[2] = {0, 0};  // stored before 110, dropped
};

// The condition block a command may carry.
class cCondList final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cCondList)
  int8_t m_nUse = 0;  // non-zero: in force
  int8_t m_nMode = 0;
  std::vector<cCond> m_Conds;

  void DefineFields(int version) override;
};

// One step of a key condition. m_Keys holds one state per key position (0 ignored,
// 1 pressed, 2 released); 19 positions are used.
class cKeyStep final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cKeyStep)
  static constexpr int kKeyPositions = 19;
  int8_t m_nMirror = 0;
  int16_t m_nMinHold = 0;
  int16_t m_nMaxHold = 0;
  int8_t m_nAnyHold = 0;
  int8_t m_nMode = 0;
  std::vector<uint8_t> m_Keys = std::vector<uint8_t>(kKeyPositions, 0);

  void DefineFields(int version) override;
};

// Movement parameters of a command (fields numbered as the movement code uses them).
class cEdMove final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cEdMove)
  uint8_t M0 = 0, M1 = 0;
  int16_t M2 = 0, M3 = 0;
  uint8_t M4 = 0, M5 = 0, M6 = 0;
  int16_t M7 = 0, M8 = 0, M9 = 0, M10 = 0;
  uint8_t M11 = 0, M12 = 0, M13 = 0, M14 = 0, M15 = 0, M16 = 0, M17 = 0, M18 = 0, M19 = 0, M20 = 0;
  int16_t M21 = 0, M22 = 0, M23 = 0, M24 = 0;
  uint8_t M25 = 0;
  int16_t M26 = 0, M27 = 0;
  uint8_t M28 = 0;
  int16_t M29 = 0;
  double M30 = 0.0;
  uint8_t M31 = 0, M32 = 0;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

// Shot, sword and summon parameters of a command.
class cEdShot final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cEdShot)
  uint8_t S0 = 0, S1 = 0;
  int16_t S2[3] = {0, 0, 0};
  uint8_t S3 = 0, S4 = 0, S5 = 0, S6 = 0;
  int16_t S7 = 0, S8 = 0;
  uint8_t S9 = 0;
  int16_t S10 = 0;
  uint8_t S11 = 0, S12 = 0;
  int16_t S13 = 0, S14 = 0, S15 = 0, S16 = 0;
  uint8_t S17 = 0, S18 = 0;
  int16_t S19 = 0;
  uint8_t S20 = 0, S21 = 0, S22 = 0, S23 = 0, S24 = 0, S25 = 1, S26 = 0, S27 = 0;
  int16_t S28[3] = {0, 0, 0};
  uint8_t S29 = 0, S30 = 0;
  int16_t S31 = 0, S32 = 0;
  uint8_t S33 = 0;
  int16_t S34 = 0, S35 = 0, S36 = 0;
  uint8_t S37 = 0;
  int16_t S38 = 0;
  uint8_t S39 = 0, S40 = 0;
  int16_t S41 = 0, S42 = 0;
  uint8_t S43 = 0, S44 = 0, S45 = 0, S46 = 0, S47 = 0;
  int32_t S48 = 0;
  int16_t S49 = 0;
  uint8_t S50 = 0;
  int16_t S51 = 0;
  uint8_t S52 = 0;
  int16_t S53 = 0;
  uint8_t S54 = 0, S55 = 0, S56 = 0, S57 = 0;
  int16_t S58 = 0;
  uint8_t S59 = 0, S60 = 0, S61 = 0, S62 = 0, S63 = 0;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

class cFlow;

// One command of a flow (family 0) or of an item's command list (family 1).
class cFlowCmd final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cFlowCmd)
  cFlowCmd();
  cFlowCmd(const cFlowCmd& other);
  cFlowCmd& operator=(const cFlowCmd& other);
  cFlowCmd(cFlowCmd&&) noexcept;
  cFlowCmd& operator=(cFlowCmd&&) noexcept;
  ~cFlowCmd() override;

  int8_t m_nFamily = 0;
  int8_t m_nType = 0;
  std::string m_Text;
  int16_t m_nTimeBase = 0;
  int16_t m_nTimePerClone = 0;
  int8_t m_nConcurrent = 0;
  int16_t m_nSound = 0;
  int8_t m_nSoundOnScreenOnly = 0;
  int16_t m_nAnimation = 0;
  // Each command owns its blocks; copies get copies.
  std::optional<cEdMove> m_Move;
  std::optional<cEdShot> m_Shot;
  std::optional<cCondList> m_CondList;
  std::vector<cFlow> m_Flows;  // flows of the flow-change command of items
  std::vector<int32_t> m_Params;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

// Trigger numbers used by code that builds or inspects flows.
enum eFlowTrigger : int8_t {
  kTriggerAlways = 0,
  kTriggerDeath = 3,
  kTriggerStageStart = 21,
  kTriggerNone = 22,
};

class cFlow final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cFlow)
  std::string m_Memo;  // the editor's note; the game never uses it
  int8_t m_nId = 0;
  int8_t m_nGroup = 0;
  int8_t m_nExcluded = 0;
  int8_t m_nCondMode = 0;
  int8_t m_nCondOnce = 0;
  int8_t m_nTrigger = 0;
  int8_t m_nTakePartner = 0;
  int8_t m_nPartnerSlot = 0;
  int8_t m_nKeyGap = 0;
  int8_t m_nKeyRepeat = 0;
  std::vector<cCond> m_Conds;
  std::vector<cKeyStep> m_KeySteps;
  std::vector<cFlowCmd> m_Cmds;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;

  // No ID, no conditions, no key steps, no commands: such a flow does nothing.
  bool IsEmpty() const { return m_nId == 0 && m_Conds.empty() && m_KeySteps.empty() && m_Cmds.empty(); }
};

// Excluded flows never exist at run time; readers drop them right after a list is read.
void EraseExcludedFlows(std::vector<cFlow>& flows);

// Index repairs that need the project's lists (effect numbers of shot blocks), through
// every command and nested flow.
void NormaliseFlows(std::vector<cFlow>& flows, const cDefLimits& limits);
void NormaliseCmds(std::vector<cFlowCmd>& cmds, const cDefLimits& limits);

// An optional nested record stored as an int32 flag, then the record when the flag is
// non-zero. JSON shows null for a missing block.
namespace record_extras {
template <class T>
struct OptionalRecordOps {
  static bool Read(void* addr, cRecordReader& in) {
    auto& o = *static_cast<std::optional<T>*>(addr);
    int32_t flag = 0;
    if (!in.ReadI32(flag)) return false;
    if (flag == 0) {
      o.reset();
      return true;
    }
    o.emplace();
    return ReadOne(*o, in);
  }
  static void Write(void* addr, cRecordWriter& out) {
    auto& o = *static_cast<std::optional<T>*>(addr);
    out.WriteI32(o ? 1 : 0);
    if (o) o->Write(out);
  }
  static void ToJson(void* addr, Json& out) {
    auto& o = *static_cast<std::optional<T>*>(addr);
    if (o) o->ToJson(out);
    else out = nullptr;
  }
  static bool FromJson(void* addr, const Json& in, std::string& err) {
    auto& o = *static_cast<std::optional<T>*>(addr);
    if (in.is_null()) {
      o.reset();
      return true;
    }
    T rec;
    if (!rec.FromJson(in, err)) return false;
    o.emplace(std::move(rec));
    return true;
  }
  static void Copy(void* dst, const void* src) {
    auto& d = *static_cast<std::optional<T>*>(dst);
    const auto& s = *static_cast<const std::optional<T>*>(src);
    if (!s) {
      d.reset();
      return;
    }
    d.emplace();
    d->CopyFrom(*s);
  }
  // A missing block is stored as the flag 0, as an empty list is stored as the count 0.
  static bool Empty(const void* addr) { return !static_cast<const std::optional<T>*>(addr)->has_value(); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy, Empty};
};
}  // namespace record_extras
