/*
 * Runs the core blit rules over DirectDraw at 8, 16 and 32 bits and over Direct3D at 32 and 16.
 * Keyed copies skip the key and clip at each edge. Empty requests, or ones lying wholly outside,
 * draw nothing and return 0. Overhangs shift the source, and a 2x stretch repeats each pixel.
 * LayerScope sets a known palette and a magenta key for each test, and Rgb turns a palette index
 * into the ARGB value a stored pixel reads back as, so expected values lose the same bits as the
 * surface does.
 */
#include "graphics/surface.h"

#include <gtest/gtest.h>

#include "graphics/bmp.h"
#include "test_support.h"

namespace {

using testing_support::HeadlessEnv;

// A layer of one back end and depth, released at the end of the test.
struct LayerScope {
  explicit LayerScope(int backEnd, int bpp = 32, bool rgb555 = false) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    p.bRgb555 = rgb555;
    ok = DDInit(p);
    // On a failed init the palette is left alone and ok stays false; the destructor still releases
    // the layer.
    if (!ok) return;
    DDPALENTRY* pal = DDGetCommonPalette();
    // Red i, green 255 - i and blue i * 7, wrapping in uint8_t; index 0 is then made magenta, the
    // colour DDSetTransmit makes the key below.
    for (int i = 0; i < 256; ++i) pal[i] = DDPALENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 1};
    pal[0] = DDPALENTRY{255, 0, 255, 1};
    DDSetHardwarePalette(pal);
    DDSetTransmit(255, 0, 255);
  }
  ~LayerScope() { DDRelease(); }
  bool ok = false;
};

// What a palette colour looks like once stored in the running format (16-bit loses bits).
uint32_t Rgb(int pal) {
  // Stores the index in a 1 x 1 surface and reads it back, so in 16 bits the expected colour has
  // already lost its low bits.
  DDSURFACEDATA one;
  DDCreateSurface(&one, 1, 1, 0);
  DDPutPixel(&one, 0, 0, pal);
  return DDGetPixelARGB(&one, 0, 0);
}

struct Mode {
  int backEnd;
  int bpp;
};
class BothBackEnds : public ::testing::TestWithParam<Mode> {};

TEST_P(BothBackEnds, KeyedBltSkipsTransparentPixelsAndClipsAtEveryEdge) {
  HeadlessEnv env;
  LayerScope layer(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 8, 8, 1));
  ASSERT_TRUE(DDCreateSurface(&dst, 20, 20, 0));
  DDClear(&dst, 3);
  DDClear(&src, 0);                  // all transparent
  DDFillRect(&src, 2, 2, 4, 4, 40);  // an opaque square in the middle
  // Every placement, including those hanging over each edge.
  for (int dy = -10; dy <= 22; dy += 3)
    for (int dx = -10; dx <= 22; dx += 3) {
      DDClear(&dst, 3);
      // Placements run from -10 to 20 in steps of 3. With dx = -4 the square covers x = -2..1, so
      // only columns 0 and 1 show it.
      DDBlt(&dst, dx, dy, 8, 8, &src, 0, 0, 1);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          const bool inSquare = x >= dx + 2 && x < dx + 6 && y >= dy + 2 && y < dy + 6;
          ASSERT_EQ(DDGetPixelARGB(&dst, x, y), Rgb(inSquare ? 40 : 3)) << dx << "," << dy << " at " << x << "," << y;
        }
    }
}

TEST_P(BothBackEnds, EmptyAndNegativeSizesDrawNothing) {
  HeadlessEnv env;
  LayerScope layer(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 8, 8, 0));
  ASSERT_TRUE(DDCreateSurface(&dst, 8, 8, 0));
  DDClear(&src, 9);
  DDClear(&dst, 3);
  // Each of these returns 0: a zero width, a negative height, a start on the right edge, an end on
  // the left edge, and a zero source width.
  EXPECT_EQ(DDBlt(&dst, 0, 0, 0, 5, &src, 0, 0, 0), 0);
  EXPECT_EQ(DDBlt(&dst, 0, 0, 5, -1, &src, 0, 0, 0), 0);
  EXPECT_EQ(DDBlt(&dst, 8, 0, 5, 5, &src, 0, 0, 0), 0);
  EXPECT_EQ(DDBlt(&dst, -5, 0, 5, 5, &src, 0, 0, 0), 0);
  EXPECT_EQ(DDBltStretch(&dst, 0, 0, 4, 4, &src, 0, 0, 0, 4, 0), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(DDGetPixelARGB(&dst, x, y), Rgb(3));
}

TEST_P(BothBackEnds, LeftOverhangShiftsTheSourceAndCutsTheRight) {
  HeadlessEnv env;
  LayerScope layer(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 10, 1, 0));
  ASSERT_TRUE(DDCreateSurface(&dst, 6, 1, 0));
  for (int x = 0; x < 10; ++x) DDPutPixel(&src, x, 0, 20 + x);
  DDClear(&dst, 3);
  // Starting 3 columns left of the edge, destination x takes source x + 3, so the 6 columns get
  // indices 23..28.
  EXPECT_EQ(DDBlt(&dst, -3, 0, 10, 1, &src, 0, 0, 0), 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(DDGetPixelARGB(&dst, x, 0), Rgb(23 + x)) << x;
  // A negative source origin is raised to 0 without moving the destination.
  DDClear(&dst, 3);
  // Raising sx from -2 to 0 takes 2 off the width, so only destination columns 1 and 2 change.
  EXPECT_EQ(DDBlt(&dst, 1, 0, 4, 1, &src, -2, 0, 0), 1);
  EXPECT_EQ(DDGetPixelARGB(&dst, 0, 0), Rgb(3));
  EXPECT_EQ(DDGetPixelARGB(&dst, 1, 0), Rgb(20));
  EXPECT_EQ(DDGetPixelARGB(&dst, 2, 0), Rgb(21));
  EXPECT_EQ(DDGetPixelARGB(&dst, 3, 0), Rgb(3));
}

TEST_P(BothBackEnds, StretchDoublesEachPixel) {
  HeadlessEnv env;
  LayerScope layer(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 3, 3, 0));
  ASSERT_TRUE(DDCreateSurface(&dst, 6, 6, 0));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) DDPutPixel(&src, x, y, 10 + y * 3 + x);
  // Destination (5, 3) takes source (2, 1), which is index 10 + 3 + 2 = 15.
  EXPECT_EQ(DDBltStretch(&dst, 0, 0, 6, 6, &src, 0, 0, 3, 3, 0), 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(DDGetPixelARGB(&dst, x, y), Rgb(10 + (y / 2) * 3 + x / 2)) << x << "," << y;
}

// Test names join the back end and the depth, for example DD16 or D3D16, so a failure shows its
// mode.
INSTANTIATE_TEST_SUITE_P(Modes, BothBackEnds,
                         ::testing::Values(Mode{DD_BACKEND_DIRECTDRAW, 8}, Mode{DD_BACKEND_DIRECTDRAW, 16},
                                           Mode{DD_BACKEND_DIRECTDRAW, 32}, Mode{DD_BACKEND_DIRECT3D, 32},
                                           Mode{DD_BACKEND_DIRECT3D, 16}),
                         [](const auto& info) {
                           return std::string(info.param.backEnd ? "D3D" : "DD") + std::to_string(info.param.bpp);
                         });

}  // namespace
