#pragma once
// Definitions of the objects a stage map holds: blocks, characters and items. One record
// type serves as a common-palette entry, a stage-palette entry and a placed object (whose
// x and y are its map cell).
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_record.h"
#include "data/flow_records.h"

// Where an object was taken from.
enum ePaletteSource : uint8_t { kPaletteNone = 0, kPaletteCommon = 1, kPaletteStage = 2 };

// Sizes of the palettes a palette reference may name (-1: not known, left alone).
struct cPaletteSizes {
  int common = -1;
  int stage = -1;
};

// The head every kind shares, and the trailing data after the record form.
class cObjectDef : public cDataRecord {
 public:
  // (Members are ordered to pack tightly, the small ones last so that a kind's own
  // small members follow them in one short run; DefineFields gives the stored order.)
  std::string m_Name;
  cByteRow m_Switches;
  std::vector<cCond> m_Conds;  // appearance conditions
  uint8_t m_nPaletteSource = kPaletteNone;
  uint8_t m_nCondMode = 0;  // 0 all conditions, 1 at least one
  uint8_t m_nCondOnce = 0;
  int16_t m_nPaletteIndex = 0;
  int16_t m_nX = 0;  // map column (blocks)
  int16_t m_nY = 0;  // map row

 protected:
  void DefineHead();
  void DefinePosition();
  void DefineSwitchesAndConds();
  void NormalisePaletteRef(const cPaletteSizes& sizes);
};

class cBlockDef final : public cObjectDef {
 public:
  VSN_CACHED_LAYOUT(cBlockDef)
  static constexpr int kSwitchCount = 11;
  int16_t m_nGraphic = 0;  // 0: no graphic, never solid
  int16_t m_nGraphic2 = 0;
  int16_t m_nMark = 0;
  int16_t m_nTouchCmd = 0;
  uint8_t m_nGraphicKind = 0;
  uint8_t m_nLayer = 0;
  int32_t m_nEffectValue = 0;
  uint8_t m_nHidden = 0;
  uint8_t m_nMarkOn = 0;
  uint8_t m_nSolid = 1;  // 0 passable, 1 solid, 2 deadly to the player
  uint8_t m_nPassFaction = 255;  // 255: nobody passes
  uint8_t m_nEffect = 0;
  uint8_t m_nExtraSwitch = 0;
  uint8_t m_nTouchCmdKind = 0;

  cBlockDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  // The empty entry (a fresh block: no graphic, switch row of zeros).
  void MakeEmpty() { *this = cBlockDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
};

class cCharaDef final : public cObjectDef {
 public:
  VSN_CACHED_LAYOUT(cCharaDef)
  static constexpr int kSwitchCount = 37;
  int32_t m_nPlacement = 0;  // kept with the placement, after x and y
  uint8_t m_nFacing = 0;     // 0 left, 1 right
  uint8_t m_nSetting2 = 0;
  int16_t m_aSettings3to6[4] = {0, 0, 0, 0};
  uint8_t m_aSettings7to8[2] = {0, 0};
  int16_t m_nGraphic = 0;
  uint8_t m_nGraphicKind = 1;  // 4: dedicated bitmap
  int16_t m_nPatternOffset = 0;
  int16_t m_nAnimeSet = 0;
  uint8_t m_nZ = 3;
  uint8_t m_nInvisible = 0;
  int16_t m_nStartEffect = 0;
  uint8_t m_nStartEffectMode = 0;
  uint8_t m_nStartEffectRepeat = 1;
  int16_t m_nDefeatEffect = 0;
  uint8_t m_nDefeatEffectMode = 0;
  uint8_t m_nMarkOn = 0;
  int16_t m_nMark = 0;
  uint8_t m_nSide = 1;  // 0 player, 1 computer
  uint8_t m_nPlayerNumber = 0;
  uint8_t m_nFaction = 1;
  uint8_t m_nCid = 0;
  uint8_t m_nFlying = 0;
  uint8_t m_nCommandFacing = 1;
  uint8_t m_nInvulnerable = 0;
  uint8_t m_nSetting29 = 0;
  uint8_t m_nBlockChara = 0;
  uint8_t m_nSize = 1;
  uint8_t m_nAutoScrollSync = 0;
  uint8_t m_nSightShape = 0;
  uint8_t m_nSight = 0;
  int32_t m_nMaxLife = 10;
  int32_t m_nMaxGauge = 0;
  int16_t m_nStop = 10;
  uint8_t m_nHitRange = 0;
  int32_t m_nBodyPower = 0;
  int8_t m_nBodyImpact = 0;  // negative values pull
  int16_t m_nHitEffect = 0;
  int32_t m_nDefence = 0;
  uint8_t m_nImpactResist = 0;
  int32_t m_nScore = 0;
  uint8_t m_nSetting45 = 1;
  uint8_t m_nSignalOn = 0;
  int16_t m_nSignal = 0;
  uint8_t m_nActivation = 0;
  uint8_t m_nKeepMoving = 0;
  std::vector<cFlow> m_Flows;

  cCharaDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  void MakeEmpty() { *this = cCharaDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
  // Only a character of the player side with a graphic can be the player.
  bool CanBePlayer() const { return m_nSide == 0 && m_nGraphic != 0; }
};

class cItemDef final : public cObjectDef {
 public:
  VSN_CACHED_LAYOUT(cItemDef)
  static constexpr int kSwitchCount = 13;
  int16_t m_nSetting1 = 0;
  int16_t m_nSetting2 = 0;
  int16_t m_nGraphic = 0;
  uint8_t m_nGraphicKind = 2;
  int16_t m_nGraphic2 = 0;
  uint8_t m_nZ = 6;
  uint8_t m_aSettings7to8[2] = {0, 0};
  int16_t m_nSetting9 = 0;
  uint8_t m_nPickupDisplay = 1;
  uint8_t m_nPickupMode = 0;  // 0 once, 1 again after stepping off, 2 never taken
  uint8_t m_nSetting12 = 1;
  int16_t m_nPickupSound = 0;
  std::vector<cFlowCmd> m_Cmds;  // run when the item is taken

  cItemDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  void MakeEmpty() { *this = cItemDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
};

// The project-wide palette, "data\CommonPalette.cplt4".
class cCommonPalette : public cDataRecord {
 public:
  static constexpr const char* kPath = "data\\CommonPalette.cplt4";
  std::vector<cBlockDef> m_Blocks;
  std::vector<cCharaDef> m_Charas;
  std::vector<cItemDef> m_Items;

  cCommonPalette();
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  // Fills and normalises before storing, as readers expect.
  void Write(cRecordWriter& out) override;
  // Index repairs against the project's lists; run after reading and before writing.
  // The limits default to "not known" (then only repairs that need no project list).
  void SetLimits(const cDefLimits& limits) { m_Limits = limits; }
  void PrepareForWrite();

 private:
  void FillAndNormalise();
  cDefLimits m_Limits;
};
