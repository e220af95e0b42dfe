// Small scenes drawn headless by each back end, compared pixel for pixel with pictures
// kept in the repository (graphics/golden_support.h).
#include <gtest/gtest.h>

#include "graphics/golden_support.h"
#include "graphics/surface.h"
#include "test_support.h"

namespace {

using namespace golden;

// Plain blits, keyed blits hanging over every edge, a mirror, a stretch, fills, a circle.
void DrawSprites(bool d3d) {
  DDSURFACEDATA back, sheet, mirror;
  DDCreateSurfaceFromImage(&back, Backdrop(), "back", 0);
  DDCreateSurfaceFromImage(&sheet, Sheet(), "sheet", 1);
  DDCreateSurfaceFromImage(&mirror, Sheet(), "sheet", 1, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT,
                           d3d ? &sheet : nullptr, 1, 32, 0);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDBlt(bb, 0, 0, W, H, &back, 0, 0, 0);
  DDBlt(bb, 10, 10, 32, 32, &sheet, 0, 0, 1);
  DDBlt(bb, 50, 10, 32, 32, &mirror, 0, 0, 1);
  DDBlt(bb, 90, 10, 32, 32, &sheet, 32, 0, 0);  // opaque: the key colour shows
  DDBlt(bb, 126, 10, 32, 32, &mirror, 32, 0, 1);
  DDBlt(bb, -16, 60, 32, 32, &sheet, 32, 0, 1);
  DDBlt(bb, W - 16, 60, 32, 32, &sheet, 0, 0, 1);
  DDBlt(bb, 60, -20, 32, 32, &sheet, 32, 0, 1);
  DDBlt(bb, 100, H - 12, 32, 32, &sheet, 32, 0, 1);
  DDBltStretch(bb, 20, 50, 32, 32, &sheet, 40, 8, 16, 16, 1);
  DDFillRect(bb, 80, 50, 20, 8, 6);
  DDFillRect(bb, -5, H - 6, 30, 20, 2);
  DDCircle(bb, 120, 80, 14, 2);
  DDReleaseSurface(&back);
  DDReleaseSurface(&sheet);
  DDReleaseSurface(&mirror);
}

// Direct3D only: draw colour and operations, translucency, batching, virtual back buffer.
void DrawTints() {
  DDSURFACEDATA back, sheet, mirror;
  DDCreateSurfaceFromImage(&back, Backdrop(), "back", 0);
  DDCreateSurfaceFromImage(&sheet, Sheet(), "sheet", 1);
  DDCreateSurfaceFromImage(&mirror, Sheet(), "sheet", 1, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, &sheet, 1, 32, 0);
  DDSURFACEDATA* bb = DDGetBackBuffer();
  DDSetVirtualBack(true);
  DDBlt(bb, 0, 0, W, H, &back, 0, 0, 0);
  DDBltTinted(bb, 4, 4, 32, 32, &sheet, 32, 0, 1, 0xFFFF8080, D3DTOP_MODULATE);
  DDBltTinted(bb, 40, 4, 32, 32, &sheet, 32, 0, 1, 0xFF404040, D3DTOP_ADD);
  DDBltTinted(bb, 76, 4, 32, 32, &sheet, 32, 0, 1, 0xFF404040, D3DTOP_SUBTRACT);
  DDSetDrawColor(0x80FFFFFF);
  DDSetAlphaOp(D3DTOP_MODULATE);
  DDBlt(bb, 112, 4, 32, 32, &sheet, 32, 0, 1);  // half translucent
  DDResetAlphaOp();
  DDResetDrawColor();
  DDSetAlphaOp(D3DTOP_DISABLE);
  DDBlt(bb, 4, 44, 32, 32, &sheet, 0, 0, 1);  // alpha ignored: keyed texels show as black
  DDResetAlphaOp();
  // Batched: entries are grouped by texture in first-use order, so the second arrow is
  // drawn before the face of the other texture and ends up under it.
  DDSURFACEDATA other;
  DDCreateSurfaceFromImage(&other, Sheet(), "other", 1);
  DDBeginBatch();
  DDBlt(bb, 44, 40, 32, 32, &sheet, 0, 0, 1);
  DDBlt(bb, 56, 48, 32, 32, &other, 32, 0, 1);
  DDBlt(bb, 66, 56, 32, 32, &mirror, 0, 0, 1);  // an alias shares its owner's texture
  DDEndBatch();
  DDReleaseSurface(&other);
  DDBltStretch(bb, 110, 44, 48, 48, &sheet, 64, 0, -32, 32, 1);  // mirrored stretch, 1.5 times
  DDSetVirtualBack(false);
  DDReleaseSurface(&back);
  DDReleaseSurface(&sheet);
  DDReleaseSurface(&mirror);
}

// 8-bit DirectDraw: the same pixels under another hardware palette.
void DrawPaletteSwap() {
  DrawSprites(false);
  DDPALENTRY pal[256];
  const DDPALENTRY* hw = DDGetHardwarePalette();
  for (int i = 0; i < 256; ++i) pal[i] = DDPALENTRY{hw[i].blue, hw[i].red, hw[i].green, hw[i].flags};
  DDSetHardwarePalette(pal);
}

TEST(Golden, SpritesDirectDraw8) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 8);
  ASSERT_TRUE(l.ok);
  DrawSprites(false);
  CheckGolden("sprites_dd8", Compose());
}

TEST(Golden, SpritesDirectDraw16) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 16);
  ASSERT_TRUE(l.ok);
  DrawSprites(false);
  CheckGolden("sprites_dd16", Compose());
}

TEST(Golden, SpritesDirect3D) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECT3D, 32);
  ASSERT_TRUE(l.ok);
  DrawSprites(true);
  CheckGolden("sprites_d3d", Compose());
}

TEST(Golden, SameSceneSameOutputInBothFullColourBackEnds) {
  testing_support::HeadlessEnv env;
  std::vector<uint32_t> dd, d3d;
  {
    sLayer l(DD_BACKEND_DIRECTDRAW, 32);
    DrawSprites(false);
    dd = Compose();
  }
  {
    sLayer l(DD_BACKEND_DIRECT3D, 32);
    DrawSprites(true);
    d3d = Compose();
  }
  // Only the opaque copy of a keyed picture differs: Direct3D clears to the key colour
  // first, DirectDraw copies the key colour as it is; both show magenta there.
  ASSERT_EQ(dd.size(), d3d.size());
  int bad = 0;
  for (size_t i = 0; i < dd.size(); ++i)
    if (dd[i] != d3d[i] && bad++ < 5)
      ADD_FAILURE() << "at " << i % W << "," << i / W << std::hex << ": " << dd[i] << " vs " << d3d[i];
  EXPECT_EQ(bad, 0);
}

TEST(Golden, TintsBatchAndVirtualBackDirect3D) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECT3D, 32);
  ASSERT_TRUE(l.ok);
  DrawTints();
  CheckGolden("tints_d3d", Compose());
}

TEST(Golden, PaletteSwapDirectDraw8) {
  testing_support::HeadlessEnv env;
  sLayer l(DD_BACKEND_DIRECTDRAW, 8);
  ASSERT_TRUE(l.ok);
  DrawPaletteSwap();
  CheckGolden("palette_swap_dd8", Compose());
}

}  // namespace
