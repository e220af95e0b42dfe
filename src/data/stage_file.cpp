/*
 * Stage files are read and written through record classes that list their members per version.
 * Each AfterRead then fills the members that older versions lack and refuses data it cannot use.
 * HitCheckFromLevel and DeriveHitCheck turn the header's hit-check level into sub-step counts and
 * per-sub-step physics values. From one version on, a constant end marker closes the stage and is
 * checked both on the raw bytes and while reading. Loading goes from bytes to record, then to
 * optional normalising against definition limits, then to an optional player check, and
 * ReportStageLoad turns the result into report lines, an error box and possibly a close request.
 */
#include "data/stage_file.h"

#include <algorithm>
#include <cstring>

#include "base/file_util.h"
#include "base/report.h"
#include "base/text_codec.h"

// ---------------------------------------------------------------- hit check

cHitCheck HitCheckFromLevel(int level) {
  cHitCheck h;
  h.level = level;
  // Levels 11 to 19 map onto 1 to 9 sub-steps with a fixed speed limit of 60. Other levels use the
  // level itself and a limit of 6 per sub-step. Examples: level 3 gives 3 sub-steps and 18, level
  // 15 gives 5 and 60, level 0 gives 1 and 6, and level 25 gives 10 and 60.
  int s = (level >= 11 && level <= 19) ? level - 10 : level;
  h.outOfRange = level < 1 || level > 19;
  // A level of 0 or below would divide by zero; a huge one would run thousands of
  // physics passes a frame.
  h.subSteps = std::clamp(s, 1, 10);
  h.speedLimit = (level >= 11 && level <= 19) ? 60.0 : 6.0 * h.subSteps;
  return h;
}

// ---------------------------------------------------------------- header

// One stored member per numbered header value: a pair of box sizes is two members.
void cStageHeader::DefineFields(int version) {
  // Members are read and written in the order they are added here, so this order is the file's
  // layout. The version checks leave out members that older files lack, and AfterRead gives those
  // members values.
  AddString("name", &m_Name);
  AddI32("mapWidth", &m_nMapWidth);
  AddI32("editor2", &m_nEditor2);
  AddI32("editor3", &m_nEditor3);
  AddI32("mapHeight", &m_nMapHeight);
  AddI32("scrollLeftLimitOn", &m_aScrollLimitOn[0]);
  AddI32("scrollRightLimitOn", &m_aScrollLimitOn[1]);
  AddI32("scrollTopLimitOn", &m_aScrollLimitOn[2]);
  AddI32("scrollBottomLimitOn", &m_aScrollLimitOn[3]);
  AddI32("scrollLeftLimit", &m_aScrollLimit[0]);
  AddI32("scrollRightLimit", &m_aScrollLimit[1]);
  AddI32("scrollTopLimit", &m_aScrollLimit[2]);
  AddI32("scrollBottomLimit", &m_aScrollLimit[3]);
  AddI32("timerSetting", &m_nTimerSetting);
  AddI32("timeLimitOn", &m_nTimeLimitOn);
  AddI32("timeLimit", &m_nTimeLimit);
  AddI32("timeWarning", &m_nTimeWarning);
  AddI32("autoScrollXOn", &m_nAutoScrollXOn);
  AddI32("autoScrollYOn", &m_nAutoScrollYOn);
  AddI32("autoScrollXSpeed", &m_nAutoScrollXSpeed);
  AddI32("autoScrollYSpeed", &m_nAutoScrollYSpeed);
  AddF64("gravity", &m_dGravity);
  AddI32("hitCheckLevel", &m_nHitCheckLevel);
  AddI32("shotHitPasses", &m_nShotHitPasses);
  AddI32("bgm", &m_nBgm);
  if (version >= 166) AddI32("bgmOption", &m_nBgmOption);
  if (version >= 199) AddI32("bgmKeep", &m_nBgmKeep);
  AddI32("zLayers", &m_nZLayers);
  AddI32("takeOverStatus", &m_nTakeOverStatus);
  AddI32("storeStatus", &m_nStoreStatus);
  if (version >= 183) AddI32("showStatus", &m_nShowStatus);
  if (version >= 184) AddI32("noResult", &m_nNoResult);
  AddI32("showBanner", &m_nShowBanner);
  if (version >= 225) AddI32("showBanner2", &m_nShowBanner2);
  AddI32("showClear", &m_nShowClear);
  AddI32("showGameOver", &m_nShowGameOver);
  if (version >= 200) {
    AddI32("playerBlockBoxW", &m_aPlayerBlockBox[0]);
    AddI32("playerBlockBoxH", &m_aPlayerBlockBox[1]);
    AddI32("playerBlockBoxFlyW", &m_aPlayerBlockBox[2]);
    AddI32("playerBlockBoxFlyH", &m_aPlayerBlockBox[3]);
  }
  AddI32("playerCharaBoxW", &m_aPlayerCharaBox[0]);
  AddI32("playerCharaBoxH", &m_aPlayerCharaBox[1]);
  if (version >= 155) {
    AddI32("playerCharaBoxFlyW", &m_aPlayerCharaBoxFly[0]);
    AddI32("playerCharaBoxFlyH", &m_aPlayerCharaBoxFly[1]);
  }
  AddI32("playerShotBoxW", &m_aPlayerShotBox[0]);
  AddI32("playerShotBoxH", &m_aPlayerShotBox[1]);
  AddI32("playerItemBoxW", &m_aPlayerItemBox[0]);
  AddI32("playerItemBoxH", &m_aPlayerItemBox[1]);
  if (version >= 200) {
    AddI32("playerBlockBoxBottom", &m_aPlayerBlockBoxBottom[0]);
    AddI32("playerBlockBoxFlyBottom", &m_aPlayerBlockBoxBottom[1]);
  }
  if (version >= 155) {
    AddI32("playerCharaBoxBottom", &m_aPlayerCharaBoxBottom[0]);
    AddI32("playerCharaBoxFlyBottom", &m_aPlayerCharaBoxBottom[1]);
  }
  if (version >= 200) AddI32("playerBlockBoxShow", &m_aPlayerBoxShow[0]);
  AddI32("playerCharaBoxShow", &m_aPlayerBoxShow[1]);
  AddI32("playerShotBoxShow", &m_aPlayerBoxShow[2]);
  AddI32("playerItemBoxShow", &m_aPlayerBoxShow[3]);
  if (version >= 200) AddI32("playerBlockBoxColour", &m_aPlayerBoxColour[0]);
  AddI32("playerCharaBoxColour", &m_aPlayerBoxColour[1]);
  AddI32("playerShotBoxColour", &m_aPlayerBoxColour[2]);
  AddI32("playerItemBoxColour", &m_aPlayerBoxColour[3]);
  if (version >= 200) {
    AddI32("comBlockBoxW", &m_aComBlockBox[0]);
    AddI32("comBlockBoxH", &m_aComBlockBox[1]);
    AddI32("comBlockBoxFlyW", &m_aComBlockBox[2]);
    AddI32("comBlockBoxFlyH", &m_aComBlockBox[3]);
  }
  AddI32("comCharaBoxW", &m_aComCharaBox[0]);
  AddI32("comCharaBoxH", &m_aComCharaBox[1]);
  if (version >= 155) {
    AddI32("comCharaBoxFlyW", &m_aComCharaBoxFly[0]);
    AddI32("comCharaBoxFlyH", &m_aComCharaBoxFly[1]);
  }
  AddI32("comShotBoxW", &m_aComShotBox[0]);
  AddI32("comShotBoxH", &m_aComShotBox[1]);
  if (version >= 200) {
    AddI32("comBlockBoxBottom", &m_aComBlockBoxBottom[0]);
    AddI32("comBlockBoxFlyBottom", &m_aComBlockBoxBottom[1]);
  }
  if (version >= 155) {
    AddI32("comCharaBoxBottom", &m_aComCharaBoxBottom[0]);
    AddI32("comCharaBoxFlyBottom", &m_aComCharaBoxBottom[1]);
  }
  AddI32("itemBoxW", &m_aItemBox[0]);
  AddI32("itemBoxH", &m_aItemBox[1]);
  AddI32("playerShotsBoxW", &m_aPlayerShotsBox[0]);
  AddI32("playerShotsBoxH", &m_aPlayerShotsBox[1]);
  AddI32("editor78", &m_aEditor78[0]);
  AddI32("editor79", &m_aEditor78[1]);
  AddI32("comShotsBoxW", &m_aComShotsBox[0]);
  AddI32("comShotsBoxH", &m_aComShotsBox[1]);
  AddI32("editor82", &m_aEditor82[0]);
  AddI32("editor83", &m_aEditor82[1]);
  AddI32("editor84", &m_aEditor82[2]);
  // The members from here on are set by DeriveHitCheck, yet they are stored in the file all the
  // same.
  AddI32("mapWidthDots", &m_nMapWidthDots);
  AddI32("mapHeightDots", &m_nMapHeightDots);
  AddI32("subSteps", &m_nSubSteps);
  AddF64("subStepsReal", &m_dSubSteps);
  AddF64("subStepsSquared", &m_dSubStepsSquared);
  AddF64("speedLimit", &m_dSpeedLimit);
  AddF64("gravityPerSubStep", &m_dGravityPerSubStep);
  AddF64("speedLimitPerSubStep", &m_dSpeedLimitPerSubStep);
  AddI32("subStepsPer8Frames", &m_nSubStepsPer8Frames);
  AddI32("onScreenHitsOnly", &m_nOnScreenHitsOnly);
  AddI32("playerBodyHitInterval", &m_nPlayerBodyHitInterval);
  AddI32("playerInvincibleTime", &m_nPlayerInvincibleTime);
  AddI32("comBodyHitInterval", &m_nComBodyHitInterval);
  AddI32("comInvincibleTime", &m_nComInvincibleTime);
}

bool cStageHeader::MapSizeUsable() const {
  // Each side is limited to kMaxMapSide blocks first, so the sums below stay small. The cell count
  // then adds kMapMargin on every side and is computed in 64 bits.
  if (m_nMapWidth < 1 || m_nMapHeight < 1 || m_nMapWidth > kMaxMapSide || m_nMapHeight > kMaxMapSide) return false;
  int64_t cells = int64_t{m_nMapWidth + 2 * kMapMargin} * int64_t{m_nMapHeight + 2 * kMapMargin};
  return cells <= kMaxMapCells;
}

bool cStageHeader::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // Members missing from older versions get fixed values here. This runs whatever ok is, since
  // those members were never read.
  if (v < 155) {
    // Before 155 there are no separate fly boxes or bottoms: the fly boxes copy the normal
    // character boxes and the bottoms are 0.
    m_aPlayerCharaBoxFly[0] = m_aPlayerCharaBox[0];
    m_aPlayerCharaBoxFly[1] = m_aPlayerCharaBox[1];
    m_aComCharaBoxFly[0] = m_aComCharaBox[0];
    m_aComCharaBoxFly[1] = m_aComCharaBox[1];
    m_aPlayerCharaBoxBottom[0] = m_aPlayerCharaBoxBottom[1] = 0;
    m_aComCharaBoxBottom[0] = m_aComCharaBoxBottom[1] = 0;
  }
  if (v < 166) m_nBgmOption = 1;
  if (v < 183) m_nShowStatus = 1;
  if (v < 184) m_nNoResult = 0;
  if (v < 199) m_nBgmKeep = 0;
  if (v < 200) {
    const int32_t playerBox[4] = {16, 24, 16, 16}, comBox[4] = {16, 30, 16, 30};
    std::copy(playerBox, playerBox + 4, m_aPlayerBlockBox);
    std::copy(comBox, comBox + 4, m_aComBlockBox);
    m_aPlayerBlockBoxBottom[0] = 1;
    m_aPlayerBlockBoxBottom[1] = 0;
    m_aPlayerBoxShow[0] = 0;
    m_aPlayerBoxColour[0] = 5;
    m_aComBlockBoxBottom[0] = m_aComBlockBoxBottom[1] = 1;
  }
  if (v < 225) m_nShowBanner2 = 0;
  // Refused before anything is sized from it (the grid is built from these at set-up).
  if (ok && !MapSizeUsable())
    return in.Fail(Format("map size %d x %d is outside 1..%d blocks a side or %lld cells", m_nMapWidth,
                          m_nMapHeight, kMaxMapSide, static_cast<long long>(kMaxMapCells)));
  return ok;
}

int cStageHeader::DeriveHitCheck() {
  cHitCheck h = HitCheckFromLevel(m_nHitCheckLevel);
  // An out-of-range level is reported but not refused; the stage runs with the clamped sub-steps.
  if (h.outOfRange)
    WriteReport("hit-check level %d is outside 1..19; the stage runs with %d sub-steps a frame", m_nHitCheckLevel,
                h.subSteps);
  const int s = h.subSteps;
  // Each block is 32 dots a side. The product is taken in 64 bits and clamped, so a huge map width
  // cannot wrap.
  m_nMapWidthDots = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_nMapWidth} * 32, INT32_MIN, INT32_MAX));
  m_nMapHeightDots = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_nMapHeight} * 32, INT32_MIN, INT32_MAX));
  m_nSubSteps = s;
  m_dSubSteps = s;
  m_dSubStepsSquared = static_cast<double>(s) * s;
  m_dSpeedLimit = h.speedLimit;
  m_dSpeedLimitPerSubStep = m_dSpeedLimit / s;
  // Example: level 3 with gravity 0.9 gives 3 sub-steps, 9 squared, gravity 0.1 per sub-step, a
  // speed limit of 18, 6 per sub-step and 24 sub-steps per 8 frames.
  m_dGravityPerSubStep = m_dGravity / (static_cast<double>(s) * s);
  m_nSubStepsPer8Frames = 8 * s;
  return s;
}

// ---------------------------------------------------------------- small records

void cDeleteArea::DefineFields(int) {
  AddI32("leftOn", &m_aOn[0]);
  AddI32("rightOn", &m_aOn[1]);
  AddI32("topOn", &m_aOn[2]);
  AddI32("bottomOn", &m_aOn[3]);
  AddI32("left", &m_aDistance[0]);
  AddI32("right", &m_aDistance[1]);
  AddI32("top", &m_aDistance[2]);
  AddI32("bottom", &m_aDistance[3]);
}

void cBgLayer::DefineFields(int) {
  AddI32("shown", &m_nShown);
  AddI32("fill", &m_nFill);
  AddI32("fillColour", &m_nFillColour);
  AddI32("layer", &m_nLayer);
  AddF64("rateX", &m_dRateX);
  AddF64("rateY", &m_dRateY);
  AddI32("selfScrollX", &m_nSelfScrollX);
  AddI32("selfScrollY", &m_nSelfScrollY);
  AddF64("offsetX", &m_dOffsetX);
  AddF64("offsetY", &m_dOffsetY);
  AddString("picture", &m_Picture);
}

void cVarName::DefineFields(int) { AddString("name", &m_Name); }

// ---------------------------------------------------------------- stage

namespace {
// The end marker is a constant: read (and checked by the loader), always written as
// itself, shown in JSON for completeness and refused there with any other value.
struct EndMarkerOps {
  static bool Read(void*, cRecordReader& in) {
    int32_t v = 0;
    if (!in.ReadI32(v)) return false;
    // Checked from the version that checks stage files, so a stage inside a replay is
    // held to the same mark as the file it came from.
    if (in.Version() >= kStageEndMarkerChecked && v != kStageEndMarker)
      return in.Fail("the stage's end marker is missing (" + std::to_string(v) + " instead of 123456789)");
    return true;
  }
  // Writing ignores the member and puts out the constant, so the stage always ends with the marker
  // whatever m_nEndMarker holds.
  static void Write(void*, cRecordWriter& out) { out.WriteI32(kStageEndMarker); }
  static void ToJson(void*, Json& out) { out = kStageEndMarker; }
  static bool FromJson(void*, const Json& in, std::string& err) {
    // Only an integer equal to the marker is accepted; a float or any other number fails with
    // `err`.
    if (in.is_number_integer() && in.get<int64_t>() == kStageEndMarker) return true;
    err = "the end marker is always 123456789";
    return false;
  }
  static void Copy(void*, const void*) {}
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};
}  // namespace

cStage::cStage() {
  // A fresh stage starts with an empty head entry in each palette, 8 background layers,
  // kStageVarNames variable names, and hit-check values derived from its default header.
  ResetPaletteHeads();
  m_Backgrounds.resize(8);
  m_VarNames.resize(kStageVarNames);
  m_Header.DeriveHitCheck();
}

void cStage::DefineFields(int version) {
  AddRecord("header", &m_Header);
  AddI32Array("rankingFlags", &m_RankingFlags);
  AddRecord("deleteChara", &m_DelChara);
  AddRecord("deleteBlockChara", &m_DelBlockChara);
  AddRecord("deleteItem", &m_DelItem);
  AddRecord("deletePlayerShot", &m_DelPlayerShot);
  AddRecord("deleteComShot", &m_DelComShot);
  AddRecordArray("blockPalette", &m_BlockPalette);
  AddRecordArray("charaPalette", &m_CharaPalette);
  AddRecordArray("itemPalette", &m_ItemPalette);
  AddRecordArrayReserved("blocks", &m_Blocks);
  AddRecordArrayReserved("charas", &m_Charas);
  AddRecordArrayReserved("items", &m_Items);
  AddRecordArray("backgrounds", &m_Backgrounds);
  AddRecordArray("varNames", &m_VarNames);
  // The marker member exists only from kStageEndMarkerStored on, so older stages end with the
  // variable names.
  if (version >= kStageEndMarkerStored) AddExtra("endMarker", &m_nEndMarker, &EndMarkerOps::kOps);
}

void cStage::ResetPaletteHeads() {
  // Index 0 of each palette is the empty entry. A palette left empty gets one back, and an entry
  // already there is made empty.
  if (m_BlockPalette.empty()) m_BlockPalette.emplace_back();
  if (m_CharaPalette.empty()) m_CharaPalette.emplace_back();
  if (m_ItemPalette.empty()) m_ItemPalette.emplace_back();
  m_BlockPalette[0].MakeEmpty();
  m_CharaPalette[0].MakeEmpty();
  m_ItemPalette[0].MakeEmpty();
}

bool cStage::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // The heads are reset even when reading failed, so index 0 is the empty entry either way.
  ResetPaletteHeads();
  if (v < 181) {
    // Before 181 the list grows to kRankingTables entries, with the new ones set to 0, and entries
    // 3 and 4 are set to 0 whatever was read.
    m_RankingFlags.resize(kRankingTables, 0);
    m_RankingFlags[3] = m_RankingFlags[4] = 0;
  }
  // Before 754 the names that were read are dropped and replaced by kStageVarNames blank names.
  if (v < 754) m_VarNames.assign(kStageVarNames, cVarName());
  return ok;
}

int cStage::FindPlayer() const {
  for (size_t i = 0; i < m_Charas.size(); ++i)
    if (m_Charas[i].CanBePlayer()) return static_cast<int>(i);
  return -1;
}

void cStage::Normalise(const cDefLimits& limits) {
  // Palette sizes are taken before any entry is normalised, and the same sizes serve both the
  // palette and the placed list of each kind.
  cPaletteSizes blocks{limits.commonBlocks, static_cast<int>(m_BlockPalette.size())};
  cPaletteSizes charas{limits.commonCharas, static_cast<int>(m_CharaPalette.size())};
  cPaletteSizes items{limits.commonItems, static_cast<int>(m_ItemPalette.size())};
  for (auto* list : {&m_BlockPalette, &m_Blocks})
    for (cBlockDef& d : *list) d.Normalise(limits, blocks);
  for (auto* list : {&m_CharaPalette, &m_Charas})
    for (cCharaDef& d : *list) d.Normalise(limits, charas);
  for (auto* list : {&m_ItemPalette, &m_Items})
    for (cItemDef& d : *list) d.Normalise(limits, items);
  // The palette heads are the empty entries whatever normalising did to them.
  ResetPaletteHeads();
}

// ---------------------------------------------------------------- loading

namespace {
std::string ShownPath(std::string_view sjis) { return SjisToUtf8(sjis); }
}  // namespace

cStageLoad LoadStageBytes(std::string_view bytes, std::string_view shownPath, cStage& stage,
                          const cStageLoadOptions& options) {
  cStageLoad r;
  const std::string path = ShownPath(shownPath);
  // The message shown to the user depends on the result code alone, while the detail carries the
  // technical reason for the report. r.version stays set on every failure after it has been read.
  auto fail = [&](cStageLoad::eResult code, std::string detail) {
    r.result = code;
    if (code == cStageLoad::kDamaged) r.message = "ステージファイル " + path + " が破損しています！";
    else if (code == cStageLoad::kNoPlayer) r.message = "主人公が配置されていないのでプレイできません！";
    else r.message = "ステージファイル " + path + " の読み込みに失敗しました！";
    r.detail = std::move(detail);
    return r;
  };
  // A file shorter than the version word counts as unreadable, not damaged.
  if (bytes.size() < 4) return fail(cStageLoad::kUnreadable, "the file is too short to hold a version");
  std::memcpy(&r.version, bytes.data(), 4);
  // From kStageEndMarkerChecked on, the last 4 bytes must be the marker before parsing starts. A
  // missing marker counts as damage, which ReportStageLoad treats as a reason to post a close
  // request.
  if (r.version >= kStageEndMarkerChecked) {
    int32_t last = 0;
    if (bytes.size() >= 8) std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    if (bytes.size() < 8 || last != kStageEndMarker) return fail(cStageLoad::kDamaged, "the end marker is missing");
  }
  cLoadStatus st;
  // Any failure inside the record read counts as unreadable, with the reader's message as the
  // detail.
  if (!stage.LoadBytes(bytes, &st)) return fail(cStageLoad::kUnreadable, st.message);
  // Normalising and the player check run only after a full read, and only when the options ask for
  // them.
  if (options.limits) stage.Normalise(*options.limits);
  if (options.requirePlayer && stage.FindPlayer() < 0) return fail(cStageLoad::kNoPlayer, "no player is placed");
  r.result = cStageLoad::kOk;
  return r;
}

cStageLoad LoadStageFile(const std::filesystem::path& file, std::string_view shownPath, cStage& stage,
                         const cStageLoadOptions& options) {
  std::string bytes;
  // A file that cannot be opened gets the unreadable message, while r keeps cStageLoad's default
  // result.
  if (!ReadWholeFile(file, bytes)) {
    cStageLoad r;
    r.message = "ステージファイル " + ShownPath(shownPath) + " の読み込みに失敗しました！";
    r.detail = "the file cannot be opened";
    return r;
  }
  return LoadStageBytes(bytes, shownPath, stage, options);
}

bool ReportStageLoad(const cStageLoad& load, bool closeOnDamage) {
  if (load.ok()) return true;
  WriteReportText(load.message);
  // The detail is indented under the message in the report.
  if (!load.detail.empty()) WriteReportText("  " + load.detail);
  // A stage chosen in a menu is refused where it was chosen, by the menu's own message.
  if (!closeOnDamage) return false;
  ErrorBox(load.message);
  // Only damage and a missing player post the close request; an unreadable stage gets the error
  // box alone.
  if (load.result == cStageLoad::kDamaged || load.result == cStageLoad::kNoPlayer) PostCloseRequest();
  return false;
}
