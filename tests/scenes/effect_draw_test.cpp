// The stage's drawing of character effects, the screen effect and the screen colour
// from the values a run shows.
#include <gtest/gtest.h>

#include "graphics/surface.h"
#include "scenes/effect_draw.h"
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

}  // namespace
