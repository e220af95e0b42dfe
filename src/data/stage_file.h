#pragma once
// The stage model: one stage file ("data\stg4\*.stg4_*") in memory.
//
// File: version, header record, ranking flags, five deletion areas, the three stage
// palettes, the placed blocks, characters and items (each preceded by a reserved int32),
// background layers, stage variable names, and the end marker 123456789 (files of
// version 173 and later).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_record.h"
#include "data/object_defs.h"

constexpr int32_t kStageEndMarker = 123456789;
// Versions from which the end marker is stored, and from which it is checked on loading.
constexpr int32_t kStageEndMarkerStored = 173;
constexpr int32_t kStageEndMarkerChecked = 174;
constexpr int kStageVarNames = 1000;
constexpr int kRankingTables = 5;
// The play grid is the map with a margin of 10 blocks on every side. Placed objects keep
// their cell in 16 bits, and the padded grid must stay a sane allocation: larger maps
// are refused when the file is read.
constexpr int kMapMargin = 10;
constexpr int kMaxMapSide = 32767 - 2 * kMapMargin;
constexpr int64_t kMaxMapCells = int64_t{1} << 24;

// Sub-step settings that follow from the hit-check level.
struct cHitCheck {
  int level = 1;         // as stored
  int subSteps = 1;      // S, 1..10
  bool outOfRange = false;
  double speedLimit = 6.0;  // dots per frame
};
// Level 1..10: S = level; 11..19: S = level - 10 with the fast speed limit. Any other
// level is kept as stored but run as S clamped to 1..10.
cHitCheck HitCheckFromLevel(int level);

class cStageHeader : public cDataRecord {
 public:
  std::string m_Name;
  int32_t m_nMapWidth = 20;
  int32_t m_nEditor2 = 0;
  int32_t m_nEditor3 = 0;
  int32_t m_nMapHeight = 15;
  int32_t m_aScrollLimitOn[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int32_t m_aScrollLimit[4] = {0, 0, 0, 0};    // blocks
  int32_t m_nTimerSetting = 0;
  int32_t m_nTimeLimitOn = 0;
  int32_t m_nTimeLimit = 300;
  int32_t m_nTimeWarning = 30;
  int32_t m_nAutoScrollXOn = 0;
  int32_t m_nAutoScrollYOn = 0;
  int32_t m_nAutoScrollXSpeed = 0;
  int32_t m_nAutoScrollYSpeed = 0;
  double m_dGravity = 0.5;
  int32_t m_nHitCheckLevel = 1;
  int32_t m_nShotHitPasses = 0;
  int32_t m_nBgm = 0;
  int32_t m_nBgmOption = 1;
  int32_t m_nBgmKeep = 0;
  int32_t m_nZLayers = 0;
  int32_t m_nTakeOverStatus = 0;
  int32_t m_nStoreStatus = 0;
  int32_t m_nShowStatus = 1;
  int32_t m_nNoResult = 0;
  int32_t m_nShowBanner = 1;
  int32_t m_nShowBanner2 = 0;
  int32_t m_nShowClear = 1;
  int32_t m_nShowGameOver = 1;
  // Player boxes. Index 0/1 standing width/height, 2/3 flying (block box only).
  int32_t m_aPlayerBlockBox[4] = {16, 24, 16, 16};
  int32_t m_aPlayerCharaBox[2] = {24, 24};
  int32_t m_aPlayerCharaBoxFly[2] = {24, 24};
  int32_t m_aPlayerShotBox[2] = {16, 24};
  int32_t m_aPlayerItemBox[2] = {24, 24};
  int32_t m_aPlayerBlockBoxBottom[2] = {1, 0};  // standing, flying
  int32_t m_aPlayerCharaBoxBottom[2] = {0, 0};
  int32_t m_aPlayerBoxShow[4] = {0, 0, 0, 0};    // block, chara, shot, item
  int32_t m_aPlayerBoxColour[4] = {5, 1, 2, 3};  // same order
  // Computer characters' boxes.
  int32_t m_aComBlockBox[4] = {16, 30, 16, 30};
  int32_t m_aComCharaBox[2] = {24, 30};
  int32_t m_aComCharaBoxFly[2] = {24, 30};
  int32_t m_aComShotBox[2] = {24, 30};
  int32_t m_aComBlockBoxBottom[2] = {1, 1};
  int32_t m_aComCharaBoxBottom[2] = {0, 0};
  int32_t m_aItemBox[2] = {24, 24};
  int32_t m_aPlayerShotsBox[2] = {8, 8};
  int32_t m_aEditor78[2] = {0, 0};
  int32_t m_aComShotsBox[2] = {8, 8};
  int32_t m_aEditor82[3] = {0, 0, 0};
  // Derived from the map size and the hit-check level (DeriveHitCheck).
  int32_t m_nMapWidthDots = 20 * 32;
  int32_t m_nMapHeightDots = 15 * 32;
  int32_t m_nSubSteps = 1;
  double m_dSubSteps = 1.0;
  double m_dSubStepsSquared = 1.0;
  double m_dSpeedLimit = 6.0;
  double m_dGravityPerSubStep = 0.5;
  double m_dSpeedLimitPerSubStep = 6.0;
  int32_t m_nSubStepsPer8Frames = 8;
  int32_t m_nOnScreenHitsOnly = 0;
  int32_t m_nPlayerBodyHitInterval = 30;
  int32_t m_nPlayerInvincibleTime = 60;
  int32_t m_nComBodyHitInterval = 30;
  int32_t m_nComInvincibleTime = 10;

  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;

  // Recomputes the derived values (map size in dots, sub-steps, speed limits, gravity
  // per sub-step) from the stored map size, level and gravity. A level outside 1..19
  // writes a report line. Returns the sub-steps per frame.
  int DeriveHitCheck();
  bool MapSizeUsable() const;
};

// Deletion area: objects this far beyond the screen edges are removed.
class cDeleteArea : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cDeleteArea)
  int32_t m_aOn[4] = {0, 0, 0, 0};        // left, right, top, bottom
  int32_t m_aDistance[4] = {0, 0, 0, 0};  // blocks beyond that edge
  void DefineFields(int version) override;
};

class cBgLayer : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cBgLayer)
  int32_t m_nShown = 0;
  int32_t m_nFill = 0;
  int32_t m_nFillColour = 0;
  int32_t m_nLayer = 0;  // 0 behind the map, 1 in front
  double m_dRateX = 1.0;
  double m_dRateY = 1.0;
  int32_t m_nSelfScrollX = 0;
  int32_t m_nSelfScrollY = 0;
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  std::string m_Picture;
  void DefineFields(int version) override;
};

class cVarName : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cVarName)
  std::string m_Name;
  void DefineFields(int version) override;
};

class cStage : public cDataRecord {
 public:
  cStageHeader m_Header;
  std::vector<int32_t> m_RankingFlags = std::vector<int32_t>(kRankingTables, 1);
  cDeleteArea m_DelChara, m_DelBlockChara, m_DelItem, m_DelPlayerShot, m_DelComShot;
  std::vector<cBlockDef> m_BlockPalette;
  std::vector<cCharaDef> m_CharaPalette;
  std::vector<cItemDef> m_ItemPalette;
  std::vector<cBlockDef> m_Blocks;
  std::vector<cCharaDef> m_Charas;
  std::vector<cItemDef> m_Items;
  std::vector<cBgLayer> m_Backgrounds;
  std::vector<cVarName> m_VarNames;

  cStage();
  bool StoresBasePart() const override { return false; }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;

  // Index of the first placed character that can be the player; -1 when none.
  int FindPlayer() const;
  // Index repairs against the project's lists and the palettes (run when a stage is
  // loaded for play).
  void Normalise(const cDefLimits& limits);
  // Element 0 of every stage palette is the empty entry.
  void ResetPaletteHeads();

 private:
  int32_t m_nEndMarker = kStageEndMarker;
};

// Loading a stage file. The messages are the system's own texts (UTF-8 here).
struct cStageLoad {
  enum eResult { kOk, kUnreadable, kDamaged, kNoPlayer };
  eResult result = kUnreadable;
  std::string message;  // what the player is shown; empty when kOk
  std::string detail;   // why, for the report (reader position and cause)
  int32_t version = 0;
  bool ok() const { return result == kOk; }
};

struct cStageLoadOptions {
  bool requirePlayer = true;          // a stage for play must place a player
  const cDefLimits* limits = nullptr;  // when given, definitions are normalised
};

// `shownPath` is the path as game data names it (Shift-JIS), used in the messages.
cStageLoad LoadStageBytes(std::string_view bytes, std::string_view shownPath, cStage& stage,
                          const cStageLoadOptions& options = {});
cStageLoad LoadStageFile(const std::filesystem::path& file, std::string_view shownPath, cStage& stage,
                         const cStageLoadOptions& options = {});
// Writes the report line and shows the message; a damaged file and a stage without a
// player also ask the program to close. Without `closeOnDamage` (a stage chosen in a
// menu, which refuses it with its own message) only the report line is written.
// Returns load.ok().
bool ReportStageLoad(const cStageLoad& load, bool closeOnDamage = true);
