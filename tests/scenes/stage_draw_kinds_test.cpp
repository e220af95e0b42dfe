// Stage drawing takes each object's picture from the sheet its graphic kind names, draws
// swords from their own pictures, shows a taken item above the player, places a
// character by its picture for its facing, and shows gauges only for shown changes.
// Sheets here are plain fills with marked cells, drawn in 8-bit so that every pixel
// read back is the palette number that was drawn.
#include <gtest/gtest.h>

#include "authoring/demo_art.h"
#include "data/database.h"
#include "engine/world_fixture.h"
#include "graphics/golden_support.h"
#include "graphics/surface.h"
#include "scenes/stage_draw.h"
#include "test_support.h"

namespace {

struct Sheets {
  Sheets() {
    DDINITPARAMS p;
    p.nBackEnd = DD_BACKEND_DIRECTDRAW;
    p.nBpp = 8;
    ok = golden::InitPaletteLayer(p, DemoPalette());
    Make(block, 256, 480, 100);
    Make(blockMirror, 256, 480, 101);
    for (int i = 0; i < 2; ++i) {
      Make(chara[i], 256, 480, 102 + 2 * i);
      Make(charaMirror[i], 256, 480, 103 + 2 * i);
    }
    Make(item, 512, 480, 106);
    Make(shot, 256, 960, 107);
    Make(bmp, 256, 256, 108);
    Make(bmpMirror, 256, 256, 109);
    Make(swordLeft, 128, 64, 110);
    Make(swordRight, 128, 64, 111);
    src.block = &block;
    src.blockMirror = &blockMirror;
    for (int i = 0; i < 2; ++i) {
      src.chara[static_cast<size_t>(i)] = &chara[i];
      src.charaMirror[static_cast<size_t>(i)] = &charaMirror[i];
    }
    src.item = &item;
    src.shot = &shot;
    // Dedicated bitmap 1 has 64-dot cells; there is no other.
    src.charaBmp = [this](int n, int* cell, int facing) -> DDSURFACEDATA* {
      if (n != 1) return nullptr;
      if (cell) *cell = 64;
      return facing == 1 ? &bmpMirror : &bmp;
    };
    src.sword = [this](int type, int facing) -> DDSURFACEDATA* {
      if (type != 0) return nullptr;
      return facing == 1 ? &swordRight : &swordLeft;
    };
  }
  ~Sheets() {
    for (DDSURFACEDATA* s : {&block, &blockMirror, &chara[0], &chara[1], &charaMirror[0], &charaMirror[1], &item, &shot,
                             &bmp, &bmpMirror, &swordLeft, &swordRight})
      DDReleaseSurface(s);
    DDRelease();
  }
  static void Make(DDSURFACEDATA& s, int w, int h, uint32_t pal) {
    DDCreateSurface(&s, w, h, 1);
    DDClear(&s, pal);
  }
  bool ok = false;
  DDSURFACEDATA block, blockMirror, chara[2], charaMirror[2], item, shot, bmp, bmpMirror, swordLeft, swordRight;
  sStageDrawSources src;
};

int Pixel(int x, int y) { return DDGetPixels(DDGetBackBuffer())->Row(y)[x]; }

}  // namespace

TEST(StageDrawKinds, GraphicCellNamesSheetAndCellByKind) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  const cStageDrawer d(l.src);
  using K = cStageDrawer;
  struct Case {
    const char* what;
    int kind, sheet, cell, frame, facing;
    DDSURFACEDATA* pic;  // null: nothing drawn
    int sx, sy, side;
  };
  const Case cases[] = {
      {"block sheet cell 17", K::kKindBlock, 0, 17, 0, 0, &l.block, 32, 64, 32},
      {"block sheet facing right", K::kKindBlock, 0, 17, 0, 1, &l.blockMirror, 32, 64, 32},
      {"character sheet 2", K::kKindChara, 2, 3, 0, 0, &l.chara[1], 0, 96, 32},
      {"character sheet 1 facing right", K::kKindChara, 1, 16, 0, 1, &l.charaMirror[0], 32, 32, 32},
      {"character sheet 0 is none", K::kKindChara, 0, 3, 0, 0, nullptr, 0, 0, 0},
      {"character sheet 9 is none", K::kKindChara, 9, 3, 0, 0, nullptr, 0, 0, 0},
      {"item sheet second frame", K::kKindItem, 0, 16, 1, 0, &l.item, 96, 32, 32},
      {"item facing right without a mirror", K::kKindItem, 0, 2, 0, 1, &l.item, 0, 64, 32},
      {"shot sheet cell 30", K::kKindShot, 0, 30, 0, 0, &l.shot, 64, 0, 32},
      {"shot sheet cell 119", K::kKindShot, 0, 119, 0, 0, &l.shot, 192, 928, 32},
      {"shot sheet has 120 cells", K::kKindShot, 0, 120, 0, 0, nullptr, 0, 0, 0},
      {"dedicated bitmap, 64-dot cells down the columns", K::kKindBmp, 1, 5, 0, 0, &l.bmp, 64, 64, 64},
      {"dedicated bitmap facing right", K::kKindBmp, 1, 0, 0, 1, &l.bmpMirror, 0, 0, 64},
      {"unknown dedicated bitmap", K::kKindBmp, 2, 0, 0, 0, nullptr, 0, 0, 0},
      {"cell past the picture", K::kKindBlock, 0, 15 * 8, 0, 0, nullptr, 0, 0, 0},
      {"unknown kind", 5, 1, 0, 0, 0, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    K::sCellSource g;
    const bool drawn = d.GraphicCell(c.kind, c.sheet, c.cell, c.frame, c.facing, g);
    ASSERT_EQ(drawn, c.pic != nullptr);
    if (!drawn) continue;
    EXPECT_EQ(g.pic, c.pic);
    EXPECT_EQ(g.sx, c.sx);
    EXPECT_EQ(g.sy, c.sy);
    EXPECT_EQ(g.side, c.side);
  }

  // Placed blocks and items: the second graphic number is the sheet (character kind),
  // the frame (item kind) or, for a block, the shot number; an item's shot number is its
  // own graphic number. Shot numbers count from 1, as a shot's graphic does.
  struct Placed {
    const char* what;
    bool isItem;
    int graphic, kind, graphic2;
    DDSURFACEDATA* pic;
    int sx, sy;
  };
  const Placed placed[] = {
      {"block on the block sheet", false, 4, 0, 7, &l.block, 0, 128},
      {"block on character sheet 2", false, 4, 1, 2, &l.chara[1], 0, 128},
      {"block on the item sheet, frame 2", false, 4, 2, 1, &l.item, 32, 128},
      {"block on the shot sheet", false, 1, 3, 31, &l.shot, 64, 0},
      {"block without graphic", false, 0, 1, 2, nullptr, 0, 0},
      {"item on the item sheet", true, 4, 2, 0, &l.item, 0, 128},
      {"item on the item sheet, frame 2", true, 4, 2, 1, &l.item, 32, 128},
      {"item on the shot sheet", true, 31, 3, 0, &l.shot, 64, 0},
      {"item on the block sheet", true, 4, 0, 0, &l.block, 0, 128},
      {"item on character sheet 1", true, 4, 1, 1, &l.chara[0], 0, 128},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.what);
    K::sCellSource g;
    const bool drawn = p.isItem ? d.ItemGraphic(p.graphic, p.kind, p.graphic2, g)
                                : d.BlockGraphic(p.graphic, p.kind, p.graphic2, g);
    ASSERT_EQ(drawn, p.pic != nullptr);
    if (!drawn) continue;
    EXPECT_EQ(g.pic, p.pic);
    EXPECT_EQ(g.sx, p.sx);
    EXPECT_EQ(g.sy, p.sy);
  }
}

TEST(StageDrawKinds, StageObjectsAreDrawnFromTheirSheetsAndSwordsFromTheirPictures) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  // Marked cells: character sheet 2 cell 4, shot sheet cells 30 and 1, item sheet cell 3
  // frame 2, dedicated bitmap 1 cell 2 (64-dot cells), the swords' frame pictures.
  DDFillRect(&l.chara[1], 0, 128, 32, 32, 150);
  DDFillRect(&l.shot, 64, 0, 32, 32, 151);
  DDFillRect(&l.shot, 0, 32, 32, 32, 152);
  DDFillRect(&l.item, 32, 96, 32, 32, 153);
  DDFillRect(&l.bmp, 0, 128, 64, 64, 154);
  DDFillRect(&l.swordLeft, 32, 16, 16, 8, 155);
  DDFillRect(&l.swordRight, 32, 16, 16, 8, 156);

  stage_test::Stage s(20, 15);
  s.Row(13, 0, 19);
  s.Player(2, 12);
  s.Block(5, 8, 0);
  s.d.blocks.back().m_nGraphic = 4;
  s.d.blocks.back().m_nGraphicKind = 1;
  s.d.blocks.back().m_nGraphic2 = 2;
  s.Block(6, 8, 0);
  s.d.blocks.back().m_nGraphic = 1;
  s.d.blocks.back().m_nGraphicKind = 3;
  s.d.blocks.back().m_nGraphic2 = 31;
  sItemInfo it;
  it.m_nX = 8;
  it.m_nY = 8;
  it.m_nGraphic = 2;
  it.m_nGraphicKind = 3;
  s.d.items.push_back(it);
  it.m_nX = 9;
  it.m_nGraphic = 3;
  it.m_nGraphicKind = 2;
  it.m_nGraphic2 = 1;
  s.d.items.push_back(it);
  sCharaInfo& e = s.Com(11, 12);
  e.m_nGraphic = 1;
  e.m_nGraphicKind = 4;
  e.m_nPatternOffset = 2;
  e.m_nFlying = 1;  // stays where it is put
  e.m_nSize = 2;    // two blocks wide: the 64-dot cell unscaled
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  std::vector<cSwordTypeRecord> swords(1);
  swords[0].m_Frames[0].m_nSrcX = 32;
  swords[0].m_Frames[0].m_nSrcY = 16;
  swords[0].m_Frames[0].m_nWidth = 16;
  swords[0].m_Frames[0].m_nHeight = 8;
  swords[0].m_Frames[0].m_nTime = 100;
  w.m_pSwordTypes = &swords;
  // A sword facing right at map cell (14, 6), one facing left at (16, 6).
  for (int facing : {1, 0}) {
    cShot& sw = *w.AddShot();
    sw.m_bSword = true;
    sw.m_nSwordType = 0;
    sw.m_nSwordFacing = facing;
    sw.m_nWidth = 16;
    sw.m_nHeight = 8;
    sw.m_dLeft = (10 + (facing ? 14 : 16)) * 32.0;
    sw.m_dTop = (10 + 6) * 32.0;
    sw.Recompute();
  }
  cStageDrawer drawer(l.src);
  drawer.Draw(w, DDGetBackBuffer());
  for (const auto& o : w.m_Items) o->m_bOnScreen = true;
  for (const auto& c : w.m_Charas) c->m_bOnScreen = true;
  for (const auto& o : w.m_Shots) o->m_bOnScreen = true;
  drawer.Draw(w, DDGetBackBuffer());
  const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
  auto at = [&](int x, int y, int dx = 16, int dy = 16) { return Pixel((x + 10) * 32 - camX + dx, (y + 10) * 32 - camY + dy); };
  EXPECT_EQ(at(5, 8), 150);         // block: character sheet 2, cell 4
  EXPECT_EQ(at(6, 8), 151);         // block: shot 31, cell 30
  EXPECT_EQ(at(8, 8), 152);         // item: shot 2, cell 1
  EXPECT_EQ(at(9, 8), 153);         // item: cell 3, second frame
  EXPECT_EQ(at(11, 12), 154);       // dedicated bitmap cell 2, 64 dots, top-left
  EXPECT_EQ(at(11, 12, 60, 60), 154);  // and its far corner
  EXPECT_EQ(at(14, 6, 8, 4), 156);  // sword facing right: the second picture
  EXPECT_EQ(at(16, 6, 8, 4), 155);  // facing left: the first
}

TEST(StageDrawKinds, CharacterFacingRightIsPlacedByItsMirroredPicture) {
  testing_support::HeadlessEnv env;
  // A box 15 dots wide cannot sit in the middle of its 32-dot picture: facing left it
  // starts 8 dots in, facing right (the picture flipped) 9 dots in; twice that when
  // the character is twice as large.
  struct Case {
    int facing, size;
    double left;
  };
  for (const Case& c : {Case{0, 1, 8}, Case{1, 1, 9}, Case{0, 2, 16}, Case{1, 2, 18}}) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << " size " << c.size);
    stage_test::Stage s(20, 15);
    s.Row(13, 0, 19);
    s.d.comStand.w = 15;
    s.Player(2, 12);
    sCharaInfo& e = s.Com(8, 10);
    e.m_nFacing = static_cast<uint8_t>(c.facing);
    e.m_nSize = static_cast<uint8_t>(c.size);
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    const cChara& ch = *w.m_Charas.back();
    EXPECT_EQ(ch.m_dLeft, (8 + 10) * 32 + c.left);
    EXPECT_EQ(ch.GraphicOffX(), static_cast<int>(c.left));
  }
}

TEST(StageDrawKinds, TakenItemShowsAboveThePlayerForThirtyFrames) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  DDFillRect(&l.item, 0, 64, 32, 32, 157);  // item cell 2
  stage_test::Stage s(20, 15);
  s.Row(13, 0, 19);
  s.Player(3, 12);
  sItemInfo it;
  it.m_nX = 3;
  it.m_nY = 12;
  it.m_nGraphic = 2;
  it.m_nPickupDisplay = 1;
  s.d.items.push_back(it);
  it.m_nX = 12;  // one without the display
  it.m_nPickupDisplay = 0;
  s.d.items.push_back(it);
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  w.PlayFrame(sFrameInput{});
  drawer.Draw(w, DDGetBackBuffer());
  ASSERT_EQ(w.Player()->m_nPickupShows, 1u);  // taken (and gone from the list)
  ASSERT_EQ(w.m_Items.size(), 1u);
  EXPECT_EQ(drawer.PickupFramesLeft(), cStageDrawer::kPickupFrames);
  const cPlayerChara& p = *w.Player();
  const int x = cStageDrawer::ScreenX(w, p.m_dLeft) + p.m_nWidth / 2, y = cStageDrawer::ScreenY(w, p.m_dTop) - 16;
  EXPECT_EQ(Pixel(x, y), 157);
  for (int f = 1; f < cStageDrawer::kPickupFrames; ++f) drawer.Draw(w, nullptr);
  EXPECT_EQ(drawer.PickupFramesLeft(), 1);
  drawer.Draw(w, DDGetBackBuffer());
  EXPECT_EQ(drawer.PickupFramesLeft(), 0);
  EXPECT_NE(Pixel(x, y), 157);
  // Taking the item without the display shows nothing.
  w.Player()->m_dLeft += 9 * 32;
  w.Player()->Recompute();
  w.PlayFrame(sFrameInput{});
  drawer.Draw(w, DDGetBackBuffer());
  EXPECT_TRUE(w.m_Items.empty());
  EXPECT_EQ(w.Player()->m_nPickupShows, 1u);
  EXPECT_EQ(drawer.PickupFramesLeft(), 0);
}

TEST(StageDrawKinds, GaugesShowOnlyShownChanges) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  stage_test::Stage s(20, 15);
  s.Row(13, 0, 19);
  s.Player(3, 12);
  sCharaInfo& e = s.Com(8, 12);
  e.m_nMaxLife = 40;
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.Draw(w, DDGetBackBuffer());
  cChara& c = *w.m_Charas[0];
  c.m_bOnScreen = true;
  c.m_nHp = 20;  // changed unseen (a status operation without its show switch)
  drawer.Draw(w, DDGetBackBuffer());
  ASSERT_NE(drawer.Gauge(c.m_nId, 0), nullptr);
  EXPECT_EQ(drawer.Gauge(c.m_nId, 0)->timer, 0);
  w.ApplyDamage(c, 10);  // 20 -> 10, shown
  drawer.Draw(w, DDGetBackBuffer());
  const auto* g = drawer.Gauge(c.m_nId, 0);
  EXPECT_EQ(g->timer, 119);
  EXPECT_EQ(g->width, 12);  // 10 x 50 / 40
  // The highlight is the shown change alone: 10 of 40 lost, 12.5 dots, less one step.
  EXPECT_NEAR(g->change, -12.5 + 12.5 / 60, 1e-9);
  // A retried stage starts its gauges afresh.
  ASSERT_TRUE(w.SetStage(s.d));
  drawer.Draw(w, DDGetBackBuffer());
  EXPECT_EQ(drawer.Gauge(w.m_Charas[0]->m_nId, 0)->timer, 0);
}

TEST(StageDrawKinds, ShotsAreDrawnInThePassOfTheirZ) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  DDFillRect(&l.chara[0], 0, 0, 32, 32, 158);  // pattern 0 of character sheet 1
  DDFillRect(&l.shot, 0, 0, 32, 32, 159);      // shot graphic 1
  stage_test::Stage s(20, 15);
  s.Row(13, 0, 19);
  s.Player(2, 12);
  sCharaInfo& e = s.Com(8, 10);
  e.m_nFlying = 1;
  e.m_nZ = 3;
  s.d.zLayers = 1;
  // A shot under the character (Z 2) and one over it (Z 5); in one pass shots come last.
  struct Case {
    bool passes;
    int z;
    int seen;
  };
  for (const Case& c : {Case{true, 2, 158}, Case{true, 5, 159}, Case{false, 2, 159}}) {
    SCOPED_TRACE(testing::Message() << "passes " << c.passes << " z " << c.z);
    s.d.zLayers = c.passes ? 1 : 0;
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    cStageDrawer drawer(l.src);
    drawer.Configure(s.d);
    cChara& ch = *w.m_Charas.back();
    ch.m_bOnScreen = true;
    cShot& sh = *w.AddShot();
    sh.m_nGraphic = 1;
    sh.m_nZ = c.z;
    sh.m_nWidth = sh.m_nHeight = 32;
    sh.m_dLeft = ch.m_dLeft - ch.m_nOffX;
    sh.m_dTop = ch.m_dTop - ch.m_nOffY;
    sh.Recompute();
    sh.m_bOnScreen = true;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(Pixel(cStageDrawer::ScreenX(w, ch.m_dLeft) + 4, cStageDrawer::ScreenY(w, ch.m_dTop) + 4), c.seen);
  }
}

TEST(StageDrawKinds, DedicatedPictureOfAnotherCellSizeGoesThroughItsEffect) {
  testing_support::HeadlessEnv env;
  Sheets l;
  ASSERT_TRUE(l.ok);
  DDFillRect(&l.bmp, 0, 0, 64, 64, 154);  // dedicated bitmap 1, cell 0 (64-dot cells)
  // Drawn at its own size (multiplier 2) the cell is the picture: a burst of 8 moves the
  // top-left quarter 8 dots, not 8 x 2. Drawn at another size it is first made that size
  // and the effect works on that: 8 dots at multiplier 1, 8 x 3 at multiplier 3.
  struct Case {
    int size;
    int inside, outside;  // dots up and left of the picture's corner: filled, empty
  };
  for (const Case& c : {Case{2, 7, 12}, Case{1, 7, 12}, Case{3, 23, 28}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    stage_test::Stage s(20, 15);
    s.Row(13, 0, 19);
    s.Player(2, 12);
    sCharaInfo& e = s.Com(11, 8);
    e.m_nGraphic = 1;
    e.m_nGraphicKind = 4;
    e.m_nFlying = 1;
    e.m_nSize = static_cast<uint8_t>(c.size);
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    cChara& ch = *w.m_Charas.back();
    ch.m_bOnScreen = true;
    cStageDrawer drawer(l.src);
    const int x = static_cast<int>(ch.m_dLeft - w.m_Camera[0].m_dPos) - ch.GraphicOffX();
    const int y = static_cast<int>(ch.m_dTop - w.m_Camera[1].m_dPos) - ch.m_nOffY;
    // Hidden by a blink: nothing where the plain picture would be.
    ch.m_Effect.m_Shown.kind = 6;
    ch.m_Effect.m_Shown.e.kind = 6;
    ch.m_Effect.m_Shown.e.toggle = 0;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_NE(Pixel(x + 4, y + 4), 154);
    ch.m_Effect.m_Shown.e.toggle = 1;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(Pixel(x + 4, y + 4), 154);
    ch.m_Effect.m_Shown.kind = 1;
    ch.m_Effect.m_Shown.e.kind = 1;
    ch.m_Effect.m_Shown.e.current = 8;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(Pixel(x - c.inside, y - c.inside), 154);
    EXPECT_NE(Pixel(x - c.outside, y - c.outside), 154);
  }
}
