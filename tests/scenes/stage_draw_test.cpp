// Stage drawing: a tiny stage with the demo's pictures drawn headless and compared pixel
// for pixel with a picture kept in the repository (VESSORIN_UPDATE_GOLDEN=1 rewrites it;
// look at it before committing), and the gauge and box-display rules.
#include <gtest/gtest.h>

#include <map>

#include "graphics/bmp.h"
#include "authoring/demo_art.h"
#include "graphics/golden_support.h"
#include "graphics/surface.h"
#include "authoring/demo_stages.h"
#include "authoring/project_builder.h"
#include "data/database.h"
#include "scenes/stage_draw.h"
#include "scenes/presentation_commands.h"
#include "authoring/stage_builder.h"
#include "base/text_codec.h"
#include "graphics/font.h"
#include "engine/stage_setup.h"
#include "engine/world_fixture.h"
#include "scenes/scene_support.h"
#include "test_support.h"

using scene_support::InitFontsOverSkin;
using scene_support::MakeSkin;

namespace {

struct DemoLayer {
  explicit DemoLayer(int backEnd = DD_BACKEND_DIRECTDRAW, int bpp = 32) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    ok = golden::InitPaletteLayer(p, DemoPalette());
    Load(block, DemoBlockSheet());
    Load(hero, DemoHeroSheet());
    Load(heroMirror, DemoHeroSheet(), &hero);
    Load(enemy, DemoEnemySheet());
    Load(enemyMirror, DemoEnemySheet(), &enemy);
    Load(lift, DemoLiftSheet());
    Load(liftMirror, DemoLiftSheet(), &lift);
    Load(item, DemoItemSheet());
    Load(status, DemoStatusPicture());
    Load(back, DemoBackground(), nullptr, 0);
    src.block = &block;
    src.chara[0] = &hero;
    src.charaMirror[0] = &heroMirror;
    src.chara[1] = &enemy;
    src.charaMirror[1] = &enemyMirror;
    src.chara[2] = &lift;
    src.charaMirror[2] = &liftMirror;
    src.item = &item;
    src.status = &status;
    src.back[0] = &back;
  }
  ~DemoLayer() {
    for (DDSURFACEDATA* s : {&block, &hero, &heroMirror, &enemy, &enemyMirror, &item, &status, &back, &mark, &lift, &liftMirror})
      DDReleaseSurface(s);
    DDRelease();
  }
  void Load(DDSURFACEDATA& s, const sDemoPicture& pic, DDSURFACEDATA* mirrorOf = nullptr, int key = 1) {
    cBmpImage img;
    DecodeBmp(EncodeBmp8(pic.width, pic.height, DemoPalette(), pic.px), img);
    if (mirrorOf)
      DDCreateSurfaceFromImage(&s, img, "m", key, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT,
                               DDIsDirect3D() ? mirrorOf : nullptr, 1, 32, 0);
    else
      DDCreateSurfaceFromImage(&s, img, "p", key);
  }
  bool ok = false;
  DDSURFACEDATA block, hero, heroMirror, enemy, enemyMirror, item, status, back, mark, lift, liftMirror;
  sStageDrawSources src;
};

std::vector<uint32_t> Frame() { return golden::Compose(640, 480); }

void CheckGolden(const std::string& name, const std::vector<uint32_t>& got) {
  golden::CheckGolden(name, got, "tests/scenes/golden", 640, 480);
}

stage_test::Stage TinyStage() {
  stage_test::Stage s(24, 15);
  for (int x = 0; x < 24; ++x) {
    s.Block(x, 13);
    s.d.blocks.back().m_nGraphic = DEMO_BLOCK_GROUND;
    s.Block(x, 14);
    s.d.blocks.back().m_nGraphic = DEMO_BLOCK_DIRT;
  }
  s.Block(8, 12, 2);
  s.d.blocks.back().m_nGraphic = DEMO_BLOCK_SPIKES;
  for (int x = 12; x < 15; ++x) {
    s.Block(x, 9);
    s.d.blocks.back().m_nGraphic = DEMO_BLOCK_STONE;
  }
  s.Player(3, 12);
  sCharaInfo& e = s.Com(11, 12);
  e.m_nGraphic = 2;
  e.m_nMaxLife = 4;
  sItemInfo it;
  it.m_nX = 13;
  it.m_nY = 8;
  it.m_nGraphic = 1;
  s.d.items.push_back(it);
  return s;
}

}  // namespace

TEST(StageDraw, TinyStageGoldenPicture) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  ASSERT_TRUE(l.ok);
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  sStageBackground b;
  b.picture = 0;
  b.rateX = 0.5;
  drawer.m_Backgrounds.push_back(b);
  drawer.m_Boxes.mode[0] = 2;
  drawer.m_Boxes.colour[0] = 3;
  sFrameInput in;
  for (int f = 0; f < 20; ++f) {
    w.PlayFrame(in);
    if (f == 10) w.ApplyDamage(*w.m_Charas[0], 3);  // damage shows the enemy's life gauge
    drawer.Draw(w, DDGetBackBuffer());
  }
  CheckGolden("tiny_stage_dd32", Frame());
}

TEST(StageDraw, GaugeOfZeroMaximumHasNoWidthAndTimesOut) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  w.PlayFrame(sFrameInput{});
  drawer.Draw(w, DDGetBackBuffer());
  ASSERT_FALSE(w.m_Charas.empty());
  cChara& e = *w.m_Charas[0];
  e.m_Info.m_nMaxLife = 0;
  w.ApplyDamage(e, 1);  // a shown change
  drawer.Draw(w, DDGetBackBuffer());
  const auto* g = drawer.Gauge(e.m_nId, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 0);
  EXPECT_EQ(g->timer, 119);
  // Headless (no surface) the timers still run out.
  for (int i = 0; i < 200; ++i) drawer.Draw(w, nullptr);
  EXPECT_EQ(drawer.Gauge(e.m_nId, 0)->timer, 0);
}

TEST(StageDraw, BoxColoursCycleThroughFourShadesAndAreMasked) {
  testing_support::HeadlessEnv env;
  DemoLayer l(DD_BACKEND_DIRECTDRAW, 8);
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.m_Boxes.mode[0] = 1;
  drawer.m_Boxes.colour[0] = 5 + 8;  // above 7: masked to 5
  const cPlayerChara& p = *w.Player();
  // Colour 5 shows 228, 229, 230, 231 in turn, 8 frames each from the first frame the
  // box is drawn, and starts again.
  for (int f = 0; f < 40; ++f) {
    drawer.Draw(w, DDGetBackBuffer());
    DDPIXELS* px = DDGetPixels(DDGetBackBuffer());
    const int x = cStageDrawer::ScreenX(w, p.m_dLeft) + 2, y = cStageDrawer::ScreenY(w, p.m_dTop) + 2;
    EXPECT_EQ(int{px->Row(y)[x]}, 228 + (f % 32) / 8) << "frame " << f;
  }
}

TEST(StageDraw, EachBoxCountsItsOwnShades) {
  // A box switched on later starts at its first shade while one shown all along is
  // part-way through its cycle; frames drawn without a surface count as shown ones.
  testing_support::HeadlessEnv env;
  DemoLayer l(DD_BACKEND_DIRECTDRAW, 8);
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  s.d.playerItemW = 4;
  s.d.playerItemH = 4;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.m_Boxes.mode = {1, 0, 0, 0};
  drawer.m_Boxes.colour = {1, 0, 0, 3};
  const cPlayerChara& p = *w.Player();
  const sBox item = w.ItemContactBox(p);
  for (int f = 0; f < 10; ++f) drawer.Draw(w, DDGetBackBuffer());
  for (int f = 0; f < 3; ++f) drawer.Draw(w, nullptr);
  EXPECT_EQ(drawer.BoxFrames(0), 13);
  EXPECT_EQ(drawer.BoxFrames(3), 0);
  drawer.m_Boxes.mode[3] = 1;
  DDPIXELS* px = DDGetPixels(DDGetBackBuffer());
  auto at = [&](double x, double y) { return int{px->Row(cStageDrawer::ScreenY(w, y))[cStageDrawer::ScreenX(w, x)]}; };
  for (int f = 13; f < 30; ++f) {
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(at(p.m_dLeft, p.m_dTop), 208 + 4 * 1 + (f % 32) / 8) << "frame " << f;
    EXPECT_EQ(at(item.left, item.top), 208 + 4 * 3 + ((f - 13) % 32) / 8) << "frame " << f;
  }
}

TEST(StageDraw, AllFourBoxesAreShownLargestFirst) {
  testing_support::HeadlessEnv env;
  DemoLayer l(DD_BACKEND_DIRECTDRAW, 8);
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  // The shot-contact box is the largest, the item-contact box the smallest.
  s.d.playerShotContactW = 40;
  s.d.playerShotContactH = 40;
  s.d.playerItemW = 4;
  s.d.playerItemH = 4;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.m_Boxes.mode = {1, 0, 1, 1};
  drawer.m_Boxes.colour = {1, 0, 2, 3};
  drawer.Draw(w, DDGetBackBuffer());
  DDPIXELS* px = DDGetPixels(DDGetBackBuffer());
  const cPlayerChara& p = *w.Player();
  const sBox shot = w.ShotContactBox(p), item = w.ItemContactBox(p);
  auto at = [&](double x, double y) { return int{px->Row(cStageDrawer::ScreenY(w, y))[cStageDrawer::ScreenX(w, x)]}; };
  // The shot box (colour 2) under everything, the block box (colour 1) over it, the item
  // box (colour 3) on top.
  EXPECT_EQ(at(shot.left, shot.top), 208 + 4 * 2 + 0);
  EXPECT_EQ(at(p.m_dLeft, p.m_dTop), 208 + 4 * 1 + 0);
  EXPECT_EQ(at(item.left, item.top), 208 + 4 * 3 + 0);
}

namespace {

uint32_t ScreenRgb(int x, int y) { return DDGetPixelARGB(DDGetBackBuffer(), x, y) & 0xFFFFFF; }
uint32_t PalRgb(int n) { return DemoPalette()[static_cast<size_t>(n)] & 0xFFFFFF; }

// Where the player's box centre is on the screen.
void PlayerCentre(const cStageWorld& w, int& x, int& y) {
  const cPlayerChara& p = *w.Player();
  x = cStageDrawer::ScreenX(w, p.m_dLeft) + p.m_nWidth / 2;
  y = cStageDrawer::ScreenY(w, p.m_dTop) + p.m_nHeight / 2;
}

}  // namespace

TEST(StageDraw, SightMaskHidesAllButTheHoleAndIsRebuiltOnlyWhenTheRangeChanges) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  struct Case {
    int shape, range;
    bool centreSeen;    // the player's centre
    bool aheadSeen;     // 3 blocks ahead (the player faces right)
    bool behindSeen;    // 3 blocks behind
    bool cornerSeen;    // the screen's top-left corner
  };
  const Case cases[] = {
      {0, 0, true, true, true, true},        // no mask
      {1, 0, false, false, false, false},    // range 0: all hidden
      {1, 8, true, true, true, false},       // circle of 128 dots around
      {2, 8, true, true, false, false},      // circle ahead
      {3, 8, true, true, true, false},       // square around
      {4, 8, true, true, false, false},      // square ahead
      {1, 255, true, true, true, true},      // the widest hole (4080 dots) covers the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << " range " << c.range);
    stage_test::Stage s = TinyStage();
    s.d.charas[0].m_nSightShape = c.shape;
    s.d.charas[0].m_nSight = c.range;
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    w.Player()->m_nFacing = 1;
    cStageDrawer drawer(l.src);
    drawer.Draw(w, DDGetBackBuffer());
    int x, y;
    PlayerCentre(w, x, y);
    const uint32_t mask = PalRgb(cSightMask::kMaskPal);
    EXPECT_EQ(ScreenRgb(x, y) != mask, c.centreSeen);
    EXPECT_EQ(ScreenRgb(x + 96, y) != mask, c.aheadSeen);
    EXPECT_EQ(ScreenRgb(x - 96, y) != mask, c.behindSeen);
    EXPECT_EQ(ScreenRgb(0, 0) != mask, c.cornerSeen);
    // Frames with the same range keep the hole they have.
    const int rebuilds = drawer.Sight().Rebuilds();
    for (int f = 0; f < 5; ++f) drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(drawer.Sight().Rebuilds(), rebuilds);
    w.Player()->m_Info.m_nSight = c.range == 4 ? 5 : 4;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(drawer.Sight().Rebuilds(), c.shape == 0 ? rebuilds : rebuilds + 1);
  }
}

TEST(StageDraw, CircleHoleIsRoundAndFollowsThePlayer) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  stage_test::Stage s = TinyStage();
  s.d.charas[0].m_nSightShape = 1;
  s.d.charas[0].m_nSight = 4;  // radius 64
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.Draw(w, DDGetBackBuffer());
  int x, y;
  PlayerCentre(w, x, y);
  const uint32_t mask = PalRgb(cSightMask::kMaskPal);
  EXPECT_NE(ScreenRgb(x + 60, y), mask);
  EXPECT_EQ(ScreenRgb(x + 66, y), mask);
  EXPECT_NE(ScreenRgb(x + 40, y - 40), mask);   // inside the circle (56 dots away)
  EXPECT_EQ(ScreenRgb(x + 50, y - 50), mask);   // inside the square, outside the circle
}

TEST(StageDraw, LayersHiddenBlocksMarksAndZPasses) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  sDemoPicture markArt;
  markArt.Make(32, 480);
  markArt.Fill(0, 32, 8, 8, DEMO_RED);  // mark cell 1: a red square in the corner
  l.Load(l.mark, markArt);
  l.src.mark = &l.mark;
  stage_test::Stage s = TinyStage();
  // A metal block in front of the objects over the player, a hidden one, a marked one.
  s.Block(3, 12);
  s.d.blocks.back().m_nGraphic = DEMO_BLOCK_METAL;
  s.d.blocks.back().m_nSolid = 0;
  s.d.blocks.back().m_nLayer = 1;
  s.Block(6, 12);
  s.d.blocks.back().m_nGraphic = DEMO_BLOCK_METAL;
  s.d.blocks.back().m_nHidden = true;
  s.Block(7, 11);
  s.d.blocks.back().m_nGraphic = DEMO_BLOCK_STONE;
  s.d.blocks.back().m_nMarkOn = 1;
  s.d.blocks.back().m_nMark = 1;
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.Draw(w, DDGetBackBuffer());
  const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
  auto cellX = [&](int x) { return (x + 10) * 32 - camX; };
  auto cellY = [&](int y) { return (y + 10) * 32 - camY; };
  int px, py;
  PlayerCentre(w, px, py);
  EXPECT_EQ(ScreenRgb(px, py), PalRgb(DEMO_BLUE_DARK));                      // metal over the hero
  EXPECT_NE(ScreenRgb(cellX(6) + 16, cellY(12) + 16), PalRgb(DEMO_BLUE_DARK));  // hidden
  EXPECT_EQ(ScreenRgb(cellX(7) + 2, cellY(11) + 2), PalRgb(DEMO_RED));       // the mark
  EXPECT_EQ(ScreenRgb(cellX(7) + 20, cellY(11) + 20), PalRgb(DEMO_STONE));   // the block under it

  // Z passes: an enemy of Z 0 on the player's place is drawn under it with the switch
  // on, over it in the single pass.
  stage_test::Stage z = TinyStage();
  sCharaInfo& e = z.Com(3, 12);
  e.m_nGraphic = 2;
  e.m_nZ = 0;
  e.m_nActivation = 0;
  int purple[2] = {0, 0};
  for (bool passes : {false, true}) {
    SCOPED_TRACE(passes ? "eight passes" : "one pass");
    z.d.zLayers = passes ? 1 : 0;
    cStageWorld zw;
    ASSERT_TRUE(zw.SetStage(z.d));
    zw.m_Charas.back()->m_bOnScreen = true;
    cStageDrawer zd(l.src);
    zd.Configure(z.d);
    zd.Draw(zw, DDGetBackBuffer());
    // The enemy's shell shows whole only when it is drawn over the hero.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t at = ScreenRgb(cellX(3) + x, cellY(12) + y);
        purple[passes] += at == PalRgb(DEMO_PURPLE) || at == PalRgb(DEMO_PURPLE_DARK);
      }
  }
  EXPECT_GT(purple[0], purple[1] + 20);
  EXPECT_GT(purple[1], 0);
}

// The screen's blink (screen effect 8) while hidden draws the backgrounds again over the
// frame: the map and the objects are gone, with no background shown as well (the screen
// is cleared, as a frame without backgrounds starts).
TEST(StageDraw, ScreenBlinkHidesTheMapAndObjectsWithOrWithoutABackground) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  ASSERT_TRUE(l.ok);
  for (bool fillBack : {false, true}) {
    SCOPED_TRACE(fillBack ? "a filled background" : "no background");
    stage_test::Stage s = TinyStage();
    if (fillBack) {
      sBackgroundInfo b;
      b.shown = 1;
      b.fill = 1;
      b.fillColour = DEMO_RED;
      s.d.backgrounds.push_back(b);
    }
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    cStageDrawer drawer(l.src);
    drawer.Configure(s.d);
    int px, py;
    PlayerCentre(w, px, py);
    const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
    const int groundX = (5 + 10) * 32 - camX + 16, groundY = (13 + 10) * 32 - camY + 16;
    drawer.Draw(w, DDGetBackBuffer());
    const uint32_t empty = ScreenRgb(5, 200);  // nothing of the stage there
    if (fillBack) {
      EXPECT_EQ(empty, PalRgb(DEMO_RED));
    }
    EXPECT_NE(ScreenRgb(px, py), empty);
    EXPECT_NE(ScreenRgb(groundX, groundY), empty);
    w.m_ScreenEffect.m_Shown.kind = 8;
    w.m_ScreenEffect.m_Shown.e.kind = 8;
    w.m_ScreenEffect.m_Shown.e.toggle = 0;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(ScreenRgb(px, py), empty);
    EXPECT_EQ(ScreenRgb(groundX, groundY), empty);
    // Shown again in the blink's other half.
    w.m_ScreenEffect.m_Shown.e.toggle = 1;
    drawer.Draw(w, DDGetBackBuffer());
    EXPECT_NE(ScreenRgb(px, py), empty);
  }
}

TEST(StageDraw, DemoFirstStageGoldenPictures) {
  // The demo's first stage further in, as each back end draws it.
  struct Case {
    int backEnd, bpp;
    const char* name;
  };
  for (const Case& c : {Case{DD_BACKEND_DIRECTDRAW, 8, "demo_stage1_dd8"}, Case{DD_BACKEND_DIRECT3D, 32, "demo_stage1_d3d"}}) {
    SCOPED_TRACE(c.name);
    testing_support::HeadlessEnv env;
    DemoLayer l(c.backEnd, c.bpp);
    ASSERT_TRUE(l.ok);
    // The demo's own animation sets choose the cells.
    const cDatabase saved = Database();
    Database() = DemoProject().Database();
    Database().BuildRuntimeTables();
    const sStageDesc d = MakeStageDesc(DemoStage(0));
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(d));
    cStageDrawer drawer(l.src);
    drawer.Configure(d);
    for (int f = 0; f < 4; ++f) w.PlayFrame(sFrameInput{});
    // Over the pit with the lifts, the hero placed before it.
    w.m_Camera[0].m_dPos += 800;
    w.Player()->m_dLeft += 29 * 32;
    w.Player()->Recompute();
    for (const auto& ch : w.m_Charas) ch->m_bOnScreen = true;
    for (const auto& it : w.m_Items) it->m_bOnScreen = true;
    drawer.Draw(w, DDGetBackBuffer());
    Database() = saved;
    CheckGolden(c.name, Frame());
  }
}

TEST(StageDraw, MessageWindowsGoldenPictures) {
  // A message window with variable fields in every position mode (0 to 8), plain text,
  // and a window half-way through its opening zoom, as each back end draws them.
  struct Case {
    int backEnd, bpp;
    const char* name;
  };
  for (const Case& c : {Case{DD_BACKEND_DIRECTDRAW, 8, "messages_dd8"}, Case{DD_BACKEND_DIRECTDRAW, 32, "messages_dd32"},
                        Case{DD_BACKEND_DIRECT3D, 32, "messages_d3d"}}) {
    SCOPED_TRACE(c.name);
    testing_support::HeadlessEnv env;
    DemoLayer l(c.backEnd, c.bpp);
    ASSERT_TRUE(l.ok);
    DDPALENTRY* cp = DDGetCommonPalette();
    cp[241] = DDPALENTRY{255, 255, 255, 1};  // text
    cp[240] = DDPALENTRY{255, 220, 120, 1};  // border
    cp[250] = DDPALENTRY{20, 30, 110, 1};    // skin
    DDSetHardwarePalette(cp);
    DDSURFACEDATA skin;
    ASSERT_TRUE(MakeSkin(skin, 250));
    if (!InitFontsOverSkin(&skin)) {
      DDReleaseSurface(&skin);
      GTEST_SKIP() << "no Japanese font installed";
    }
    cStageWorld w;
    stage_test::Stage s = TinyStage();
    ASSERT_TRUE(w.SetStage(s.d));
    w.m_Overlays.m_Measure = MeasureMessage;
    w.m_CommonVars[3] = 25;
    w.m_CommonVars[4] = -7;
    cStageDrawer drawer(l.src);
    sStageBackground b;
    b.picture = 0;
    b.rateX = 0.5;
    drawer.m_Backgrounds.push_back(b);
    for (int f = 0; f < 3; ++f) w.PlayFrame(sFrameInput{});
    cPresentFlowEngine engine;
    cFlowRun run;
    auto message = [&](const char* utf8, std::map<int, int32_t> set) {
      std::vector<int32_t> p(18, 0);
      for (auto [i, v] : set) p[static_cast<size_t>(i)] = v;
      cFlowCmd cmd = Cmd(kCmdMessage, p);
      cmd.m_Text = Utf8ToSjis(utf8);
      run.messageWait = false;
      engine.Message(w, *w.m_Charas[0], run, cmd);
    };
    // Until the stage ends, with fields, in a window.
    const std::map<int, int32_t> base{{6, 1}, {9, 1}, {14, 1}};
    auto with = [&](std::map<int, int32_t> more) {
      std::map<int, int32_t> all = base;
      for (auto [k, v] : more) all[k] = v;
      return all;
    };
    message("0 中央 [#C3_4.]", with({{0, 0}}));
    message("1 上 #C3P", with({{0, 1}}));
    message("2 下 #C4_3Z.", with({{0, 2}}));
    message("3 中心", with({{0, 3}, {3, 60}}));
    message("4 主人公の上 #C3_4Z.", with({{0, 4}}));
    message("5 主人公の下", with({{0, 5}}));
    message("6 主人公 #C1000", with({{0, 6}, {4, -64}, {5, 1}}));
    message("7 画面 (1,3)", with({{0, 7}, {1, 1}, {2, 3}}));
    message("8 ステージ (14,6)", with({{0, 8}, {1, 4}, {2, 6}, {3, 4}}));
    message("はみ出さない", with({{0, 7}, {1, 18}, {2, 14}, {5, 1}}));
    message("窓なし #C3", {{0, 7}, {1, 13}, {2, 4}, {6, 1}, {9, 1}});
    // Opening with a zoom: five frames in, drawn at half its size.
    message("ズーム中のメッセージ", {{0, 7}, {1, 11}, {2, 2}, {6, 0}, {14, 1}});
    for (int f = 0; f < 5; ++f) w.m_Overlays.AfterPlayFrame(w, 0);
    drawer.Draw(w, DDGetBackBuffer());
    // The window is the text's size (no margin before it), its one-dot border around
    // that, outside the place the position table gives.
    const sOverlay* screen = nullptr;
    for (const sOverlay& o : w.m_Overlays.m_List)
      if (o.text == Utf8ToSjis("7 画面 (1,3)")) screen = &o;
    ASSERT_NE(screen, nullptr);
    const TextSize text = MeasureString(*GameFont(FONT_16), screen->text);
    EXPECT_EQ(screen->w, text.width);
    EXPECT_EQ(screen->h, text.height);
    EXPECT_EQ(std::make_pair(screen->x, screen->y), std::make_pair(32, 96));
    const uint32_t border = 0xFFDC78, skinRgb = 0x141E6E;
    const std::vector<uint32_t> f = Frame();
    auto px = [&](int x, int y) { return f[static_cast<size_t>(y * 640 + x)] & 0xFFFFFF; };
    EXPECT_EQ(px(31, 104), border);
    EXPECT_EQ(px(32 + text.width, 104), border);
    EXPECT_EQ(px(40, 95), border);
    EXPECT_EQ(px(40, 96 + text.height), border);
    EXPECT_EQ(px(32, 96), skinRgb);
    EXPECT_EQ(px(31 + text.width, 111), skinRgb);
    CheckGolden(c.name, Frame());
    ReleaseGameFonts();
    DDReleaseSurface(&skin);
  }
}

TEST(StageDraw, CharactersShowThroughTheFrontLayerForHalfOfEach32Frames) {
  // A metal block of the front layer over the hero and one over the enemy, with a front
  // background strip across the screen's top: the hidden half of the cycle shows the
  // metal, the shown half the characters at half translucency over it.
  struct Case {
    int backEnd, bpp;
    const char* name;
  };
  for (const Case& c : {Case{DD_BACKEND_DIRECTDRAW, 32, "front_pass_dd32"}, Case{DD_BACKEND_DIRECT3D, 32, "front_pass_d3d"}}) {
    SCOPED_TRACE(c.name);
    testing_support::HeadlessEnv env;
    DemoLayer l(c.backEnd, c.bpp);
    ASSERT_TRUE(l.ok);
    stage_test::Stage s = TinyStage();
    for (int x : {3, 11}) {
      s.Block(x, 12);
      s.d.blocks.back().m_nGraphic = DEMO_BLOCK_METAL;
      s.d.blocks.back().m_nSolid = 0;
      s.d.blocks.back().m_nLayer = 1;
    }
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(s.d));
    cStageDrawer drawer(l.src);
    w.PlayFrame(sFrameInput{});
    int px, py;
    PlayerCentre(w, px, py);
    const cChara& e = *w.m_Charas[0];
    const int ex = cStageDrawer::ScreenX(w, e.m_dLeft) + e.m_nWidth / 2;
    const int ey = cStageDrawer::ScreenY(w, e.m_dTop) + e.m_nHeight / 2;
    const uint32_t metal = PalRgb(DEMO_BLUE_DARK);
    std::vector<bool> shown;
    std::vector<uint32_t> shownFrame;
    for (int f = 1; f <= 33; ++f) {
      drawer.Draw(w, DDGetBackBuffer());
      const bool through = ScreenRgb(px, py) != metal;
      EXPECT_EQ(ScreenRgb(ex, ey) != metal, through) << "frame " << f;
      shown.push_back(through);
      if (f == 20) shownFrame = Frame();
    }
    // Frames 16 to 31 of the cycle show through; 1 to 15 and 32 (0 again) do not.
    for (int f = 1; f <= 33; ++f)
      EXPECT_EQ(shown[static_cast<size_t>(f - 1)], (f & 31) >= cStageDrawer::kGroupShownFrom) << "frame " << f;
    CheckGolden(c.name, shownFrame);
  }
}

TEST(StageDraw, FrontPassLeavesUncoveredCharactersAsTheyAreAndShowsThroughAFrontBackground) {
  testing_support::HeadlessEnv env;
  DemoLayer l;
  stage_test::Stage s = TinyStage();
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  w.PlayFrame(sFrameInput{});
  // The same frame in the hidden and in the shown half of the cycle: with nothing in
  // front, the pass changes nothing.
  auto frameAt = [&](int draws, bool frontFill) {
    cStageDrawer d(l.src);
    if (frontFill) {
      sStageBackground b;
      b.picture = -1;
      b.layer = 1;
      b.fillPal = DEMO_STONE;
      d.m_Backgrounds.push_back(b);
    }
    for (int f = 0; f < draws; ++f) d.Draw(w, DDGetBackBuffer());
    EXPECT_EQ(d.GroupCycle() >= cStageDrawer::kGroupShownFrom, draws >= 16);
    return Frame();
  };
  EXPECT_TRUE(frameAt(20, false) == frameAt(5, false));
  // A front background hides the stage; in the shown half the characters come through.
  frameAt(5, true);
  int px, py;
  PlayerCentre(w, px, py);
  EXPECT_EQ(ScreenRgb(px, py - 12), PalRgb(DEMO_STONE));
  frameAt(20, true);
  EXPECT_NE(ScreenRgb(px, py - 12), PalRgb(DEMO_STONE));
}

TEST(StageDraw, DeathAnimationsAreTheDefeatEffectsToTheirLastFrame) {
  // The enemy and the hero, each with a burst (5 tenths, 0 to 32 dots) as defeat effect:
  // both are drawn through it for its 31 frames, the last one included; then the enemy
  // is gone and the dead hero is not drawn at all (no plain picture, no gauge).
  testing_support::HeadlessEnv env;
  DemoLayer l;
  stage_test::Stage s = TinyStage();
  s.d.charas[0].m_nDefeatEffect = 1;
  s.d.charas[1].m_nDefeatEffect = 1;
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  auto t = std::make_shared<sPreparedEffects>();
  t->charaForward = {PrepareCharaEffect(0, {}, false), PrepareCharaEffect(1, {5, 0, 32, 0, 0}, false)};
  t->charaBackward = {PrepareCharaEffect(0, {}, false), PrepareCharaEffect(1, {5, 0, 32, 0, 0}, true)};
  w.m_pEffects = t;
  cStageDrawer drawer(l.src);
  w.PlayFrame(sFrameInput{});
  drawer.Draw(w, DDGetBackBuffer());
  cChara& e = *w.m_Charas[0];
  const int ex = cStageDrawer::ScreenX(w, e.m_dLeft) + e.m_nWidth / 2, ey = cStageDrawer::ScreenY(w, e.m_dTop) + 16;
  int px, py;
  PlayerCentre(w, px, py);
  auto count = [&](int cx, int cy, int pal) {
    int n = 0;
    for (int y = cy - 56; y < cy + 56; ++y)
      for (int x = cx - 56; x < cx + 56; ++x) n += ScreenRgb(x, y) == PalRgb(pal);
    return n;
  };
  ASSERT_GT(count(ex, ey, DEMO_PURPLE), 0);
  ASSERT_GT(count(px, py, DEMO_RED), 0);
  w.ApplyDamage(e, 1);  // a gauge shown, which the death takes away
  w.ApplyDamage(*w.Player(), 1);
  const int enemyId = e.m_nId;
  w.DefeatChara(e);
  w.DefeatChara(*w.Player());
  for (int f = 1; f <= 33; ++f) {
    SCOPED_TRACE(f);
    w.PlayFrame(sFrameInput{});
    drawer.Draw(w, DDGetBackBuffer());
    const bool playing = f <= 31;
    EXPECT_EQ(count(ex, ey, DEMO_PURPLE) > 0, playing);
    EXPECT_EQ(count(px, py, DEMO_RED) > 0, playing);
    EXPECT_EQ(w.Player()->m_Effect.Running(), f < 31);
  }
  EXPECT_EQ(w.FindChara(enemyId), nullptr);
}
