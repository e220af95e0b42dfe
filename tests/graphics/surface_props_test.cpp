// Properties of the blits that must hold for any placement, and the layer's file handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/report.h"
#include "graphics/bmp.h"
#include "graphics/golden_support.h"
#include "graphics/surface.h"
#include "graphics/system_images.h"
#include "base/text_codec.h"
#include "test_support.h"

namespace {

using testing_support::HeadlessEnv;

// Index i maps to red i, green 255 - i and blue (i * 7) & 255, so i = 5 gives 0x05FA23. Index 0 is
// replaced by magenta 0xFF00FF, the colour the tests treat as the key.
std::vector<uint32_t> TestPalette() {
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = (uint32_t(i) << 16) | (uint32_t(255 - i) << 8) | uint32_t((i * 7) & 255);
  pal[0] = 0xFF00FF;
  return pal;
}

// Sets up the drawing layer for one back end and depth with TestPalette loaded, and ok reports
// whether that worked. The destructor releases the layer even when an ASSERT leaves the test
// early.
struct Layer {
  Layer(int backEnd, int bpp, const std::string& dir = "") {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    p.szProjectDir = dir;
    ok = golden::InitPaletteLayer(p, TestPalette());
  }
  ~Layer() { DDRelease(); }
  bool ok = false;
};

// Pictures whose cells can be told apart: index = 16 + (x * 7 + y * 3) % 200, key pixels
// (0) where (x + 2y) % 5 == 0.
cBmpImage Pattern(int w, int h, bool withKey) {
  // For example (1, 2) is a key cell and (1, 1) holds 16 + 10 = 26; the plain formula starts at
  // 16, so index 0 appears only as the key.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[y * w + x] = (withKey && (x + 2 * y) % 5 == 0) ? 0 : static_cast<uint8_t>(16 + (x * 7 + y * 3) % 200);
  cBmpImage img;
  // The cells pass through an 8-bit BMP and the BMP reader, so the picture carries TestPalette as
  // its colour table.
  DecodeBmp(EncodeBmp8(w, h, TestPalette(), px), img);
  return img;
}

struct Mode {
  int backEnd, bpp;
};
// Each property test runs once for every mode listed in INSTANTIATE_TEST_SUITE_P below.
class Props : public ::testing::TestWithParam<Mode> {};

TEST_P(Props, KeyColourIsNeverDrawnAndNothingLandsOutsideTheDestination) {
  HeadlessEnv env;
  Layer l(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(l.ok);
  const bool d3d = GetParam().backEnd == DD_BACKEND_DIRECT3D;
  DDSURFACEDATA src, dst;
  ASSERT_EQ(DDCreateSurfaceFromImage(&src, Pattern(24, 20, true), "p", 1), 0);
  ASSERT_TRUE(DDCreateSurface(&dst, 40, 30, 0));
  // Magenta with full alpha, matching palette index 0 of TestPalette.
  const uint32_t key = 0xFFFF00FF;
  DDClear(&dst, 3);
  // Read once: every round clears to the same index 3, so this stays the expected colour outside
  // the target.
  const uint32_t background = DDGetPixelARGB(&dst, 0, 0);
  // A fixed seed makes a failing round repeat with the same numbers.
  std::mt19937 rng(12345);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    DDClear(&dst, 3);
    // The ranges reach past every edge of the 40 x 30 destination and include zero and negative
    // sizes.
    const int dx = r(-30, 45), dy = r(-25, 35), dw = r(-2, 50), dh = r(-2, 40);
    const int sx = r(-5, 26), sy = r(-5, 22);
    int sw = r(-30, 30), sh = r(-25, 25);
    // Only Direct3D is given negative source sizes; DirectDraw gets their magnitudes.
    if (!d3d) {
      sw = std::abs(sw);
      sh = std::abs(sh);
    }
    DDBltStretch(&dst, dx, dy, dw, dh, &src, sx, sy, sw, sh, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint32_t v = DDGetPixelARGB(&dst, x, y);
        // Compares the key colour's RGB only, ignoring alpha.
        ASSERT_NE(v & 0xFFFFFF, key & 0xFFFFFF) << "round " << round;
        // When dw or dh is not positive, nothing counts as inside, so such a blit must leave the
        // whole destination untouched.
        const bool inside = x >= dx && x < dx + dw && y >= dy && y < dy + dh;
        if (!inside) {
          ASSERT_EQ(v, background) << "drawn outside at " << x << "," << y << " round " << round;
        }
      }
  }
}

TEST_P(Props, IntegerStretchRepeatsEachPixelAndHalvingPicksFromItsBlock) {
  HeadlessEnv env;
  Layer l(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(l.ok);
  DDSURFACEDATA src, dst;
  ASSERT_EQ(DDCreateSurfaceFromImage(&src, Pattern(8, 6, false), "p", 0), 0);
  ASSERT_TRUE(DDCreateSurface(&dst, 24, 18, 0));
  // An exact 3x enlargement: destination (7, 4) must hold source pixel (2, 1).
  ASSERT_EQ(DDBltStretch(&dst, 0, 0, 24, 18, &src, 0, 0, 8, 6, 0), 1);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(DDGetPixelARGB(&dst, x, y), DDGetPixelARGB(&src, x / 3, y / 3));
  DDClear(&dst, 3);
  // Halving 8 x 6 to 4 x 3. Each destination pixel may equal any one of the four source pixels in
  // its 2 x 2 block, with k % 2 picking the column and k / 2 the row.
  ASSERT_EQ(DDBltStretch(&dst, 0, 0, 4, 3, &src, 0, 0, 8, 6, 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = DDGetPixelARGB(&dst, x, y);
      bool found = false;
      for (int k = 0; k < 4; ++k) found |= v == DDGetPixelARGB(&src, 2 * x + k % 2, 2 * y + k / 2);
      ASSERT_TRUE(found) << x << "," << y;
    }
}

TEST_P(Props, MirrorSurfacesFlipEveryCell) {
  HeadlessEnv env;
  Layer l(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(l.ok);
  const bool d3d = GetParam().backEnd == DD_BACKEND_DIRECT3D;
  const cBmpImage img = Pattern(64, 32, false);
  DDSURFACEDATA sheet, mirror, dst;
  ASSERT_EQ(DDCreateSurfaceFromImage(&sheet, img, "s", 1), 0);
  ASSERT_EQ(DDCreateSurfaceFromImage(&mirror, img, "s", 1, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT,
                                     d3d ? &sheet : nullptr, 1, 16, 0),
            0);
  ASSERT_TRUE(DDCreateSurface(&dst, 64, 32, 0));
  // Cell by cell, and a part of a cell.
  for (int cell = 0; cell < 4; ++cell) DDBlt(&dst, cell * 16, 0, 16, 32, &mirror, cell * 16, 0, 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // Flips within each 16-wide cell: x = 0 maps to 15 and x = 17 maps to 30.
      const int mx = 16 * (x / 16 + 1) - x % 16 - 1;
      ASSERT_EQ(DDGetPixelARGB(&dst, x, y), DDGetPixelARGB(&sheet, mx, y)) << x << "," << y;
    }
  DDClear(&dst, 3);
  DDBlt(&dst, 0, 0, 6, 4, &mirror, 20, 2, 1);  // columns 4..9 of the second mirrored cell
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(DDGetPixelARGB(&dst, x, y), DDGetPixelARGB(&sheet, 16 + 11 - x, 2 + y));
  if (d3d) {
    // Wider than one cell: an alias draws its owner unmirrored.
    DDClear(&dst, 3);
    DDBlt(&dst, 0, 0, 32, 8, &mirror, 0, 0, 1);
    for (int x = 0; x < 32; ++x) ASSERT_EQ(DDGetPixelARGB(&dst, x, 0), DDGetPixelARGB(&sheet, x, 0));
  }
}

TEST_P(Props, ASurfaceDrawnOntoItselfReadsThePictureAsItWas) {
  HeadlessEnv env;
  Layer l(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(l.ok);
  DDSURFACEDATA s, ref;
  ASSERT_TRUE(DDCreateSurface(&s, 16, 4, 1));
  ASSERT_TRUE(DDCreateSurface(&ref, 16, 4, 1));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      // Values run from 20 to 83 and none is index 0, so the keyed pass draws every pixel just as
      // the plain pass does.
      DDPutPixel(&s, x, y, 20 + x + 16 * y);
      DDPutPixel(&ref, x, y, 20 + x + 16 * y);
    }
  for (int keyed = 0; keyed < 2; ++keyed) {
    // Source columns 1..10 and destination columns 3..12 overlap, shifted 2 right and 1 down. A
    // copy that wrote before it read would smear pixels, and the check requires the picture as it
    // was before the blit.
    DDBlt(&s, 3, 1, 10, 2, &s, 1, 0, keyed);
    for (int y = 1; y < 3; ++y)
      for (int x = 3; x < 13; ++x) ASSERT_EQ(DDGetPixelARGB(&s, x, y), DDGetPixelARGB(&ref, x - 2, y - 1)) << keyed;
    // Restores s from ref so that the keyed pass starts from the same picture.
    DDBlt(&s, 0, 0, 16, 4, &ref, 0, 0, 0);
  }
}

// DDBltMany puts its copies down at once; each must come out as DDBlt after cutting it to
// the clip: keyed or not, into render targets and other pictures, off every edge, in a
// batch and from a picture onto itself (both go the way of DDBlt).
TEST_P(Props, ManyCopiesAtOnceDoWhatEachBltDoes) {
  HeadlessEnv env;
  Layer l(GetParam().backEnd, GetParam().bpp);
  ASSERT_TRUE(l.ok);
  const bool d3d = GetParam().backEnd == DD_BACKEND_DIRECT3D;
  std::mt19937 rng(777);
  auto fill = [&](DDSURFACEDATA& sd) {
    // Writes random values straight into the pixel bytes, bpp / 8 bytes per pixel, so every round
    // sees fresh patterns.
    DDPIXELS* px = DDGetPixels(&sd);
    const int bytes = px->bpp / 8;
    const uint32_t key = DDGetTransmitPixel();
    for (int y = 0; y < px->height; ++y)
      for (int x = 0; x < px->width; ++x) {
        uint32_t v = rng();
        // On Direct3D, a third of the pixels get alpha forced to fully opaque or fully clear, so
        // both extremes occur often. On DirectDraw, a quarter of the pixels become the key pixel.
        if (d3d && rng() % 3 == 0) v = (rng() & 1) ? (v | 0xFF000000u) : (v & 0xFFFFFFu);
        if (!d3d && rng() % 4 == 0) v = key;
        std::memcpy(px->Row(y) + x * bytes, &v, static_cast<size_t>(bytes));
      }
  };
  for (int round = 0; round < 60; ++round) {
    // Rounds 3, 13, 23 and so on draw a picture onto itself; on Direct3D, rounds 7, 17 and so on
    // run inside a batch.
    const bool self = round % 10 == 3;
    const bool batch = d3d && round % 10 == 7;
    // Direct3D: pictures in system memory are no render targets and take no quads.
    const int srcMem = d3d && round % 4 == 1 ? DTMEMORYTYPE_SYSTEM : DTMEMORYTYPE_VIDEO_RT;
    const int dstMem = d3d && round % 3 == 2 ? DTMEMORYTYPE_SYSTEM : DTMEMORYTYPE_VIDEO_RT;
    DDSURFACEDATA src, a, b;
    // Source sides range from 1..60 by 1..30.
    ASSERT_TRUE(DDCreateSurface(&src, 1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 30), round % 2,
                                MEMORYTYPE_VIDEO, srcMem));
    ASSERT_TRUE(DDCreateSurface(&a, 50, 30, 0, MEMORYTYPE_VIDEO, dstMem));
    ASSERT_TRUE(DDCreateSurface(&b, 50, 30, 0, MEMORYTYPE_VIDEO, dstMem));
    fill(src);
    fill(a);
    // b starts as a byte copy of a, so both destinations begin equal.
    DDGetPixels(&b)->bits = DDGetPixels(&a)->bits;
    std::vector<DDBLTRECT> rects(1 + rng() % 6);
    // Destination origins start at -10 and sizes at -2, so rectangles hang off every edge or are
    // empty; source origins may be negative too.
    for (DDBLTRECT& r : rects)
      r = DDBLTRECT{static_cast<int>(rng() % 70) - 10, static_cast<int>(rng() % 40) - 5,
                    static_cast<int>(rng() % 40) - 2, static_cast<int>(rng() % 20) - 2,
                    static_cast<int>(rng() % 70) - 5, static_cast<int>(rng() % 36) - 3};
    const DDRECT clipRect{static_cast<int>(rng() % 30) - 5, static_cast<int>(rng() % 20) - 5,
                          static_cast<int>(rng() % 40) + 10, static_cast<int>(rng() % 30) + 5};
    // Two rounds in three use a clip; in the others the clip is null and the rects go to DDBlt
    // unchanged.
    const DDRECT* clip = round % 3 ? &clipRect : nullptr;
    const int trans = static_cast<int>(rng() % 2);
    if (batch) DDBeginBatch();
    DDBltMany(&a, self ? &a : &src, rects.data(), static_cast<int>(rects.size()), trans, clip);
    for (DDBLTRECT r : rects) {
      // The reference clips each rect: intersect it with the clip, drop an empty result, and move
      // the source origin by as much as the destination origin moved. For example, dx = -3 with a
      // clip left of 2 gives left 2 and sx + 5.
      if (clip) {
        const int left = std::max(r.dx, clip->left), top = std::max(r.dy, clip->top);
        const int right = std::min(r.dx + r.w, clip->right), bottom = std::min(r.dy + r.h, clip->bottom);
        if (left >= right || top >= bottom) continue;
        r = DDBLTRECT{left, top, right - left, bottom - top, r.sx + left - r.dx, r.sy + top - r.dy};
      }
      // Applied in order, so later rects overwrite earlier ones where they overlap, and DDBltMany
      // must keep that same order.
      DDBlt(&b, r.dx, r.dy, r.w, r.h, self ? &b : &src, r.sx, r.sy, trans);
    }
    // The batch encloses both DDBltMany and the reference blits, so both paths run under the same
    // batching.
    if (batch) DDEndBatch();
    // Compares raw bytes, alpha included.
    ASSERT_EQ(DDGetPixels(&a)->bits, DDGetPixels(&b)->bits) << "round " << round;
    DDReleaseSurface(&src);
    DDReleaseSurface(&a);
    DDReleaseSurface(&b);
  }
}

// Test names join the back end and the depth, for example DD16 or D3D32; any non-zero back end
// value reads as D3D.
INSTANTIATE_TEST_SUITE_P(Modes, Props,
                         ::testing::Values(Mode{DD_BACKEND_DIRECTDRAW, 8}, Mode{DD_BACKEND_DIRECTDRAW, 16},
                                           Mode{DD_BACKEND_DIRECTDRAW, 32}, Mode{DD_BACKEND_DIRECT3D, 32}),
                         [](const auto& info) {
                           return std::string(info.param.backEnd ? "D3D" : "DD") + std::to_string(info.param.bpp);
                         });

// Plain copies of pictures drawn into at run time take a shortcut; a draw state that
// changes nothing (white, select the texel, select its alpha) goes the general way. Both
// must give the same bytes for any alpha, placement and destination.
TEST(SurfaceLayer, PlainDirect3DCopiesMatchTheGeneralPath) {
  HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECT3D, 32);
  ASSERT_TRUE(l.ok);
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    // Source sides range from 1..70 by 1..20, so widths cover both partial and whole groups of
    // eight.
    const int sw = 1 + static_cast<int>(rng() % 70), sh = 1 + static_cast<int>(rng() % 20);
    DDSURFACEDATA src, a, b;
    ASSERT_TRUE(DDCreateSurface(&src, sw, sh, round % 2));
    ASSERT_TRUE(DDCreateSurface(&a, 64, 24, 0));
    ASSERT_TRUE(DDCreateSurface(&b, 64, 24, 0));
    // Alpha 0 and 255 in runs (whole groups of eight of either kind), and any value between.
    DDPIXELS* sp = DDGetPixels(&src);
    const int style = static_cast<int>(rng() % 3);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        uint32_t alpha = rng() & 255;
        // Style 1 sets alpha 0 on every third 8-wide run, shifted by one run per row, and 255
        // elsewhere. Style 2 makes three pixels in four 0 or 255, and the rest keep a random
        // alpha. Style 0 keeps random alpha everywhere.
        if (style == 1) alpha = ((x / 8 + y) % 3 == 0) ? 0 : 255;
        if (style == 2 && rng() % 4) alpha = (rng() & 1) ? 255 : 0;
        reinterpret_cast<uint32_t*>(sp->Row(y))[x] = (alpha << 24) | (rng() & 0xFFFFFF);
      }
    DDPIXELS* ap = DDGetPixels(&a);
    DDPIXELS* bp = DDGetPixels(&b);
    // Both destinations get the same random bytes.
    for (size_t i = 0; i < ap->bits.size(); ++i) ap->bits[i] = bp->bits[i] = static_cast<uint8_t>(rng());
    // Placements start left of and above the 64 x 24 targets, and source origins can be negative.
    const int dx = static_cast<int>(rng() % 90) - 20, dy = static_cast<int>(rng() % 34) - 8;
    const int sx = static_cast<int>(rng() % 6) - 2, sy = static_cast<int>(rng() % 4) - 1;
    const int w = 1 + static_cast<int>(rng() % 72), h = 1 + static_cast<int>(rng() % 22);
    const int keyed = static_cast<int>(rng() % 2);
    if (round % 5 == 4) {
      // Filled all over with an opaque colour, then partly cleared again.
      DDClear(&src, 7);
      // Index 0 is the see-through colour, stored with alpha 0 as the next test shows, so this
      // punches a 3 x 2 hole at (1, 0) in the opaque fill.
      if (round % 10 == 9) DDFillRect(&src, 1, 0, 3, 2, 0);
    }
    DDBlt(&a, dx, dy, w, h, &src, sx, sy, keyed);
    // The general path, with a state that changes nothing, must give b the same bytes that the
    // plain DDBlt gave a.
    DDBltTinted(&b, dx, dy, w, h, &src, sx, sy, keyed, kDefaultDrawColor, D3DTOP_SELECTARG1);
    ASSERT_EQ(ap->bits, bp->bits) << "round " << round;
    DDReleaseSurface(&src);
    DDReleaseSurface(&a);
    DDReleaseSurface(&b);
  }
}

// Under Direct3D, DDLock and DDRestore fail while DDRestoreSurface succeeds; under DirectDraw it
// is the reverse, and DDLock hands out the 640-wide back buffer. Each of the three refusals must
// leave its own line in the report.
TEST(SurfaceLayer, CallsOfTheOtherBackEndOnlyLog) {
  HeadlessEnv env;
  {
    Layer l(DD_BACKEND_DIRECT3D, 32);
    DDPIXELS* px = nullptr;
    EXPECT_FALSE(DDLock(DDGetBackBuffer(), &px));
    EXPECT_FALSE(DDRestore());
    EXPECT_TRUE(DDRestoreSurface());
  }
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 32);
    EXPECT_FALSE(DDRestoreSurface());
    DDPIXELS* px = nullptr;
    EXPECT_TRUE(DDLock(DDGetBackBuffer(), &px));
    EXPECT_EQ(px->width, 640);
  }
  const std::string report = env.ReportText();
  EXPECT_NE(report.find("D3DではDDLockは未対応"), std::string::npos);
  EXPECT_NE(report.find("D3DではDDRestoreは未対応"), std::string::npos);
  EXPECT_NE(report.find("DDではDDRestoreSurfaceは未対応"), std::string::npos);
}

TEST(SurfaceLayer, PaletteNumbersAndTheTransparentColour) {
  HeadlessEnv env;
  {
    Layer l(DD_BACKEND_DIRECT3D, 32);
    EXPECT_EQ(PalNumToRGB(0), 0x00FF00FFu);  // the transparent colour, see-through
    EXPECT_EQ(PalNumToRGB(5), 0xFF000000u | TestPalette()[5]);
    // An index past 255 falls back to the transparent colour and logs the error line checked at
    // the end.
    EXPECT_EQ(PalNumToRGB(300), PalNumToRGB(0));
    DDSURFACEDATA s;
    ASSERT_TRUE(DDCreateSurface(&s, 4, 4, 1));
    DDClear(&s, 9);
    DDFillRect(&s, 1, 1, 2, 2, 0);
    // Filling with index 0 stores the see-through value, alpha 0 included.
    EXPECT_EQ(DDGetPixelARGB(&s, 1, 1), 0x00FF00FFu);
    // Tinting is Direct3D's alone and is reset after one blit.
    DDBltTinted(DDGetBackBuffer(), 0, 0, 4, 4, &s, 0, 0, 1, 0xFF000000, D3DTOP_MODULATE);
    // Modulating by opaque black leaves RGB 0.
    EXPECT_EQ(DDGetPixelARGB(DDGetBackBuffer(), 0, 0) & 0xFFFFFF, 0u);
    DDBlt(DDGetBackBuffer(), 0, 0, 4, 4, &s, 0, 0, 1);
    EXPECT_EQ(DDGetPixelARGB(DDGetBackBuffer(), 0, 0), PalNumToRGB(9));
  }
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 8);
    // At 8 bits, a palette number is the pixel value itself, and the key is index 0.
    EXPECT_EQ(PalNumToRGB(77), 77u);
    EXPECT_EQ(DDGetTransmitPixel(), 0u);
  }
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 16);
    // RGB 565 packing of TestPalette[2] = (2, 253, 14): red 2 >> 3 = 0, green 253 >> 2 = 63, blue
    // 14 >> 3 = 1.
    EXPECT_EQ(PalNumToRGB(2), ((2u >> 3) << 11) | ((253u >> 2) << 5) | (14u >> 3));
  }
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 16, "");
    DDINITPARAMS p;
    p.nBpp = 16;
    p.bRgb555 = true;
    // Reinitialises in 5-5-5 mode, where magenta packs as 31 in the red and blue fields and 0 in
    // green.
    ASSERT_TRUE(DDInit(p));
    DDSetTransmit(255, 0, 255);
    EXPECT_EQ(DDGetTransmitPixel(), (31u << 10) | 31u);
  }
  EXPECT_NE(env.ReportText().find("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = 300"), std::string::npos);
  EXPECT_NE(env.ReportText().find("Tr "), std::string::npos);
}

// A project folder with a palette picture: 16 x 24, the colour table as its palette, and
// a 16 x 16 block from row 8 whose colours differ from the table.
std::string WritePalettePicture(const HeadlessEnv& env) {
  // A grey table, i * 0x010101, except index 0, which is pure green 0x00FF00.
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) * 0x010101u;
  pal[0] = 0x00FF00;
  std::vector<uint8_t> px(16 * 24, 0);
  // Rows 8..23 hold indices 255 down to 0: block cell i, at row 8 + i / 16 and column i % 16, has
  // index 255 - i. Rows 0..7 stay index 0.
  for (int i = 0; i < 256; ++i) px[(8 + i / 16) * 16 + i % 16] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> bytes = EncodeBmp8(16, 24, pal, px);
  std::filesystem::create_directories(env.dir() / "bmp/plt");
  env.dir().Write("bmp/plt/Palette.bmp", std::string(bytes.begin(), bytes.end()));
  // Returned in the backslash form the loaders take, relative to the project folder.
  return "bmp\\plt\\Palette.bmp";
}

TEST(SurfaceLayer, PaletteFromFileAndTransparentColourFromFile) {
  HeadlessEnv env;
  const std::string path = WritePalettePicture(env);
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 8, env.dir().path().string());
    // At 8 bits the palette comes from the file's colour table, so entry 15 is grey 15.
    ASSERT_TRUE(DDLoadPaletteFromFile(DDGetCommonPalette(), path));
    const DDPALENTRY* p = DDGetCommonPalette();
    EXPECT_EQ(p[15].red, 15);
    EXPECT_EQ(p[15].flags, 1);
    EXPECT_EQ(p[3].flags, 2);
    EXPECT_EQ(p[250].flags, 2);
    EXPECT_EQ(DDGetHardwarePalette()[7].green, 7);
    ASSERT_TRUE(SetTrans(path));
    EXPECT_EQ(DDGetTransmitPixel(), 0u);
  }
  {
    // In full colour the 16 x 16 block from row 8 gives the colours.
    Layer l(DD_BACKEND_DIRECT3D, 32, env.dir().path().string());
    ASSERT_TRUE(DDLoadPaletteFromFile(DDGetCommonPalette(), path));
    const DDPALENTRY* p = DDGetCommonPalette();
    // Entry 5 is block cell 5, which holds index 250, grey 250, so the block and not the table
    // supplied it.
    EXPECT_EQ(p[5].red, 250);
    EXPECT_EQ(p[5].flags, 255);
    ASSERT_TRUE(SetTrans(path));
    EXPECT_EQ(DDGetTransmitRGB(), 0x00FF00u);
  }
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 32, env.dir().path().string());
    // A missing file and a path that climbs out of the project folder are both refused.
    EXPECT_FALSE(DDLoadPaletteFromFile(DDGetCommonPalette(), "bmp\\plt\\Missing.bmp"));
    EXPECT_FALSE(DDLoadPaletteFromFile(DDGetCommonPalette(), "..\\outside.bmp"));
  }
}

TEST(SurfaceLayer, MissingPictureStopsCleanlyWithTheLoadMessage) {
  HeadlessEnv env;
  std::filesystem::create_directories(env.dir() / "bmp");
  std::vector<uint8_t> bytes = EncodeBmp8(64, 32, TestPalette(), std::vector<uint8_t>(64 * 32, 20));
  env.dir().Write("bmp/block.BMP", std::string(bytes.begin(), bytes.end()));  // any case matches
  DDINITPARAMS p;
  p.nBackEnd = DD_BACKEND_DIRECT3D;
  p.szProjectDir = env.dir().path().string();
  AttachSystemImages(p);
  ASSERT_TRUE(DDInit(p));
  EXPECT_TRUE(LoadSystemImages({SI_BLOCK, SI_BLOCK_MIRROR, SI_WORK_TALL1, SI_BACK1}));  // backgrounds are optional
  EXPECT_EQ(SystemSurface(SI_BLOCK).nWidth, 64);
  // The mirror entry becomes an alias of the block surface rather than a picture of its own.
  EXPECT_EQ(SystemSurface(SI_BLOCK_MIRROR).lpAlias, &SystemSurface(SI_BLOCK));
  EXPECT_EQ(SystemSurface(SI_WORK_TALL1).nHeight, 960);
  EXPECT_FALSE(CloseRequested());
  // The title picture is missing and not optional, so loading fails and asks the program to close.
  EXPECT_FALSE(LoadSystemImages({SI_TITLE}));
  EXPECT_TRUE(CloseRequested());
  // The close request is shared state, and clearing it keeps it from carrying into later tests.
  ResetCloseRequest();
  ASSERT_FALSE(env.platform().Messages().empty());
  EXPECT_EQ(env.platform().Messages().back().text, "bmp\\Title.bmp の読み込みに失敗！");
  EXPECT_NE(env.ReportText().find("bmp\\Title.bmp"), std::string::npos);
  // A direct create of the same missing file returns the non-zero code 8.
  EXPECT_EQ(DDCreateSurfaceFromFile(&SystemSurface(SI_TITLE), "bmp\\Title.bmp", 0), 8);
  // There is no Layer object here, so the layer is released by hand.
  DDRelease();
}

TEST(SurfaceLayer, SystemImageTable) {
  const auto& t = SystemImageDescs();
  // The table has 71 entries. A few are pinned by index, and entry 62's Shift JIS name is compared
  // after conversion to UTF-8.
  ASSERT_EQ(t.size(), 71u);
  EXPECT_EQ(t[0].szFileName, "bmp\\plt\\Palette.bmp");
  EXPECT_EQ(t[23].szFileName, "bmp\\Character1.bmp");
  EXPECT_EQ(t[39].szFileName, "bmp\\Shot.bmp");
  EXPECT_EQ(t[54].szFileName, "bmp\\WorldBack.bmp");
  EXPECT_EQ(SjisToUtf8(t[62].szFileName), "背景その8.bmp");
  EXPECT_EQ(t[64].nBlankHeight, 960);
  EXPECT_EQ(t[68].nBlankWidth, 640);
  EXPECT_EQ(t[70].nBlankWidth, 1024);
  for (const SURFACEDESC& d : t) {
    EXPECT_FALSE(d.szFileName.empty());
    // A negative nAlias marks an entry that owns its picture.
    if (d.nAlias >= 0) {
      EXPECT_EQ(t[d.nAlias].szFileName, d.szFileName);  // an alias shows its owner's picture
    }
  }
}

TEST(SurfaceLayer, HostileSizesAreRefused) {
  HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECTDRAW, 32);
  DDSURFACEDATA s;
  // Zero, negative and 100000 x 100000 sides are all refused.
  EXPECT_FALSE(DDCreateSurface(&s, 0, 10, 0));
  EXPECT_FALSE(DDCreateSurface(&s, 100000, 100000, 0));
  EXPECT_FALSE(DDCreateSurface(&s, -5, 10, 0));
  EXPECT_EQ(DDBlt(DDGetBackBuffer(), 0, 0, 10, 10, &s, 0, 0, 0), 0);  // an empty record draws nothing
  // A fill on the record left by the failed creates is also called, and must simply return.
  DDFillRect(&s, 0, 0, 5, 5, 3);
}

}  // namespace
