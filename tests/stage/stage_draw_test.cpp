// Stage drawing: a tiny stage with the demo's pictures drawn headless and compared pixel
// for pixel with a picture kept in the repository (VESSORIN_UPDATE_GOLDEN=1 rewrites it;
// look at it before committing), and the gauge and box-display rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "graphics/bmp.h"
#include "graphics/demo_art.h"
#include "graphics/png.h"
#include "graphics/surface.h"
#include "stage/stage_draw.h"
#include "stage_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Sets up the drawing layer with a back end and bit depth, fills the common palette from the demo
// palette, turns each demo picture into a surface and points src at them, so a cStageDrawer can be
// built from src. The destructor releases every surface before DDRelease.
struct DemoLayer {
  explicit DemoLayer(int backEnd = DD_BACKEND_DIRECTDRAW, int bpp = 32) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    ok = DDInit(p);
    const auto pal = DemoPalette();
    DDPALENTRY* cp = DDGetCommonPalette();
    // Each palette entry is packed as 0xRRGGBB and is split into its red, green and blue bytes.
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
    Load(block, DemoBlockSheet());
    Load(hero, DemoHeroSheet());
    Load(heroMirror, DemoHeroSheet(), &hero);
    Load(enemy, DemoEnemySheet());
    Load(enemyMirror, DemoEnemySheet(), &enemy);
    Load(item, DemoItemSheet());
    Load(status, DemoStatusPicture());
    // The background alone is loaded with key 0; every other picture uses 1.
    Load(back, DemoBackground(), nullptr, 0);
    src.block = &block;
    src.chara[0] = &hero;
    src.charaMirror[0] = &heroMirror;
    src.chara[1] = &enemy;
    src.charaMirror[1] = &enemyMirror;
    src.item = &item;
    src.status = &status;
    src.back[0] = &back;
  }
  ~DemoLayer() {
    for (DDSURFACEDATA* s : {&block, &hero, &heroMirror, &enemy, &enemyMirror, &item, &status, &back})
      DDReleaseSurface(s);
    DDRelease();
  }
  // A mirror surface names its original only when the layer runs on Direct3D; otherwise it passes
  // nullptr.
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
  DDSURFACEDATA block, hero, heroMirror, enemy, enemyMirror, item, status, back;
  sStageDrawSources src;
};

// Presents the back buffer, then composes the whole 640×480 screen into a vector of packed pixels.
std::vector<uint32_t> Frame() {
  std::vector<uint32_t> full(640 * 480);
  DDPresent();
  DDComposeFrame(full.data());
  return full;
}

// When the variable starts with '1', the picture is written and nothing is compared. Otherwise the
// golden file must exist at 640×480, and pixels are compared on their low 24 bits. All differences
// are counted but only the first five are named; index 1285 is reported as 5,2.
void CheckGolden(const std::string& name, const std::vector<uint32_t>& got) {
  const fs::path file = fs::path(VESSORIN_SOURCE_DIR) / "tests/stage/golden" / (name + ".png");
  const char* update = std::getenv("VESSORIN_UPDATE_GOLDEN");
  int w = 0, h = 0;
  std::vector<uint32_t> want;
  const bool have = ReadPngFile(file, w, h, want);
  if (update && *update == '1') {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(WritePngFile(file, 640, 480, got.data())) << file;
    return;
  }
  ASSERT_TRUE(have) << "missing golden picture " << file;
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if ((want[i] & 0xFFFFFF) != (got[i] & 0xFFFFFF) && bad++ < 5)
      ADD_FAILURE() << name << " differs at " << i % 640 << "," << i / 640;
  EXPECT_EQ(bad, 0) << name;
}

// A 24×15 cell stage: ground on row 13 and dirt on row 14 across its width, spikes at (8,12), a
// stone ledge on row 9 at x 12 to 14, the player at (3,12), an enemy at (11,12) with a maximum of
// 4, and an item at (13,8) above the ledge.
stage_test::Stage TinyStage() {
  stage_test::Stage s(24, 15);
  for (int x = 0; x < 24; ++x) {
    s.Block(x, 13);
    s.d.blocks.back().graphic = DEMO_BLOCK_GROUND;
    s.Block(x, 14);
    s.d.blocks.back().graphic = DEMO_BLOCK_DIRT;
  }
  s.Block(8, 12, 2);
  s.d.blocks.back().graphic = DEMO_BLOCK_SPIKES;
  for (int x = 12; x < 15; ++x) {
    s.Block(x, 9);
    s.d.blocks.back().graphic = DEMO_BLOCK_STONE;
  }
  s.Player(3, 12);
  sCharaInfo& e = s.Com(11, 12);
  e.graphic = 2;
  e.maxHp = 4;
  sItemInfo it;
  it.x = 13;
  it.y = 8;
  it.graphic = 1;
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
  // Twenty frames are played and drawn; the golden picture holds the last one.
  for (int f = 0; f < 20; ++f) {
    w.PlayFrame(in);
    if (f == 10) w.m_Charas[0]->m_nHp = 1;  // damage shows the enemy's life gauge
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
  // A zero maximum must not divide: the gauge gets no width, yet it is still shown with its timer
  // at 119.
  e.m_nMaxHp = 0;
  e.m_nHp = 0;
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
  // An 8-bit back buffer, so each pixel read below is a palette index.
  DemoLayer l(DD_BACKEND_DIRECTDRAW, 8);
  cStageWorld w;
  stage_test::Stage s = TinyStage();
  ASSERT_TRUE(w.SetStage(s.d));
  cStageDrawer drawer(l.src);
  drawer.m_Boxes.mode[0] = 1;
  drawer.m_Boxes.colour[0] = 5 + 8;  // above 7: masked to 5
  const cPlayerChara& p = *w.Player();
  std::vector<int> seen;
  for (int f = 0; f < 32; ++f) {
    drawer.Draw(w, DDGetBackBuffer());
    DDPIXELS* px = DDGetPixels(DDGetBackBuffer());
    // Samples a point two pixels inside the player's top-left corner, converted to screen
    // coordinates.
    const int x = cStageDrawer::ScreenX(w, p.m_dLeft) + 2, y = cStageDrawer::ScreenY(w, p.m_dTop) + 2;
    const int v = px->Row(y)[x];
    // Only changes are recorded, so seen lists the distinct values in the order they appeared.
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  // The drawer's cycle starts at 1 after the first frame.
  ASSERT_GE(seen.size(), 4u);
  // Four consecutive palette indices, one for each shade of the cycle.
  EXPECT_EQ(seen[0], 228);
  EXPECT_EQ(seen[1], 229);
  EXPECT_EQ(seen[2], 230);
  EXPECT_EQ(seen[3], 231);
}
