// One frame of each back end against the cost of copying one frame of memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/bmp.h"
#include "graphics/surface.h"

namespace {

void BM_Memcpy640x480(benchmark::State& state) {
  std::vector<uint32_t> a(640 * 480, 0x123456), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy640x480);

// A stage-like scene: background, a sprite sheet with 16- and 32-dot cells (colour-keyed
// border), its mirror, and a status bar.
struct Scene {
  DDSURFACEDATA back, sheet, mirror, status;
  std::vector<uint32_t> out = std::vector<uint32_t>(640 * 480);

  explicit Scene(int backEnd, int bpp) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    DDInit(p);
    std::vector<uint32_t> pal(256);
    for (int i = 0; i < 256; ++i) pal[i] = (uint32_t(i * 37 & 255) << 16) | (uint32_t(i * 91 & 255) << 8) | (i * 13 & 255);
    pal[0] = 0xFF00FF;
    DDPALENTRY* cp = DDGetCommonPalette();
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
    cBmpImage img;
    std::vector<uint8_t> idx(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) idx[y * 640 + x] = static_cast<uint8_t>(16 + ((x / 40 + y / 30) & 63));
    DecodeBmp(EncodeBmp8(640, 480, pal, idx), img);
    DDCreateSurfaceFromImage(&back, img, "back", 0);
    std::vector<uint8_t> cells(256 * 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const int cx = x % 32, cy = y % 32;
        const bool edge = cx < 4 || cy < 4 || cx > 27 || cy > 27;
        cells[y * 256 + x] = edge ? 0 : static_cast<uint8_t>(80 + (x / 32) * 8 + cy / 4);
      }
    DecodeBmp(EncodeBmp8(256, 256, pal, cells), img);
    DDCreateSurfaceFromImage(&sheet, img, "sheet", 1);
    DDCreateSurfaceFromImage(&mirror, img, "sheet", 1, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT,
                             backEnd == DD_BACKEND_DIRECT3D ? &sheet : nullptr, 1, 32, 0);
    std::vector<uint8_t> bar(640 * 48, 200);
    DecodeBmp(EncodeBmp8(640, 48, pal, bar), img);
    DDCreateSurfaceFromImage(&status, img, "status", 1);
  }
  ~Scene() {
    DDReleaseSurface(&back);
    DDReleaseSurface(&sheet);
    DDReleaseSurface(&mirror);
    DDReleaseSurface(&status);
    DDRelease();
  }

  void Draw() {
    DDSURFACEDATA* bb = DDGetBackBuffer();
    DDBlt(bb, 0, 0, 640, 480, &back, 0, 0, 0);
    DDBeginBatch();
    for (int i = 0; i < 300; ++i) {
      const int size = (i % 3 == 0) ? 32 : 16;
      const int x = (i * 97) % 660 - 10, y = (i * 53) % 500 - 10;
      DDSURFACEDATA* src = (i % 4 == 0) ? &mirror : &sheet;
      DDBlt(bb, x, y, size, size, src, (i % 8) * 32, ((i / 8) % 8) * 32, 1);
    }
    DDEndBatch();
    DDBlt(bb, 0, 432, 640, 48, &status, 0, 0, 1);
    DDPresent();
    DDComposeFrame(out.data());
  }
};

void BM_DrawFrame(benchmark::State& state, int backEnd, int bpp) {
  Scene scene(backEnd, bpp);
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.out.data());
  }
}
BENCHMARK_CAPTURE(BM_DrawFrame, DirectDraw, DD_BACKEND_DIRECTDRAW, 8);
BENCHMARK_CAPTURE(BM_DrawFrame, DirectDraw32, DD_BACKEND_DIRECTDRAW, 32);
BENCHMARK_CAPTURE(BM_DrawFrame, Direct3D, DD_BACKEND_DIRECT3D, 32);

}  // namespace
