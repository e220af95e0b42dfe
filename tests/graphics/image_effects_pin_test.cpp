// The exact pixels of every image effect that has a fast path, per back end and pixel
// depth, over rectangles cut by every edge (widths 1, 2, 15, 16, 17, sources and
// destinations partly outside, a surface drawn onto itself, with and without the
// transparent colour). The fast paths must keep every byte: each back end's results are
// folded into one pinned hash, and a changed hash names the primitive and back end.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/bmp.h"
#include "graphics/image_effects.h"
#include "graphics/surface.h"
#include "test_support.h"

namespace {

// Every scene's back buffer is 160 by 120, and kRects are cut against these edges: {101, 3, 59,
// 117} ends exactly at x 160 and y 120.
constexpr int W = 160, H = 120;

// One back end and pixel depth to pin. The tag becomes the suffix of the kPins key, as in
// "alpha_dd565".
struct sBack {
  const char* tag;
  int backEnd, bpp;
  // Goes to DDINITPARAMS::bRgb555 and is the only field that tells dd555 from dd565.
  bool rgb555;
};
// Four DirectDraw depths, with 16 bits given twice (565 and 555), and Direct3D at 32 bits only.
// Every case runs over all five.
const sBack kBacks[] = {{"dd8", DD_BACKEND_DIRECTDRAW, 8, false},
                        {"dd565", DD_BACKEND_DIRECTDRAW, 16, false},
                        {"dd555", DD_BACKEND_DIRECTDRAW, 16, true},
                        {"dd32", DD_BACKEND_DIRECTDRAW, 32, false},
                        {"d3d", DD_BACKEND_DIRECT3D, 32, false}};

// A 32-bit xorshift step that advances the seed in place. From a non-zero seed it never reaches
// zero, so each seed used here (77, 5, 11, 23, 31) gives a fixed, endless sequence that keeps the
// pins stable from run to run.
uint32_t Mix(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// The 256 colours as 0xRRGGBB. They are the same on every call, so the pictures and the common
// palette agree.
std::vector<uint32_t> Palette() {
  std::vector<uint32_t> pal(256);
  uint32_t s = 77;
  for (uint32_t& c : pal) c = Mix(s) & 0xFFFFFF;
  // Entry 0 is the colour DDSetTransmit names (255, 0, 255), so palette number 0 is the
  // transparent one in every picture.
  pal[0] = 0xFF00FF;
  // Entry 6 gets a fixed colour because the tint case tints with palette number 6.
  pal[6] = 0x20E0C0;
  return pal;
}

// A picture of palette numbers; `holes` of every 4 pixels (about) are the transparent colour.
cBmpImage Picture(int w, int h, uint32_t seed, int holes) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (uint8_t& p : px) {
    const uint32_t r = Mix(seed);
    // The low two bits of r decide a hole. With holes 1, r % 4 is 0 for about one pixel in four.
    // Other pixels get 1..255 and never 0, so holes are the only transparent pixels.
    p = static_cast<int>(r % 4) < holes ? 0 : static_cast<uint8_t>(1 + (r >> 8) % 255);
  }
  cBmpImage img;
  // Goes through the 8-bit BMP encoder and decoder, so the surfaces are built from a decoded image
  // as a loaded picture would be.
  DecodeBmp(EncodeBmp8(w, h, Palette(), px), img);
  return img;
}

// Sets up one back end with a fixed palette, key colour and translucency table, plus three
// pictures. Construct it before any drawing. The destructor releases the surfaces before
// DDRelease.
struct sScene {
  DDSURFACEDATA back, sheet, half;
  explicit sScene(const sBack& b) {
    DDINITPARAMS p;
    p.nBackEnd = b.backEnd;
    p.nBpp = b.bpp;
    p.nWidth = W;
    p.nHeight = H;
    p.bRgb555 = b.rgb555;
    DDInit(p);
    const auto pal = Palette();
    DDPALENTRY* cp = DDGetCommonPalette();
    for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
    DDSetHardwarePalette(cp);
    DDSetTransmit(255, 0, 255);
    // A random table of exactly 65536 bytes, the only size DDSetTranslucencyTable accepts. It is
    // seeded, so every run fills it the same way.
    std::vector<uint8_t> t(65536);
    uint32_t s = 5;
    for (uint8_t& v : t) v = static_cast<uint8_t>(Mix(s));
    DDSetTranslucencyTable(t);
    // Resets the fade state before each scene, so the fade case does not depend on what ran before
    // it.
    DDResetFades();
    // The backdrop has no holes (holes 0). The 67 by 37 sheet is about a quarter transparent and
    // half about a half. Only the backdrop is made with 0 as the last argument.
    DDCreateSurfaceFromImage(&back, Picture(W, H, 11, 0), "back", 0);
    DDCreateSurfaceFromImage(&sheet, Picture(67, 37, 23, 1), "sheet", 1);
    DDCreateSurfaceFromImage(&half, Picture(W, H, 31, 2), "half", 1);
  }
  // Surfaces are released before DDRelease is called.
  ~sScene() {
    DDReleaseSurface(&back);
    DDReleaseSurface(&sheet);
    DDReleaseSurface(&half);
    DDRelease();
  }
  // The backdrop, with (under Direct3D) see-through and half-see-through texels laid over
  // it, so a back buffer used as a source has every kind of alpha.
  void Reset() {
    DDSURFACEDATA* bb = DDGetBackBuffer();
    // The whole backdrop goes down first, so every draw starts from the same pixels and earlier
    // draws never pile up.
    DDBlt(bb, 0, 0, W, H, &back, 0, 0, 0);
    // The top half is blended at level 100 with the key on. The bottom half is copied with the key
    // off, so below y 60 the half picture's holes are copied as they are.
    DDBltAlpha(bb, 0, 0, W, H / 2, &half, 0, 0, 1, DDGetTranslucencyTable(), 100);
    DDBlt(bb, 0, H / 2, W, H / 2, &half, 0, H / 2, 0);
  }
};

// Folds bytes into one 64-bit value by xor-ing them in and then multiplying by a fixed odd
// constant, so both the content and its order change the result.
struct sHash {
  uint64_t h = 1469598103934665603ull;
  // Eight bytes a step (then the rest one by one): pictures are large.
  void Add(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    size_t i = 0;
    // memcpy reads each 8-byte word whatever the alignment of the row pointer.
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, b + i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the effect's return value, so a changed result code moves the pin even when the pixels
  // agree.
  void AddInt(int v) { Add(&v, sizeof v); }
  void AddBack() {
    const DDPIXELS* px = DDGetPixels(DDGetBackBuffer());
    // Only width * bpp / 8 bytes of each row are hashed, so any bytes past the last pixel of a row
    // never reach the hash. For example, 160 pixels at 16 bits give 320 bytes a row.
    for (int y = 0; y < px->height; ++y) Add(px->Row(y), static_cast<size_t>(px->width) * px->bpp / 8);
  }
};

// A destination corner, a size used for both surfaces, and a source corner.
struct sRect {
  int dx, dy, w, h, sx, sy;
};
// Cut by every edge: whole pictures, one pixel, widths around a register's lanes, both
// pictures' far sides, negative corners.
const sRect kRects[] = {{0, 0, W, H, 0, 0},     {-5, -3, 40, 30, 0, 0},  {150, 110, 20, 20, 3, 4},
                        {10, 10, 1, 1, 5, 5},    {7, 9, 2, 17, 60, 0},    {3, 5, 15, 16, -4, -2},
                        {20, 30, 16, 15, 50, 20}, {33, 44, 17, 33, 1, 1}, {-20, 5, 67, 37, 0, 0},
                        {101, 3, 59, 117, 13, 7}, {2, 2, 158, 1, 0, 36}};

using RectFn = std::function<int(DDSURFACEDATA* dst, const sRect& r, DDSURFACEDATA* src, int trans)>;

// Every rectangle from the sheet and from the back buffer itself, keyed and not.
void ForEachRect(sScene& sc, sHash& hash, const RectFn& f) {
  DDSURFACEDATA* bb = DDGetBackBuffer();
  // 11 rectangles × 2 sources × 2 key settings gives 44 draws per call, each hashed as its return
  // value followed by the whole back buffer.
  for (const sRect& r : kRects)
    for (DDSURFACEDATA* src : {&sc.sheet, bb})
      for (int trans : {0, 1}) {
        // Reset before each draw so every hash entry depends on one call only. Without it, a draw
        // that uses the back buffer as its source would read the previous draw's result.
        sc.Reset();
        hash.AddInt(f(bb, r, src, trans));
        hash.AddBack();
      }
}

using Case = std::function<void(sScene&, sHash&)>;

std::map<std::string, Case> Cases() {
  std::map<std::string, Case> c;
  c["alpha"] = [](sScene& sc, sHash& h) {
    // Levels 0, 1 and 255 plus two in between: 5 × 44 draws.
    for (int level : {0, 1, 128, 200, 255})
      ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
        return DDBltAlpha(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, t, DDGetTranslucencyTable(), level);
      });
  };
  c["half"] = [](sScene& sc, sHash& h) {
    ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
      return DDBltHalf(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, t, DDGetTranslucencyTable());
    });
  };
  c["tint"] = [](sScene& sc, sHash& h) {
    // Six levels, each with palette number 6 (fixed in Palette) and with 0, the transparent one.
    for (int level : {0, 1, 2, 4, 5, 9})
      for (int pal : {6, 0})
        ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
          return DDTint(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, t, DDGetTranslucencyTable(), pal, level);
        });
  };
  c["mosaic"] = [](sScene& sc, sHash& h) {
    // Block sizes of 1 and 16 plus two sizes between them.
    for (int b : {1, 3, 8, 16})
      ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
        return DDMosaic(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, b, t);
      });
  };
  c["wave"] = [](sScene& sc, sHash& h) {
    for (int axis : {0, 1})
      for (int band : {1, 3, 8})
        for (int phase : {0, 301})
          ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
            return DDWave(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, 2, 5, phase, band, t, axis);
          });
  };
  c["interlace"] = [](sScene& sc, sHash& h) {
    for (int axis : {0, 1})
      for (int band : {1, 5})
        for (int off : {3, -7})
          ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
            // Band sizes 1 and 5 with offsets of both signs on each axis.
            return DDInterlace(d, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, band, off, t, axis);
          });
  };
  c["zoom"] = [](sScene& sc, sHash& h) {
    for (int num : {1, 2, 3})
      ForEachRect(sc, h, [&](DDSURFACEDATA* d, const sRect& r, DDSURFACEDATA* s, int t) {
        // The destination is w * num wide and h * num / 2 + 1 high, from the same w by h source.
        // So num 1 shrinks (h 30 gives 16 rows) and num 3 stretches (h 30 gives 46).
        return DDBltStretch(d, r.dx, r.dy, r.w * num, r.h * num / 2 + 1, s, r.sx, r.sy, r.w, r.h, t);
      });
  };
  c["rotate"] = [](sScene& sc, sHash& h) {
    DDSURFACEDATA* bb = DDGetBackBuffer();
    // DDRotate takes a centre point, not a rectangle, so this case walks kRects itself. The
    // destination centre is (dx + w/2, dy + h/3) and the pivot is the middle of the source
    // rectangle. The angles include a negative one, 359 and whole quarters.
    for (int angle : {0, 37, 90, 180, 271, -45, 359})
      for (const sRect& r : kRects)
        for (DDSURFACEDATA* src : {&sc.sheet, bb})
          for (int trans : {0, 1}) {
            sc.Reset();
            h.AddInt(DDRotate(bb, r.dx + r.w / 2, r.dy + r.h / 3, src, r.sx, r.sy, r.w, r.h, r.w / 2, r.h / 2, angle,
                              trans));
            h.AddBack();
          }
  };
  c["circle"] = [](sScene& sc, sHash& h) {
    DDSURFACEDATA* bb = DDGetBackBuffer();
    // Each row supplies DDCircleCopy's six numbers after the destination. The centres sit in the
    // middle, at (0, 0), at (159, 119) and left of the surface.
    const int disc[][6] = {{80, 60, 80, 60, 50, 4},  {0, 0, 30, 30, 40, 1},     {159, 119, 200, 10, 70, 7},
                           {40, 90, 5, 60, 33, 3},   {80, 60, 1000, 1000, 1, 2}, {-10, 50, 90, 90, 60, 16}};
    // The keyless backdrop surface is a third source here, next to the sheet and the back buffer.
    for (const auto& k : disc)
      for (DDSURFACEDATA* src : {&sc.sheet, &sc.back, bb})
        for (int trans : {0, 1}) {
          sc.Reset();
          // The source corner follows the centre: for (80, 60) it is (33 + 80/4, 18 - 60/8) = (53,
          // 11).
          h.AddInt(DDCircleCopy(bb, k[0], k[1], k[2], k[3], k[4], k[5], src, 33 + k[0] / 4, 18 - k[1] / 8, trans));
          h.AddBack();
        }
  };
  c["lens"] = [](sScene& sc, sHash& h) {
    DDSURFACEDATA* bb = DDGetBackBuffer();
    // Each row is centre, radius, depth and source centre, in DDLens's order. The rows include
    // depth 0, radius 1, a centre left of the surface and a radius of 200, larger than the
    // surface.
    const int lens[][6] = {{80, 60, 40, 30, 80, 60}, {80, 60, 70, 5, 80, 60},   {0, 0, 25, 25, 10, 10},
                           {159, 60, 30, 90, 3, 60}, {20, 110, 1, 1, 20, 110},  {60, 30, 17, 0, 33, 18},
                           {-30, 40, 45, 20, 80, 60}, {80, 60, 200, 150, 80, 60}, {50, 50, 15, 16, 150, 115}};
    for (const auto& k : lens)
      for (DDSURFACEDATA* src : {&sc.sheet, &sc.back, bb})
        for (int trans : {0, 1}) {
          sc.Reset();
          h.AddInt(DDLens(bb, k[0], k[1], k[2], k[3], src, k[4], k[5], trans));
          h.AddBack();
        }
  };
  c["fade"] = [](sScene& sc, sHash& h) {
    DDPALENTRY buf[256] = {};
    // Two step sizes. Each run is called until it returns non-zero, capped at 40 calls.
    for (int step : {10, 7}) {
      sc.Reset();
      int r = 0;
      for (int i = 0; i < 40 && !r; ++i) {
        // After each fade-out call, the frame, the palette written into buf and the hardware
        // palette are all hashed, so a step that changes only one of them still moves the pin.
        r = DDFadeOut(buf, 3, 250, 40, 20, 200, step, DDGetCommonPalette(), 0);
        h.AddBack();
        h.Add(buf, sizeof buf);
        h.Add(DDGetHardwarePalette(), sizeof(DDPALENTRY) * 256);
      }
      sc.Reset();
      r = 0;
      for (int i = 0; i < 40 && !r; ++i) {
        r = DDFadeIn(buf, 0, 255, 255, 255, 255, step, DDGetCommonPalette(), 0);
        h.AddBack();
        h.Add(buf, sizeof buf);
      }
    }
    // Levels include 0, 255 and one past the top, 256. Each call starts from a reset frame, and
    // its return value is hashed too.
    for (int level : {0, 1, 100, 255, 256}) {
      sc.Reset();
      h.AddInt(DDFade_UnPal(DDGetBackBuffer(), level, 10, 200, 130, &sc.half));
      h.AddBack();
      sc.Reset();
      h.AddInt(DDChangeColor(DDGetBackBuffer(), 0, 0, W, H, level, 250, 30, 99));
      h.AddBack();
    }
  };
  return c;
}

// Pinned from the straightforward loops these fast paths replaced.
const std::map<std::string, uint64_t> kPins = {
    {"alpha_dd8", 0x743a31daca52e8b9ull},
    {"alpha_dd565", 0x724852327e033200ull},
    {"alpha_dd555", 0xf10810c4e94f1480ull},
    {"alpha_dd32", 0x087cadcbdf9451e5ull},
    {"alpha_d3d", 0xaa7cc6abab292febull},
    {"circle_dd8", 0xb227df50737e4f20ull},
    {"circle_dd565", 0x3584cd616aede155ull},
    {"circle_dd555", 0x635628704c7e3295ull},
    {"circle_dd32", 0x19f742eaaa2a8269ull},
    {"circle_d3d", 0x3cb024e3a3d62445ull},
    {"fade_dd8", 0x6d39f61106c273a6ull},
    {"fade_dd565", 0xaac9aaded5f6fd51ull},
    {"fade_dd555", 0xd46085b2e415dbf1ull},
    {"fade_dd32", 0xf37eeae31b101d73ull},
    {"fade_d3d", 0x88328f9c87fd99f2ull},
    {"half_dd8", 0x8419e125472d7991ull},
    {"half_dd565", 0xecca6af7f8deb190ull},
    {"half_dd555", 0x6429cc8954154f50ull},
    {"half_dd32", 0x3ad463046193fe8dull},
    {"half_d3d", 0x4665a23ee67f537bull},
    {"interlace_dd8", 0xc940f0a0b6be8940ull},
    {"interlace_dd565", 0x7a598e3ac53e86e3ull},
    {"interlace_dd555", 0x6fb4c88078d4a0a3ull},
    {"interlace_dd32", 0x135ef16b1debdff4ull},
    {"interlace_d3d", 0xe8806b5c2170fd8bull},
    {"lens_dd8", 0xeabc1fa3ee0752a2ull},
    {"lens_dd565", 0x2820d269ca3a3301ull},
    {"lens_dd555", 0x528cebd63cfba4a1ull},
    {"lens_dd32", 0x7246de6f60ae03d8ull},
    {"lens_d3d", 0xa56b2cf21651bc81ull},
    {"mosaic_dd8", 0x870355655b9628beull},
    {"mosaic_dd565", 0x5f4e112826a829a6ull},
    {"mosaic_dd555", 0x1374e012724e7f66ull},
    {"mosaic_dd32", 0x6e9a2be24497b9b9ull},
    {"mosaic_d3d", 0x65d2c0d92a8d39deull},
    {"rotate_dd8", 0x85956fe0bd3616c5ull},
    {"rotate_dd565", 0x9215e7453289e8e1ull},
    {"rotate_dd555", 0x174e1ad09fa6e881ull},
    {"rotate_dd32", 0x719f60fb15d1d672ull},
    {"rotate_d3d", 0x5a1b743f822c2e73ull},
    {"tint_dd8", 0xf80c1bbc17539e9dull},
    {"tint_dd565", 0xe00a19c43ea047c8ull},
    {"tint_dd555", 0x96df6c6eee874f48ull},
    {"tint_dd32", 0x2452bb6251380bceull},
    {"tint_d3d", 0x2c0b4d9a7c178cebull},
    {"wave_dd8", 0x5b237bacf44598faull},
    {"wave_dd565", 0xc5b9eeb7d90d28fdull},
    {"wave_dd555", 0xf1f3adf3200d033dull},
    {"wave_dd32", 0x4f3db55da70283c6ull},
    {"wave_d3d", 0x905e8a1e9766a9a3ull},
    {"zoom_dd8", 0xbb155d6400024288ull},
    {"zoom_dd565", 0x6752e2b6c7265300ull},
    {"zoom_dd555", 0x66407208ae2fdd80ull},
    {"zoom_dd32", 0x7ea8e0d9f6b06c11ull},
    {"zoom_d3d", 0x080c239591e42618ull},
};

// Each case runs once per back end, into its own hash.
TEST(ImageEffectsPins, EveryFastPathDrawsThePinnedPixels) {
  testing_support::HeadlessEnv env;
  std::string fresh;
  for (const auto& [name, run] : Cases())
    for (const sBack& b : kBacks) {
      sHash h;
      {
        sScene sc(b);
        run(sc, h);
      }
      const std::string key = name + "_" + b.tag;
      char line[96];
      // Each line is written in the syntax of a kPins entry, so the printed list has the same form
      // as the table.
      std::snprintf(line, sizeof line, "    {\"%s\", 0x%016" PRIx64 "ull},\n", key.c_str(), h.h);
      fresh += line;
      const auto it = kPins.find(key);
      // A key missing from kPins fails just like a wrong hash.
      EXPECT_TRUE(it != kPins.end() && it->second == h.h) << key << " draws other pixels";
    }
  // The full list, passing keys included, is printed only when some check has failed.
  if (HasFailure()) std::printf("The hashes drawn now:\n%s", fresh.c_str());
}

}  // namespace
