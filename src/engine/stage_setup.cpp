/*
 * Builds the sStageDesc the play engine reads from a loaded stage model. MakeStageDesc copies the
 * header values one by one and converts deletion areas and background layers. It copies each
 * placed block, character and item's stored values as a whole, adding its index and whether it has
 * conditions. Flows, conditions, item commands and both palettes go into one shared sStageScripts:
 * slot 0 holds the common palette and slot 1 the stage's own. LoadStageDesc resolves the stage
 * path, loads the file against the database's limits, builds the description and keeps the loaded
 * model on it.
 */
#include "engine/stage_setup.h"

#include <filesystem>
#include <type_traits>

#include "data/database.h"
#include "data/database_limits.h"
#include "data/object_defs.h"
#include "data/paths.h"
#include "base/report.h"
#include "data/stage_file.h"

namespace fs = std::filesystem;

namespace {
// Reads two consecutive values from `wh`, width then height; callers point at element 0 for the
// standing pair and at element 2 for the flying pair.
sBoxSize BoxOf(const int32_t* wh, int32_t bottom) { return sBoxSize{wh[0], wh[1], bottom}; }

void AreaOf(const cDeleteArea& a, sDeleteArea& out) {
  for (int i = 0; i < 4; ++i) {
    out.on[static_cast<size_t>(i)] = a.m_aOn[i];
    out.dist[static_cast<size_t>(i)] = a.m_aDistance[i];
  }
}
}  // namespace

namespace {
// Not owned: it stays null until UseCommonPaletteForPlay sets it, and the palette must stay alive
// while stages are set up.
const cCommonPalette* g_PlayCommonPalette = nullptr;

template <class tInfo, class tDef>
tInfo InfoOf(const tDef& def) {
  tInfo o;
  // Only the stored-value base is assigned, so the added fields keep their defaults (no
  // conditions, defIndex -1), while a character's stored placement overwrites the -1 its
  // constructor set.
  static_cast<typename tInfo::tValues&>(o) = static_cast<const typename tInfo::tValues&>(def);
  return o;
}

void FillPalette(sPaletteDefs& out, const std::vector<cBlockDef>& blocks, const std::vector<cCharaDef>& charas,
                 const std::vector<cItemDef>& items) {
  // A palette entry is a definition, not a placed object: its conditions and its map
  // cell do not apply, and it names no placed object.
  for (const cBlockDef& b : blocks) out.blocks.push_back(InfoOf<sBlockInfo>(b));
  for (const cCharaDef& c : charas) {
    out.charas.push_back(InfoOf<sCharaInfo>(c));
    // charaFlows and itemCmds are kept parallel to charas and items, so index i names the same
    // palette entry in both.
    out.charaFlows.push_back(c.m_Flows);
  }
  for (const cItemDef& it : items) {
    out.items.push_back(InfoOf<sItemInfo>(it));
    out.itemCmds.push_back(it.m_Cmds);
  }
}
}  // namespace

void UseCommonPaletteForPlay(const cCommonPalette* palette) { g_PlayCommonPalette = palette; }

sStageDesc MakeStageDesc(const cStage& st, const cCommonPalette* common) {
  // An explicit palette wins; otherwise the registered one is used, and if that is null too,
  // palette slot 0 stays empty.
  if (!common) common = g_PlayCommonPalette;
  const cStageHeader& h = st.m_Header;
  sStageDesc d;
  d.name = h.m_Name;
  d.width = h.m_nMapWidth;
  d.height = h.m_nMapHeight;
  // The padded extent follows the map size in blocks, whatever the stored dot sizes say.
  d.widthDots = static_cast<int>(std::clamp<int64_t>(int64_t{h.m_nMapWidth} * 32, 0, INT32_MAX / 2));
  d.heightDots = static_cast<int>(std::clamp<int64_t>(int64_t{h.m_nMapHeight} * 32, 0, INT32_MAX / 2));
  for (size_t i = 0; i < 4; ++i) {
    d.limitOn[i] = h.m_aScrollLimitOn[i];
    d.limit[i] = h.m_aScrollLimit[i];
  }
  d.timeLimitOn = h.m_nTimeLimitOn;
  d.timeLimit = h.m_nTimeLimit;
  d.timeWarning = h.m_nTimeWarning;
  d.autoScrollOn = {h.m_nAutoScrollXOn, h.m_nAutoScrollYOn};
  d.autoScrollSpeed = {h.m_nAutoScrollXSpeed, h.m_nAutoScrollYSpeed};
  d.gravity = h.m_dGravity;
  d.hitLevel = h.m_nHitCheckLevel;
  d.shotHitPasses = h.m_nShotHitPasses;
  d.music = h.m_nBgm;
  d.musicOption = h.m_nBgmOption;
  d.musicKeep = h.m_nBgmKeep;
  d.showStatus = h.m_nShowStatus;
  d.noResult = h.m_nNoResult;
  d.banner = h.m_nShowBanner;
  d.banner2 = h.m_nShowBanner2;
  d.clearPicture = h.m_nShowClear;
  d.gameOverPicture = h.m_nShowGameOver;
  d.takeOverStatus = h.m_nTakeOverStatus;
  d.storeStatus = h.m_nStoreStatus;
  // The box arrays hold the standing width and height at 0 and 1 and the flying pair at 2 and 3;
  // the bottom flags are in a separate two-entry array.
  d.playerStand = BoxOf(&h.m_aPlayerBlockBox[0], h.m_aPlayerBlockBoxBottom[0]);
  d.playerFly = BoxOf(&h.m_aPlayerBlockBox[2], h.m_aPlayerBlockBoxBottom[1]);
  d.comStand = BoxOf(&h.m_aComBlockBox[0], h.m_aComBlockBoxBottom[0]);
  d.comFly = BoxOf(&h.m_aComBlockBox[2], h.m_aComBlockBoxBottom[1]);
  d.itemW = h.m_aItemBox[0];
  d.itemH = h.m_aItemBox[1];
  d.playerShotW = h.m_aPlayerShotsBox[0];
  d.playerShotH = h.m_aPlayerShotsBox[1];
  d.comShotW = h.m_aComShotsBox[0];
  d.comShotH = h.m_aComShotsBox[1];
  d.onScreenHits = h.m_nOnScreenHitsOnly;
  d.playerChara = BoxOf(h.m_aPlayerCharaBox, h.m_aPlayerCharaBoxBottom[0]);
  d.playerCharaFly = BoxOf(h.m_aPlayerCharaBoxFly, h.m_aPlayerCharaBoxBottom[1]);
  d.comChara = BoxOf(h.m_aComCharaBox, h.m_aComCharaBoxBottom[0]);
  d.comCharaFly = BoxOf(h.m_aComCharaBoxFly, h.m_aComCharaBoxBottom[1]);
  d.playerShotContactW = h.m_aPlayerShotBox[0];
  d.playerShotContactH = h.m_aPlayerShotBox[1];
  d.comShotContactW = h.m_aComShotBox[0];
  d.comShotContactH = h.m_aComShotBox[1];
  d.playerItemW = h.m_aPlayerItemBox[0];
  d.playerItemH = h.m_aPlayerItemBox[1];
  d.playerBodyInterval = h.m_nPlayerBodyHitInterval;
  d.playerInvincible = h.m_nPlayerInvincibleTime;
  d.comBodyInterval = h.m_nComBodyHitInterval;
  d.comInvincible = h.m_nComInvincibleTime;
  AreaOf(st.m_DelChara, d.deleteAreas[0]);
  AreaOf(st.m_DelBlockChara, d.deleteAreas[1]);
  AreaOf(st.m_DelItem, d.deleteAreas[2]);
  AreaOf(st.m_DelPlayerShot, d.deleteAreas[3]);
  AreaOf(st.m_DelComShot, d.deleteAreas[4]);
  // The stage variable count is the number of stored variable names.
  d.stageVarCount = static_cast<int>(st.m_VarNames.size());
  d.zLayers = h.m_nZLayers;
  for (size_t i = 0; i < 4; ++i) {
    d.boxShow[i] = h.m_aPlayerBoxShow[i];
    d.boxColour[i] = h.m_aPlayerBoxColour[i];
  }
  for (const cBgLayer& bg : st.m_Backgrounds) {
    sBackgroundInfo o;
    o.shown = bg.m_nShown;
    o.fill = bg.m_nFill;
    o.fillColour = bg.m_nFillColour;
    o.layer = bg.m_nLayer;
    o.rateX = bg.m_dRateX;
    o.rateY = bg.m_dRateY;
    o.selfScrollX = bg.m_nSelfScrollX;
    o.selfScrollY = bg.m_nSelfScrollY;
    o.picture = bg.m_Picture;
    d.backgrounds.push_back(std::move(o));
  }

  // Each placed object's plain values go over as a whole, under their stored names.
  auto place = [](auto& out, const auto& defs) {
    // The same lambda serves all three object kinds through each info type's tValues alias; entry
    // i keeps i as its defIndex.
    out.resize(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
      auto& o = out[i];
      using tValues = typename std::remove_cvref_t<decltype(o)>::tValues;
      static_cast<tValues&>(o) = static_cast<const tValues&>(defs[i]);
      o.hasConditions = !defs[i].m_Conds.empty();
      o.defIndex = static_cast<int>(i);
    }
  };
  place(d.blocks, st.m_Blocks);
  place(d.charas, st.m_Charas);
  place(d.items, st.m_Items);
  // Each list below is filled in the order of the placed objects, so its index matches defIndex.
  auto scripts = std::make_shared<sStageScripts>();
  scripts->charaFlows.reserve(st.m_Charas.size());
  scripts->charaConds.reserve(st.m_Charas.size());
  for (const cCharaDef& c : st.m_Charas) {
    scripts->charaFlows.push_back(c.m_Flows);
    scripts->charaConds.push_back(c.m_Conds);
  }
  scripts->itemCmds.reserve(st.m_Items.size());
  scripts->itemConds.reserve(st.m_Items.size());
  for (const cItemDef& it : st.m_Items) {
    scripts->itemCmds.push_back(it.m_Cmds);
    scripts->itemConds.push_back(it.m_Conds);
  }
  scripts->blockConds.reserve(st.m_Blocks.size());
  for (const cBlockDef& b : st.m_Blocks) scripts->blockConds.push_back(b.m_Conds);
  scripts->paletteItemCmds.reserve(st.m_ItemPalette.size());
  for (const cItemDef& it : st.m_ItemPalette) scripts->paletteItemCmds.push_back(it.m_Cmds);
  if (common) FillPalette(scripts->palettes[0], common->m_Blocks, common->m_Charas, common->m_Items);
  FillPalette(scripts->palettes[1], st.m_BlockPalette, st.m_CharaPalette, st.m_ItemPalette);
  d.scripts = std::move(scripts);
  return d;
}

bool LoadStageDesc(const std::string& projectDir, const std::string& stagePath, sStageDesc& out, std::string& error,
                   bool closeOnDamage) {
  // A path that does not resolve inside the project fails before anything is loaded.
  std::optional<fs::path> file = ResolveProjectPath(projectDir, stagePath);
  if (!file) {
    error = "stage file not found in the project: " + stagePath;
    return false;
  }
  cStage stage;
  // Play repairs stored indexes against the project's lists as the tool does.
  cDefLimits limits = DatabaseLimits(Database());
  cStageLoadOptions options;
  options.limits = &limits;
  cStageLoad load = LoadStageFile(*file, stagePath, stage, options);
  // ReportStageLoad decides from closeOnDamage whether this load counts as usable; an empty loader
  // message is replaced with a generic one.
  if (!ReportStageLoad(load, closeOnDamage)) {
    error = load.message.empty() ? "the stage file could not be read" : load.message;
    return false;
  }
  // No palette is passed, so the one registered for play is used.
  out = MakeStageDesc(stage);
  // The description already holds copies of the values, so the stage is moved into a shared model
  // afterwards for replays to carry.
  out.model = std::make_shared<const cStage>(std::move(stage));
  return true;
}
