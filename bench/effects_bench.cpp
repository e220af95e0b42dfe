// Image effects on a full 640x480 picture in each back end, to compare with
// BM_Memcpy640x480 (graphics_bench): fades, tint, half, mosaic, wave, interlace and
// circle copy, rotation, lens and zoom.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/image_effects.h"
#include "graphics/surface.h"

namespace {

// Sets up the drawing layer for one back end and depth. It fills the common palette and the
// translucency table, then makes a 640x480 picture of 8x8 squares and copies it onto the back
// buffer, so every effect starts from the same frame. The destructor releases the picture before
// shutting the layer down.
struct Screen {
  DDSURFACEDATA pic;
  DDPALENTRY pal[256];
  Screen(int backEnd, int bpp) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    DDInit(p);
    DDPALENTRY* cp = DDGetCommonPalette();
    // Each channel wraps to 8 bits: for i = 40, red is 280 mod 256 = 24, green is 120 and blue is
    // 215.
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
    std::vector<uint8_t> t(65536);
    // Entry i is (i * 31) >> 3 kept to its low byte: i = 100 gives 3100 >> 3 = 387, stored as 131.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 31 >> 3);
    DDSetTranslucencyTable(t);
    DDCreateSurface(&pic, 640, 480, 1);
    for (int y = 0; y < 480; y += 8)
      for (int x = 0; x < 640; x += 8) DDFillRect(&pic, x, y, 8, 8, 1 + ((x / 8 + y / 8) % 250));
    DDBlt(DDGetBackBuffer(), 0, 0, 640, 480, &pic, 0, 0, 0);
  }
  ~Screen() {
    DDReleaseSurface(&pic);
    DDRelease();
  }
  DDSURFACEDATA* Back() { return DDGetBackBuffer(); }
};

enum eWhat { kFade, kTint, kHalf, kMosaic, kWave, kInterlace, kCircle, kRotate, kLens, kZoom };

void BM_Effect(benchmark::State& state, int backEnd, int bpp, eWhat what) {
  Screen s(backEnd, bpp);
  // Counts iterations so the wave's phase can change from one pass to the next.
  int n = 0;
  for (auto _ : state) {
    ++n;
    switch (what) {
      case kFade: DDFadeOut(s.pal, 0, 255, 0, 0, 0, 10, DDGetCommonPalette(), 0); break;
      case kTint: DDTint(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 1, DDGetTranslucencyTable(), 20, 2); break;
      case kHalf: DDBltHalf(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 1, DDGetTranslucencyTable()); break;
      case kMosaic: DDMosaic(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 8, 0); break;
      // The phase is n % 360, so it steps by one each pass and wraps after 360 iterations.
      case kWave: DDWave(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 4, 32, n % 360, 8, 0, 0); break;
      case kInterlace: DDInterlace(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 32, 24, 0, 0); break;
      case kCircle: DDCircleCopy(s.Back(), 320, 240, 320, 240, 300, 8, &s.pic, 320, 240, 0); break;
      case kRotate: DDRotate(s.Back(), 320, 240, &s.pic, 0, 0, 640, 480, 320, 240, 37, 0); break;
      case kLens: DDLens(s.Back(), 320, 240, 400, 300, &s.pic, 320, 240, 0); break;
      case kZoom: DDBltStretch(s.Back(), 0, 0, 640, 480, &s.pic, 160, 120, 320, 240, 1); break;
    }
    benchmark::DoNotOptimize(DDGetPixels(s.Back()));
  }
}

// Registers four runs of one effect: DirectDraw at 8, 16 and 32 bits and Direct3D at 32, named
// like BM_Effect/Fade_DirectDraw8.
#define VSN_EFFECT_BENCH(name, what)                                                     \
  BENCHMARK_CAPTURE(BM_Effect, name##_DirectDraw8, DD_BACKEND_DIRECTDRAW, 8, what);   \
  BENCHMARK_CAPTURE(BM_Effect, name##_DirectDraw16, DD_BACKEND_DIRECTDRAW, 16, what); \
  BENCHMARK_CAPTURE(BM_Effect, name##_DirectDraw32, DD_BACKEND_DIRECTDRAW, 32, what); \
  BENCHMARK_CAPTURE(BM_Effect, name##_Direct3D, DD_BACKEND_DIRECT3D, 32, what)

VSN_EFFECT_BENCH(Fade, kFade);
VSN_EFFECT_BENCH(Tint, kTint);
VSN_EFFECT_BENCH(Half, kHalf);
VSN_EFFECT_BENCH(Mosaic, kMosaic);
VSN_EFFECT_BENCH(Wave, kWave);
VSN_EFFECT_BENCH(Interlace, kInterlace);
VSN_EFFECT_BENCH(CircleCopy, kCircle);
VSN_EFFECT_BENCH(Rotate, kRotate);
VSN_EFFECT_BENCH(Lens, kLens);
VSN_EFFECT_BENCH(Zoom, kZoom);

// The 8-bit half over a picture without runs (every pixel its own colour): the case the
// run-wise lookup cannot shorten, to read beside Half_DirectDraw8 (8 x 8 blocks).
void BM_HalfNoise_DirectDraw8(benchmark::State& state) {
  Screen s(DD_BACKEND_DIRECTDRAW, 8);
  DDPIXELS* px = DDGetPixels(&s.pic);
  uint32_t v = 1;
  for (int y = 0; y < px->height; ++y)
    for (int x = 0; x < px->width; ++x) {
      // A linear congruential step; its top byte gives pixel values from 0 to 255.
      v = v * 1664525u + 1013904223u;
      px->Row(y)[x] = static_cast<uint8_t>(v >> 24);
    }
  // The back buffer starts as a copy of the noise picture.
  DDBlt(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 0);
  for (auto _ : state) {
    DDBltHalf(s.Back(), 0, 0, 640, 480, &s.pic, 0, 0, 1, DDGetTranslucencyTable());
    benchmark::DoNotOptimize(DDGetPixels(s.Back()));
  }
}
BENCHMARK(BM_HalfNoise_DirectDraw8);

}  // namespace
