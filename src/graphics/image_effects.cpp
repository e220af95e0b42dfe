#include "graphics/image_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "base/file_util.h"
#include "base/report.h"
#include "data/paths.h"
#include "graphics/pixel_kernels.h"

namespace {

// ---------------------------------------------------------------- pixel access

// The pixels a drawing into `sd` changes (the virtual back buffer for the back buffer
// while it is on, the owner for an alias). Drawing may leave a texture partly
// see-through, which DDGetPixels notes.
// Copies an outer batch still holds are drawn first, so pixel work keeps the order.
DDPIXELS* DstPx(DDSURFACEDATA* sd) {
  if (!sd) return nullptr;
  if (DDBatching()) {
    DDEndBatch();
    DDBeginBatch();
  }
  return DDGetPixels(DDDrawTarget(sd));
}
// The pixels a source shows, read only.
const DDPIXELS* SrcPx(DDSURFACEDATA* sd) {
  DDSURFACEDATA* o = sd ? DDDrawTarget(sd) : nullptr;
  if (!o) return nullptr;
  if (o->lpDT) return &o->lpDT->px;
  if (o->lpDDS) return &o->lpDDS->px;
  return nullptr;
}

template <class T>
struct sImg {
  uint8_t* base = nullptr;
  ptrdiff_t pitch = 0;
  int w = 0, h = 0;
  T* Row(int y) const { return reinterpret_cast<T*>(base + y * pitch); }
};
template <class T>
sImg<T> Img(const DDPIXELS& px) {
  return sImg<T>{const_cast<uint8_t*>(px.bits.data()), px.pitch, px.width, px.height};
}

// Whether a source pixel is skipped: alpha 0 under Direct3D, the transparent colour's
// pixel under DirectDraw (palette number 0's place in 8 bits).
struct sKey {
  bool on = false;
  bool d3d = false;
  uint32_t pixel = 0;
  template <class T>
  bool Skip(T v) const {
    if (!on) return false;
    if (d3d) return (static_cast<uint32_t>(v) >> 24) == 0;
    return static_cast<uint32_t>(v) == pixel;
  }
};
sKey KeyOf(int trans) { return sKey{trans != 0, DDIsDirect3D(), DDGetTransmitPixel()}; }
// The same rule for the gathering loops.
int SkipOf(const sKey& k) { return !k.on ? pixel::kSkipNone : k.d3d ? pixel::kSkipClearAlpha : pixel::kSkipKey; }

// Gathers one row of `idx` (pixel numbers from `base`, below 0 for none) into `dp`;
// `allInside` when the caller knows no number is below 0.
template <class T>
void GatherRow(T* dp, const T* base, const int32_t* idx, int n, const sKey& key, bool allInside = false) {
  const pixel::sKernels& k = pixel::Fast();
  const int skip = allInside && !key.on ? pixel::kTakeAll : SkipOf(key);
  if constexpr (sizeof(T) == 1) k.gatherRow8(dp, base, idx, n, skip, key.pixel);
  else if constexpr (sizeof(T) == 2) k.gatherRow16(dp, base, idx, n, skip, key.pixel);
  else k.gatherRow32(dp, base, idx, n, skip, key.pixel);
}

// A scratch row of pixel numbers kept between calls.
std::vector<int32_t>& IndexRow(size_t n) {
  static thread_local std::vector<int32_t> v;
  if (v.size() < n) v.resize(n);
  return v;
}

// A rectangle at (x, y) cut to a picture of `width` x `height`: the corner (ox, oy) of
// the rectangle it is copied to or from moves with the cut. False when nothing is left.
bool CutTo(int width, int height, int& x, int& y, int& w, int& h, int& ox, int& oy) {
  if (w <= 0 || h <= 0) return false;
  if (x < 0) {
    w += x;
    ox -= x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    oy -= y;
    y = 0;
  }
  w = std::min(w, width - x);
  h = std::min(h, height - y);
  return w > 0 && h > 0;
}

// A source rectangle cut to its picture: false when nothing is left. The destination
// point moves with the cut.
bool CutSource(const DDPIXELS& s, int& dx, int& dy, int& w, int& h, int& sx, int& sy) {
  return CutTo(s.width, s.height, sx, sy, w, h, dx, dy);
}

// A copy of a source rectangle in a surface of its own, for primitives whose source
// shares its pixels with their destination: they read the picture as it was.
struct sSourceCopy {
  DDSURFACEDATA sd;
  bool Make(DDSURFACEDATA* src, int sx, int sy, int w, int h) {
    const DDPIXELS* s = SrcPx(src);
    if (!s) return false;
    int dx = 0, dy = 0;
    const int ox = sx, oy = sy;
    if (!CutSource(*s, dx, dy, w, h, sx, sy)) return false;
    // Keep the rectangle's own coordinates: the copy is as large as the cut part plus its
    // offset inside the rectangle, so callers keep their source positions relative to it.
    const int cw = w + (sx - ox), ch = h + (sy - oy);
    if (!DDCreateSurface(&sd, cw, ch, 1, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM)) return false;
    DDPIXELS* d = DDGetPixels(&sd);
    const int bytes = s->bpp / 8;
    // The uncut margin is see-through.
    if (sx != ox || sy != oy) {
      const uint32_t k = DDIsDirect3D() ? (DDGetTransmitRGB() & 0xFFFFFF) : DDGetTransmitPixel();
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) std::memcpy(d->Row(y) + x * bytes, &k, static_cast<size_t>(bytes));
    }
    for (int y = 0; y < h; ++y)
      std::memcpy(d->Row(y + sy - oy) + (sx - ox) * bytes, s->Row(sy + y) + sx * bytes, static_cast<size_t>(w) * bytes);
    return true;
  }
  ~sSourceCopy() { DDReleaseSurface(&sd); }
};

// Direct3D batches: copies of a primitive made of blits are batched together; pixel
// work first draws what an outer batch holds, so the order of drawing stays.
struct sBatchScope {
  bool outer = DDBatching();
  sBatchScope() {
    if (outer) DDEndBatch();
    DDBeginBatch();
  }
  ~sBatchScope() {
    DDEndBatch();
    if (outer) DDBeginBatch();
  }
};

bool SharesPixels(DDSURFACEDATA* a, DDSURFACEDATA* b) { return a && b && SrcPx(a) == SrcPx(b); }

// When source and destination share pixels, `src`, `sx`, `sy` are moved to a copy.
bool CopyIfShared(sSourceCopy& copy, DDSURFACEDATA* dst, DDSURFACEDATA*& src, int& sx, int& sy, int w, int h) {
  if (!SharesPixels(dst, src)) return true;
  if (!copy.Make(src, sx, sy, w, h)) return false;
  src = &copy.sd;
  sx = sy = 0;
  return true;
}

// ---------------------------------------------------------------- per-channel tables

// Colour channels of a screen-format pixel: (shift, bits) per channel, red first.
struct sChannels {
  int shift[3] = {16, 8, 0};
  int bits[3] = {8, 8, 8};
};
sChannels ChannelsOf(int bpp) {
  sChannels c;
  if (bpp == 16 && !DDIsDirect3D()) {
    if (DDIsRgb555()) {
      c.shift[0] = 10, c.shift[1] = 5, c.shift[2] = 0;
      c.bits[0] = c.bits[1] = c.bits[2] = 5;
    } else {
      c.shift[0] = 11, c.shift[1] = 5, c.shift[2] = 0;
      c.bits[0] = 5, c.bits[1] = 6, c.bits[2] = 5;
    }
  }
  return c;
}
inline int Expand(int v, int bits) {
  if (bits == 8) return v;
  return bits == 5 ? ((v << 3) | (v >> 2)) : ((v << 2) | (v >> 4));
}

// A table per channel of what a channel value (at the channel's own width) becomes.
struct sChannelLut {
  sChannels ch;
  std::vector<uint32_t> lut[3];  // result already shifted into place
  template <class F>
  void Build(int bpp, F f) {
    ch = ChannelsOf(bpp);
    for (int c = 0; c < 3; ++c) {
      const int n = 1 << ch.bits[c];
      lut[c].resize(static_cast<size_t>(n));
      for (int v = 0; v < n; ++v) {
        const int out8 = std::clamp(f(c, Expand(v, ch.bits[c])), 0, 255);
        lut[c][static_cast<size_t>(v)] = static_cast<uint32_t>(out8 >> (8 - ch.bits[c])) << ch.shift[c];
      }
    }
  }
  uint32_t Apply(uint32_t px) const {
    return lut[0][(px >> ch.shift[0]) & ((1u << ch.bits[0]) - 1)] | lut[1][(px >> ch.shift[1]) & ((1u << ch.bits[1]) - 1)] |
           lut[2][(px >> ch.shift[2]) & ((1u << ch.bits[2]) - 1)];
  }
};

// Every pixel of `s` (same size as `d`) through the channel tables into `d`; under
// Direct3D the alpha of the source is kept.
void ApplyLut(DDPIXELS& d, const DDPIXELS& s, const sChannelLut& t) {
  const int w = std::min(d.width, s.width), h = std::min(d.height, s.height);
  if (d.bpp == 32) {
    for (int y = 0; y < h; ++y) {
      uint32_t* dp = reinterpret_cast<uint32_t*>(d.Row(y));
      const uint32_t* sp = reinterpret_cast<const uint32_t*>(s.Row(y));
      const uint32_t* r = t.lut[0].data();
      const uint32_t* g = t.lut[1].data();
      const uint32_t* b = t.lut[2].data();
      for (int x = 0; x < w; ++x) {
        const uint32_t v = sp[x];
        dp[x] = (v & 0xFF000000u) | r[(v >> 16) & 255] | g[(v >> 8) & 255] | b[v & 255];
      }
    }
  } else if (d.bpp == 16) {
    // A picture larger than the 65,536 pixel values looks each value up once.
    std::vector<uint16_t> whole;
    if (static_cast<int64_t>(w) * h > 65536) {
      whole.resize(65536);
      for (uint32_t v = 0; v < 65536; ++v) whole[v] = static_cast<uint16_t>(t.Apply(v));
    }
    for (int y = 0; y < h; ++y) {
      uint16_t* dp = reinterpret_cast<uint16_t*>(d.Row(y));
      const uint16_t* sp = reinterpret_cast<const uint16_t*>(s.Row(y));
      if (!whole.empty()) {
        for (int x = 0; x < w; ++x) dp[x] = whole[sp[x]];
      } else {
        for (int x = 0; x < w; ++x) dp[x] = static_cast<uint16_t>(t.Apply(sp[x]));
      }
    }
  }
}

// ---------------------------------------------------------------- fades

struct sFadeState {
  int outAngle = 90;
  int inAngle = 0;
  bool outSnapshot = false;  // the snapshot of this fade run has been taken
  bool inSnapshot = false;
};
sFadeState g_Fade;

// The sine of whole degrees 0..90 scaled by 256, once: fades need no trigonometry a frame.
int SinLevel(int deg) {
  deg = std::clamp(deg, 0, 90);
  return static_cast<int>(std::sin(deg * std::numbers::pi / 180.0) * 256.0);
}

void DrawFade(int angle, bool firstOfRun, bool& snapshotTaken, DDPALENTRY* palBuf, int first, int last, uint8_t r,
              uint8_t g, uint8_t b, const DDPALENTRY* srcPal) {
  if (!DDIsInitialised()) return;
  const int level = SinLevel(angle);
  if (DDIsDirect3D()) {
    // A black quad of alpha 255 - sin * 255 over the picture; the fade colour is not used.
    const int alpha = 255 - static_cast<int>(std::sin(std::clamp(angle, 0, 90) * std::numbers::pi / 180.0) * 255.0);
    DDPIXELS* px = DstPx(DDGetBackBuffer());
    if (!px || alpha <= 0) return;
    // Blending toward black by alpha / 255 is the blend by 256ths nearest to it (a GPU
    // rounds its own way too); it keeps the frame's alpha.
    const int keep = ((255 - alpha) * 256 + 127) / 255;
    const pixel::sKernels& k = pixel::Fast();
    for (int y = 0; y < px->height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(px->Row(y));
      k.fadeRow32(row, row, px->width, 0, keep);
    }
    return;
  }
  if (DDGetBpp() == 8) {
    if (!palBuf || !srcPal) return;
    DDPaletteBlend(palBuf, first, last, level, r, g, b, srcPal);
    DDSetHardwarePalette(palBuf);
    return;
  }
  DDSURFACEDATA* back = DDGetBackBuffer();
  DDSURFACEDATA* work = DDGetWorkSurface();
  // The snapshot belongs to one fade run: taken on its first call, even when an earlier
  // run was left half-way, so a fade never shows a picture from an older screen.
  if (firstOfRun || !snapshotTaken) {
    DDBlt(work, 0, 0, back->nWidth, back->nHeight, back, 0, 0, 0);
    snapshotTaken = true;
  }
  DDFade_UnPal(back, level, r, g, b, work);
}

}  // namespace

void DDResetFades() { g_Fade = sFadeState{}; }
int DDFadeOutAngle() { return g_Fade.outAngle; }
int DDFadeInAngle() { return g_Fade.inAngle; }

int DDFadeOut(DDPALENTRY* palBuf, int first, int last, uint8_t red, uint8_t green, uint8_t blue, int step,
              const DDPALENTRY* srcPal, int bFinishNow) {
  step = std::max(step, 1);
  int& a = g_Fade.outAngle;
  if (bFinishNow) a = 0;
  const bool firstCall = a == 90;
  if (firstCall) g_Fade.outSnapshot = false;
  DrawFade(a, firstCall, g_Fade.outSnapshot, palBuf, first, last, red, green, blue, srcPal);
  if (a > 0) {
    a = std::max(a - step, 0);
    return 0;
  }
  a = 90;
  g_Fade.outSnapshot = false;
  return 1;
}

int DDFadeIn(DDPALENTRY* palBuf, int first, int last, uint8_t red, uint8_t green, uint8_t blue, int step,
             const DDPALENTRY* srcPal, int bFinishNow) {
  step = std::max(step, 1);
  int& a = g_Fade.inAngle;
  if (bFinishNow) a = 90;
  const bool firstCall = a == 0;
  if (firstCall) g_Fade.inSnapshot = false;
  DrawFade(a, firstCall, g_Fade.inSnapshot, palBuf, first, last, red, green, blue, srcPal);
  if (a < 90) {
    a = std::min(a + step, 90);
    return 0;
  }
  a = 0;
  g_Fade.inSnapshot = false;
  return 1;
}

// ---------------------------------------------------------------- palettes

void DDPaletteBlend(DDPALENTRY* palBuf, int first, int last, int level, uint8_t red, uint8_t green, uint8_t blue,
                    const DDPALENTRY* srcPal) {
  if (!palBuf || !srcPal) return;
  first = std::clamp(first, 0, 255);
  last = std::clamp(last, 0, 255);
  level = std::clamp(level, 0, 256);
  for (int i = first; i <= last; ++i) {
    const DDPALENTRY& s = srcPal[i];
    palBuf[i].red = static_cast<uint8_t>((red * (256 - level) + s.red * level) >> 8);
    palBuf[i].green = static_cast<uint8_t>((green * (256 - level) + s.green * level) >> 8);
    palBuf[i].blue = static_cast<uint8_t>((blue * (256 - level) + s.blue * level) >> 8);
    palBuf[i].flags = 1;
  }
}

void DDPaletteRotate(DDPALENTRY* palBuf, int first, int last, int distance, int direction, const DDPALENTRY* srcPal) {
  if (!palBuf || !srcPal) return;
  DDPALENTRY tmp[256];
  std::memcpy(tmp, srcPal, sizeof tmp);
  first = std::clamp(first, 0, 255);
  last = std::clamp(last, 0, 255);
  // An empty or reversed range turns nothing (no division by its length).
  if (last > first) {
    const int n = last - first + 1;
    int d = static_cast<int>(((static_cast<int64_t>(distance) % n) + n) % n);
    if (direction == 1) d = (n - d) % n;
    for (int i = 0; i < n; ++i) tmp[first + (i + d) % n] = srcPal[first + i];
  }
  std::memcpy(palBuf, tmp, sizeof tmp);
}

bool DDSetPalette_UnPal(DDPALENTRY* palBuf, DDSURFACEDATA* lpSD) {
  if (!palBuf || !lpSD || !SrcPx(lpSD)) {
    WriteReport("DDSetPalette_UnPal Lock Err");
    return false;
  }
  const bool d3d = DDIsDirect3D();
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      const int y = 8 + row;
      if (col >= lpSD->nWidth || y >= lpSD->nHeight) continue;
      const uint32_t v = DDGetPixelARGB(lpSD, col, y);
      if (d3d && (v >> 24) == 0) continue;
      DDPALENTRY& e = palBuf[16 * row + col];
      e = DDPALENTRY{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), e.flags};
    }
  return true;
}

// ---------------------------------------------------------------- whole-surface colour

bool DDFade_UnPal(DDSURFACEDATA* lpDst, int level, uint8_t red, uint8_t green, uint8_t blue,
                  DDSURFACEDATA* lpSnapshot) {
  if (!DDIsInitialised()) return false;
  if (DDIsDirect3D()) {
    WriteReport("D3DではDDFade_UnPalは未対応");
    return false;
  }
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s = SrcPx(lpSnapshot);
  if (!d || !s || d->bpp != s->bpp || d->bpp == 8) return false;
  level = std::clamp(level, 0, 256);
  const int w = std::min(d->width, s->width), h = std::min(d->height, s->height);
  if (d->bpp == 32) {
    const uint32_t rgb = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    const pixel::sKernels& k = pixel::Fast();
    for (int y = 0; y < h; ++y)
      k.fadeRow32(reinterpret_cast<uint32_t*>(d->Row(y)), reinterpret_cast<const uint32_t*>(s->Row(y)), w, rgb, level);
    return true;
  }
  // 16 bits: every channel widened to 8 bits, blended and narrowed back.
  const int il = 256 - level;
  const uint16_t add[3] = {static_cast<uint16_t>(red * il), static_cast<uint16_t>(green * il),
                           static_cast<uint16_t>(blue * il)};
  const pixel::sKernels& k = pixel::Fast();
  const bool rgb555 = DDIsRgb555();
  for (int y = 0; y < h; ++y)
    k.mapRow16(reinterpret_cast<uint16_t*>(d->Row(y)), reinterpret_cast<const uint16_t*>(s->Row(y)), w, rgb555,
               static_cast<uint16_t>(level), add, 8, 0, 0);
  return true;
}

bool DDChangeColor(DDSURFACEDATA* lpDst, int, int, int, int, int alpha, uint8_t red, uint8_t green, uint8_t blue) {
  if (!DDIsInitialised()) return false;
  if (!DDIsDirect3D()) {
    WriteReport(
        "DDrawでは DDChangeColor(DDSURFACEDATA *lpDstSD,int x,int y,int nWidth,int nHeight,int nAlpha,BYTE bRed,BYTE "
        "bGreen,BYTE bBlue) は未対応");
    return false;
  }
  DDPIXELS* d = DstPx(lpDst);
  if (!d) return false;
  // The texel modulated by the colour at opacity 255 - alpha, blended over itself.
  const int op = 255 - std::clamp(alpha, 0, 255);
  const int col[3] = {red, green, blue};
  sChannelLut t;
  t.Build(32, [&](int c, int v) { return (v * col[c] / 255 * op + v * (255 - op)) / 255; });
  ApplyLut(*d, *d, t);
  return true;
}

// ---------------------------------------------------------------- translucency

namespace {
std::vector<uint8_t> g_Table;
int g_nTone = -1;  // the colour tone g_Table was read for
}

bool DDSetTranslucencyTable(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 65536) return false;
  g_Table = bytes;
  g_nTone = -1;
  return true;
}

int DDLoadedTone() { return g_nTone; }

bool DDLoadToneTable(int tone, const std::string& projectDir) {
  if (!DDIsInitialised() || DDIsDirect3D() || DDGetBpp() != 8) return true;
  if (tone == g_nTone && DDGetTranslucencyTable()) return true;
  char name[40];
  std::snprintf(name, sizeof name, "bmp\\hbt\\hbt%02d.dat", tone);
  if (!DDLoadTranslucencyTable(name, projectDir)) {
    WriteReport("%s の読み込みに失敗！", name);
    return false;
  }
  g_nTone = tone;
  return true;
}

const uint8_t* DDGetTranslucencyTable() { return g_Table.size() == 65536 ? g_Table.data() : nullptr; }

bool DDLoadTranslucencyTable(const std::string& path, const std::string& projectDir) {
  if (DDIsDirect3D()) return true;  // the table is for 8-bit palettes only
  std::filesystem::path root = projectDir.empty() ? std::filesystem::current_path() : std::filesystem::path(projectDir);
  auto real = ResolveProjectPath(root, path);
  std::error_code ec;
  std::string bytes;
  // The size is checked before anything is read: a file of any other size is refused.
  const bool sized = real && std::filesystem::file_size(*real, ec) == 65536 && !ec;
  if (!sized || !ReadWholeFile(*real, bytes) ||
      !DDSetTranslucencyTable(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
    WriteReport("%s", path.c_str());
    return false;
  }
  return true;
}

namespace {

// A source block combined into a destination block row by row: `row(dp, sp, n)` writes
// the n destination pixels from the source pixels under them. Both blocks already share
// a format; the rows never overlap (a shared source is copied first).
template <class T, class Row>
void CombineRows(DDSURFACEDATA* dst, int dx, int dy, int w, int h, DDSURFACEDATA* src, int sx, int sy, Row row) {
  DDPIXELS* d = DstPx(dst);
  const DDPIXELS* s = SrcPx(src);
  if (!d || !s || d->bpp != s->bpp || d->bpp != static_cast<int>(sizeof(T) * 8)) return;
  if (!CutSource(*s, dx, dy, w, h, sx, sy)) return;
  if (!CutTo(d->width, d->height, dx, dy, w, h, sx, sy)) return;
  const auto si = Img<T>(*s);
  const auto di = Img<T>(*d);
  for (int y = 0; y < h; ++y) row(di.Row(dy + y) + dx, si.Row(sy + y) + sx, w);
}

}  // namespace
int DDBltAlpha(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
               int bTransparent, const uint8_t* table, int level) {
  if (!DDIsInitialised() || !lpDst || !lpSrc) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  level = std::clamp(level, 0, 255);
  const pixel::sKernels& k = pixel::Fast();
  if (DDIsDirect3D()) {
    // The quad's alpha is the texel's times 255 - level (a white vertex colour leaves
    // the colour as it is), blended over the destination. A see-through texel blends to
    // the destination as it is, so the transparent flag changes nothing here.
    const uint32_t op = static_cast<uint32_t>(255 - level);
    CombineRows<uint32_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy,
                          [&](uint32_t* dp, const uint32_t* sp, int n) { k.blendScaledRow32(dp, sp, n, op); });
    return 1;
  }
  const uint32_t keyPx = DDGetTransmitPixel();
  switch (DDGetBpp()) {
    case 8:
      // Without a table 8 bits cannot mix colours: the picture is drawn as it is.
      if (!table) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
      CombineRows<uint8_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy, [&](uint8_t* dp, const uint8_t* sp, int n) {
        k.halfRow8(dp, sp, n, table, bTransparent, static_cast<uint8_t>(keyPx), static_cast<uint8_t>(keyPx));
      });
      break;
    case 16: {
      const uint16_t low = DDIsRgb555() ? 0x0421 : 0x0821;
      const uint16_t key = static_cast<uint16_t>(keyPx);
      CombineRows<uint16_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy,
                            [&](uint16_t* dp, const uint16_t* sp, int n) { k.halfRow16(dp, sp, n, low, bTransparent, key, key); });
      break;
    }
    default:
      CombineRows<uint32_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy,
                            [&](uint32_t* dp, const uint32_t* sp, int n) { k.halfRow32(dp, sp, n, bTransparent, keyPx, keyPx); });
      break;
  }
  return 1;
}

int DDBltHalf(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
              int bTransparent, const uint8_t* table) {
  return DDBltAlpha(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent, table, 128);
}

int DDTint(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int bTransparent, const uint8_t* table, int palNum, int level) {
  if (!DDIsInitialised() || !lpDst || !lpSrc) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  palNum = std::clamp(palNum, 0, 255);
  const DDPALENTRY pe = DDGetCommonPalette()[palNum];
  const uint32_t pc[3] = {pe.red, pe.green, pe.blue};
  const pixel::sKernels& k = pixel::Fast();
  if (DDIsDirect3D()) {
    // Each channel becomes c * a / 255 + colour * (255 - a) / 255, then the texel is
    // blended as a quad is (a see-through texel leaves the destination as it is).
    static const int kFactor[5] = {0, 128, 80, 48, 16};
    const uint32_t a = (level >= 1 && level <= 4) ? static_cast<uint32_t>(kFactor[level]) : 0;
    const uint32_t add = (pc[0] * (255 - a) / 255) << 16 | (pc[1] * (255 - a) / 255) << 8 | pc[2] * (255 - a) / 255;
    // A picture of opaque and see-through texels only (a keyed bitmap) needs no blending.
    const DDSURFACEDATA* o = DDDrawTarget(lpSrc);
    const bool binary = o && o->lpDT && o->lpDT->bBinaryAlpha;
    const auto row = binary ? k.tintSelectRow32 : k.tintBlendRow32;
    CombineRows<uint32_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy,
                          [&](uint32_t* dp, const uint32_t* sp, int n) { row(dp, sp, n, a, add); });
    return 1;
  }
  // Each step halves the way to the colour; after eight nothing changes any more.
  const int n = std::clamp(level, 0, 8);
  if (n == 0) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  const uint32_t keyPx = DDGetTransmitPixel();
  if (DDGetBpp() == 8) {
    if (!table) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
    uint8_t lut[256];
    for (int p = 0; p < 256; ++p) {
      int v = p;
      for (int i = 0; i < n; ++i) v = table[palNum + v * 256];
      lut[p] = static_cast<uint8_t>(v);
    }
    CombineRows<uint8_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy, [&](uint8_t* dp, const uint8_t* sp, int w) {
      k.lutRow8Keyed(dp, sp, w, lut, bTransparent, static_cast<uint8_t>(keyPx));
    });
    return 1;
  }
  // n halvings toward p, each rounding down, are one: (c + p * (2^n - 1)) >> n.
  const uint32_t times = (1u << n) - 1;
  if (DDGetBpp() == 16) {
    const uint16_t add[3] = {static_cast<uint16_t>(pc[0] * times), static_cast<uint16_t>(pc[1] * times),
                             static_cast<uint16_t>(pc[2] * times)};
    const bool rgb555 = DDIsRgb555();
    CombineRows<uint16_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy, [&](uint16_t* dp, const uint16_t* sp, int w) {
      k.mapRow16(dp, sp, w, rgb555, 1, add, n, bTransparent, static_cast<uint16_t>(keyPx));
    });
  } else {
    const uint32_t addRB = (pc[0] * times) << 16 | pc[2] * times, addG = pc[1] * times;
    CombineRows<uint32_t>(lpDst, dx, dy, width, height, lpSrc, sx, sy, [&](uint32_t* dp, const uint32_t* sp, int w) {
      k.tintRow32(dp, sp, w, addRB, addG, n, bTransparent, keyPx);
    });
  }
  return 1;
}

// ---------------------------------------------------------------- mosaic and blur

namespace {

template <class T>
void MosaicT(DDPIXELS& d, int dx, int dy, int w, int h, const DDPIXELS& s, int sx, int sy, int b, const sKey& key) {
  const auto si = Img<T>(s);
  const auto di = Img<T>(d);
  // 64-bit steps: a block size near the int limit must not wrap.
  for (int64_t by = 0; by < h; by += b) {
    const int64_t bh = std::min<int64_t>(b, h - by);
    const int y0 = static_cast<int>(std::max<int64_t>(dy + by, 0));
    const int y1 = static_cast<int>(std::min<int64_t>(dy + by + bh, d.height));
    if (y1 <= y0) continue;
    // The first row of the band is filled block by block; the others copy what it got.
    // A band with a skipped block copies its filled runs one by one.
    int runs = 0, lo = INT32_MAX, hi = INT32_MIN;
    bool gaps = false;
    for (int64_t bx = 0; bx < w; bx += b) {
      const T v = si.Row(static_cast<int>(sy + by))[sx + bx];
      const int64_t bw = std::min<int64_t>(b, w - bx);
      const int x0 = static_cast<int>(std::max<int64_t>(dx + bx, 0));
      const int x1 = static_cast<int>(std::min<int64_t>(dx + bx + bw, d.width));
      if (x1 <= x0) continue;
      if (key.Skip(v)) {
        gaps = gaps || runs > 0;
        continue;
      }
      if (gaps) {
        // A filled block after a skipped one: copy the band's rows run by run.
        for (int y = y0 + 1; y < y1; ++y) std::memcpy(di.Row(y) + lo, di.Row(y0) + lo, (hi - lo) * sizeof(T));
        lo = INT32_MAX, hi = INT32_MIN, runs = 0, gaps = false;
      }
      std::fill(di.Row(y0) + x0, di.Row(y0) + x1, v);
      lo = std::min(lo, x0), hi = std::max(hi, x1);
      ++runs;
    }
    if (runs > 0)
      for (int y = y0 + 1; y < y1; ++y) std::memcpy(di.Row(y) + lo, di.Row(y0) + lo, (hi - lo) * sizeof(T));
  }
}

}  // namespace

int DDMosaic(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
             int blockSize, int bTransparent) {
  if (!DDIsInitialised() || blockSize <= 0) return 0;
  sSourceCopy copy;
  // In place (the same rectangle) every block reads its own corner before filling it.
  const bool inPlace = SharesPixels(lpDst, lpSrc) && dx == sx && dy == sy;
  if (!inPlace && !CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s = SrcPx(lpSrc);
  if (!d || !s || d->bpp != s->bpp) return 0;
  if (!CutSource(*s, dx, dy, width, height, sx, sy)) return 0;
  const sKey key = KeyOf(bTransparent);
  switch (d->bpp) {
    case 8: MosaicT<uint8_t>(*d, dx, dy, width, height, *s, sx, sy, blockSize, key); break;
    case 16: MosaicT<uint16_t>(*d, dx, dy, width, height, *s, sx, sy, blockSize, key); break;
    default: MosaicT<uint32_t>(*d, dx, dy, width, height, *s, sx, sy, blockSize, key); break;
  }
  return 1;
}

namespace {

template <class T>
void BlurT(DDPIXELS& d, int dx, int dy, int w, int h, const DDPIXELS& s, int sx, int sy, int rx, int ry,
           const sKey& key) {
  // Sums over the rectangle of red, green, blue and the count of pixels that count, so
  // every box costs the same whatever its radii.
  const sChannels ch = ChannelsOf(s.bpp);
  const int W = w + 1;
  std::vector<int64_t> sum(static_cast<size_t>(W) * (h + 1) * 4, 0);
  auto at = [&](int x, int y) -> int64_t* { return &sum[(static_cast<size_t>(y) * W + x) * 4]; };
  const auto si = Img<T>(s);
  for (int y = 0; y < h; ++y) {
    int64_t row[4] = {0, 0, 0, 0};
    const T* sp = si.Row(sy + y) + sx;
    for (int x = 0; x < w; ++x) {
      const T v = sp[x];
      if (!key.Skip(v)) {
        const uint32_t p = v;
        for (int c = 0; c < 3; ++c) row[c] += Expand(static_cast<int>((p >> ch.shift[c]) & ((1u << ch.bits[c]) - 1)), ch.bits[c]);
        row[3] += 1;
      }
      int64_t* o = at(x + 1, y + 1);
      const int64_t* up = at(x + 1, y);
      for (int c = 0; c < 4; ++c) o[c] = up[c] + row[c];
    }
  }
  const auto di = Img<T>(d);
  const bool d3d = DDIsDirect3D();
  for (int y = 0; y < h; ++y) {
    const int ty = dy + y;
    if (ty < 0 || ty >= d.height) continue;
    const int y0 = std::max(y - ry, 0), y1 = std::min(y + ry, h);  // -ry .. ry - 1
    const T* sp = si.Row(sy + y) + sx;
    T* dp = di.Row(ty);
    for (int x = 0; x < w; ++x) {
      const int tx = dx + x;
      if (tx < 0 || tx >= d.width || key.Skip(sp[x])) continue;
      const int x0 = std::max(x - rx, 0), x1 = std::min(x + rx, w);
      const int64_t* a = at(x1, y1);
      const int64_t* b = at(x0, y1);
      const int64_t* c0 = at(x1, y0);
      const int64_t* e = at(x0, y0);
      const int64_t n = a[3] - b[3] - c0[3] + e[3];
      if (n <= 0) continue;
      uint32_t out = d3d ? (static_cast<uint32_t>(sp[x]) & 0xFF000000u) : 0;
      for (int c = 0; c < 3; ++c) {
        const int64_t v = (a[c] - b[c] - c0[c] + e[c]) / n;
        out |= static_cast<uint32_t>(v >> (8 - ch.bits[c])) << ch.shift[c];
      }
      dp[tx] = static_cast<T>(out);
    }
  }
}

}  // namespace

int DDBlur(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int radiusX, int radiusY, int bTransparent) {
  if (!DDIsInitialised()) return 0;
  if (!DDIsDirect3D() && DDGetBpp() == 8) {
    WriteReport("8ビットぼかしは不可能！");
    return 0;
  }
  // A radius of 0 on either axis makes an empty box: nothing is drawn, nothing divided.
  if (radiusX <= 0 || radiusY <= 0) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s = SrcPx(lpSrc);
  if (!d || !s || d->bpp != s->bpp) return 0;
  if (!CutSource(*s, dx, dy, width, height, sx, sy)) return 0;
  const sKey key = KeyOf(bTransparent);
  if (d->bpp == 16) BlurT<uint16_t>(*d, dx, dy, width, height, *s, sx, sy, radiusX, radiusY, key);
  else BlurT<uint32_t>(*d, dx, dy, width, height, *s, sx, sy, radiusX, radiusY, key);
  return 1;
}

// ---------------------------------------------------------------- bands, quadrants, flip

int DDWave(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int cycles, double amplitude, int phase, int bandSize, int bTransparent, int axis) {
  if (!DDIsInitialised() || width <= 0 || height <= 0 || (axis != 0 && axis != 1)) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  const int n = axis == 1 ? width : height;
  // A band size of 0 or less (or no bands) is a plain copy: nothing to divide by.
  if (bandSize <= 0 || cycles == 0 || amplitude == 0.0 || !std::isfinite(amplitude))
    return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  const int e = bandSize;
  sBatchScope batch;
  for (int i = 0, at = 0; at < n; ++i, at += e) {
    const int len = std::min(e, n - at);  // the last band may be narrower
    // The phase of a band is taken in real numbers ((i + 1) * e * 360 / n is not cut to
    // whole degrees): the bands of a narrow picture still move apart smoothly. One sine
    // per band, never per pixel.
    const double deg = cycles * (phase + (i + 1.0) * e * 360.0 / n);
    const int off = static_cast<int>(std::clamp(amplitude * std::sin(deg * std::numbers::pi / 180.0), -1e9, 1e9));
    if (axis == 1) DDBlt(lpDst, dx + at, dy + off, len, height, lpSrc, sx + at, sy, bTransparent);
    else DDBlt(lpDst, dx + off, dy + at, width, len, lpSrc, sx, sy + at, bTransparent);
  }
  return 1;
}

int DDInterlace(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
                int bandSize, int offset, int bTransparent, int axis) {
  if (!DDIsInitialised() || width <= 0 || height <= 0 || (axis != 0 && axis != 1)) return 0;
  if (bandSize <= 0) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  const int n = axis == 1 ? width : height;
  sBatchScope batch;
  // Only whole bands are drawn: a picture whose size is not a multiple of the band size
  // loses its last rows (or columns) while it is cut into bands.
  for (int i = 0, at = 0; bandSize <= n - at; ++i, at += bandSize) {
    const int off = (i % 2 == 0) ? offset : -offset;
    if (axis == 1) DDBlt(lpDst, dx + at, dy + off, bandSize, height, lpSrc, sx + at, sy, bTransparent);
    else DDBlt(lpDst, dx + off, dy + at, width, bandSize, lpSrc, sx, sy + at, bTransparent);
  }
  return 1;
}

int DDSplit4(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
             int spread, int bTransparent) {
  if (!DDIsInitialised() || width <= 0 || height <= 0) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  // Odd sizes: the left and top quadrants take the smaller half, the right and bottom
  // ones the rest, so every pixel of the picture is drawn once.
  const int lw = width / 2, rw = width - lw, th = height / 2, bh = height - th;
  const int g = spread;
  sBatchScope batch;
  DDBlt(lpDst, dx - g, dy - g, lw, th, lpSrc, sx, sy, bTransparent);
  DDBlt(lpDst, dx + lw + g, dy - g, rw, th, lpSrc, sx + lw, sy, bTransparent);
  DDBlt(lpDst, dx - g, dy + th + g, lw, bh, lpSrc, sx, sy + th, bTransparent);
  DDBlt(lpDst, dx + lw + g, dy + th + g, rw, bh, lpSrc, sx + lw, sy + th, bTransparent);
  return 1;
}

int DDFlip(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           DDSURFACEDATA* lpBack, int bx, int by, int frame, int bTransparent, int axis) {
  if (!DDIsInitialised() || width <= 0 || height <= 0 || (axis != 0 && axis != 1)) return 0;
  const int len = axis == 0 ? width : height;
  const int u = len / 2;
  // A picture one pixel wide has no half to turn about: it is drawn as it is.
  if (u < 1) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  const int64_t t = std::max<int64_t>(frame, 0);
  const int v = static_cast<int>((t / u) % 2 == 0 ? t % u : u - t % u - 1);
  const bool front = ((t + u) / len) % 2 == 0;
  DDSURFACEDATA* src = front || !lpBack ? lpSrc : lpBack;
  const int ox = front || !lpBack ? sx : bx, oy = front || !lpBack ? sy : by;
  sSourceCopy copy;
  int cx = ox, cy = oy;
  if (!CopyIfShared(copy, lpDst, src, cx, cy, width, height)) return 0;
  if (axis == 0) return DDBltStretch(lpDst, dx + v, dy, width - 2 * v, height, src, cx, cy, width, height, bTransparent);
  return DDBltStretch(lpDst, dx, dy + v, width, height - 2 * v, src, cx, cy, width, height, bTransparent);
}

// ---------------------------------------------------------------- rotation, disc, lens

namespace {

// Narrows [k0, k1] to the k where 0 <= a + b * k < limit.
void Inside(int64_t a, int64_t b, int64_t limit, int64_t& k0, int64_t& k1) {
  auto floorDiv = [](int64_t p, int64_t q) { return p / q - ((p % q != 0) && ((p < 0) != (q < 0))); };
  auto ceilDiv = [&](int64_t p, int64_t q) { return -floorDiv(-p, q); };
  if (b == 0) {
    if (a < 0 || a >= limit) k1 = k0 - 1;
    return;
  }
  int64_t lo, hi;
  if (b > 0) {
    lo = ceilDiv(-a, b);
    hi = floorDiv(limit - 1 - a, b);
  } else {
    lo = ceilDiv(limit - 1 - a, b);
    hi = floorDiv(-a, b);
  }
  k0 = std::max(k0, lo);
  k1 = std::min(k1, hi);
}

template <class T>
void RotateT(DDPIXELS& d, int cx, int cy, const DDPIXELS& s, int sx, int sy, int w, int h, int px, int py, int c,
             int sn, const sKey& key) {
  // Bounding box of the turned rectangle around the landing point.
  const int64_t xs[4] = {-px, w - px, -px, w - px}, ys[4] = {-py, -py, h - py, h - py};
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (int i = 0; i < 4; ++i) {
    const int64_t X = (c * xs[i] - sn * ys[i]) >> 10, Y = (sn * xs[i] + c * ys[i]) >> 10;
    minX = std::min(minX, X), maxX = std::max(maxX, X), minY = std::min(minY, Y), maxY = std::max(maxY, Y);
  }
  const int x0 = static_cast<int>(std::max<int64_t>(cx + minX - 1, 0));
  const int x1 = static_cast<int>(std::min<int64_t>(cx + maxX + 2, d.width));
  const int y0 = static_cast<int>(std::max<int64_t>(cy + minY - 1, 0));
  const int y1 = static_cast<int>(std::min<int64_t>(cy + maxY + 2, d.height));
  if (x1 <= x0 || y1 <= y0) return;
  const auto di = Img<T>(d);
  // Fixed point with 10 fraction bits; each pixel steps by the cosine and sine found
  // once per call. The pixel's centre is mapped, so 0 and 90 degrees copy exactly.
  const int64_t pivotU = (static_cast<int64_t>(px) << 10) + 512, pivotV = (static_cast<int64_t>(py) << 10) + 512;
  const int n = x1 - x0;
  const T* base = reinterpret_cast<const T*>(s.Row(sy)) + sx;
  const int32_t spx = static_cast<int32_t>(s.pitch / static_cast<int>(sizeof(T)));
  const pixel::sKernels& kern = pixel::Fast();
  const int skip = SkipOf(key);
  for (int y = y0; y < y1; ++y) {
    const int64_t Y = y - cy;
    const int64_t X0 = x0 - cx;
    const int64_t u0 = c * X0 + sn * Y + pivotU;
    const int64_t v0 = -sn * X0 + c * Y + pivotV;
    // The pixels of the row that land inside the source, found once per row so the
    // inner loop tests nothing.
    int64_t k0 = 0, k1 = n - 1;
    Inside(u0, c, static_cast<int64_t>(w) << 10, k0, k1);
    Inside(v0, -static_cast<int64_t>(sn), static_cast<int64_t>(h) << 10, k0, k1);
    if (k0 > k1) continue;
    T* dp = di.Row(y) + x0;
    // Inside the source every step stays within 32 bits: the picture is at most 16,384
    // pixels a side.
    const int32_t u = static_cast<int32_t>(u0 + c * k0), v = static_cast<int32_t>(v0 - sn * k0);
    const int cnt = static_cast<int>(k1 - k0 + 1);
    if constexpr (sizeof(T) == 1) kern.stepRow8(dp + k0, base, spx, u, v, c, -sn, cnt, skip, key.pixel);
    else if constexpr (sizeof(T) == 2) kern.stepRow16(dp + k0, base, spx, u, v, c, -sn, cnt, skip, key.pixel);
    else kern.stepRow32(dp + k0, base, spx, u, v, c, -sn, cnt, skip, key.pixel);
  }
}

}  // namespace

int DDRotate(DDSURFACEDATA* lpDst, int cx, int cy, DDSURFACEDATA* lpSrc, int sx, int sy, int width, int height,
             int pivotX, int pivotY, int angle, int bTransparent) {
  if (!DDIsInitialised() || width <= 0 || height <= 0) return 0;
  sSourceCopy copy;
  if (!CopyIfShared(copy, lpDst, lpSrc, sx, sy, width, height)) return 0;
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s = SrcPx(lpSrc);
  if (!d || !s || d->bpp != s->bpp) return 0;
  // The rectangle is cut to its picture; the pivot stays where it was in the rectangle.
  int ddx = 0, ddy = 0, w = width, h = height, csx = sx, csy = sy;
  if (!CutSource(*s, ddx, ddy, w, h, csx, csy)) return 0;
  const int px = pivotX - ddx, py = pivotY - ddy;
  const int a = ((angle % 360) + 360) % 360;
  const double rad = a * std::numbers::pi / 180.0;
  const int c = static_cast<int>(std::lround(std::cos(rad) * 1024.0));
  const int sn = static_cast<int>(std::lround(std::sin(rad) * 1024.0));
  const sKey key = KeyOf(bTransparent);
  switch (d->bpp) {
    case 8: RotateT<uint8_t>(*d, cx, cy, *s, csx, csy, w, h, px, py, c, sn, key); break;
    case 16: RotateT<uint16_t>(*d, cx, cy, *s, csx, csy, w, h, px, py, c, sn, key); break;
    default: RotateT<uint32_t>(*d, cx, cy, *s, csx, csy, w, h, px, py, c, sn, key); break;
  }
  return 1;
}

namespace {

// One row of `n` pixels from (sx, y) of the source to (dx, ty) of the destination, cut
// to both pictures.
template <class T>
void Span(DDPIXELS& d, int dx, int ty, const DDPIXELS& s, int sx, int sy, int n, const sKey& key) {
  if (ty < 0 || ty >= d.height || sy < 0 || sy >= s.height || n <= 0) return;
  if (sx < 0) {
    n += sx;
    dx -= sx;
    sx = 0;
  }
  if (dx < 0) {
    n += dx;
    sx -= dx;
    dx = 0;
  }
  n = std::min({n, s.width - sx, d.width - dx});
  if (n <= 0) return;
  const T* sp = Img<T>(s).Row(sy) + sx;
  T* dp = Img<T>(d).Row(ty) + dx;
  if (!key.on) {
    std::memcpy(dp, sp, static_cast<size_t>(n) * sizeof(T));
    return;
  }
  for (int i = 0; i < n; ++i)
    if (!key.Skip(sp[i])) dp[i] = sp[i];
}

template <class T>
void CircleT(DDPIXELS& d, int cx, int cy, int hx, int hy, int64_t r, int k, const DDPIXELS& s, int scx, int scy,
             const sKey& key) {
  // Bands start at the centre row and go outwards on both sides: band b covers the
  // offsets b*k .. b*k + k - 1 below the centre and as many above, and takes the
  // half-width at its edge nearest the centre, so the disc is symmetric about its centre.
  const int64_t rows = std::min<int64_t>(r, std::max(hy, 0));
  for (int64_t b = 0; b * k <= rows; ++b) {
    const int64_t i0 = b * k;
    const int64_t half64 = static_cast<int64_t>(std::sqrt(static_cast<double>(r * r - i0 * i0)));
    const int half = static_cast<int>(std::min<int64_t>(half64, std::max(hx, 0)));
    for (int64_t i = i0; i < i0 + k && i <= rows; ++i) {
      const int n = 2 * half + 1;
      Span<T>(d, cx - half, static_cast<int>(cy + i), s, scx - half, static_cast<int>(scy + i), n, key);
      if (i != 0) Span<T>(d, cx - half, static_cast<int>(cy - i), s, scx - half, static_cast<int>(scy - i), n, key);
    }
  }
}

}  // namespace

int DDCircleCopy(DDSURFACEDATA* lpDst, int cx, int cy, int halfW, int halfH, int radius, int bandHeight,
                 DDSURFACEDATA* lpSrc, int scx, int scy, int bTransparent) {
  if (!DDIsInitialised() || radius <= 0 || bandHeight <= 0) return 0;
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s0 = SrcPx(lpSrc);
  if (!d || !s0 || d->bpp != s0->bpp) return 0;
  // Rows beyond both pictures are never visited: the disc is cut to what can show.
  const int64_t reach = std::max<int64_t>(d->width + d->height, s0->width + s0->height);
  const int64_t r = std::min<int64_t>(radius, reach);
  DDPIXELS copy;
  const DDPIXELS* s = s0;
  if (SharesPixels(lpDst, lpSrc)) {
    copy = *s0;
    s = &copy;
  }
  const sKey key = KeyOf(bTransparent);
  switch (d->bpp) {
    case 8: CircleT<uint8_t>(*d, cx, cy, halfW, halfH, r, bandHeight, *s, scx, scy, key); break;
    case 16: CircleT<uint16_t>(*d, cx, cy, halfW, halfH, r, bandHeight, *s, scx, scy, key); break;
    default: CircleT<uint32_t>(*d, cx, cy, halfW, halfH, r, bandHeight, *s, scx, scy, key); break;
  }
  return 1;
}

namespace {

// The lens's offsets by |row| and |column| over the window a call visits, kept for the
// next call: a lens effect draws with the same radius and depth frame after frame, and
// the square roots and divisions are most of its work. One table, no larger than
// kMaxEntries (a lens whose window is larger works row by row).
struct sLensTable {
  static constexpr int64_t kMaxEntries = int64_t{1} << 20;  // 8 MiB
  int64_t w = -1, v = -1, imin = 0, imax = -1, jamin = 0, jamax = -1;
  int64_t stride = 0;
  // The previous call's window: a table is made on the second call in a row with it, so a
  // lens that deepens every frame never pays for one.
  std::array<int64_t, 6> last{};
  std::vector<int32_t> offI, offJ;  // (ja - jamin) * stride + ia - imin
  std::vector<int64_t> iend;        // per row: the last |column| inside the disc

  bool Holds(int64_t w2, int64_t v2, int64_t i0, int64_t i1, int64_t j0, int64_t j1) const {
    return w == w2 && v == v2 && imin == i0 && imax == i1 && jamin == j0 && jamax == j1;
  }
};

// The pixel numbers of the last lens, row by row, kept with everything they depend on:
// a lens held still draws the same numbers every frame, and then only fetches pixels.
// No more than sLensTable::kMaxEntries numbers (4 MiB).
struct sLensPixels {
  struct sRow {
    int y, x, n;
    bool allInside;
    size_t at;
  };
  std::array<int64_t, 12> key{}, last{};  // `last`: the previous call's, kept from its second call on
  bool valid = false;
  std::vector<sRow> rows;
  std::vector<int32_t> idx;
};

// The int64 bounds of the source box, as int32: the offsets lie within +-2^31 - 1, so the
// clamp keeps every comparison.
int32_t Clamp32(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); }

template <class T>
void LensT(DDPIXELS& d, int cx, int cy, int64_t w, int64_t v, const DDPIXELS& s, int scx, int scy, const sKey& key) {
  const int64_t F = static_cast<int64_t>(std::sqrt(static_cast<double>(w * w + v * v)));
  const double F2 = static_cast<double>(F) * static_cast<double>(F);
  // Only offsets that land on the destination are visited (64-bit bounds: a radius of
  // any size costs at most the destination's pixels).
  const int64_t jlo = std::max<int64_t>(-w, -cy), jhi = std::min<int64_t>(w, d.height - 1 - int64_t{cy});
  const int64_t ilo = std::max<int64_t>(-w, -cx), ihi = std::min<int64_t>(w, d.width - 1 - int64_t{cx});
  if (jlo > jhi || ilo > ihi) return;
  // The |i| and |j| that can land on the destination: windows no larger than it.
  const int64_t imin = (ilo <= 0 && ihi >= 0) ? 0 : std::min(std::abs(ilo), std::abs(ihi));
  const int64_t imax = std::max(std::abs(ilo), std::abs(ihi));
  const int64_t jamin = (jlo <= 0 && jhi >= 0) ? 0 : std::min(std::abs(jlo), std::abs(jhi));
  const int64_t jamax = std::max(std::abs(jlo), std::abs(jhi));
  const int64_t stride = imax - imin + 1, rows = jamax - jamin + 1;
  const auto di = Img<T>(d);
  const T* base = reinterpret_cast<const T*>(s.Row(0));
  const int64_t spx = s.pitch / static_cast<int>(sizeof(T));
  static thread_local sLensPixels memo;
  const std::array<int64_t, 12> memoKey{w,       v,        cx,      cy,       scx, scy, d.width, d.height,
                                        s.width, s.height, spx,     sizeof(T)};
  if (memo.valid && memo.key == memoKey) {
    for (const sLensPixels::sRow& r : memo.rows)
      GatherRow<T>(di.Row(r.y) + r.x, base, memo.idx.data() + r.at, r.n, key, r.allInside);
    return;
  }
  const bool memoise = (jhi - jlo + 1) * (ihi - ilo + 1) <= sLensTable::kMaxEntries && memo.last == memoKey;
  memo.last = memoKey;
  memo.valid = false;
  memo.rows.clear();
  if (memoise) memo.idx.resize(static_cast<size_t>((jhi - jlo + 1) * (ihi - ilo + 1)));
  size_t at = 0;
  const pixel::sKernels& kern = pixel::Fast();
  static thread_local sLensTable table;
  static thread_local std::vector<int32_t> rowI, rowJ;
  const std::array<int64_t, 6> window{w, v, imin, imax, jamin, jamax};
  const bool held = table.Holds(w, v, imin, imax, jamin, jamax);
  const bool kept = rows * stride <= sLensTable::kMaxEntries && (held || table.last == window);
  table.last = window;
  auto reach = [&](int64_t ja) {
    return std::min(imax, static_cast<int64_t>(std::sqrt(static_cast<double>(w * w - ja * ja))));
  };
  if (kept && !held) {
    table = sLensTable{};
    table.last = window;
    table.offI.resize(static_cast<size_t>(rows * stride));
    table.offJ.resize(static_cast<size_t>(rows * stride));
    table.iend.resize(static_cast<size_t>(rows));
    for (int64_t r = 0; r < rows; ++r) {
      // One square root per |i| of a row pair; rows j and -j share them.
      const int64_t ja = jamin + r, iend = reach(ja);
      table.iend[static_cast<size_t>(r)] = iend;
      if (iend >= imin)
        kern.lensRow(table.offI.data() + r * stride, table.offJ.data() + r * stride, imin,
                     static_cast<int>(iend - imin + 1), ja, F2, static_cast<double>(v));
    }
    table.w = w, table.v = v, table.imin = imin, table.imax = imax, table.jamin = jamin, table.jamax = jamax;
    table.stride = stride;
  }
  if (!kept) {
    rowI.resize(static_cast<size_t>(stride));
    rowJ.resize(static_cast<size_t>(stride));
  }
  int32_t* scratch = IndexRow(static_cast<size_t>(ihi - ilo + 1)).data();
  // Source pixel numbers in 32 bits: inside the source they are below 2^31 (pictures
  // are at most 16,384 pixels a side), and the box keeps every other offset out.
  const int32_t box[4] = {Clamp32(-int64_t{scx}), Clamp32(s.width - 1 - int64_t{scx}), Clamp32(-int64_t{scy}),
                          Clamp32(s.height - 1 - int64_t{scy})};
  const uint32_t origin = static_cast<uint32_t>(scy) * static_cast<uint32_t>(spx) + static_cast<uint32_t>(scx);
  for (int64_t ja = jamin; ja <= jamax; ++ja) {
    int64_t iend;
    const int32_t *offI, *offJ;
    if (kept) {
      const int64_t r = ja - jamin;
      iend = table.iend[static_cast<size_t>(r)];
      offI = table.offI.data() + r * stride;
      offJ = table.offJ.data() + r * stride;
    } else {
      iend = reach(ja);
      if (iend >= imin)
        kern.lensRow(rowI.data(), rowJ.data(), imin, static_cast<int>(iend - imin + 1), ja, F2, static_cast<double>(v));
      offI = rowI.data();
      offJ = rowJ.data();
    }
    const int64_t lo = std::max(ilo, -iend), hi = std::min(ihi, iend);
    if (lo > hi) continue;
    // The left half (i < 0) reads the table backwards from |lo|; the right half forwards.
    const int64_t left = std::min<int64_t>(hi, -1) - lo + 1, right = std::max<int64_t>(lo, 0);
    for (int sign = 1; sign >= -1; sign -= 2) {
      if (sign < 0 && ja == 0) break;
      const int64_t j = sign * ja;
      if (j < jlo || j > jhi) continue;
      int32_t* idx = memoise ? memo.idx.data() + at : scratch;
      int outside = 0;
      if (left > 0)
        outside += kern.lensIndexRow(idx, offI + (-lo - imin), offJ + (-lo - imin), static_cast<int>(left), 1, sign < 0,
                                     box, origin, static_cast<uint32_t>(spx));
      if (right <= hi)
        outside += kern.lensIndexRow(idx + (right - lo), offI + (right - imin), offJ + (right - imin),
                                     static_cast<int>(hi - right + 1), 0, sign < 0, box, origin,
                                     static_cast<uint32_t>(spx));
      const int y = static_cast<int>(cy + j), x = static_cast<int>(cx + lo), n = static_cast<int>(hi - lo + 1);
      GatherRow<T>(di.Row(y) + x, base, idx, n, key, outside == 0);
      if (memoise) {
        memo.rows.push_back(sLensPixels::sRow{y, x, n, outside == 0, at});
        at += static_cast<size_t>(n);
      }
    }
  }
  if (memoise) {
    memo.key = memoKey;
    memo.valid = true;
  }
}

}  // namespace

int DDLens(DDSURFACEDATA* lpDst, int cx, int cy, int radius, int depth, DDSURFACEDATA* lpSrc, int scx, int scy,
           int bTransparent) {
  if (!DDIsInitialised() || radius <= 0 || depth < 0) return 0;
  DDPIXELS* d = DstPx(lpDst);
  const DDPIXELS* s0 = SrcPx(lpSrc);
  if (!d || !s0 || d->bpp != s0->bpp) return 0;
  DDPIXELS copy;
  const DDPIXELS* s = s0;
  if (SharesPixels(lpDst, lpSrc)) {
    copy = *s0;
    s = &copy;
  }
  const sKey key = KeyOf(bTransparent);
  switch (d->bpp) {
    case 8: LensT<uint8_t>(*d, cx, cy, radius, depth, *s, scx, scy, key); break;
    case 16: LensT<uint16_t>(*d, cx, cy, radius, depth, *s, scx, scy, key); break;
    default: LensT<uint32_t>(*d, cx, cy, radius, depth, *s, scx, scy, key); break;
  }
  return 1;
}
