/*
 * Builds the shared fixtures for the golden picture tests: a fixed 256-colour test palette, a
 * drawing layer started with it, a nearest-colour translucency table, two 8-bit pictures passed
 * through BMP encoding, and the capture and PNG comparison of a presented frame. A test makes an
 * sLayer, draws, reads back the frame's top-left with Compose, then calls CheckGolden to compare
 * it or, with VESSORIN_UPDATE_GOLDEN=1, rewrite the stored PNG.
 */
#include "graphics/golden_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "graphics/image_effects.h"
#include "graphics/png.h"

namespace fs = std::filesystem;

namespace golden {

std::vector<uint32_t> Palette() {
  std::vector<uint32_t> pal(256);
  // Entries past 7 follow fixed multipliers: index 10 gives red 50, green 30, blue 110, that is
  // 0x321E6E.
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

bool InitPaletteLayer(const DDINITPARAMS& params, const std::vector<uint32_t>& pal) {
  const bool ok = DDInit(params);
  DDPALENTRY* cp = DDGetCommonPalette();
  // At most 256 entries are copied; a shorter pal leaves the remaining common palette entries
  // untouched.
  for (size_t i = 0; i < 256 && i < pal.size(); ++i)
    cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
  DDSetHardwarePalette(cp);
  DDSetTransmit(255, 0, 255);
  return ok;
}

sLayer::sLayer(int backEnd, int bpp, int w, int h) {
  DDINITPARAMS p;
  p.nBackEnd = backEnd;
  p.nBpp = bpp;
  p.nWidth = w;
  p.nHeight = h;
  ok = InitPaletteLayer(p, Palette());
  DDResetFades();
}

sLayer::~sLayer() { DDRelease(); }

void MakeHalfTable() {
  const auto pal = Palette();
  std::vector<uint8_t> t(65536);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // The search starts at 1, so the transparent colour 0 is never picked as a mix; on a tie the
      // lower index stays, because only a strictly smaller distance replaces best.
      int best = 1, bestD = 1 << 30;
      // Channel averages truncate: red 255 mixed with 0 gives 127.
      const int r = (((pal[a] >> 16) & 255) + ((pal[b] >> 16) & 255)) / 2;
      const int g = (((pal[a] >> 8) & 255) + ((pal[b] >> 8) & 255)) / 2;
      const int bl = ((pal[a] & 255) + (pal[b] & 255)) / 2;
      for (int i = 1; i < 256; ++i) {
        const int dr = int((pal[i] >> 16) & 255) - r, dg = int((pal[i] >> 8) & 255) - g, db = int(pal[i] & 255) - bl;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = i;
      }
      // The table is indexed as a + b * 256, so the first colour varies fastest.
      t[static_cast<size_t>(a + b * 256)] = static_cast<uint8_t>(best);
    }
  DDSetTranslucencyTable(t);
}

cBmpImage Sheet() {
  std::vector<uint8_t> px(64 * 32, 0);
  auto put = [&](int x, int y, uint8_t c) { px[y * 64 + x] = c; };
  // The arrow is an 8-row shaft plus a triangle whose width 12 - |y - 16| peaks at 12 on row 16.
  for (int y = 12; y < 20; ++y)
    for (int x = 4; x < 20; ++x) put(x, y, 5);
  for (int y = 4; y < 28; ++y)
    for (int x = 20; x < 20 + (12 - std::abs(y - 16)); ++x) put(x, y, 6);
  for (int y = 4; y < 28; ++y)
    for (int x = 36; x < 60; ++x) {
      const int dx = x - 48, dy = y - 16;
      // The face is a disc of radius just under 12 around (48, 16); its mouth spans x 40 to 49,
      // mostly left of that centre.
      if (dx * dx + dy * dy < 140) put(x, y, 7);
    }
  put(42, 12, 2), put(43, 12, 2), put(50, 12, 2), put(51, 12, 2);
  for (int x = 40; x < 50; ++x) put(x, 21, 1);
  cBmpImage img;
  // Encoding and decoding the pixels makes the picture arrive the same way a loaded BMP file does.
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

const sBackEnd kBackEnds[3] = {
    {"dd8", DD_BACKEND_DIRECTDRAW, 8}, {"dd16", DD_BACKEND_DIRECTDRAW, 16}, {"d3d", DD_BACKEND_DIRECT3D, 32}};

std::vector<uint32_t> Compose(int w, int h) {
  std::vector<uint32_t> full(640 * 480);
  // The frame is presented first so the composed picture holds the drawing just done; w and h must
  // not exceed 640x480.
  DDPresent();
  DDComposeFrame(full.data());
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = full[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF;
  return out;
}

void CheckGolden(const std::string& name, const std::vector<uint32_t>& got, const std::string& folder, int w,
                 int h) {
  const fs::path file = fs::path(VESSORIN_SOURCE_DIR) / folder / (name + ".png");
  const char* update = std::getenv("VESSORIN_UPDATE_GOLDEN");
  int fw = 0, fh = 0;
  std::vector<uint32_t> want;
  const bool have = ReadPngFile(file, fw, fh, want);
  ASSERT_EQ(got.size(), static_cast<size_t>(w) * h) << name;
  // Update mode writes only a missing, resized or changed picture and returns without comparing.
  if (update && *update == '1') {
    bool same = have && fw == w && fh == h;
    for (size_t i = 0; same && i < got.size(); ++i) same = (want[i] & 0xFFFFFF) == got[i];
    if (!same) {
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(WritePngFile(file, w, h, got.data())) << file;
    }
    return;
  }
  ASSERT_TRUE(have) << "missing golden picture " << file;
  ASSERT_EQ(fw, w);
  ASSERT_EQ(fh, h);
  int bad = 0;
  // Every mismatch raises bad, but only the first five are reported.
  for (size_t i = 0; i < got.size(); ++i)
    if ((want[i] & 0xFFFFFF) != got[i] && bad++ < 5)
      ADD_FAILURE() << name << " differs at " << i % w << "," << i / w << std::hex << ": " << got[i] << " vs " << want[i];
  EXPECT_EQ(bad, 0) << name;
}

}  // namespace golden
