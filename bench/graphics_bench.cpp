// One frame of each back end against the cost of copying one frame of memory. The frame
// is the demo game's first stage, drawn with the demo's pictures: backgrounds, blocks,
// the hero, enemies, lifts and coins.
#include <memory>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "graphics/bmp.h"
#include "authoring/demo_art.h"
#include "graphics/surface.h"
#include "authoring/demo_stages.h"
#include "scenes/stage_draw.h"
#include "engine/stage_setup.h"
#include "engine/stage_world.h"

namespace {

// Each iteration copies 640 * 480 * 4 = 1,228,800 bytes, the size of one 32-bit frame.
void BM_Memcpy640x480(benchmark::State& state) {
  std::vector<uint32_t> a(640 * 480, 0x123456), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy640x480);

// Holds one drawable demo frame. The constructor starts the drawing layer, loads ten demo pictures
// as surfaces, points the draw sources at them, builds the demo's first stage and plays it into
// motion. Draw renders the world to the back buffer, presents it and composes the result into out,
// so every back end ends with the same 640x480 buffer.
struct Scene {
  std::array<DDSURFACEDATA, 10> s;
  sStageDrawSources src;
  cStageWorld world;
  std::unique_ptr<cStageDrawer> drawer;
  std::vector<uint32_t> out = std::vector<uint32_t>(640 * 480);

  Scene(int backEnd, int bpp) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    DDInit(p);
    const auto pal = DemoPalette();
    DDPALENTRY* cp = DDGetCommonPalette();
    // Palette values are packed as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99,
    // each cast keeping the low byte.
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
    const bool d3d = backEnd == DD_BACKEND_DIRECT3D;
    // Round-trips the picture through an 8-bit BMP encode and decode to get an image; a mirror
    // surface is given its source only under Direct3D.
    auto load = [&](DDSURFACEDATA& sd, const sDemoPicture& pic, DDSURFACEDATA* mirrorOf = nullptr, int key = 1) {
      cBmpImage img;
      DecodeBmp(EncodeBmp8(pic.width, pic.height, pal, pic.px), img);
      if (mirrorOf)
        DDCreateSurfaceFromImage(&sd, img, "m", key, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, d3d ? mirrorOf : nullptr,
                                 1, 32, 0);
      else
        DDCreateSurfaceFromImage(&sd, img, "p", key, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, nullptr, 1);
    };
    load(s[0], DemoBlockSheet());
    load(s[1], DemoHeroSheet());
    // Surfaces 2, 4 and 6 are the mirrors of surfaces 1, 3 and 5.
    load(s[2], DemoHeroSheet(), &s[1]);
    load(s[3], DemoEnemySheet());
    load(s[4], DemoEnemySheet(), &s[3]);
    load(s[5], DemoLiftSheet());
    load(s[6], DemoLiftSheet(), &s[5]);
    load(s[7], DemoItemSheet());
    load(s[8], DemoStatusPicture());
    load(s[9], DemoBackground());
    src.block = &s[0];
    src.chara[0] = &s[1];
    src.charaMirror[0] = &s[2];
    src.chara[1] = &s[3];
    src.charaMirror[1] = &s[4];
    src.chara[2] = &s[5];
    src.charaMirror[2] = &s[6];
    src.item = &s[7];
    src.status = &s[8];
    src.back[0] = &s[9];
    // The drawer is built from src, so every pointer must be set first.
    drawer = std::make_unique<cStageDrawer>(src);
    const sStageDesc d = MakeStageDesc(DemoStage(0));
    world.SetStage(d);
    // Configured with the same description the world was given.
    drawer->Configure(d);
    // Into play, the camera a little way along the map.
    for (int f = 0; f < 30; ++f) world.PlayFrame(sFrameInput{});
    // The camera is shifted 200 along the map.
    world.m_Camera[0].m_dPos += 200;
  }
  ~Scene() {
    // All ten surfaces are released before the layer itself.
    for (DDSURFACEDATA& sd : s) DDReleaseSurface(&sd);
    DDRelease();
  }

  void Draw() {
    drawer->Draw(world, DDGetBackBuffer());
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
// DirectDraw at 8 and 32 bits, Direct3D at 32.
BENCHMARK_CAPTURE(BM_DrawFrame, DirectDraw, DD_BACKEND_DIRECTDRAW, 8);
BENCHMARK_CAPTURE(BM_DrawFrame, DirectDraw32, DD_BACKEND_DIRECTDRAW, 32);
BENCHMARK_CAPTURE(BM_DrawFrame, Direct3D, DD_BACKEND_DIRECT3D, 32);

// The same frame with a screen effect running (a wave across the rows).
void BM_DrawFrameScreenEffect(benchmark::State& state, int backEnd, int bpp) {
  Scene scene(backEnd, bpp);
  auto t = std::make_shared<sPreparedEffects>();
  // The table holds two prepared screen effects; forward and backward share the same list.
  t->screenForward = {PrepareScreenEffect(0, {}, false), PrepareScreenEffect(6, {10000, 32, 32, 4, 8}, false)};
  t->screenBackward = t->screenForward;
  scene.world.m_pEffects = t;
  scene.world.StartScreenEffect(1, 0, 1);
  for (auto _ : state) {
    // The effect state is advanced before each draw, so the wave moves from one frame to the next.
    scene.world.AdvanceEffects();
    scene.Draw();
    benchmark::DoNotOptimize(scene.out.data());
  }
}
BENCHMARK_CAPTURE(BM_DrawFrameScreenEffect, DirectDraw, DD_BACKEND_DIRECTDRAW, 8);
BENCHMARK_CAPTURE(BM_DrawFrameScreenEffect, DirectDraw32, DD_BACKEND_DIRECTDRAW, 32);
BENCHMARK_CAPTURE(BM_DrawFrameScreenEffect, Direct3D, DD_BACKEND_DIRECT3D, 32);

}  // namespace
