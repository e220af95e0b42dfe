// Small scenes drawn headless by each back end, compared pixel for pixel with pictures
// kept in the repository. Set VESSORIN_UPDATE_GOLDEN=1 to write missing or changed
// pictures (then look at each one before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "graphics/bmp.h"
#include "graphics/png.h"
#include "graphics/surface.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 160, H = 120;

std::vector<uint32_t> Palette() {
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = (uint32_t((i * 5) & 255) << 16) | (uint32_t((i * 3) & 255) << 8) | ((i * 11) & 255);
  pal[0] = 0xFF00FF;  // the transparent colour
  pal[1] = 0x000000;
  pal[2] = 0xFFFFFF;
  pal[3] = 0x3050A0;  // sky
  pal[4] = 0x60A040;  // grass
  pal[5] = 0xE04030;  // red
  pal[6] = 0xF0D040;  // yellow
  pal[7] = 0x2040F0;  // blue
  return pal;
}

struct Layer {
  Layer(int backEnd, int bpp) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    p.nWidth = W;
    p.nHeight = H;
    ok = DDInit(p);
    const auto pal = Palette();
    DDPALENTRY* cp = DDGetCommonPalette();
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
  }
  ~Layer() { DDRelease(); }
  bool ok = false;
};

// A 64x32 sheet of two 32x32 cells: an arrow pointing right (cell 0) and a face (cell 1),
// each on the transparent colour.
cBmpImage Sheet() {
  std::vector<uint8_t> px(64 * 32, 0);
  auto put = [&](int x, int y, uint8_t c) { px[y * 64 + x] = c; };
  for (int y = 12; y < 20; ++y)
    for (int x = 4; x < 20; ++x) put(x, y, 5);
  for (int y = 4; y < 28; ++y)
    for (int x = 20; x < 20 + (12 - std::abs(y - 16)); ++x) put(x, y, 6);
  for (int y = 4; y < 28; ++y)
    for (int x = 36; x < 60; ++x) {
      const int dx = x - 48, dy = y - 16;
      if (dx * dx + dy * dy < 140) put(x, y, 7);
    }
  put(42, 12, 2), put(43, 12, 2), put(50, 12, 2), put(51, 12, 2);
  for (int x = 40; x < 50; ++x) put(x, 21, 1);  // a mouth set to the left: shows mirroring
  cBmpImage img;
  DecodeBmp(EncodeBmp8(64, 32, Palette(), px), img);
  return img;
}

cBmpImage Backdrop() {
  std::vector<uint8_t> px(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px[y * W + x] = y < 90 ? 3 : (((x / 8 + y / 8) & 1) ? 4 : 16 + (x & 15));
  cBmpImage img;
  DecodeBmp(EncodeBmp8(W, H, Palette(), px), img);
  return img;
}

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

std::vector<uint32_t> Compose() {
  std::vector<uint32_t> full(640 * 480);
  DDPresent();
  DDComposeFrame(full.data());
  std::vector<uint32_t> out(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out[y * W + x] = full[y * 640 + x];
  return out;
}

void CheckGolden(const std::string& name, const std::vector<uint32_t>& got) {
  const fs::path file = fs::path(VESSORIN_SOURCE_DIR) / "tests/graphics/golden" / (name + ".png");
  const char* update = std::getenv("VESSORIN_UPDATE_GOLDEN");
  int w = 0, h = 0;
  std::vector<uint32_t> want;
  const bool have = ReadPngFile(file, w, h, want);
  if (update && *update == '1') {
    bool same = have && w == W && h == H;
    for (size_t i = 0; same && i < got.size(); ++i) same = (want[i] & 0xFFFFFF) == got[i];
    if (!same) {
      ASSERT_TRUE(WritePngFile(file, W, H, got.data())) << file;
    }
    return;
  }
  ASSERT_TRUE(have) << "missing golden picture " << file;
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if ((want[i] & 0xFFFFFF) != got[i] && bad++ < 5)
      ADD_FAILURE() << name << " differs at " << i % W << "," << i / W << std::hex << ": " << got[i] << " vs " << want[i];
  EXPECT_EQ(bad, 0) << name;
}

TEST(Golden, SpritesDirectDraw8) {
  testing_support::HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECTDRAW, 8);
  ASSERT_TRUE(l.ok);
  DrawSprites(false);
  CheckGolden("sprites_dd8", Compose());
}

TEST(Golden, SpritesDirectDraw16) {
  testing_support::HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECTDRAW, 16);
  ASSERT_TRUE(l.ok);
  DrawSprites(false);
  CheckGolden("sprites_dd16", Compose());
}

TEST(Golden, SpritesDirect3D) {
  testing_support::HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECT3D, 32);
  ASSERT_TRUE(l.ok);
  DrawSprites(true);
  CheckGolden("sprites_d3d", Compose());
}

TEST(Golden, SameSceneSameOutputInBothFullColourBackEnds) {
  testing_support::HeadlessEnv env;
  std::vector<uint32_t> dd, d3d;
  {
    Layer l(DD_BACKEND_DIRECTDRAW, 32);
    DrawSprites(false);
    dd = Compose();
  }
  {
    Layer l(DD_BACKEND_DIRECT3D, 32);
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
  Layer l(DD_BACKEND_DIRECT3D, 32);
  ASSERT_TRUE(l.ok);
  DrawTints();
  CheckGolden("tints_d3d", Compose());
}

TEST(Golden, PaletteSwapDirectDraw8) {
  testing_support::HeadlessEnv env;
  Layer l(DD_BACKEND_DIRECTDRAW, 8);
  ASSERT_TRUE(l.ok);
  DrawPaletteSwap();
  CheckGolden("palette_swap_dd8", Compose());
}

}  // namespace
