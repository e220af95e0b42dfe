/*
 * Lays out how block, character and item definitions and the common palette are stored, and
 * repairs them after loading. Each definition's DefineFields registers its fields in stored order
 * through the shared head, position and switch-and-condition helpers. AfterRead upgrades values
 * for files older than the reader's version. Normalise clears indexes that point past the
 * project's lists (cDefLimits) or the palette sizes. The common palette holds the three definition
 * arrays: after reading it empties entry 0 and every switch row, then pads and normalises, and it
 * pads and normalises again before any write.
 */
#include "data/object_defs.h"

#include <algorithm>

namespace {
// A negative size means the list length is unknown, so no index counts as out of range. For
// example, index 5 with size 5 is out of range, while index 5 with size -1 is not.
bool OutOfRange(int index, int size) { return size >= 0 && (index < 0 || index >= size); }
}  // namespace

// ---------------------------------------------------------------- shared head

void cObjectDef::DefineHead(uint8_t* condMode, uint8_t* condOnce) {
  // The order of these calls sets the stored order. condMode and condOnce are passed in because
  // each definition class keeps those fields itself.
  AddU8("paletteSource", &m_nPaletteSource);
  AddI16("paletteIndex", &m_nPaletteIndex);
  AddString("name", &m_Name);
  AddU8("condMode", condMode);
  AddU8("condOnce", condOnce);
}

void cObjectDef::DefinePosition(int16_t* x, int16_t* y) {
  AddRawI16("x", x);
  AddRawI16("y", y);
}

void cObjectDef::DefineSwitchesAndConds(cByteRow* switches, std::vector<cCond>* conds) {
  AddByteArray("switches", switches);
  AddRecordArray("conds", conds);
}

void cObjectDef::NormalisePaletteRef(const cPaletteSizes& sizes) {
  // A source that is neither common nor stage gets size -1, so its index is kept. Example: common
  // source, sizes.common 10, index 12 gives source none and index 0.
  int size = m_nPaletteSource == kPaletteCommon ? sizes.common : m_nPaletteSource == kPaletteStage ? sizes.stage : -1;
  if (OutOfRange(m_nPaletteIndex, size)) {
    m_nPaletteSource = kPaletteNone;
    m_nPaletteIndex = 0;
  }
}

// Graphic numbers of the shot sheet moved up by one in 219; the sheet has 120 cells.
static int16_t ShiftShotGraphic(int16_t g) { return static_cast<int16_t>(std::min(g + 1, 119)); }

// ---------------------------------------------------------------- blocks

void cBlockDef::DefineFields(int) {
  DefineHead(&m_nCondMode, &m_nCondOnce);
  AddI16("graphic", &m_nGraphic);
  AddU8("graphicKind", &m_nGraphicKind);
  AddI16("graphic2", &m_nGraphic2);
  AddU8("layer", &m_nLayer);
  AddU8("hidden", &m_nHidden);
  AddU8("markOn", &m_nMarkOn);
  AddI16("mark", &m_nMark);
  AddU8("solid", &m_nSolid);
  AddU8("passFaction", &m_nPassFaction);
  AddU8("effect", &m_nEffect);
  AddI32("effectValue", &m_nEffectValue);
  AddU8("touchCmdKind", &m_nTouchCmdKind);
  AddI16("touchCmd", &m_nTouchCmd);
  AddU8("extraSwitch", &m_nExtraSwitch);
  DefinePosition(&m_nX, &m_nY);
  DefineSwitchesAndConds(&m_Switches, &m_Conds);
}

bool cBlockDef::AfterRead(cRecordReader& in, bool ok) {
  // Applies only to graphic kind 3 in files before 219. The graphic moves up by one and is capped
  // at 119: 5 becomes 6, and 119 stays 119.
  if (in.Version() < 219 && m_nGraphicKind == 3) m_nGraphic2 = ShiftShotGraphic(m_nGraphic2);
  return ok;
}

void cBlockDef::Normalise(const cDefLimits&, const cPaletteSizes& sizes) {
  NormalisePaletteRef(sizes);
  // A block with graphic 0 is never solid and has no extra switch.
  if (m_nGraphic == 0) {
    m_nSolid = 0;
    m_nExtraSwitch = 0;
  }
}

// ---------------------------------------------------------------- characters

void cCharaDef::DefineFields(int) {
  DefineHead(&m_nCondMode, &m_nCondOnce);
  AddU8("facing", &m_nFacing);
  AddU8("setting2", &m_nSetting2);
  AddI16("setting3", &m_aSettings3to6[0]);
  AddI16("setting4", &m_aSettings3to6[1]);
  AddI16("setting5", &m_aSettings3to6[2]);
  AddI16("setting6", &m_aSettings3to6[3]);
  AddU8("setting7", &m_aSettings7to8[0]);
  AddU8("setting8", &m_aSettings7to8[1]);
  AddI16("graphic", &m_nGraphic);
  AddU8("graphicKind", &m_nGraphicKind);
  AddI16("patternOffset", &m_nPatternOffset);
  AddI16("animeSet", &m_nAnimeSet);
  AddU8("z", &m_nZ);
  AddU8("invisible", &m_nInvisible);
  AddI16("startEffect", &m_nStartEffect);
  AddU8("startEffectMode", &m_nStartEffectMode);
  AddU8("startEffectRepeat", &m_nStartEffectRepeat);
  AddI16("defeatEffect", &m_nDefeatEffect);
  AddU8("defeatEffectMode", &m_nDefeatEffectMode);
  AddU8("markOn", &m_nMarkOn);
  AddI16("mark", &m_nMark);
  AddU8("side", &m_nSide);
  AddU8("playerNumber", &m_nPlayerNumber);
  AddU8("faction", &m_nFaction);
  AddU8("cid", &m_nCid);
  AddU8("flying", &m_nFlying);
  AddU8("commandFacing", &m_nCommandFacing);
  AddU8("invulnerable", &m_nInvulnerable);
  AddU8("setting29", &m_nSetting29);
  AddU8("blockChara", &m_nBlockChara);
  AddU8("size", &m_nSize);
  AddU8("autoScrollSync", &m_nAutoScrollSync);
  AddU8("sightShape", &m_nSightShape);
  AddU8("sight", &m_nSight);
  AddI32("maxLife", &m_nMaxLife);
  AddI32("maxGauge", &m_nMaxGauge);
  AddI16("stop", &m_nStop);
  AddU8("hitRange", &m_nHitRange);
  AddI32("bodyPower", &m_nBodyPower);
  AddI8("bodyImpact", &m_nBodyImpact);
  AddI16("hitEffect", &m_nHitEffect);
  AddI32("defence", &m_nDefence);
  AddU8("impactResist", &m_nImpactResist);
  AddI32("score", &m_nScore);
  AddU8("setting45", &m_nSetting45);
  AddU8("signalOn", &m_nSignalOn);
  AddI16("signal", &m_nSignal);
  AddU8("activation", &m_nActivation);
  AddU8("keepMoving", &m_nKeepMoving);
  DefinePosition(&m_nX, &m_nY);
  AddRawI32("placement", &m_nPlacement);
  DefineSwitchesAndConds(&m_Switches, &m_Conds);
  AddRecordArray("flows", &m_Flows);
}

bool cCharaDef::AfterRead(cRecordReader& in, bool ok) {
  EraseExcludedFlows(m_Flows);
  const int v = in.Version();
  // Engine code indexes the switch row up to its current length; a shorter row is
  // widened with zeros whatever the version, so no later lookup runs off its end.
  if (m_Switches.size() < static_cast<size_t>(kSwitchCount)) m_Switches.resize(kSwitchCount, 0);
  // The version steps run in this order. Files up to 200 have the hit range zeroed at the next
  // step, so the step after it only bumps values for versions 201 to 205. For example, version 203
  // with hit range 2 ends with 3.
  if (v <= 167) {
    m_nDefence = 0;
    m_Switches[27] = 1;
  }
  if (v <= 200) m_Switches[24] = 1;
  if (v < 196) {
    m_nStartEffectMode = 0;
    m_nDefeatEffectMode = 0;
  }
  if (v <= 200) m_nHitRange = 0;
  if (v < 206 && m_nHitRange > 1) ++m_nHitRange;
  if (v < 210) m_nAutoScrollSync = 0;
  return ok;
}

void cCharaDef::Normalise(const cDefLimits& limits, const cPaletteSizes& sizes) {
  NormalisePaletteRef(sizes);
  // Each index is checked against its own list. Effects used at start or defeat come from the
  // character-effect list; the hit effect comes from the effect list.
  if (OutOfRange(m_nAnimeSet, limits.animeSets)) m_nAnimeSet = 0;
  if (OutOfRange(m_nStartEffect, limits.charaEffects)) m_nStartEffect = 0;
  if (OutOfRange(m_nDefeatEffect, limits.charaEffects)) m_nDefeatEffect = 0;
  if (OutOfRange(m_nHitEffect, limits.effects)) m_nHitEffect = 0;
  // Only graphic kind 4 draws on the dedicated bitmaps. An out-of-range number there falls back to
  // 1, not 0.
  if (m_nGraphicKind == 4 && OutOfRange(m_nGraphic, limits.charaBmps)) m_nGraphic = 1;
  if (m_nSide == 0) {
    m_nSetting2 = 0;
    m_nBlockChara = 0;
  }
  // Size 0 is stored as 1, so a character always has a non-zero size after normalising.
  if (m_nSize == 0) m_nSize = 1;
  // Flows with no ID, conditions, key steps or commands are dropped before the remaining flows'
  // effect indexes are repaired.
  std::erase_if(m_Flows, [](const cFlow& f) { return f.IsEmpty(); });
  NormaliseFlows(m_Flows, limits);
}

// ---------------------------------------------------------------- items

void cItemDef::DefineFields(int) {
  DefineHead(&m_nCondMode, &m_nCondOnce);
  AddI16("setting1", &m_nSetting1);
  AddI16("setting2", &m_nSetting2);
  AddI16("graphic", &m_nGraphic);
  AddU8("graphicKind", &m_nGraphicKind);
  AddI16("graphic2", &m_nGraphic2);
  AddU8("z", &m_nZ);
  AddU8("setting7", &m_aSettings7to8[0]);
  AddU8("setting8", &m_aSettings7to8[1]);
  AddI16("setting9", &m_nSetting9);
  AddU8("pickupDisplay", &m_nPickupDisplay);
  AddU8("pickupMode", &m_nPickupMode);
  AddU8("setting12", &m_nSetting12);
  AddI16("pickupSound", &m_nPickupSound);
  DefinePosition(&m_nX, &m_nY);
  DefineSwitchesAndConds(&m_Switches, &m_Conds);
  AddRecordArray("cmds", &m_Cmds);
}

bool cItemDef::AfterRead(cRecordReader& in, bool ok) {
  if (in.Version() < 219 && m_nGraphicKind == 3) m_nGraphic = ShiftShotGraphic(m_nGraphic);
  return ok;
}

void cItemDef::Normalise(const cDefLimits& limits, const cPaletteSizes& sizes) {
  NormalisePaletteRef(sizes);
  if (OutOfRange(m_nPickupSound, limits.sounds)) m_nPickupSound = 0;
  // Setting 12 is never left at 0; 0 becomes 1.
  if (m_nSetting12 == 0) m_nSetting12 = 1;
  // Repairs the item's own command list, including flows nested inside its commands.
  NormaliseCmds(m_Cmds, limits);
}

// ---------------------------------------------------------------- common palette

cCommonPalette::cCommonPalette() { FillAndNormalise(); }

void cCommonPalette::DefineFields(int) {
  // The array order here is the stored order: blocks, characters, items.
  AddRecordArray("blocks", &m_Blocks);
  AddRecordArray("charas", &m_Charas);
  AddRecordArray("items", &m_Items);
}

namespace {
template <class T>
void ResetFirstAndSwitches(std::vector<T>& v) {
  // Entry 0 is always made empty, and every entry's switch row is zeroed.
  if (!v.empty()) v[0].MakeEmpty();
  for (T& d : v) std::fill(d.m_Switches.begin(), d.m_Switches.end(), 0);
}
}  // namespace

void cCommonPalette::FillAndNormalise() {
  // Every stage may name entries 0 and 1; the palette never holds fewer.
  if (m_Blocks.size() < 2) m_Blocks.resize(2);
  if (m_Charas.size() < 2) m_Charas.resize(2);
  if (m_Items.size() < 2) m_Items.resize(2);
  // Stage sizes are -1, so palette references into a stage are left alone. Only references into
  // this array are checked against its padded size.
  cPaletteSizes blocks{static_cast<int>(m_Blocks.size()), -1};
  cPaletteSizes charas{static_cast<int>(m_Charas.size()), -1};
  cPaletteSizes items{static_cast<int>(m_Items.size()), -1};
  for (cBlockDef& d : m_Blocks) d.Normalise(m_Limits, blocks);
  for (cCharaDef& d : m_Charas) d.Normalise(m_Limits, charas);
  for (cItemDef& d : m_Items) d.Normalise(m_Limits, items);
}

bool cCommonPalette::AfterRead(cRecordReader&, bool ok) {
  ResetFirstAndSwitches(m_Blocks);
  ResetFirstAndSwitches(m_Charas);
  ResetFirstAndSwitches(m_Items);
  // Runs after the reset, so entries added by padding are normalised together with the loaded
  // ones.
  FillAndNormalise();
  return ok;
}

void cCommonPalette::PrepareForWrite() { FillAndNormalise(); }

void cCommonPalette::Write(cRecordWriter& out) {
  // Padding and normalising come before the base write, so the written image holds at least two
  // entries per array even if the arrays were shrunk after loading.
  FillAndNormalise();
  cDataRecord::Write(out);
}
