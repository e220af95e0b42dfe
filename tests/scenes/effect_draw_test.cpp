// The stage's drawing of character effects, the screen effect and the screen colour
// from the values a run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST(EffectDraw, WavesMoveEachBandByTheRealAmplitudeTimesItsSine) {
  // The amplitude is the run's current value (times the size for an enlarged character),
  // a real: a band moves by trunc(amplitude x sine), not by a whole amplitude times the
  // sine. A marked first column (or row) shows where each band went.
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA sheet;
  ASSERT_TRUE(DDCreateSurface(&sheet, 32, 32, 1));
  DDSURFACEDATA* bb = DDGetBackBuffer();
  const uint32_t mark = DDRGBFromPixel(PalNumToRGB(70));
  struct sCase {
    bool screen;
    int kind, t;
    double current;
    int cycles, band, phase;
  };
  for (const sCase& c : {sCase{false, 4, 1, 2.5, 2, 1, 0}, sCase{false, 5, 2, 1.3, 3, 2, 10},
                         sCase{true, 6, 1, 2.5, 4, 8, 0}, sCase{true, 7, 1, 3.7, 2, 10, 45}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.t << " amplitude " << c.current);
    const int axis = (c.kind == 4 || c.kind == 6) ? 0 : 1;
    const int w = c.screen ? 640 : 32 * c.t, h = c.screen ? 480 : 32 * c.t;
    const int x0 = c.screen ? 0 : 100, y0 = c.screen ? 0 : 100;
    // The mark: column 0 when rows move sideways, row 0 when columns move up and down;
    // on the screen at 100 from the edge, so that a shift either way keeps it in sight.
    const int markAt = c.screen ? 100 : 0;
    DDClear(bb, 2);
    sEffectShown s = Shown(c.kind, c.current, 0, {10, 0, 640, c.cycles, c.band});
    s.e.counter = c.phase;
    if (c.screen) {
      if (axis == 0) DDFillRect(bb, markAt, 0, 1, 480, 70);
      else DDFillRect(bb, 0, markAt, 640, 1, 70);
      DrawScreenEffect(bb, s, 320, 240, nullptr);
    } else {
      DDFillRect(&sheet, 0, 0, 32, 32, 40);
      if (axis == 0) DDFillRect(&sheet, 0, 0, 1, 32, 70);
      else DDFillRect(&sheet, 0, 0, 32, 1, 70);
      ASSERT_TRUE(DrawCharaEffect(bb, s, &sheet, 0, 0, x0, y0, c.t, nullptr));
    }
    const int n = axis == 0 ? h : w;
    const double amplitude = c.current * c.t;
    int differs = 0;
    for (int k = 0; k < n; ++k) {
      const int i = k / c.band;
      const double deg = c.cycles * (c.phase + (i + 1.0) * c.band * 360.0 / n);
      const double sine = std::sin(deg * 3.14159265358979323846 / 180.0);
      const int off = static_cast<int>(amplitude * sine);
      differs += off != static_cast<int>(static_cast<int>(amplitude) * sine);
      // The first marked dot along the band.
      int found = -1;
      for (int m = 0; m < (axis == 0 ? 640 : 480) && found < 0; ++m)
        if ((axis == 0 ? At(m, y0 + k) : At(x0 + k, m)) == mark) found = m;
      EXPECT_EQ(found, (axis == 0 ? x0 : y0) + markAt + off) << "band " << i << " at " << k;
    }
    // The case tells the two readings apart somewhere.
    EXPECT_GT(differs, 0);
  }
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

namespace {

// A frame of many colours (none of them 0 or 16).
void PaintPattern(DDSURFACEDATA* dst, int w, int h) {
  for (int y = 0; y < h; y += 16)
    for (int x = 0; x < w; x += 16) DDFillRect(dst, x, y, 16, 16, static_cast<uint32_t>(20 + (x / 16 + 7 * (y / 16)) % 180));
}

std::vector<uint32_t> Pixels(DDSURFACEDATA* s, int w, int h) {
  std::vector<uint32_t> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(DDGetPixelARGB(s, x, y) & 0xFFFFFF);
  return v;
}

}  // namespace

TEST(EffectDraw, LensesReadFromTheirWholeWorkSquare) {
  // The screen lens reads the frame laid in a square of colour 0 centred on the lens,
  // 4 x radius on a side at 16 bits and 2 x radius otherwise: where it reads past the
  // frame but inside the square it shows colour 0, past the square the fill. What the
  // stage draws is compared with the lens read from the whole square made here.
  testing_support::HeadlessEnv env;
  struct sBackEnd {
    int backEnd, bpp;
  };
  for (const sBackEnd& be : {sBackEnd{DD_BACKEND_DIRECTDRAW, 32}, sBackEnd{DD_BACKEND_DIRECTDRAW, 16},
                             sBackEnd{DD_BACKEND_DIRECT3D, 32}}) {
    Layer l(be.bpp, be.backEnd);
    DDSURFACEDATA* bb = DDGetBackBuffer();
    DDSURFACEDATA frame;
    ASSERT_TRUE(DDCreateSurface(&frame, 640, 480, 0, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM));
    struct sCase {
      int px, py, p4, p5, depth;
    };
    // The lens on the player; moved off the screen to the left; a shallow lens whose
    // rim reaches a corner of the screen; a deep one; the lens below the screen.
    // The lens of a run moving and deepening frame by frame, between them.
    for (const sCase& c : {sCase{320, 240, 0, 0, 300}, sCase{324, 238, 0, 0, 301}, sCase{300, 240, -320, 0, 60},
                           sCase{310, 240, -320, 0, 61}, sCase{320, 80, -320, -240, 5}, sCase{100, 400, 120, 40, 1500},
                           sCase{320, 470, 0, 100, 200}}) {
      SCOPED_TRACE(testing::Message() << be.bpp << " bits, lens at " << c.px + c.p4 << "," << c.py + c.p5
                                      << " depth " << c.depth);
      const int ex = c.px + c.p4, ey = c.py + c.p5;
      const int reach = std::max(ex >= 320 ? ex : 640 - ex, ey >= 240 ? ey : 480 - ey);
      const int radius = static_cast<int>(std::sqrt(2.0) * reach);
      const int side = (be.bpp == 16 ? 4 : 2) * radius, half = side / 2;
      DDSURFACEDATA square;
      ASSERT_TRUE(DDCreateSurface(&square, side, side, 0, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM));
      DDFillRect(&square, 0, 0, side, side, 0);
      PaintPattern(&frame, 640, 480);
      DDBlt(&square, half - ex, half - ey, 640, 480, &frame, 0, 0, 0);
      DDFillRect(&frame, 0, 0, 640, 480, 16);
      DDLens(&frame, ex, ey, radius, c.depth, &square, half, half, 0);
      DDReleaseSurface(&square);
      const std::vector<uint32_t> want = Pixels(&frame, 640, 480);
      PaintPattern(bb, 640, 480);
      DrawScreenEffect(bb, Shown(12, c.depth, 0, {10, 1500, 5, c.p4, c.p5}), c.px, c.py, nullptr);
      const std::vector<uint32_t> got = Pixels(bb, 640, 480);
      size_t bad = 0;
      for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i] && bad++ < 3) ADD_FAILURE() << "at " << i % 640 << "," << i / 640;
      EXPECT_EQ(bad, 0u);
      // The cases show colour 0 somewhere only where the lens reads past the frame.
      if (c.p4 == -320 && c.p5 == 0) {
        EXPECT_NE(std::count(got.begin(), got.end(), DDRGBFromPixel(PalNumToRGB(0)) & 0xFFFFFF), 0);
      }
    }
    // A character's lens, at its size and enlarged to the largest, with its offset: the
    // same picture as from the whole square, and the work made stays the picture's size.
    DDSURFACEDATA sheet;
    ASSERT_TRUE(DDCreateSurface(&sheet, 64, 32, 1));
    PaintPattern(&sheet, 64, 32);
    DDFillRect(&sheet, 32, 0, 32, 32, 70);
    DDFillRect(&sheet, 4, 4, 6, 6, 0);  // a see-through hole
    for (int t : {1, 3, 16}) {
      for (int off : {0, -16, 9}) {
        SCOPED_TRACE(testing::Message() << be.bpp << " bits, size " << t << ", offset " << off);
        const int w = 32 * t, depth = 30;
        const int p5 = -off / 2;
        const int ox = off * t, oy = p5 * t;
        const int radius = static_cast<int>(std::sqrt(2.0) * (std::max(std::abs(ox), std::abs(oy)) + w / 2));
        const bool narrow = be.backEnd == DD_BACKEND_DIRECTDRAW && be.bpp == 32;
        const int side = (narrow ? 2 : 4) * radius, half = side / 2;
        DDSURFACEDATA square, big;
        ASSERT_TRUE(DDCreateSurface(&square, side, side, 1, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM));
        ASSERT_TRUE(DDCreateSurface(&big, w, w, 1, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM));
        DDFillRect(&big, 0, 0, w, w, 0);
        DDBltStretch(&big, 0, 0, w, w, &sheet, 0, 0, 32, 32, 0);
        DDFillRect(&square, 0, 0, side, side, 0);
        DDBlt(&square, half - w / 2 - ox, half - w / 2 - oy, w, w, &big, 0, 0, 0);
        const int x = 60, y = 40;
        const int cx = x + w / 2 + ox, cy = y + w / 2 + oy;
        DDClear(bb, 2);
        DDLens(bb, cx, cy, radius, depth * t, &square, half, half, 1);
        const std::vector<uint32_t> want = Pixels(bb, 640, 480);
        DDReleaseSurface(&square);
        DDReleaseSurface(&big);
        DDClear(bb, 2);
        ASSERT_TRUE(DrawCharaEffect(bb, Shown(12, depth, 0, {10, 100, 5, off, p5}), &sheet, 0, 0, x, y, t, nullptr));
        EXPECT_TRUE(want == Pixels(bb, 640, 480));
        // No picture is larger than the largest character's, whatever was drawn before.
        EXPECT_LE(CharaLensWorkPixels(), int64_t{512} * 512);
      }
    }
    DDReleaseSurface(&sheet);
    DDReleaseSurface(&frame);
  }
}

// Enlarging (kind 11): the picture grows by e = current - 32 (truncated), centred with
// the half rounded down; an enlarged character (size t) by floor((current - 32) x t) / 2.
TEST(EffectDraw, EnlargeGrowsByTheCurrentWidthHalvedForEnlargedCharacters) {
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA sheet;
  ASSERT_TRUE(DDCreateSurface(&sheet, 32, 32, 1));
  DDFillRect(&sheet, 0, 0, 32, 32, 40);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  const uint32_t fill = DDRGBFromPixel(PalNumToRGB(40));
  const struct {
    int t;
    double current;
    int left, side;  // the drawn square, relative to the character's place
  } cases[] = {
      {1, 48, -8, 48},    {1, 20.5, 6, 21},  // e = -11: the half rounds down to -6
      {2, 48, -8, 80},    {3, 40, -6, 108},  {2, 20, 6, 52},  {2, 20.3, 6, 52},  // floor(-23.4) = -24
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.t << ", current " << c.current);
    DDClear(bb, 2);
    ASSERT_TRUE(DrawCharaEffect(bb, Shown(11, c.current), &sheet, 0, 0, 200, 200, c.t, nullptr));
    const int a = 200 + c.left, b = a + c.side - 1;
    EXPECT_EQ(At(a, a), fill);
    EXPECT_EQ(At(b, b), fill);
    EXPECT_NE(At(a - 1, a - 1), fill);
    EXPECT_NE(At(b + 1, b + 1), fill);
  }
  DDReleaseSurface(&sheet);
}

TEST(EffectDraw, ScreenShakeMovesTheFrameAndFillsTheStrip) {
  // The horizontal shake fills columns 0..o behind a frame moved right (the frame's own
  // first column included) and 640 + o onwards behind one moved left; the vertical one
  // fills just the rows the frame left. Marks on the frame's edges show where it went.
  testing_support::HeadlessEnv env;
  Layer l(32);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  const uint32_t fill = DDRGBFromPixel(PalNumToRGB(16));
  auto rgb = [](int n) { return DDRGBFromPixel(PalNumToRGB(static_cast<uint32_t>(n))); };
  struct sCase {
    int kind;
    double offset;
    int firstFilled, lastFilled;  // columns (kind 2) or rows (kind 3) showing the fill
    int probe, probeColour;       // a place just past the strip and the mark found there
  };
  for (const sCase& c : {sCase{2, 4.7, 0, 4, 5, 51}, sCase{2, -4.7, 636, 639, 635, 59}, sCase{3, 4.7, 0, 3, 4, 60},
                         sCase{3, -4.7, 476, 479, 475, 69}, sCase{2, 0.5, -1, -1, 0, 50}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " offset " << c.offset);
    DDClear(bb, 2);
    // Columns 0, 1 and 639 and rows 0 and 479 carry marks of their own.
    DDFillRect(bb, 0, 0, 1, 480, 50);
    DDFillRect(bb, 1, 0, 1, 480, 51);
    DDFillRect(bb, 639, 0, 1, 480, 59);
    DDFillRect(bb, 2, 0, 637, 1, 60);
    DDFillRect(bb, 2, 479, 637, 1, 69);
    sEffectShown s = Shown(c.kind, 1);
    s.e.offset = c.offset;
    DrawScreenEffect(bb, s, 320, 240, nullptr);
    for (int k = 0; k < (c.kind == 2 ? 640 : 480); ++k) {
      const uint32_t got = c.kind == 2 ? At(k, 200) : At(300, k);
      const bool inStrip = k >= c.firstFilled && k <= c.lastFilled;
      if (inStrip) EXPECT_EQ(got, fill) << "at " << k;
      else EXPECT_NE(got, fill) << "at " << k;
    }
    EXPECT_EQ(c.kind == 2 ? At(c.probe, 200) : At(300, c.probe), rgb(c.probeColour));
  }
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

// The screen enlarged at 640 (scale 1) is the frame as it was, whoever it follows.
TEST(EffectDraw, ScreenZoomAt640IsTheUnzoomedFramePerBackEnd) {
  testing_support::HeadlessEnv env;
  golden::MakeHalfTable();
  struct sBackEnd {
    const char* tag;
    int backEnd, bpp;
  };
  for (const sBackEnd& be : {sBackEnd{"dd8", DD_BACKEND_DIRECTDRAW, 8}, sBackEnd{"dd32", DD_BACKEND_DIRECTDRAW, 32},
                             sBackEnd{"d3d", DD_BACKEND_DIRECT3D, 32}}) {
    golden::sLayer l(be.backEnd, be.bpp, 640, 480);
    ASSERT_TRUE(l.ok) << be.tag;
    sEffectScene scene;
    for (auto [px, py] : {std::pair{320, 240}, std::pair{0, 0}, std::pair{639, 479}, std::pair{100, 400}}) {
      SCOPED_TRACE(testing::Message() << be.tag << " following (" << px << ", " << py << ")");
      scene.Ground();
      scene.Characters();
      const std::vector<uint32_t> plain = golden::Compose(640, 480);
      DrawScreenEffect(DDGetBackBuffer(), Shown(11, 640, 0, {10, 640, 1280}), px, py, nullptr);
      EXPECT_TRUE(golden::Compose(640, 480) == plain);
    }
  }
}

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
