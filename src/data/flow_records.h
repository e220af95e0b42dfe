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

// Movement parameters of a command. Each member's comment keeps its stored number
// (M0..M32): arrange rules name the fields they rewrite by that number.
class cEdMove final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cEdMove)
  // M0: 0 by direction, 1 towards the target coordinates; the warp: 0 by direction and
  // distance, 1..4 the same from target 1..4, 5 by coordinates.
  uint8_t m_nTargetMode = 0;           // M0
  uint8_t m_nDirection = 0;            // M1: direction code
  int16_t m_nAngle = 0;                // M2: degrees
  int16_t m_nAnglePerClone = 0;        // M3
  uint8_t m_nMirrorAngle = 0;          // M4: 360 - angle when facing right
  uint8_t m_nUnused5 = 0;              // M5: no known use
  uint8_t m_nUnused6 = 0;              // M6: no known use
  int16_t m_nTargetXBlocks = 0;        // M7: offset = blocks * 32 + dots
  int16_t m_nTargetYBlocks = 0;        // M8
  int16_t m_nTargetXDots = 0;          // M9
  int16_t m_nTargetYDots = 0;          // M10
  uint8_t m_nCoordMode = 0;            // M11: 0 relative, 1 absolute, 2 screen
  uint8_t m_nTurnSense = 0;            // M12: circle: 0 clockwise, 1 counter-clockwise, 2 and 3 by facing
  uint8_t m_nNoMoveX = 0;              // M13: no horizontal motion
  uint8_t m_nNoMoveY = 0;              // M14: no vertical motion
  uint8_t m_nMirrorX = 0;              // M15: negate the x offset when facing right
  uint8_t m_nMirrorY = 0;              // M16: negate the y offset when facing right
  uint8_t m_nFollowFacing = 0;         // M17: reverse when the facing changed
  uint8_t m_nSnapToAim = 0;            // M18: land on the aim point when within a step
  uint8_t m_nNoTurn = 0;               // M19: the move leaves the facing alone
  uint8_t m_nGivenPair = 0;            // M20: 0 time and speed, 1 time and distance, 2 speed and distance
  int16_t m_nSpeed = 0;                // M21: tenths of a dot per frame
  int16_t m_nSpeedPerClone = 0;        // M22
  int16_t m_nDistance = 0;             // M23: circle: the end angle
  int16_t m_nDistancePerClone = 0;     // M24
  uint8_t m_nDistanceUnit = 0;         // M25: 0 half blocks, 1 dots
  int16_t m_nRadiusOrLag = 0;          // M26: circle radius (half blocks) or homing lag (steps)
  int16_t m_nRadiusOrLagPerClone = 0;  // M27
  uint8_t m_nInertia = 0;              // M28: accelerate the push velocities instead
  int16_t m_nMaxSpeed = 0;             // M29: of an inertial move
  double m_dBrakeFactor = 0.0;         // M30: inertial acceleration against the push
  uint8_t m_nKeepAnimation = 0;        // M31: no switch to the walking or flying animation
  uint8_t m_nTargetSlot = 0;           // M32: charge and homing: slot 0..3

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

// Shot, sword and summon parameters of a command; numbered S0..S63 as cEdMove is.
class cEdShot final : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cEdShot)
  uint8_t m_nCount = 0;                       // S0: shots (or summoned objects) per clone value
  uint8_t m_nFormation = 0;                   // S1: 0..5
  int16_t m_aFormationValues[3] = {0, 0, 0};  // S2: meaning by formation
  uint8_t m_nReference = 0;                   // S3: lightning, surround: 0 aim slot's character, 1 player, 2 user
  uint8_t m_nDirection = 0;                   // S4: direction code
  uint8_t m_nAimAtTarget = 0;                 // S5: aim at the character in the aim slot
  uint8_t m_nAimSlot = 0;                     // S6: 0..3
  int16_t m_nAngle = 0;                       // S7: degrees
  int16_t m_nAnglePerClone = 0;               // S8
  uint8_t m_nMirrorAngle = 0;                 // S9: when the user faces right
  int16_t m_nAngleJitter = 0;                 // S10: a random -j..j per group
  uint8_t m_nPlaceByAngle = 0;                // S11: straight formations placed by angle
  uint8_t m_nExtraClones = 0;                 // S12: the volley has this + 1 clone values
  int16_t m_nOffsetX = 0;                     // S13: launch or placement offset, dots
  int16_t m_nOffsetXPerClone = 0;             // S14
  int16_t m_nOffsetY = 0;                     // S15
  int16_t m_nOffsetYPerClone = 0;             // S16
  uint8_t m_nUnused17 = 0;                    // S17: no known use
  uint8_t m_nUnused18 = 0;                    // S18: no known use
  int16_t m_nGraphic = 0;                     // S19: 1..120
  uint8_t m_nZ = 0;                           // S20: 0..7
  uint8_t m_nUnused21 = 0;                    // S21: no known use
  uint8_t m_nUnused22 = 0;                    // S22: no known use
  uint8_t m_nFaction = 0;                     // S23: 0..7
  uint8_t m_nUnused24 = 0;                    // S24: no known use
  uint8_t m_nFormationDistance = 1;           // S25: half blocks; a sword's scale
  uint8_t m_nUnused26 = 0;                    // S26: no known use
  uint8_t m_nMoveType = 0;                    // S27: 0..9; a sword's type number
  int16_t m_aMoveTypeValues[3] = {0, 0, 0};   // S28: meaning by movement type
  uint8_t m_nTargetSlot = 0;                  // S29: target of movement types 3 and 6
  uint8_t m_nHoming = 0;                      // S30: set for the homing movement types in older files
  int16_t m_nSpeed = 0;                       // S31: tenths of a dot per frame
  int16_t m_nSpeedPerClone = 0;               // S32
  uint8_t m_nAccelerate = 0;                  // S33: cleared with the acceleration in older files
  int16_t m_nAcceleration = 0;                // S34
  int16_t m_nAccelerationPerClone = 0;        // S35
  int16_t m_nFlightDistance = 0;              // S36: half blocks; summons: lifetime in tenths
  uint8_t m_nUnused37 = 0;                    // S37: no known use
  int16_t m_nFlightDistancePerClone = 0;      // S38
  uint8_t m_nUnused39 = 0;                    // S39: no known use
  uint8_t m_nUnused40 = 0;                    // S40: no known use
  int16_t m_nLifetime = 0;                    // S41: tenths of a second
  int16_t m_nLifetimePerClone = 0;            // S42
  uint8_t m_nUnused43 = 0;                    // S43: no known use
  uint8_t m_nUnused44 = 0;                    // S44: no known use
  uint8_t m_nUnused45 = 0;                    // S45: copied from 44 in older files
  uint8_t m_nUnused46 = 0;                    // S46: no known use
  uint8_t m_nVanishValue = 0;                 // S47: 1..9
  int32_t m_nPower = 0;                       // S48
  int16_t m_nUnused49 = 0;                    // S49: no known use
  uint8_t m_nImpact = 0;                      // S50: -20..20 as a byte
  int16_t m_nUnused51 = 0;                    // S51: no known use
  uint8_t m_nUnused52 = 0;                    // S52: no known use
  int16_t m_nEffect = 0;                      // S53: effect database index
  uint8_t m_nBlockSummonMode = 0;             // S54: 0 put, 1 remove, 2 toggle
  uint8_t m_nUnused55 = 0;                    // S55: no known use
  uint8_t m_nUnused56 = 0;                    // S56: copied from 55 in older files
  uint8_t m_nSummonPalette = 0;               // S57: 0 common, 1 stage
  int16_t m_nSummonIndex = 0;                 // S58: definition number in that palette
  uint8_t m_nUnused59 = 0;                    // S59: no known use
  uint8_t m_nUnused60 = 0;                    // S60: no known use
  uint8_t m_nUnused61 = 0;                    // S61: no known use
  uint8_t m_nUnused62 = 0;                    // S62: no known use
  uint8_t m_nUnused63 = 0;                    // S63: no known use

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
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};
}  // namespace record_extras
