// Image effects: the fades' steps, palette operations, the translucency table's size
// rule, the cases that must draw nothing or draw plainly (no division by zero), sources
// that are their own destination, and golden pictures of each back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "graphics/bmp.h"
#include "graphics/golden_support.h"
#include "graphics/image_effects.h"
#include "graphics/surface.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace golden;

// The golden backdrop and sheet as surfaces. Each test declares this after its sLayer, so it is
// made while the back end is live and released before the sLayer is destroyed.
struct Pictures {
  DDSURFACEDATA back, sheet;
  Pictures() {
    DDCreateSurfaceFromImage(&back, golden::Backdrop(), "back", 0);
    DDCreateSurfaceFromImage(&sheet, Sheet(), "sheet", 1);
  }
  ~Pictures() {
    DDReleaseSurface(&back);
    DDReleaseSurface(&sheet);
  }
  // Covers the whole W by H back buffer with the keyless backdrop.
  void Backdrop() { DDBlt(DDGetBackBuffer(), 0, 0, W, H, &back, 0, 0, 0); }
};

// ---------------------------------------------------------------- fades

TEST(ImageEffects, FadeOutEndsOnItsTenthCallAndFadeInLikewise) {
  testing_support::HeadlessEnv env;
  for (const sBackEnd& be : kBackEnds) {
    sLayer l(be.backEnd, be.bpp);
    DDPALENTRY buf[256];
    int calls = 0, r = 0;
    while (r == 0 && calls < 100) {
      ++calls;
      // The first call of a run draws angle 0, and each later call adds the step, so step 10
      // reaches 90 and returns non-zero on call 10.
      r = DDFadeOut(buf, 0, 255, 0, 0, 0, 10, DDGetCommonPalette(), 0);
    }
    EXPECT_EQ(calls, 10) << be.tag;
    // After the last fade-out call the angle stands at 90.
    EXPECT_EQ(DDFadeOutAngle(), 90);
    calls = r = 0;
    while (r == 0 && calls < 100) {
      ++calls;
      r = DDFadeIn(buf, 0, 255, 0, 0, 0, 10, DDGetCommonPalette(), 0);
    }
    EXPECT_EQ(calls, 10) << be.tag;
    // A step of 0 still ends: it counts as 1.
    calls = r = 0;
    while (r == 0 && calls < 1000) {
      ++calls;
      r = DDFadeOut(buf, 0, 255, 0, 0, 0, 0, DDGetCommonPalette(), 0);
    }
    // With step 0 taken as 1, the angle runs 0, 1, ..., 90, which is 91 calls.
    EXPECT_EQ(calls, 91) << be.tag;
    // Finish-now draws the end and ends the fade on that call; the next starts anew.
    EXPECT_EQ(DDFadeIn(buf, 0, 255, 0, 0, 0, 10, DDGetCommonPalette(), 1), 1);
    // The finish-now call returned 1 at once, where a fresh run at step 10 takes ten calls. The
    // fade-in angle then reads 0.
    EXPECT_EQ(DDFadeInAngle(), 0);
  }
}

TEST(ImageEffects, FadeSnapshotIsTakenAtTheStartOfEachRun) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 32);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDPALENTRY buf[256];
  DDFillRect(bb, 0, 0, W, H, 2);  // white
  // Runs the first fade to its end, so the next call begins a new run.
  while (!DDFadeOut(buf, 0, 255, 0, 0, 0, 30, nullptr, 0)) {
  }
  DDFillRect(bb, 0, 0, W, H, 5);  // a new screen: the next run fades it, not the old one
  DDFadeOut(buf, 0, 255, 0, 0, 0, 30, nullptr, 0);
  // The first call of the new run draws angle 0, the fresh snapshot unfaded, so the pixel must
  // show the index-5 screen. A reused snapshot would show the white one.
  EXPECT_EQ(DDGetPixelARGB(bb, 5, 5) & 0xFFFFFF, 0xE04030u);
}

TEST(ImageEffects, PaletteBlendRotateAndRanges) {
  DDPALENTRY src[256], out[256];
  for (int i = 0; i < 256; ++i) src[i] = DDPALENTRY{uint8_t(i), uint8_t(255 - i), 0, 0};
  // Range 10..10 at level 128 toward (200, 0, 0) gives red = (200 * 128 + 10 * 128) >> 8 = 105,
  // and sets the entry's flags to 1.
  DDPaletteBlend(out, 10, 10, 128, 200, 0, 0, src);
  EXPECT_EQ(out[10].red, (200 * 128 + 10 * 128) >> 8);
  EXPECT_EQ(out[10].flags, 1);
  // The bounds -50 and 900 and the level 300 all lie outside 0..255. The check on entry 255 shows
  // the last entry is still reached.
  DDPaletteBlend(out, -50, 900, 300, 0, 0, 0, src);  // clamped: no write outside
  EXPECT_EQ(out[255].red, 255);
  // Entries 4..6 shift one place with direction 0: entry 4 moves to 5 and entry 6 wraps to 4.
  // Direction 1 shifts the other way, so entry 4 takes entry 5.
  DDPaletteRotate(out, 4, 6, 1, 0, src);
  EXPECT_EQ(out[5].red, 4);
  EXPECT_EQ(out[4].red, 6);
  DDPaletteRotate(out, 4, 6, 1, 1, src);
  EXPECT_EQ(out[4].red, 5);
  DDPaletteRotate(out, 7, 7, 3, 0, src);  // a range of one entry (or empty) turns nothing
  DDPaletteRotate(out, 9, 3, 3, 0, src);
  // After the two degenerate calls, out must be a plain copy of src, so entries 4..6, rotated
  // above, read 4, 5 and 6 again.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i].red, i);
}

TEST(ImageEffects, TranslucencyTableMustBeExactly65536Bytes) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 8);
  // One byte short or one byte over is refused.
  EXPECT_FALSE(DDSetTranslucencyTable(std::vector<uint8_t>(65535)));
  EXPECT_FALSE(DDSetTranslucencyTable(std::vector<uint8_t>(65537)));
  EXPECT_TRUE(DDSetTranslucencyTable(std::vector<uint8_t>(65536, 7)));
  EXPECT_NE(DDGetTranslucencyTable(), nullptr);
  env.dir().Write("short.dat", std::string(100, 'x'));
  const fs::path old = fs::current_path();
  // The loads below name files relative to the working directory, so the test moves into the
  // temporary directory and restores the old one afterwards.
  fs::current_path(env.dir().path());
  EXPECT_FALSE(DDLoadTranslucencyTable("short.dat"));
  EXPECT_FALSE(DDLoadTranslucencyTable("..\\outside.dat"));
  env.dir().Write("good.dat", std::string(65536, '\x03'));
  // Loads 65536 bytes of 3 in place of the table of 7s set above. Byte 1000 shows which table is
  // current.
  EXPECT_TRUE(DDLoadTranslucencyTable("good.dat"));
  fs::current_path(old);
  EXPECT_EQ(DDGetTranslucencyTable()[1000], 3);
}

// ---------------------------------------------------------------- plain or nothing

// The pixels of the back buffer, to compare before and after a call.
std::vector<uint32_t> Snap() {
  // Pixels are read as ARGB, so a comparison means the same thing at every depth.
  std::vector<uint32_t> v;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) v.push_back(DDGetPixelARGB(DDGetBackBuffer(), x, y));
  return v;
}

TEST(ImageEffects, DegenerateArgumentsDrawPlainlyOrNothing) {
  testing_support::HeadlessEnv env;
  for (const sBackEnd& be : kBackEnds) {
    sLayer l(be.backEnd, be.bpp);
    Pictures pics;
    DDSURFACEDATA* bb = DDGetBackBuffer();
    pics.Backdrop();
    const auto before = Snap();
    // Each call in this block returns 0 and, as checked below, leaves every pixel as it was.
    // Examples are a mosaic with block 0 and a lens with radius 0 or depth -1.
    EXPECT_EQ(DDMosaic(bb, 10, 10, 32, 32, &pics.sheet, 32, 0, 0, 1), 0);
    EXPECT_EQ(DDBlur(bb, 10, 10, 32, 32, &pics.sheet, 32, 0, 0, 3, 1), 0);
    EXPECT_EQ(DDCircleCopy(bb, 50, 50, 20, 20, 10, 0, &pics.sheet, 48, 16, 1), 0);
    EXPECT_EQ(DDCircleCopy(bb, 50, 50, 20, 20, 0, 2, &pics.sheet, 48, 16, 1), 0);
    EXPECT_EQ(DDLens(bb, 50, 50, 0, 10, &pics.sheet, 48, 16, 1), 0);
    EXPECT_EQ(DDLens(bb, 50, 50, 10, -1, &pics.sheet, 48, 16, 1), 0);
    EXPECT_EQ(DDFlip(bb, 0, 0, 32, 32, &pics.sheet, 0, 0, nullptr, 0, 0, 3, 1, 2), 0);  // no such axis
    EXPECT_EQ(Snap(), before) << be.tag;
    // Plain copies: a one-pixel-wide flip, a wave with no band size, interlace with band 0.
    std::vector<std::vector<uint32_t>> plain;
    auto drawPlain = [&](auto f) {
      pics.Backdrop();
      f();
      plain.push_back(Snap());
    };
    // The reference is a keyed copy of a 1 by 32 strip. The three effects below must match it
    // pixel for pixel.
    drawPlain([&] { DDBlt(bb, 20, 20, 1, 32, &pics.sheet, 36, 0, 1); });
    drawPlain([&] { DDFlip(bb, 20, 20, 1, 32, &pics.sheet, 36, 0, nullptr, 0, 0, 17, 1, 0); });
    drawPlain([&] { DDWave(bb, 20, 20, 1, 32, &pics.sheet, 36, 0, 3, 5, 40, 0, 1, 1); });
    drawPlain([&] { DDInterlace(bb, 20, 20, 1, 32, &pics.sheet, 36, 0, 0, 9, 1, 0); });
    for (size_t i = 1; i < plain.size(); ++i) EXPECT_EQ(plain[i], plain[0]) << be.tag << " case " << i;
    // The flip at t = 0 shows the whole front picture.
    pics.Backdrop();
    // A flip at t 0 must equal a keyed copy of the front picture, the sheet cell at (32, 0).
    DDBlt(bb, 20, 20, 32, 32, &pics.sheet, 32, 0, 1);
    const auto front = Snap();
    pics.Backdrop();
    DDFlip(bb, 20, 20, 32, 32, &pics.sheet, 32, 0, &pics.sheet, 0, 0, 0, 1, 0);
    EXPECT_EQ(Snap(), front) << be.tag;
  }
}

// A picture cut into bands shows its whole bands only: the rows (or columns) past the
// last whole band are not drawn, and a band larger than the picture draws nothing.
TEST(ImageEffects, InterlaceDrawsOnlyWholeBands) {
  testing_support::HeadlessEnv env;
  // Band 5 fits six times into 32 (30 drawn), 8 fits four times (32), 3 fits ten times (30), and
  // 40 does not fit at all (0).
  const struct {
    int axis, band;
    int drawn;  // rows (axis 0) or columns (axis 1) drawn of 32
  } cases[] = {{0, 5, 30}, {1, 5, 30}, {0, 8, 32}, {1, 3, 30}, {0, 32, 32}, {1, 40, 0}};
  for (const sBackEnd& be : kBackEnds) {
    sLayer l(be.backEnd, be.bpp);
    Pictures pics;
    DDSURFACEDATA* bb = DDGetBackBuffer();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << be.tag << " axis " << c.axis << " band " << c.band);
      pics.Backdrop();
      // The expected frame is a keyless copy of only the drawn rows or columns, placed at (20,
      // 20). For 0 drawn it is the bare backdrop.
      if (c.drawn > 0)
        DDBlt(bb, 20, 20, c.axis == 1 ? c.drawn : 32, c.axis == 0 ? c.drawn : 32, &pics.sheet, 32, 0, 0);
      const auto expected = Snap();
      pics.Backdrop();
      // Interlace with offset 0 and the key off returns 1 even when band 40 draws nothing.
      EXPECT_EQ(DDInterlace(bb, 20, 20, 32, 32, &pics.sheet, 32, 0, c.band, 0, 0, c.axis), 1);
      EXPECT_TRUE(Snap() == expected);
    }
  }
}

TEST(ImageEffects, RefusalsWriteTheirLine) {
  testing_support::HeadlessEnv env;
  {
    sLayer l(DD_BACKEND_DIRECTDRAW, 8);
    Pictures pics;
    // Blur at 8 bits, this DDChangeColor call and DDFade_UnPal under Direct3D are all refused, and
    // each must leave its own line in the report.
    EXPECT_EQ(DDBlur(DDGetBackBuffer(), 0, 0, 32, 32, &pics.sheet, 0, 0, 2, 2, 1), 0);
    EXPECT_FALSE(DDChangeColor(DDGetBackBuffer(), 0, 0, 1, 1, 0, 1, 2, 3));
  }
  {
    sLayer l(DD_BACKEND_DIRECT3D, 32);
    EXPECT_FALSE(DDFade_UnPal(DDGetBackBuffer(), 128, 0, 0, 0, DDGetWorkSurface()));
  }
  const std::string r = env.ReportText();
  EXPECT_NE(r.find("8ビットぼかしは不可能！"), std::string::npos);
  EXPECT_NE(r.find("DDChangeColor"), std::string::npos);
  EXPECT_NE(r.find("D3DではDDFade_UnPalは未対応"), std::string::npos);
}

// Every pixel of the lens against its rule worked out pixel by pixel: the lens computes
// its offsets in vector lanes, keeps them between calls with the same radius and depth,
// and finds source pixel numbers in 32 bits.
TEST(ImageEffects, LensTakesEveryPixelByItsRule) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 32);
  DDSURFACEDATA src;
  ASSERT_TRUE(DDCreateSurface(&src, 97, 71, 0));
  DDPIXELS* sp = DDGetPixels(&src);
  ASSERT_NE(sp, nullptr);
  // Each source pixel holds 0x10000 + y * 1000 + x, unique across 97 by 71, so taking the wrong
  // source pixel cannot pass.
  for (int y = 0; y < sp->height; ++y)
    for (int x = 0; x < sp->width; ++x) reinterpret_cast<uint32_t*>(sp->Row(y))[x] = 0x10000u + y * 1000u + x;
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDPIXELS* dp = DDGetPixels(bb);
  ASSERT_NE(dp, nullptr);
  struct sCase {
    int cx, cy, radius, depth, scx, scy;
  };
  // A lens drawn again keeps its offsets and pixel numbers from the second call on: the
  // third call of a kind reuses them, and one with another source centre reuses the offsets.
  const sCase cases[] = {
      {80, 60, 50, 40, 48, 35},   {80, 60, 50, 40, 48, 35},      {80, 60, 50, 40, 48, 35},
      {80, 60, 50, 40, 5, 66},    {80, 60, 50, 40, 5, 66},       {30, 90, 50, 40, 5, 66},
      {80, 60, 40, 200, 48, 35},  {80, 60, 100, 0, 48, 35},      {0, 0, 25, 25, 96, 70},
      {159, 119, 70, 9, 0, 0},    {-30, 40, 45, 20, 48, 35},     {80, 200, 150, 60, 48, 35},
      {80, 60, 1, 1, 48, 35},     {80, 60, 200, 150, -120, 35},  {80, 60, 3000, 2999, 48, 300},
      {-1000000, 60, 2000000000, 5, 48, 35}, {-1999999950, 60, 2000000000, 60000, 48, 35},
      {80, 60, 2000000000, 2000000000, 48, 35}, {80, -5000, 6000, 100, 48, 35}, {80, 5000, 6000, 100, 48, 35},
  };
  for (const sCase& c : cases) {
    std::vector<uint32_t> want(static_cast<size_t>(W * H));
    // Pixels the lens leaves alone keep 7 + (x ^ y), which differs from every source value.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) want[static_cast<size_t>(y * W + x)] = 7u + static_cast<uint32_t>(x ^ y);
    for (int y = 0; y < H; ++y) std::memcpy(dp->Row(y), &want[static_cast<size_t>(y * W)], W * 4);
    // The key is off, so every covered pixel that lands inside the source is drawn.
    ASSERT_EQ(DDLens(bb, c.cx, c.cy, c.radius, c.depth, &src, c.scx, c.scy, 0), 1);
    const int64_t w = c.radius, v = c.depth;
    // The sphere radius is F = floor(sqrt(radius² + depth²)). For radius 50 and depth 40 it is
    // floor(64.03) = 64.
    const int64_t F = static_cast<int64_t>(std::sqrt(static_cast<double>(w * w + v * v)));
    const double f2 = static_cast<double>(F) * static_cast<double>(F);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int64_t i = int64_t{x} - c.cx, j = int64_t{y} - c.cy, ia = std::abs(i), ja = std::abs(j);
        // A pixel is inside the lens when |j| <= radius and |i| <= floor(sqrt(radius² - j²)),
        // which gives a disc made of whole-pixel rows.
        if (ja > w || ia > static_cast<int64_t>(std::sqrt(static_cast<double>(w * w - ja * ja)))) continue;
        const double z = std::sqrt(std::max(0.0, f2 - static_cast<double>(ia * ia + ja * ja)));
        int64_t oi = ia, oj = ja;
        if (z != 0.0) {
          // Offsets are scaled by depth / z and rounded half up. At radius 50, depth 40, i 30, j
          // 0: z = sqrt(4096 - 900) ≈ 56.53, and 30 * 40 / 56.53 ≈ 21.2 gives 21. Where z is 0,
          // the offset stays the plain distance.
          oi = static_cast<int64_t>(std::floor(static_cast<double>(ia) * (static_cast<double>(v) / z) + 0.5));
          oj = static_cast<int64_t>(std::floor(static_cast<double>(ja) * (static_cast<double>(v) / z) + 0.5));
        }
        const int64_t tx = c.scx + (i < 0 ? -oi : oi), ty = c.scy + (j < 0 ? -oj : oj);
        // Source points off the 97 by 71 picture leave the destination pixel as it was.
        if (tx < 0 || ty < 0 || tx >= sp->width || ty >= sp->height) continue;
        want[static_cast<size_t>(y * W + x)] = reinterpret_cast<const uint32_t*>(sp->Row(static_cast<int>(ty)))[tx];
      }
    // Every wrong pixel is counted, but only the first three of a case are reported.
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (reinterpret_cast<const uint32_t*>(dp->Row(y))[x] != want[static_cast<size_t>(y * W + x)] && wrong++ < 3)
          ADD_FAILURE() << "lens " << c.cx << "," << c.cy << " r " << c.radius << " d " << c.depth << " at " << x << ","
                        << y;
  }
  DDReleaseSurface(&src);
}

TEST(ImageEffects, HugeRadiiAreClippedToTheSurfaces) {
  testing_support::HeadlessEnv env;
  for (const sBackEnd& be : kBackEnds) {
    sLayer l(be.backEnd, be.bpp);
    Pictures pics;
    DDSURFACEDATA* bb = DDGetBackBuffer();
    // Each call must return 1 even with radii of 2000000000, which are clipped to the 160 by 120
    // surfaces.
    EXPECT_EQ(DDLens(bb, 80, 60, 2000000000, 2000000000, &pics.back, 80, 60, 0), 1);
    EXPECT_EQ(DDLens(bb, -1000000, 60, 2000000000, 5, &pics.back, 80, 60, 0), 1);
    // The rim of a vast, shallow lens over the picture: the glass is nearly flat there
    // and the offsets vast.
    EXPECT_EQ(DDLens(bb, -1999999950, 60, 2000000000, 60000, &pics.back, 80, 60, 0), 1);
    EXPECT_EQ(DDCircleCopy(bb, 80, 60, 2000000000, 2000000000, 2000000000, 2000000000, &pics.back, 80, 60, 0), 1);
    EXPECT_EQ(DDMosaic(bb, -100, -100, 100000, 100000, &pics.back, -5, -5, 2000000000, 0), 1);
    EXPECT_EQ(DDRotate(bb, 80, 60, &pics.back, -50, -50, 100000, 100000, 0, 0, 37, 0), 1);
  }
}

TEST(ImageEffects, SourceEqualToDestinationReadsThePictureAsItWas) {
  testing_support::HeadlessEnv env;
  for (const sBackEnd& be : kBackEnds) {
    sLayer l(be.backEnd, be.bpp);
    Pictures pics;
    DDSURFACEDATA* bb = DDGetBackBuffer();
    DDSURFACEDATA copy;
    ASSERT_TRUE(DDCreateSurface(&copy, W, H, 0));
    // Draws f once from a copy of the frame and once from the back buffer itself, both onto the
    // back buffer. Equal pictures mean the effect read its source as it was before writing.
    auto both = [&](auto f) {
      pics.Backdrop();
      DDBlt(&copy, 0, 0, W, H, bb, 0, 0, 0);
      f(&copy);
      const auto fromCopy = Snap();
      pics.Backdrop();
      f(bb);
      return fromCopy == Snap();
    };
    EXPECT_TRUE(both([&](DDSURFACEDATA* s) { DDWave(bb, 0, 0, W, H, s, 0, 0, 2, 6, 30, 4, 0, 0); })) << be.tag;
    EXPECT_TRUE(both([&](DDSURFACEDATA* s) { DDRotate(bb, 80, 60, s, 0, 0, W, H, 80, 60, 37, 0); })) << be.tag;
    EXPECT_TRUE(both([&](DDSURFACEDATA* s) { DDLens(bb, 80, 60, 50, 40, s, 80, 60, 0); })) << be.tag;
    EXPECT_TRUE(both([&](DDSURFACEDATA* s) { DDSplit4(bb, 0, 0, W, H, s, 0, 0, 7, 0); })) << be.tag;
    EXPECT_TRUE(both([&](DDSURFACEDATA* s) { DDMosaic(bb, 3, 3, W, H, s, 0, 0, 5, 0); })) << be.tag;
    DDReleaseSurface(&copy);
  }
}

TEST(ImageEffects, RotationByWholeQuartersMovesPixelsExactly) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 32);
  Pictures pics;
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDFillRect(bb, 0, 0, W, H, 1);
  // The face's eye at (42, 12) of cell 1, centre (48, 16): 90 degrees clockwise takes the
  // offset (-6, -4) to (4, -6).
  DDRotate(bb, 80, 60, &pics.sheet, 32, 0, 32, 32, 16, 16, 90, 1);
  // The offset (-6, -4) from the source centre, turned 90 degrees clockwise, becomes (4, -6). So
  // pixel (80 + 4, 60 - 6) = (84, 54) must be the eye's white on the colour-1 fill.
  EXPECT_EQ(DDGetPixelARGB(bb, 84, 54) & 0xFFFFFF, 0xFFFFFFu);
  DDFillRect(bb, 0, 0, W, H, 1);
  DDRotate(bb, 80, 60, &pics.sheet, 32, 0, 32, 32, 16, 16, 360, 1);
  // 360 degrees leaves the offset unchanged: (80 - 6, 60 - 4) = (74, 56).
  EXPECT_EQ(DDGetPixelARGB(bb, 74, 56) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(ImageEffects, HalfIsTheSameForEveryLevelUnderDirectDraw) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 16);
  Pictures pics;
  pics.Backdrop();
  // Levels 0 and 250 with no table must give the same frame, because under DirectDraw the level
  // plays no part here.
  DDBltAlpha(DDGetBackBuffer(), 10, 10, 32, 32, &pics.sheet, 32, 0, 1, nullptr, 0);
  const auto a = Snap();
  pics.Backdrop();
  DDBltAlpha(DDGetBackBuffer(), 10, 10, 32, 32, &pics.sheet, 32, 0, 1, nullptr, 250);
  EXPECT_EQ(Snap(), a);
}

TEST(ImageEffects, TintLevelZero) {
  testing_support::HeadlessEnv env;
  {
    sLayer l(DD_BACKEND_DIRECTDRAW, 32);
    Pictures pics;
    pics.Backdrop();
    DDBlt(DDGetBackBuffer(), 10, 10, 32, 32, &pics.sheet, 32, 0, 1);
    const auto plain = Snap();
    pics.Backdrop();
    // Under DirectDraw, tint level 0 is just a keyed copy.
    DDTint(DDGetBackBuffer(), 10, 10, 32, 32, &pics.sheet, 32, 0, 1, nullptr, 6, 0);
    EXPECT_EQ(Snap(), plain);
  }
  {
    sLayer l(DD_BACKEND_DIRECT3D, 32);
    Pictures pics;
    pics.Backdrop();
    DDTint(DDGetBackBuffer(), 10, 10, 32, 32, &pics.sheet, 32, 0, 1, nullptr, 6, 0);
    // Under Direct3D, level 0 does the opposite: the middle pixel (26, 26) is the tint colour
    // itself.
    EXPECT_EQ(DDGetPixelARGB(DDGetBackBuffer(), 10 + 16, 10 + 16) & 0xFFFFFF, 0xF0D040u);  // the pure colour
  }
}

// ---------------------------------------------------------------- golden pictures

// Rotations at 0, 37 and 90 degrees, a lens, a mosaic, a wave and a split.
void DrawEffects(Pictures& pics) {
  DDSURFACEDATA* bb = DDGetBackBuffer();
  pics.Backdrop();
  // Each effect is drawn at a fixed place in the frame, so one golden picture shows them all side
  // by side.
  DDRotate(bb, 20, 20, &pics.sheet, 32, 0, 32, 32, 16, 16, 0, 1);
  DDRotate(bb, 60, 20, &pics.sheet, 32, 0, 32, 32, 16, 16, 37, 1);
  DDRotate(bb, 100, 20, &pics.sheet, 32, 0, 32, 32, 16, 16, 90, 1);
  DDLens(bb, 140, 20, 18, 12, &pics.back, 140, 100, 0);
  DDMosaic(bb, 4, 44, 32, 32, &pics.sheet, 32, 0, 4, 1);
  DDWave(bb, 44, 44, 32, 32, &pics.sheet, 0, 0, 2, 4, 0, 2, 1, 1);
  DDSplit4(bb, 84, 44, 32, 32, &pics.sheet, 32, 0, 3, 1);
  DDCircleCopy(bb, 136, 60, 16, 16, 14, 3, &pics.sheet, 48, 16, 1);
  DDInterlace(bb, 4, 84, 32, 32, &pics.sheet, 0, 0, 5, 3, 1, 0);
  DDFlip(bb, 44, 84, 32, 32, &pics.sheet, 32, 0, &pics.sheet, 0, 0, 10, 1, 0);
  DDTint(bb, 84, 84, 32, 32, &pics.sheet, 32, 0, 1, DDGetTranslucencyTable(), 6, 2);
  DDBltHalf(bb, 124, 84, 32, 32, &pics.sheet, 32, 0, 1, DDGetTranslucencyTable());
}

TEST(ImageEffectsGolden, EffectsFadeHalfWayAndFlashPerBackEnd) {
  testing_support::HeadlessEnv env;
  golden::MakeHalfTable();
  for (const sBackEnd& be : kBackEnds) {
    {
      sLayer l(be.backEnd, be.bpp);
      Pictures pics;
      DrawEffects(pics);
      CheckGolden(std::string("effects_") + be.tag, Compose());
    }
    {
      // Half-way through a fade-out toward dark blue (Direct3D fades to black).
      sLayer l(be.backEnd, be.bpp);
      Pictures pics;
      DDPALENTRY buf[256];
      // Five calls at step 10 take the angle through 0, 10, 20, 30 and 40, short of the 90 that
      // ends the run. The frame is redrawn before each call.
      for (int i = 0; i < 5; ++i) {
        pics.Backdrop();
        DDBlt(DDGetBackBuffer(), 60, 40, 32, 32, &pics.sheet, 32, 0, 1);
        DDFadeOut(buf, 0, 255, 0, 0, 80, 10, DDGetCommonPalette(), 0);
      }
      CheckGolden(std::string("fade_half_") + be.tag, Compose());
    }
    {
      // A flash at level 96 toward red: the palette in 8 bits, the frame otherwise.
      sLayer l(be.backEnd, be.bpp);
      Pictures pics;
      pics.Backdrop();
      DDBlt(DDGetBackBuffer(), 60, 40, 32, 32, &pics.sheet, 32, 0, 1);
      // Three routes to the same flash: DDChangeColor under Direct3D, a blended hardware palette
      // at 8 bits, and otherwise DDFade_UnPal of the frame onto itself.
      if (DDIsDirect3D()) {
        DDChangeColor(DDGetBackBuffer(), 0, 0, W, H, 96, 255, 64, 64);
      } else if (be.bpp == 8) {
        DDPALENTRY pal[256];
        DDPaletteBlend(pal, 0, 255, 96, 255, 64, 64, DDGetCommonPalette());
        DDSetHardwarePalette(pal);
      } else {
        DDFade_UnPal(DDGetBackBuffer(), 96, 255, 64, 64, DDGetBackBuffer());
      }
      CheckGolden(std::string("flash_") + be.tag, Compose());
    }
  }
}

}  // namespace

namespace {

TEST(ImageEffects, PaletteLoadReadsTheColourTableAtEveryDirectDrawDepth) {
  testing_support::HeadlessEnv env;
  std::vector<uint32_t> pal(256);
  // Entry i is (i & 63) times 0x010203, so entry 7 reads red 7, green 14, blue 21.
  for (int i = 0; i < 256; ++i) pal[i] = 0x010203u * static_cast<uint32_t>(i & 63);
  // 4 x 4: too small for the 16 x 16 block, so only the colour table gives colours.
  const auto bytes = EncodeBmp8(4, 4, pal, std::vector<uint8_t>(16, 5));
  env.dir().Write("pal.bmp", std::string(bytes.begin(), bytes.end()));
  for (int bpp : {8, 16, 32}) {
    DDINITPARAMS p;
    p.nBackEnd = DD_BACKEND_DIRECTDRAW;
    p.nBpp = bpp;
    // The project directory is the temporary directory where pal.bmp was written.
    p.szProjectDir = env.dir().path().string();
    ASSERT_TRUE(DDInit(p));
    DDPALENTRY buf[256] = {};
    ASSERT_TRUE(DDLoadPaletteFromFile(buf, "pal.bmp"));
    EXPECT_EQ(buf[7].red, 7) << bpp;
    EXPECT_EQ(buf[7].blue, 21) << bpp;
    EXPECT_EQ(buf[3].flags, 2) << bpp;
    EXPECT_EQ(buf[100].flags, 1) << bpp;
    // Each depth gets its own DDInit and DDRelease.
    DDRelease();
  }
}

}  // namespace
