/*
 * Checks how object definitions for blocks, characters and items are brought back inside valid
 * ranges, and when that happens. Normalise is called with a cDefLimits holding each project list's
 * size and a cPaletteSizes holding the common and stage palette sizes. Stage loading normalises
 * only when cStageLoadOptions carries limits, and excluded flows are dropped whenever a stage is
 * read. The common palette must read hand-written records, repair their head entries and switches,
 * and then give back its own bytes unchanged through both the binary and JSON forms. The last
 * check compares each definition's record layout offsets with its plain values struct, so a member
 * cannot be added without being registered.
 */
#include "data/object_defs.h"

#include <gtest/gtest.h>

#include "authoring/stage_builder.h"
#include "test_support.h"

using testing_support::ScratchDir;

namespace {

// Any index at or past its list's size, or below zero, is reset to 0, while a valid one is kept.
// For example, m_nHitEffect 9 with 4 effects becomes 0, m_nStartEffect -1 becomes 0, and
// m_nDefeatEffect 1 stays 1.
TEST(ObjectDefs, NormaliseRepairsIndexesAgainstTheProjectLists) {
  cDefLimits limits;
  limits.animeSets = 3;
  limits.charaEffects = 2;
  limits.effects = 4;
  limits.sounds = 5;
  limits.charaBmps = 2;

  cCharaDef c = EnemyDef(7);
  c.m_nGraphicKind = 4;  // dedicated bitmap 7 of 2
  c.m_nAnimeSet = 3;
  c.m_nStartEffect = -1;
  c.m_nDefeatEffect = 1;
  c.m_nHitEffect = 9;
  // A size of 0 is not allowed; the expectation further down shows it raised to 1.
  c.m_nSize = 0;
  // Here the second value of cPaletteSizes is the stage palette's size, 2. Index 2 is past it, so
  // the reference is dropped: the source becomes kPaletteNone and the index 0.
  c.m_nPaletteSource = kPaletteStage;
  c.m_nPaletteIndex = 2;
  c.m_Flows.push_back(FlowOn(0));                      // empty: removed
  c.m_Flows.push_back(FlowOn(0).Id(4));                // has an ID: kept
  // The shot command's effect 4 is checked against the 4 effects in the limits, the same as the
  // character's own effect indexes.
  c.m_Flows.push_back(FlowOn(5).Then(ShotCmd(cEdShot())));
  c.m_Flows.back().m_Cmds[0].m_Shot->m_nEffect = 4;  // effect 4 of 4
  c.Normalise(limits, cPaletteSizes{-1, 2});
  EXPECT_EQ(c.m_nGraphic, 1);
  EXPECT_EQ(c.m_nAnimeSet, 0);
  EXPECT_EQ(c.m_nStartEffect, 0);
  EXPECT_EQ(c.m_nDefeatEffect, 1);
  EXPECT_EQ(c.m_nHitEffect, 0);
  EXPECT_EQ(c.m_nSize, 1);
  EXPECT_EQ(c.m_nPaletteSource, kPaletteNone);
  EXPECT_EQ(c.m_nPaletteIndex, 0);
  // Only the first flow is removed, because it is empty and has no ID; the other two stay in their
  // order.
  ASSERT_EQ(c.m_Flows.size(), 2u);
  EXPECT_EQ(c.m_Flows[0].m_nId, 4);
  EXPECT_EQ(c.m_Flows[1].m_Cmds[0].m_Shot->m_nEffect, 0);

  // A player-side character is never a block character.
  cCharaDef p = PlayerDef(3);
  // The player side loses both the block-character flag and m_nSetting2 during Normalise.
  p.m_nBlockChara = 1;
  p.m_nSetting2 = 1;
  p.m_nPaletteSource = kPaletteCommon;
  p.m_nPaletteIndex = 5;
  p.Normalise(limits, cPaletteSizes{-1, -1});  // palette sizes not known: reference kept
  EXPECT_EQ(p.m_nBlockChara, 0);
  EXPECT_EQ(p.m_nSetting2, 0);
  EXPECT_EQ(p.m_nPaletteIndex, 5);

  // The first argument of BlockDefOf is the graphic. With graphic 0 both the solid value and the
  // extra switch are cleared, while graphic 3 keeps solid value 2.
  cBlockDef b = BlockDefOf(0, 2);
  b.m_nExtraSwitch = 1;
  b.Normalise(limits, {});
  EXPECT_EQ(b.m_nSolid, 0);
  EXPECT_EQ(b.m_nExtraSwitch, 0);
  cBlockDef solid = BlockDefOf(3, 2);
  solid.Normalise(limits, {});
  EXPECT_EQ(solid.m_nSolid, 2);

  // The pickup sound 5 is out of range for 5 sounds and resets to 0, and m_nSetting12 goes from 0
  // to 1. Common palette index 1 is inside the common size of 2, so it is kept.
  cItemDef i = ItemDefOf(4);
  i.m_nPickupSound = 5;
  i.m_nSetting12 = 0;
  i.m_nPaletteSource = kPaletteCommon;
  i.m_nPaletteIndex = 1;
  i.Normalise(limits, cPaletteSizes{2, -1});
  EXPECT_EQ(i.m_nPickupSound, 0);
  EXPECT_EQ(i.m_nSetting12, 1);
  EXPECT_EQ(i.m_nPaletteIndex, 1);
}

TEST(ObjectDefs, StageLoadedForPlayIsNormalised) {
  cStageBuilder b(10, 10);
  b.Player(1, 1);
  cBlockDef& bad = b.Block(2, 2, 0);  // no graphic, solid byte 1
  bad.m_nPaletteSource = kPaletteStage;
  bad.m_nPaletteIndex = 1;  // the stage palette holds only its head
  const std::string bytes = b.Bytes();
  cDefLimits limits;
  cStage s;
  cStageLoadOptions o;
  o.limits = &limits;
  // Setting o.limits is what turns on normalising during the load; the stage block's solid value
  // and palette reference are repaired in the result.
  ASSERT_TRUE(LoadStageBytes(bytes, "s", s, o).ok());
  EXPECT_EQ(s.m_Blocks[0].m_nSolid, 0);
  EXPECT_EQ(s.m_Blocks[0].m_nPaletteSource, kPaletteNone);
  // Without limits (a tool) the file is shown as it is.
  cStage raw;
  // Without options the same bytes load unrepaired, and SaveBytes reproduces the input exactly.
  ASSERT_TRUE(LoadStageBytes(bytes, "s", raw).ok());
  EXPECT_EQ(raw.m_Blocks[0].m_nSolid, 1);
  EXPECT_EQ(raw.SaveBytes(), bytes);
}

TEST(ObjectDefs, ExcludedFlowsAreDroppedWhenRead) {
  cStageBuilder b(10, 10);
  b.Player(1, 1);
  b.Flow(FlowOn(0).Id(1).Then(WaitCmd(1)));
  cFlow excluded = FlowOn(0).Id(2).Then(WaitCmd(1));
  excluded.m_nExcluded = 1;
  b.Flow(excluded);
  b.Flow(FlowOn(0).Id(3).Then(WaitCmd(1)));
  cItemDef& item = b.Item(3, 3, ItemDefOf(1));
  item.m_Cmds.push_back(ItemCmd(1, {0, 0}));
  item.m_Cmds[0].m_Flows = {excluded, FlowOn(0).Id(5)};
  cStage s;
  ASSERT_TRUE(LoadStageBytes(b.Bytes(), "s", s).ok());
  // The builder's flows end up on the first character. Of IDs 1, 2 and 3, only the excluded ID 2
  // is gone, and the order is kept.
  ASSERT_EQ(s.m_Charas[0].m_Flows.size(), 2u);
  EXPECT_EQ(s.m_Charas[0].m_Flows[0].m_nId, 1);
  EXPECT_EQ(s.m_Charas[0].m_Flows[1].m_nId, 3);
  // Inside an item command the excluded flow is dropped too, leaving only the flow with ID 5.
  ASSERT_EQ(s.m_Items[0].m_Cmds[0].m_Flows.size(), 1u);
  EXPECT_EQ(s.m_Items[0].m_Cmds[0].m_Flows[0].m_nId, 5);
}

TEST(CommonPalette, ReadingGivesHeadsClearedSwitchesAndTwoEntries) {
  cCommonPalette p;
  // A fresh palette starts with two entries in each list, and its own bytes survive a save and
  // load unchanged.
  EXPECT_EQ(p.m_Blocks.size(), 2u);
  EXPECT_EQ(p.m_Charas.size(), 2u);
  EXPECT_EQ(p.m_Items.size(), 2u);
  const std::string fresh = p.SaveBytes();
  cCommonPalette q;
  ASSERT_TRUE(q.LoadBytes(fresh));
  EXPECT_EQ(q.SaveBytes(), fresh);

  // Written by hand (as another writer might): a junk head, switches set, one item only.
  p.m_Blocks = {BlockDefOf(5), BlockDefOf(6), BlockDefOf(0, 1)};
  p.m_Blocks[1].m_Switches[4] = 9;
  p.m_Charas = {EnemyDef(8), EnemyDef(9)};
  p.m_Items = {ItemDefOf(3)};
  cRecordWriter out;
  // The hand-built record is the version, then two zero words, then each list as a count followed
  // by its entries.
  out.WriteI32(kProgramVersion);
  // The record form without the writer's own filling.
  out.WriteI32(0);
  out.WriteI32(0);
  for (auto* list : {&p.m_Blocks}) {
    out.WriteI32(static_cast<int32_t>(list->size()));
    for (auto& d : *list) d.Write(out);
  }
  out.WriteI32(static_cast<int32_t>(p.m_Charas.size()));
  for (auto& d : p.m_Charas) d.Write(out);
  out.WriteI32(static_cast<int32_t>(p.m_Items.size()));
  for (auto& d : p.m_Items) d.Write(out);
  cCommonPalette r;
  ASSERT_TRUE(r.LoadBytes(out.Bytes()));
  // On read the head entry's graphic is reset to 0 and every later entry's 11 switches are
  // cleared. A list with fewer than two entries is padded, so the single item comes back as two.
  ASSERT_EQ(r.m_Blocks.size(), 3u);
  EXPECT_EQ(r.m_Blocks[0].m_nGraphic, 0);
  EXPECT_EQ(r.m_Blocks[1].m_nGraphic, 6);
  EXPECT_EQ(r.m_Blocks[1].m_Switches, std::vector<uint8_t>(11, 0));
  EXPECT_EQ(r.m_Blocks[2].m_nSolid, 0);  // normalised: no graphic, not solid
  EXPECT_EQ(r.m_Charas[0].m_nGraphic, 0);
  EXPECT_EQ(r.m_Charas[1].m_nGraphic, 9);
  ASSERT_EQ(r.m_Items.size(), 2u);
  EXPECT_EQ(r.m_Items[0].m_nGraphic, 0);
  // What this program writes comes back byte for byte.
  const std::string mine = r.SaveBytes();
  cCommonPalette s;
  ASSERT_TRUE(s.LoadBytes(mine));
  EXPECT_EQ(s.SaveBytes(), mine);
  // The JSON is dumped to text and parsed again, so the check covers the text form as well as the
  // in-memory tree.
  Json j;
  s.ToJson(j);
  cCommonPalette t;
  std::string err;
  ASSERT_TRUE(t.FromJson(Json::parse(j.dump()), err)) << err;
  EXPECT_EQ(t.SaveBytes(), mine);
}

TEST(CommonPalette, WrittenAsAProjectFile) {
  ScratchDir dir;
  cCommonPalette p;
  p.m_Charas.push_back(EnemyDef(4));
  // kPath places the file under data/CommonPalette.cplt4. The two default characters plus the
  // pushed one give 3.
  ASSERT_TRUE(WriteProjectFile(dir.path(), cCommonPalette::kPath, p));
  cCommonPalette q;
  ASSERT_TRUE(q.LoadFile(dir.path() / "data" / "CommonPalette.cplt4"));
  EXPECT_EQ(q.m_Charas.size(), 3u);
}


// A definition's plain values are registered member by member in declaration order,
// none left out: between two registered members there is only alignment padding. (A
// value declared but not registered would reach the engine without ever being read.)
template <class tDef, class tValues>
void ExpectValuesRegisteredInDeclaredOrder(const char* kind) {
  tDef rec;
  const cRecordLayout layout = rec.DescribeLayout(kProgramVersion);
  // lo is where the values base subobject sits inside rec. Layout offsets are measured from the
  // cDataRecord base, so both addresses are needed to compare them.
  const char* lo = reinterpret_cast<const char*>(static_cast<tValues*>(&rec));
  struct sPlace {
    const char* name;
    size_t at, bytes, align;
  };
  std::vector<sPlace> placed;
  // Layouts keep each member as its distance from the record's start.
  const char* base = reinterpret_cast<const char*>(static_cast<const cDataRecord*>(&rec));
  auto addr = [&](std::ptrdiff_t offset) { return static_cast<const void*>(base + offset); };
  // Only members that fall inside the values struct's bytes are checked; layout entries that
  // belong to other parts of the record are skipped.
  auto inside = [&](const void* p) {
    const char* c = static_cast<const char*>(p);
    return c >= lo && c < lo + sizeof(tValues);
  };
  // A field occupies count times elemSize bytes and is taken as aligned to its element size.
  for (const cFieldDesc& f : layout.fields)
    if (inside(addr(f.offset)))
      placed.push_back({f.name, static_cast<size_t>(static_cast<const char*>(addr(f.offset)) - lo),
                        static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize), static_cast<size_t>(f.elemSize)});
  // The raw members after the registry (x, y and a character's placement) come last.
  for (const cExtraDesc& e : layout.extras)
    if (inside(addr(e.offset))) {
      // Extras carry no size in the layout, so "placement" is taken as 4 bytes and every other
      // extra as 2, each aligned to its own size.
      const size_t bytes = std::string(e.name) == "placement" ? 4 : 2;
      placed.push_back({e.name, static_cast<size_t>(static_cast<const char*>(addr(e.offset)) - lo), bytes, bytes});
    }
  ASSERT_FALSE(placed.empty()) << kind;
  size_t end = 0;
  // end is the first byte past the previous registered member. For example, a 4-byte member at 0
  // followed by the next one at 8 leaves a gap of 4, which is not below the alignment of 4, so an
  // unregistered member must lie between them.
  for (const sPlace& p : placed) {
    EXPECT_GE(p.at, end) << kind << ": " << p.name << " is declared before a member registered ahead of it";
    // Taking the minimum keeps the unsigned subtraction from wrapping when p.at is below end; that
    // case is already reported by the check above.
    EXPECT_LT(p.at - std::min(p.at, end), p.align) << kind << ": a member before " << p.name << " is not registered";
    end = p.at + p.bytes;
  }
  // Whatever follows the last registered member must be shorter than the struct's alignment,
  // meaning it can only be tail padding.
  EXPECT_LT(sizeof(tValues) - end, alignof(tValues)) << kind << ": a member after " << placed.back().name
                                                     << " is not registered";
}

TEST(ObjectDefs, PlainValuesAreRegisteredInDeclaredOrderWithNoneLeftOut) {
  ExpectValuesRegisteredInDeclaredOrder<cBlockDef, sBlockValues>("block");
  ExpectValuesRegisteredInDeclaredOrder<cCharaDef, sCharaValues>("character");
  ExpectValuesRegisteredInDeclaredOrder<cItemDef, sItemValues>("item");
}

}  // namespace
