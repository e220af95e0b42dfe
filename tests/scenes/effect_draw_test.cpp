// The stage's drawing of character effects, the screen effect and the screen colour
// from the values a run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/golden_support.h"
#include "graphics/image_effects.h"
#include "graphics/surface.h"
#include "scenes/effect_draw.h"
#include "scenes/scene_fade.h"
#include "test_support.h"

namespace {

struct Layer {
  explicit Layer(int bpp, int backEnd = DD_BACKEND_DIRECTDRAW) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    DDInit(p);
    DDPALENTRY* cp = DDGetCommonPalette();
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(0, 255, 0);
  }
  ~Layer() { DDRelease(); }
};

uint32_t At(int x, int y) { return DDGetPixelARGB(DDGetBackBuffer(), x, y) & 0xFFFFFF; }

sEffectShown Shown(int kind, double current, int toggle = 0, std::array<int32_t, 5> p = {10, 0, 32, 4, 2}) {
  sEffectShown s;
  s.kind = kind;
  s.e.kind = kind;
  s.e.current = current;
  s.e.toggle = toggle;
  s.e.p = p;
  return s;
}

TEST(EffectDraw, CharacterKindsDrawTheirPrimitiveOrNothing) {
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA sheet;
  ASSERT_TRUE(DDCreateSurface(&sheet, 32, 32, 1));
  DDFillRect(&sheet, 0, 0, 32, 32, 40);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  const uint32_t fill = DDRGBFromPixel(PalNumToRGB(40));
  DDClear(bb, 2);
  EXPECT_FALSE(DrawCharaEffect(bb, Shown(0, 0), &sheet, 0, 0, 100, 100, 1, nullptr));
  // Burst by 8: the top-left quadrant moves up and left, the middle opens.
  ASSERT_TRUE(DrawCharaEffect(bb, Shown(1, 8.5), &sheet, 0, 0, 100, 100, 1, nullptr));
  EXPECT_EQ(At(92, 92), fill);
  EXPECT_NE(At(116, 116), fill);
  // A blink while hidden draws nothing; while shown the plain picture.
  DDClear(bb, 2);
  ASSERT_TRUE(DrawCharaEffect(bb, Shown(6, 3, 0), &sheet, 0, 0, 100, 100, 1, nullptr));
  EXPECT_NE(At(110, 110), fill);
  ASSERT_TRUE(DrawCharaEffect(bb, Shown(6, 3, 1), &sheet, 0, 0, 100, 100, 1, nullptr));
  EXPECT_EQ(At(110, 110), fill);
  // An enlarged character (size 2) is drawn at 64 x 64 before the effect.
  DDClear(bb, 2);
  ASSERT_TRUE(DrawCharaEffect(bb, Shown(15, 4), &sheet, 0, 0, 200, 200, 2, nullptr));
  EXPECT_EQ(At(263, 263), fill);
  DDReleaseSurface(&sheet);
}

TEST(EffectDraw, CardFlipShowsTheBackOnItsBackSideAtEverySize) {
  // Front and back of the card in two colours; the flip at 0 shows the front, one and a
  // half half-widths on it shows the back, enlarged characters (sizes 2 and 3) included.
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA front, back;
  ASSERT_TRUE(DDCreateSurface(&front, 32, 32, 1));
  ASSERT_TRUE(DDCreateSurface(&back, 32, 32, 1));
  DDFillRect(&front, 0, 0, 32, 32, 40);
  DDFillRect(&back, 0, 0, 32, 32, 60);
  const uint32_t frontRgb = DDRGBFromPixel(PalNumToRGB(40)), backRgb = DDRGBFromPixel(PalNumToRGB(60));
  DDSURFACEDATA* bb = DDGetBackBuffer();
  for (int t : {1, 2, 3}) {
    SCOPED_TRACE(t);
    const int u = 16 * t;  // half the card's width
    for (int v : {0, u + u / 2}) {
      DDClear(bb, 2);
      ASSERT_TRUE(DrawCharaEffect(bb, Shown(9, v), &front, 0, 0, 100, 100, t, &back));
      EXPECT_EQ(At(100 + u, 100 + u), v == 0 ? frontRgb : backRgb) << "at " << v;
    }
  }
  DDReleaseSurface(&front);
  DDReleaseSurface(&back);
}

TEST(EffectDraw, RotateAOfAnEnlargedCharacterTurnsInASquareThatHoldsIt) {
  // DirectDraw turns an enlarged character (kind 7) inside a square work picture; the
  // square holds the turned picture whole, so what reaches the screen is what turning it
  // directly (kind 8) draws, at sizes up to the largest and at the screen's edges.
  testing_support::HeadlessEnv env;
  for (int bpp : {8, 32}) {
    Layer l(bpp);
    DDSURFACEDATA sheet;
    ASSERT_TRUE(DDCreateSurface(&sheet, 32, 32, 1));
    DDFillRect(&sheet, 0, 0, 32, 32, 40);
    DDFillRect(&sheet, 0, 0, 8, 8, 70);  // a corner mark shows the turn
    DDFillRect(&sheet, 28, 28, 4, 4, 0);   // and a see-through corner
    DDSURFACEDATA* bb = DDGetBackBuffer();
    auto frame = [&](int kind, int t, int angle, int x, int y) {
      DDClear(bb, 2);
      EXPECT_TRUE(DrawCharaEffect(bb, Shown(kind, angle), &sheet, 0, 0, x, y, t, nullptr));
      std::vector<uint32_t> px;
      for (int yy = 0; yy < 480; yy += 1)
        for (int xx = 0; xx < 640; xx += 1) px.push_back(At(xx, yy));
      return px;
    };
    struct Case {
      int t, angle, x, y;
    };
    for (Case c : {Case{2, 0, 100, 100}, Case{2, 37, 100, 100}, Case{3, 90, 300, 200}, Case{5, 37, -60, 400},
                   Case{16, 37, 100, 0}, Case{16, 200, -300, -200}}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, size " << c.t << ", " << c.angle << " degrees");
      const std::vector<uint32_t> square = frame(7, c.t, c.angle, c.x, c.y);
      EXPECT_TRUE(square == frame(8, c.t, c.angle, c.x, c.y));
      EXPECT_NE(std::count(square.begin(), square.end(), DDRGBFromPixel(PalNumToRGB(70))), 0);
    }
    DDReleaseSurface(&sheet);
  }
}

TEST(EffectDraw, ScreenShakeMovesTheFrameAndFillsTheStrip) {
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDClear(bb, 2);
  DDFillRect(bb, 0, 0, 1, 480, 50);
  sEffectShown s = Shown(2, 1);
  s.e.offset = 4.7;
  DrawScreenEffect(bb, s, 320, 240, nullptr);
  EXPECT_EQ(At(4, 10), DDRGBFromPixel(PalNumToRGB(50)));
  EXPECT_EQ(At(0, 10), DDRGBFromPixel(PalNumToRGB(16)));
  EXPECT_EQ(At(3, 10), DDRGBFromPixel(PalNumToRGB(16)));
}

TEST(EffectDraw, ScreenColourTintsThePaletteAndGivesItBack) {
  testing_support::HeadlessEnv env;
  Layer l(8);
  sScreenColour c;
  c.shown = true;
  c.shownLevel = 0;
  c.shownRed = 255;
  DrawScreenColour(DDGetBackBuffer(), c);
  EXPECT_EQ(DDGetHardwarePalette()[77].red, 255);
  EXPECT_EQ(DDGetHardwarePalette()[77].green, 0);
  c.shown = false;
  DrawScreenColour(DDGetBackBuffer(), c);
  EXPECT_EQ(DDGetHardwarePalette()[77].green, 255 - 77);
}

// ---------------------------------------------------------------- golden pictures

// The stage's effects as each back end shows them on the screen (8-bit DirectDraw
// through its palette and translucency table): character effects, the screen turned
// by 37 degrees, a flash of the screen colour and a scene fade half-way.
struct sEffectScene {
  DDSURFACEDATA back, sheet, mirror;
  sEffectScene() {
    DDCreateSurfaceFromImage(&back, golden::Backdrop(), "back", 0);
    DDCreateSurfaceFromImage(&sheet, golden::Sheet(), "sheet", 1);
    DDCreateSurfaceFromImage(&mirror, golden::Sheet(), "sheet", 1, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT,
                             DDIsDirect3D() ? &sheet : nullptr, 1, 32, 0);
  }
  ~sEffectScene() {
    DDReleaseSurface(&back);
    DDReleaseSurface(&sheet);
    DDReleaseSurface(&mirror);
  }
  // The backdrop over the whole screen, four times its size.
  void Ground() { DDBltStretch(DDGetBackBuffer(), 0, 0, 640, 480, &back, 0, 0, golden::W, golden::H, 0); }
  // The face (cell 1) through character effects in two rows, one enlarged twice.
  void Characters() {
    struct sCase {
      int kind;
      double current;
      int toggle;
      std::array<int32_t, 5> p;
    };
    const sCase row[] = {
        {7, 0, 0, {10, 0, 1440}},    {7, 37, 0, {10, 0, 1440}},  {7, 90, 0, {10, 0, 1440}},
        {12, 30, 0, {10, 100, 5}},   {15, 3, 0, {10, 1, 8}},     {13, 2, 0, {10, 1, 4, 6}},
        {14, 0, 0, {10, 9999}},      {10, 8, 0, {5, 32, 0, 2}}, {1, 6, 0, {5, 0, 32}},
        {4, 4, 0, {5, 0, 32, 2, 2}}, {11, 48, 0, {10, 32, 64}},  {9, 10, 0, {10, 0, 256}},
    };
    DDSURFACEDATA* bb = DDGetBackBuffer();
    for (size_t i = 0; i < std::size(row); ++i) {
      sEffectShown s = Shown(row[i].kind, row[i].current, row[i].toggle, row[i].p);
      s.e.counter = row[i].kind == 4 ? 30 : 0;
      const int x = 40 + 96 * static_cast<int>(i % 6), y = 40 + 96 * static_cast<int>(i / 6);
      DrawCharaEffect(bb, s, &sheet, 32, 0, x, y, 1, &mirror);
    }
    DrawCharaEffect(bb, Shown(7, 37, 0, {10, 0, 1440}), &sheet, 32, 0, 80, 260, 2, nullptr);
  }
};

TEST(EffectDraw, GoldenPicturesOfTheStagesEffectsPerBackEnd) {
  testing_support::HeadlessEnv env;
  golden::MakeHalfTable();
  struct sBackEnd {
    const char* tag;
    int backEnd, bpp;
  };
  for (const sBackEnd& be : {sBackEnd{"dd8", DD_BACKEND_DIRECTDRAW, 8}, sBackEnd{"dd32", DD_BACKEND_DIRECTDRAW, 32},
                             sBackEnd{"d3d", DD_BACKEND_DIRECT3D, 32}}) {
    SCOPED_TRACE(be.tag);
    const std::string tag = be.tag;
    auto check = [&](const char* name) {
      golden::CheckGolden(name + tag, golden::Compose(640, 480), "tests/scenes/golden", 640, 480);
    };
    {
      golden::sLayer l(be.backEnd, be.bpp, 640, 480);
      ASSERT_TRUE(l.ok);
      sEffectScene scene;
      scene.Ground();
      scene.Characters();
      check("chara_effects_");
      // The same frame turned by the screen effect.
      DrawScreenEffect(DDGetBackBuffer(), Shown(9, 37, 0, {10, 0, 1440}), 320, 240, nullptr);
      check("screen_rotate37_");
    }
    {
      // A flash of the screen colour at half strength toward red.
      golden::sLayer l(be.backEnd, be.bpp, 640, 480);
      sEffectScene scene;
      scene.Ground();
      scene.Characters();
      sScreenColour c;
      c.shown = true;
      c.shownLevel = 128;
      c.shownRed = 255;
      c.shownGreen = 64;
      c.shownBlue = 64;
      DrawScreenColour(DDGetBackBuffer(), c);
      check("screen_flash_");
      // The colour gone, the screen is shown as it was.
      c.shown = false;
      DrawScreenColour(DDGetBackBuffer(), c);
    }
    {
      // A scene fading out, five steps of ten in (sin 50 degrees of the picture left).
      golden::sLayer l(be.backEnd, be.bpp, 640, 480);
      sEffectScene scene;
      for (int i = 0; i < 5; ++i) {
        scene.Ground();
        scene.Characters();
        EXPECT_FALSE(SceneFadeOut(10));
      }
      check("scene_fade_half_");
      DDResetFades();
    }
  }
}

}  // namespace
