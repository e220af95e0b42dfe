/*
 * Emulates a DirectDraw or Direct3D style surface layer in software. DDInit builds one global
 * cLayer holding the back end, pixel depth, palettes, transparent colour, draw state, the back,
 * virtual back and work surfaces, and the batch queue; public calls check that it exists before
 * using it. A DDSURFACEDATA record owns a DDTEXTURE (Direct3D, 32-bit ARGB), a DDSURFACE
 * (DirectDraw, 8, 16 or 32 bits in screen format), or points at another record through lpAlias.
 * DDBlt and DDBltStretch lead to BltD3D, which may queue quads until DDEndBatch or DDPresent, or
 * to the DirectDraw blitters. DrawD3D picks how texels go down from the source's bOpaque and
 * bBinaryAlpha flags, so every path that writes a texture clears or resets them. DDInit must run
 * first, and DDRelease frees the surfaces listed in its table.
 */
#include "graphics/surface.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>

#include "data/paths.h"
#include "base/report.h"
#include "graphics/bmp.h"
#include "graphics/pixel_kernels.h"
#include "base/text_codec.h"

namespace {

// Upper bound on either side checked by MakeSurface, next to the total pixel bound shared with the
// bitmap reader.
constexpr int kMaxSurfaceSide = 16384;

// One queued Direct3D quad: the blit's arguments plus the draw colour and ops in force when it was
// queued, so DDEndBatch draws it with that state even if the state has changed since.
struct BatchEntry {
  // The destination is already mapped through MapBack when queued.
  DDSURFACEDATA* dst;
  DDSURFACEDATA* src;
  int dx, dy, dw, dh, sx, sy, sw, sh;
  int bTransparent;
  uint32_t drawColor;
  int colorOp, alphaOp;
  // Sort key from GroupKeyOf plus the running count; DDEndBatch orders entries by it.
  int64_t key;
};

// The whole state of the layer, reached only through L() once DDInit has succeeded.
struct cLayer {
  DDINITPARAMS p;
  bool d3d = false;
  int bpp = 32;
  // common is the palette programs edit and PalNumToRGB reads; hw is the one an 8-bit screen shows
  // and NearestPaletteNumber searches.
  DDPALENTRY common[256];
  DDPALENTRY hw[256];
  uint32_t transPixel = 0;  // screen format (DirectDraw) or ARGB (Direct3D)
  uint32_t transRGB = 0;    // 0x00RRGGBB
  // Transparent colour as a 15-bit value with the top bit set, built only under Direct3D and
  // written to the report.
  uint16_t wTransmit16 = 0;
  // Defaults describe 5-6-5 pixels; DDInit switches to 5-5-5 for a DirectDraw 16-bit screen with
  // bRgb555.
  int rBits = 5, gBits = 6, bBits = 5, rShift = 11, gShift = 5, bShift = 0;
  uint32_t drawColor = kDefaultDrawColor;
  int colorOp = kDefaultColorOp, alphaOp = kDefaultAlphaOp;
  // Under Direct3D, while set, MapBack sends drawing aimed at back to virBack, which DDPresent and
  // DDSetVirtualBack copy onto back.
  bool virtualBack = false;
  DDSURFACEDATA back, virBack, work;
  // Numbers textures in creation order through nIndex.
  int nextIndex = 0;
  // Records holding Direct3D textures, appended on creation and removed by DDReleaseSurface.
  std::vector<DDSURFACEDATA*> textures;
  bool batching = false;
  std::vector<BatchEntry> batch;
  // Batch group base per source picture, keyed by the picture's pixel storage; cleared when a
  // batch ends or when the surface is released.
  std::map<const DDPIXELS*, int64_t> groupKey;
  // nextGroup is the base handed to the next new source; running counts queued entries so that
  // order holds within a group.
  int64_t nextGroup = 100000;
  int64_t running = 0;
};

// Null until DDInit succeeds and after DDRelease; L() dereferences it unchecked.
std::unique_ptr<cLayer> g_Layer;

cLayer& L() { return *g_Layer; }

// Surfaces filled with this value start fully see-through in the transparent colour.
uint32_t ArgbTransparent() { return L().transRGB & 0x00FFFFFFu; }  // alpha 0: see-through

// --- pixel format helpers (DirectDraw) ---
uint32_t Pack16(uint32_t rgb) {
  // Keeps the top bits of each channel. Example with 5-6-5 and 0xFF8040: 255>>3 = 31 at bit 11,
  // 128>>2 = 32 at bit 5, 64>>3 = 8, giving 0xFC08.
  const cLayer& l = L();
  const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  return ((r >> (8 - l.rBits)) << l.rShift) | ((g >> (8 - l.gBits)) << l.gShift) | ((b >> (8 - l.bBits)) << l.bShift);
}
uint32_t Expand(uint32_t v, int bits) {
  // Widens a 5-bit value (any other width is taken as 6) by repeating its top bits, so the largest
  // value maps to 255: 31 gives 248|7, 63 gives 252|3.
  return bits == 5 ? ((v << 3) | (v >> 2)) : ((v << 2) | (v >> 4));
}
uint32_t Unpack16(uint32_t px) {
  // Reverses Pack16 with the layer's masks and shifts; the result has no alpha byte.
  const cLayer& l = L();
  const uint32_t r = (px >> l.rShift) & ((1u << l.rBits) - 1);
  const uint32_t g = (px >> l.gShift) & ((1u << l.gBits) - 1);
  const uint32_t b = (px >> l.bShift) & ((1u << l.bBits) - 1);
  return (Expand(r, l.rBits) << 16) | (Expand(g, l.gBits) << 8) | Expand(b, l.bBits);
}
uint32_t RgbOf(const DDPALENTRY& e) { return (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue; }

int NearestPaletteNumber(uint32_t rgb) {
  // Least squared RGB distance over the hardware palette; the strict comparison keeps the lowest
  // index on ties. Each call scans all 256 entries, so CopyImageDD caches results per colour.
  const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const DDPALENTRY& e = L().hw[i];
    const int d = (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

uint32_t ScreenPixelFromRGB(uint32_t rgb) {
  // Direct3D pixels are opaque ARGB; otherwise a palette index, a packed 16-bit value or
  // 0x00RRGGBB.
  if (L().d3d) return 0xFF000000u | rgb;
  switch (L().bpp) {
    case 8: return static_cast<uint32_t>(NearestPaletteNumber(rgb));
    case 16: return Pack16(rgb);
    default: return rgb & 0xFFFFFFu;
  }
}

uint32_t ReadPx(const DDPIXELS& px, int x, int y) {
  // memcpy reads 16 and 32-bit pixels without aligned access; any depth other than 8 or 16 is read
  // as 32 bits.
  const uint8_t* r = px.Row(y);
  switch (px.bpp) {
    case 8: return r[x];
    case 16: {
      uint16_t v;
      std::memcpy(&v, r + 2 * x, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, r + 4 * x, 4);
      return v;
    }
  }
}
void WritePx(DDPIXELS& px, int x, int y, uint32_t v) {
  // Same layout rules as ReadPx; the value is cut to the pixel's width.
  uint8_t* r = px.Row(y);
  switch (px.bpp) {
    case 8: r[x] = static_cast<uint8_t>(v); break;
    case 16: {
      const uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(r + 2 * x, &s, 2);
      break;
    }
    default: std::memcpy(r + 4 * x, &v, 4); break;
  }
}

// The surface whose pixels a record shows: its alias's under Direct3D.
DDSURFACEDATA* Owner(DDSURFACEDATA* sd) {
  // An alias with no storage of its own resolves to the record it points at; only one level is
  // followed.
  if (!sd) return nullptr;
  if (sd->lpAlias && !sd->lpDT && !sd->lpDDS) return sd->lpAlias;
  return sd;
}
DDPIXELS* Px(DDSURFACEDATA* sd) {
  // Null for a record that was never created or has been released, which callers treat as nothing
  // to draw.
  sd = Owner(sd);
  if (!sd) return nullptr;
  if (sd->lpDT) return &sd->lpDT->px;
  if (sd->lpDDS) return &sd->lpDDS->px;
  return nullptr;
}
bool ColorKeyed(DDSURFACEDATA* sd) {
  sd = Owner(sd);
  if (!sd) return false;
  if (sd->lpDT) return sd->lpDT->bColorKey;
  if (sd->lpDDS) return sd->lpDDS->bColorKey;
  return false;
}
bool IsRenderTarget(DDSURFACEDATA* sd) {
  // Render target and video memory together decide whether DrawD3D takes the quad path.
  sd = Owner(sd);
  return sd && sd->lpDT && sd->lpDT->bRenderTarget;
}
bool InVideoMemory(DDSURFACEDATA* sd) {
  sd = Owner(sd);
  return sd && sd->lpDT && sd->lpDT->nD3DMemoryType != DTMEMORYTYPE_SYSTEM;
}
DDSURFACEDATA* MapBack(DDSURFACEDATA* dst) {
  // Only the back buffer record is redirected, and only under Direct3D with virtual back on.
  if (g_Layer && L().d3d && L().virtualBack && dst == &L().back) return &L().virBack;
  return dst;
}

// A texture that is drawn into may no longer be opaque.
void Dirty(DDSURFACEDATA* sd) {
  // Clearing both flags makes later copies from this texture blend until a full opaque fill or a
  // reload sets them again.
  sd = Owner(sd);
  if (sd && sd->lpDT) sd->lpDT->bOpaque = sd->lpDT->bBinaryAlpha = false;
}

void FillPixels(DDPIXELS& px, int x, int y, int w, int h, uint32_t v) {
  // Clamps the rectangle to the picture: x = -3, w = 10 on a width of 5 becomes x = 0, w = 7, then
  // w = 5; nothing is written when a side ends up zero or less.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  w = std::min(w, px.width - x);
  h = std::min(h, px.height - y);
  if (w <= 0 || h <= 0) return;
  for (int yy = y; yy < y + h; ++yy) {
    uint8_t* r = px.Row(yy);
    switch (px.bpp) {
      case 8: std::memset(r + x, static_cast<int>(v & 255), static_cast<size_t>(w)); break;
      // Rows are reached through Row, so the pitch need not equal the width in bytes.
      case 16: std::fill_n(reinterpret_cast<uint16_t*>(r) + x, w, static_cast<uint16_t>(v)); break;
      default: std::fill_n(reinterpret_cast<uint32_t*>(r) + x, w, v); break;
    }
  }
}

// --- Direct3D texel combination ---
inline uint32_t Sat(int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
uint32_t CombineChannel(int op, uint32_t t, uint32_t d) {
  // t is the texel channel, d the diffuse one, each 0..255; results are saturated. Examples:
  // MODULATE 128 and 255 gives 128; ADDSIGNED 200 and 100 gives 172; any op not listed acts as
  // MODULATE.
  switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG2: return d;
    case D3DTOP_SELECTARG1: return t;
    case D3DTOP_MODULATE2X: return Sat(static_cast<int>(t * d * 2 / 255));
    case D3DTOP_MODULATE4X: return Sat(static_cast<int>(t * d * 4 / 255));
    case D3DTOP_ADD: return Sat(static_cast<int>(t + d));
    case D3DTOP_ADDSIGNED: return Sat(static_cast<int>(t + d) - 128);
    case D3DTOP_ADDSIGNED2X: return Sat((static_cast<int>(t + d) - 128) * 2);
    case D3DTOP_SUBTRACT: return Sat(static_cast<int>(t) - static_cast<int>(d));
    case D3DTOP_ADDSMOOTH: return Sat(static_cast<int>(t + d - t * d / 255));
    case D3DTOP_MODULATE:
    default: return t * d / 255;
  }
}
uint32_t ShadeTexel(uint32_t texel, uint32_t diffuse, int colorOp, int alphaOp) {
  // Colour channels share one op; alpha is 255 when the alpha op is disabled, so the texel comes
  // out opaque.
  const uint32_t r = CombineChannel(colorOp, (texel >> 16) & 255, (diffuse >> 16) & 255);
  const uint32_t g = CombineChannel(colorOp, (texel >> 8) & 255, (diffuse >> 8) & 255);
  const uint32_t b = CombineChannel(colorOp, texel & 255, diffuse & 255);
  uint32_t a;
  if (alphaOp == D3DTOP_DISABLE) a = 255;
  else a = CombineChannel(alphaOp, texel >> 24, diffuse >> 24);
  return (a << 24) | (r << 16) | (g << 8) | b;
}
using pixel::BlendPixel;

// Unscaled clipping shared by both back ends. False when nothing is left.
bool ClipUnscaled(int& dx, int& dy, int& w, int& h, int& sx, int& sy, int srcW, int srcH, int dstW, int dstH) {
  // Cuts the copy to both pictures; a negative destination origin moves the source origin with it.
  // Example: dx = -3, sx = 0, w = 10, source width 100, destination width 50 gives dx = 0, sx = 3,
  // w = 7.
  if (w <= 0 || h <= 0) return false;
  int sr = sx + w, sb = sy + h;
  if (sx < 0) sx = 0;
  if (sy < 0) sy = 0;
  sr = std::min(sr, srcW);
  sb = std::min(sb, srcH);
  if (dx < 0) {
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    dy = 0;
  }
  w = std::min(sr - sx, dstW - dx);
  h = std::min(sb - sy, dstH - dy);
  return w > 0 && h > 0;
}

// How the pixels of an unscaled copy are put down.
enum class Put { kCopy, kKey, kAlpha, kBlend };

// An unscaled block of `w` x `h` pixels from (sx, sy) of `s` to (dx, dy) of `d`: both
// already clipped, in one format, and different pictures.
void PutBlock(DDPIXELS& d, int dx, int dy, const DDPIXELS& s, int sx, int sy, int w, int h, Put how, uint32_t key) {
  // Pitches go to the kernels in pixels, not bytes.
  const int bytes = d.bpp / 8;
  uint8_t* dr = d.Row(dy) + static_cast<ptrdiff_t>(dx) * bytes;
  const uint8_t* sr = s.Row(sy) + static_cast<ptrdiff_t>(sx) * bytes;
  // A plain copy is a memcpy per row at every depth.
  if (how == Put::kCopy) {
    for (int y = 0; y < h; ++y, dr += d.pitch, sr += s.pitch) std::memcpy(dr, sr, static_cast<size_t>(w) * bytes);
    return;
  }
  const pixel::sKernels& k = pixel::Fast();
  const ptrdiff_t dpitch = d.pitch / bytes, spitch = s.pitch / bytes;
  // At 8 and 16 bits every other mode is a keyed copy; only 32-bit pictures pick between keyed,
  // alpha-select and blend kernels.
  if (bytes == 1) {
    k.keyCopy8(dr, dpitch, sr, spitch, w, h, static_cast<uint8_t>(key));
  } else if (bytes == 2) {
    k.keyCopy16(reinterpret_cast<uint16_t*>(dr), dpitch, reinterpret_cast<const uint16_t*>(sr), spitch, w, h,
                static_cast<uint16_t>(key));
  } else {
    uint32_t* dp = reinterpret_cast<uint32_t*>(dr);
    const uint32_t* sp = reinterpret_cast<const uint32_t*>(sr);
    switch (how) {
      case Put::kKey: k.keyCopy32(dp, dpitch, sp, spitch, w, h, key); break;
      case Put::kAlpha: k.alphaCopy32(dp, dpitch, sp, spitch, w, h); break;
      default: k.blend32(dp, dpitch, sp, spitch, w, h); break;
    }
  }
}

// One row of ARGB texels put down the way `how` says (not kKey).
void PutRow32(uint32_t* dp, const uint32_t* sp, int n, Put how) {
  // A single row through the block kernels, with height 1 and pitch 0; kCopy and anything unlisted
  // become a memcpy.
  const pixel::sKernels& k = pixel::Fast();
  switch (how) {
    case Put::kAlpha: k.alphaCopy32(dp, 0, sp, 0, n, 1); break;
    case Put::kBlend: k.blend32(dp, 0, sp, 0, n, 1); break;
    default: std::memcpy(dp, sp, static_cast<size_t>(n) * 4); break;
  }
}

// PutRow32 over a row of `under`, without putting `under` down first where a texel
// covers it.
void PutRowOver(uint32_t* dp, const uint32_t* sp, int n, Put how, uint32_t under) {
  // The alpha kernel lays the transparent colour and the texels in one pass; other modes fill the
  // row first and then put texels over it.
  if (how == Put::kAlpha) {
    pixel::Fast().alphaOverRow32(dp, sp, n, under);
    return;
  }
  std::fill_n(dp, n, under);
  PutRow32(dp, sp, n, how);
}

// --- DirectDraw blits ---
int BltDDUnscaled(DDSURFACEDATA* dst, int dx, int dy, int w, int h, DDSURFACEDATA* src, int sx, int sy, int trans) {
  // Returns 1 when something was drawn and 0 otherwise; both surfaces must share a depth.
  DDPIXELS* d = Px(dst);
  DDPIXELS* s = Px(src);
  if (!d || !s || d->bpp != s->bpp) return 0;
  if (!ClipUnscaled(dx, dy, w, h, sx, sy, s->width, s->height, d->width, d->height)) return 0;
  // Keying needs both the caller's flag and a colour-keyed source surface; the key is the
  // transparent colour in screen format.
  const bool key = trans && src->lpDDS && src->lpDDS->bColorKey;
  const uint32_t k = L().transPixel;
  const int bpp = d->bpp;
  if (d != s) {
    PutBlock(*d, dx, dy, *s, sx, sy, w, h, key ? Put::kKey : Put::kCopy, k);
    return 1;
  }
  // Within one surface: overlapping copies read rows in the safe direction, and a keyed
  // copy reads its row before writing it.
  DDPIXELS line;
  // A one-row picture whose Row(0) is the copied source row.
  line.width = s->width;
  line.height = 1;
  line.bpp = bpp;
  line.pitch = s->pitch;
  for (int row = 0; row < h; ++row) {
    // When the destination lies below the source, rows run bottom-up so each source row is read
    // before a copy overwrites it; memmove covers overlap within a row.
    const int yy = dy > sy ? h - 1 - row : row;
    uint8_t* dr = d->Row(dy + yy);
    const uint8_t* sr = s->Row(sy + yy);
    if (!key) {
      std::memmove(dr + dx * (bpp / 8), sr + sx * (bpp / 8), static_cast<size_t>(w) * (bpp / 8));
      continue;
    }
    // The keyed kernel would read pixels it had just written, so the source row is copied out
    // first.
    line.bits.assign(sr, sr + s->pitch);
    PutBlock(*d, dx, dy + yy, line, sx, 0, w, 1, Put::kKey, k);
  }
  return 1;
}

int BltDDStretch(DDSURFACEDATA* dst, int dx, int dy, int dw, int dh, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
                 int trans) {
  // Nearest-pixel scaling; returns 0 when nothing is drawn.
  DDPIXELS* d = Px(dst);
  DDPIXELS* s = Px(src);
  if (!d || !s || d->bpp != s->bpp) return 0;
  if (sw < 0 || sh < 0) return 0;  // no mirrored stretching here
  DDPIXELS copy;
  if (s == d) {
    // Drawing onto itself reads from a full copy taken before any pixel changes.
    copy = *s;  // drawing a surface onto itself reads the picture as it was
    s = &copy;
  }
  // Clamp the source and shrink the destination in proportion.
  int l = std::max(sx, 0), t = std::max(sy, 0);
  int r = std::min(sx + sw, s->width), b = std::min(sy + sh, s->height);
  if (r <= l || b <= t) return 0;
  // The destination shrinks with the part of the source kept. Example: sx = 0, sw = 100 on a
  // 60-wide source keeps 60 columns, so dw = 200 becomes 120.
  const int ndw = static_cast<int>(static_cast<int64_t>(dw) * (r - l) / sw);
  const int ndh = static_cast<int>(static_cast<int64_t>(dh) * (b - t) / sh);
  dw = ndw;
  dh = ndh;
  sx = l, sy = t, sw = r - l, sh = b - t;
  if (dw <= 0 || dh <= 0) return 0;
  const int x0 = std::max(dx, 0), x1 = std::min(dx + dw, d->width);
  const int y0 = std::max(dy, 0), y1 = std::min(dy + dh, d->height);
  if (x1 <= x0 || y1 <= y0) return 0;
  const bool key = trans && src->lpDDS && src->lpDDS->bColorKey;
  const uint32_t k = L().transPixel;
  // Column table built once per call: with dw = 200 and sw = 100, destination column dx+5 reads
  // source column sx+2.
  std::vector<int> cols(static_cast<size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) cols[x - x0] = sx + static_cast<int>(static_cast<int64_t>(x - dx) * sw / dw);
  // One loop per pixel size: the zoom of a whole screen runs through here.
  auto rows = [&](auto zero) {
    using T = decltype(zero);
    // The key compares in the pixel's own width and screen format.
    const T kk = static_cast<T>(k);
    for (int y = y0; y < y1; ++y) {
      const int syy = sy + static_cast<int>(static_cast<int64_t>(y - dy) * sh / dh);
      const T* sp = reinterpret_cast<const T*>(s->Row(syy));
      T* dp = reinterpret_cast<T*>(d->Row(y));
      const int* c = cols.data() - x0;
      if (key) {
        for (int x = x0; x < x1; ++x)
          if (sp[c[x]] != kk) dp[x] = sp[c[x]];
      } else {
        for (int x = x0; x < x1; ++x) dp[x] = sp[c[x]];
      }
    }
  };
  // The lambda is instantiated once per pixel size, so the inner loops work on whole pixels.
  if (d->bpp == 8) rows(uint8_t{});
  else if (d->bpp == 16) rows(uint16_t{});
  else rows(uint32_t{});
  return 1;
}

// --- Direct3D blits ---
// Draws source rectangle (sx, sy, sw, sh; negative sizes mirror) onto the destination
// rectangle with the given draw state. `quad` selects the textured-quad path (blending,
// tinting); otherwise pixels are copied, skipping see-through ones when transparent.
int DrawD3D(DDSURFACEDATA* dstRec, int dx, int dy, int dw, int dh, DDSURFACEDATA* srcRec, int sx, int sy, int sw, int sh,
            int trans, uint32_t diffuse, int colorOp, int alphaOp) {
  // Returns 1 when drawn and 0 otherwise; Direct3D pictures are always 32-bit, so rows are read as
  // ARGB words.
  DDPIXELS* d = Px(dstRec);
  DDPIXELS* s = Px(srcRec);
  if (!d || !s) return 0;
  DDPIXELS copy;
  if (s == d) {
    copy = *s;  // drawing a texture onto itself reads the picture as it was
    s = &copy;
  }
  if (dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return 0;
  // A mirror alias shows its owner's cells flipped.
  if (srcRec->lpAlias && !srcRec->lpDT) {
    // A request covering a whole mirror cell is flipped in place; a narrower one is moved to the
    // mirrored spot inside its cell. Example: cell width 32, sx = 40, sw = 8: 40 mod 32 = 8, so sx
    // = 40 + 32 - 16 = 56 and sw = -8, reading columns 48..55 right to left.
    const int a = srcRec->nMirrorWidth, bh = srcRec->nMirrorHeight;
    if (a > 0 && sw > 0) {
      if (sw == a) {
        sx += sw;
        sw = -sw;
      } else if (sw < a) {
        sx = sx + a - 2 * (((sx % a) + a) % a);
        sw = -sw;
      }
    }
    if (bh > 0 && sh > 0) {
      if (sh == bh) {
        sy += sh;
        sh = -sh;
      } else if (sh < bh) {
        sy = sy + bh - 2 * (((sy % bh) + bh) % bh);
        sh = -sh;
      }
    }
  }
  // Quads blend or tint; other draws copy, skipping see-through texels when transparent.
  const bool quad = IsRenderTarget(dstRec) && InVideoMemory(srcRec);
  const DDSURFACEDATA* srcOwner = Owner(srcRec);
  // Source flags are read before Dirty below, so a texture drawn onto itself is judged as it was
  // before the draw.
  const bool srcOpaque = srcOwner->lpDT && srcOwner->lpDT->bOpaque && Px(dstRec) != s;
  // With the default draw colour, modulated colour and selected texel alpha, texels go down
  // without ShadeTexel.
  const bool plain = diffuse == kDefaultDrawColor && colorOp == D3DTOP_MODULATE && alphaOp == D3DTOP_SELECTARG1;
  const bool mirrorX = sw < 0, mirrorY = sh < 0;
  const int aw = std::abs(sw), ah = std::abs(sh);
  int x0, x1, y0, y1;
  // Reused per thread across calls to avoid an allocation per draw.
  static thread_local std::vector<int> cols;
  int sl, st, sr, sb;
  // Equal sizes with no mirroring need no sampling; sl and st then hold the offset from
  // destination to source.
  bool unscaled = !mirrorX && !mirrorY && sw == dw && sh == dh;
  if (unscaled) {
    int w = dw, h = dh;
    if (!ClipUnscaled(dx, dy, w, h, sx, sy, s->width, s->height, d->width, d->height)) return 0;
    x0 = dx, x1 = dx + w, y0 = dy, y1 = dy + h;
    sl = sx - dx, st = sy - dy;  // source = dest + offset
    sr = sb = 0;
  } else {
    // sl..sr and st..sb are the source ranges in ascending order whatever the direction; the
    // mirror flags decide which end sampling starts from.
    sl = mirrorX ? sx + sw : sx;
    sr = mirrorX ? sx : sx + sw;
    st = mirrorY ? sy + sh : sy;
    sb = mirrorY ? sy : sy + sh;
    const int cl = std::max(sl, 0), cr = std::min(sr, s->width);
    const int ct = std::max(st, 0), cb = std::min(sb, s->height);
    if (cr <= cl || cb <= ct) return 0;
    // As in BltDDStretch, the destination shrinks in proportion to the source part left after
    // clamping.
    dw = static_cast<int>(static_cast<int64_t>(dw) * (cr - cl) / aw);
    dh = static_cast<int>(static_cast<int64_t>(dh) * (cb - ct) / ah);
    sl = cl, sr = cr, st = ct, sb = cb;
    if (dw <= 0 || dh <= 0) return 0;
    x0 = std::max(dx, 0), x1 = std::min(dx + dw, d->width);
    y0 = std::max(dy, 0), y1 = std::min(dy + dh, d->height);
    if (x1 <= x0 || y1 <= y0) return 0;
  }
  // Samples at pixel centres: t = floor((2i + 1) * span / (2 * dw)). With span 4 and dw 8, i = 0,
  // 1, 2 give 0, 0, 1; mirrored, the index counts back from sr - 1.
  auto srcX = [&](int x) -> int {
    if (unscaled) return x + sl;
    const int64_t span = sr - sl;
    const int t = static_cast<int>((2 * static_cast<int64_t>(x - dx) + 1) * span / (2 * static_cast<int64_t>(dw)));
    return mirrorX ? sr - 1 - t : sl + t;
  };
  auto srcY = [&](int y) -> int {
    if (unscaled) return y + st;
    const int64_t span = sb - st;
    const int t = static_cast<int>((2 * static_cast<int64_t>(y - dy) + 1) * span / (2 * static_cast<int64_t>(dh)));
    return mirrorY ? sb - 1 - t : st + t;
  };
  const bool srcBinary = srcOwner->lpDT && srcOwner->lpDT->bBinaryAlpha;
  // Drawing leaves the destination's opacity flags unknown.
  Dirty(dstRec);
  // A quad of a keyed picture drawn without the transparent flag leaves the transparent
  // colour under its see-through texels. It goes down with the texels in one pass (under
  // a blend, row by row just before the row's texels, while the row is in the cache), and
  // not at all under an opaque copy.
  const bool under = quad && !trans && ColorKeyed(srcRec);
  const uint32_t underPx = ArgbTransparent();
  // Copies are plain or skip see-through texels; a quad needs no blending from an
  // opaque picture and only a select from one whose texels are opaque or see-through.
  const Put how = !quad     ? (trans ? Put::kAlpha : Put::kCopy)
                  : srcOpaque ? Put::kCopy
                  : srcBinary ? Put::kAlpha
                              : Put::kBlend;
  // A plain copy overwrites every texel, so the transparent colour needs laying down only when
  // texels are selected, blended or shaded.
  const bool fill = under && (!plain || how != Put::kCopy);
  const int n = x1 - x0;
  if (unscaled && (!quad || plain)) {
    if (!fill) {
      // how is never kKey here, so the key is not used.
      PutBlock(*d, x0, y0, *s, x0 + sl, y0 + st, n, y1 - y0, how, 0);
      return 1;
    }
    for (int y = y0; y < y1; ++y)
      PutRowOver(reinterpret_cast<uint32_t*>(d->Row(y)) + x0, reinterpret_cast<const uint32_t*>(s->Row(y + st)) + x0 + sl,
                 n, how, underPx);
    return 1;
  }
  // Scaled: each source row is fetched once through the column table, then put down on
  // every destination row that shows it.
  static thread_local std::vector<uint32_t> line;
  cols.resize(static_cast<size_t>(n));
  line.resize(static_cast<size_t>(n));
  for (int x = x0; x < x1; ++x) cols[x - x0] = srcX(x);
  // Source row last fetched; when scaling up, neighbouring destination rows reuse it instead of
  // going through the column table again.
  int lineY = -1;
  for (int y = y0; y < y1; ++y) {
    const int sy = srcY(y);
    if (sy != lineY) {
      const uint32_t* sp = reinterpret_cast<const uint32_t*>(s->Row(sy));
      for (int i = 0; i < n; ++i) line[i] = sp[cols[i]];
      lineY = sy;
    }
    uint32_t* dp = reinterpret_cast<uint32_t*>(d->Row(y)) + x0;
    if (!quad || plain) {
      if (fill) PutRowOver(dp, line.data(), n, how, underPx);
      else PutRow32(dp, line.data(), n, how);
    } else {
      if (fill) std::fill_n(dp, n, underPx);
      // Shaded texels are blended onto whatever the row already holds, including the transparent
      // colour just filled.
      for (int i = 0; i < n; ++i) dp[i] = BlendPixel(ShadeTexel(line[i], diffuse, colorOp, alphaOp), dp[i]);
    }
  }
  return 1;
}

int64_t GroupKeyOf(DDSURFACEDATA* src) {
  // Each new source picture gets the next base, stepping by 100000; repeats reuse it. Example: A,
  // then B, then A queue keys 100001, 200002, 100003, so DDEndBatch draws both A quads before the
  // B quad.
  const DDPIXELS* px = Px(src);
  auto it = L().groupKey.find(px);
  if (it != L().groupKey.end()) return it->second;
  const int64_t k = L().nextGroup;
  L().nextGroup += 100000;
  L().groupKey[px] = k;
  return k;
}

int BltD3D(DDSURFACEDATA* dst, int dx, int dy, int dw, int dh, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
           int trans) {
  // Redirected before the batch check, so queued entries hold the surface actually drawn on.
  dst = MapBack(dst);
  if (!Px(dst) || !Px(src)) return 0;
  if (dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return 0;
  cLayer& l = L();
  // Only quads are queued; any other draw happens at once, ahead of quads still waiting in the
  // batch.
  if (l.batching && IsRenderTarget(dst) && InVideoMemory(src)) {
    ++l.running;
    l.batch.push_back({dst, src, dx, dy, dw, dh, sx, sy, sw, sh, trans, l.drawColor, l.colorOp, l.alphaOp,
                       GroupKeyOf(src) + l.running});
    return 1;
  }
  return DrawD3D(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, trans, l.drawColor, l.colorOp, l.alphaOp);
}

std::optional<std::filesystem::path> Resolve(const std::string& path) {
  // Relative paths are resolved against the project folder, or the working folder when none is
  // set.
  std::filesystem::path root = L().p.szProjectDir.empty() ? std::filesystem::current_path() : std::filesystem::path(L().p.szProjectDir);
  return ResolveProjectPath(root, path);
}

bool LoadImage(const std::string& path, cBmpImage& img) {
  // The path goes to the report converted from Shift-JIS; the loader's reason follows only when
  // the path resolved.
  auto real = Resolve(path);
  std::string why;
  if (!real || !LoadBmpFile(*real, img, &why)) {
    WriteReportText(SjisToUtf8(path));
    if (real) WriteReport("  (%s)", why.c_str());
    return false;
  }
  return true;
}

bool MakeSurface(DDSURFACEDATA* sd, int width, int height, int bColorKey, int memoryType, int d3dMemoryType,
                 const char* name) {
  // Sizes are bounded before anything is allocated; an allocation failure reports the same text as
  // a refused size.
  cLayer& l = L();
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      static_cast<int64_t>(width) * height > kBmpMaxPixels) {
    WriteReport(l.d3d ? "D3DXCreateTexture Err hr = %x" : "CreateSurface System Err", 0u);
    return false;
  }
  try {
    if (l.d3d) {
      // Textures are always 32-bit ARGB whatever depth the screen has; render targets are those
      // not in system memory.
      auto t = std::make_unique<DDTEXTURE>();
      t->nIndex = l.nextIndex++;
      t->nD3DMemoryType = d3dMemoryType == DTMEMORYTYPE_SYSTEM ? DTMEMORYTYPE_SYSTEM : d3dMemoryType;
      t->bRenderTarget = d3dMemoryType != DTMEMORYTYPE_SYSTEM;
      t->bColorKey = bColorKey != 0;
      // Allocate zero-fills, so every texel starts with alpha 0.
      t->px.Allocate(width, height, 32);
      t->bBinaryAlpha = true;  // every texel starts see-through
      sd->lpDT = std::move(t);
    } else {
      auto s = std::make_unique<DDSURFACE>();
      // DirectDraw surfaces take the screen's depth.
      s->px.Allocate(width, height, l.bpp);
      s->bColorKey = bColorKey != 0;
      sd->lpDDS = std::move(s);
    }
  } catch (const std::bad_alloc&) {
    WriteReport(l.d3d ? "D3DXCreateTexture Err hr = %x" : "CreateSurface System Err", 0u);
    return false;
  }
  // Record fields are set only after storage exists, so a failure leaves the record as the caller
  // released it.
  sd->szName = name;
  sd->nWidth = sd->nAllocWidth = width;
  sd->nHeight = sd->nAllocHeight = height;
  sd->nMemoryType = memoryType;
  sd->lpAlias = nullptr;
  sd->bLost = 0;
  return true;
}

void ForgetTexture(DDSURFACEDATA* sd) {
  // Removes every occurrence of the record.
  auto& v = L().textures;
  v.erase(std::remove(v.begin(), v.end(), sd), v.end());
}

}  // namespace

void DDPIXELS::Allocate(int w, int h, int bitsPerPixel) {
  // Rows are packed with no padding, so pitch is width times bytes per pixel, and all pixels start
  // at zero.
  width = w;
  height = h;
  bpp = bitsPerPixel;
  pitch = w * (bpp / 8);
  bits.assign(static_cast<size_t>(pitch) * h, 0);
}

bool DDInit(const DDINITPARAMS& params) {
  // Any earlier layer and its table surfaces go first, so DDInit can be called again.
  DDRelease();
  // Direct3D accepts 16 or 32 bits and DirectDraw 8, 16 or 32; anything else fails before a layer
  // exists.
  if (params.nBackEnd == DD_BACKEND_DIRECT3D ? !(params.nBpp == 16 || params.nBpp == 32)
                                             : !(params.nBpp == 8 || params.nBpp == 16 || params.nBpp == 32)) {
    WriteReport(params.nBackEnd == DD_BACKEND_DIRECT3D ? "CreateDevice Err" : "SETDISPLAYMODE_ERR");
    return false;
  }
  g_Layer = std::make_unique<cLayer>();
  cLayer& l = L();
  l.p = params;
  l.d3d = params.nBackEnd == DD_BACKEND_DIRECT3D;
  l.bpp = params.nBpp;
  WriteReport("VSync : %d", params.bVSync);
  if (!l.d3d && l.bpp == 16 && params.bRgb555) {
    l.rBits = 5, l.gBits = 5, l.bBits = 5, l.rShift = 10, l.gShift = 5, l.bShift = 0;
  }
  if (l.d3d) WriteReport("%s", l.bpp == 32 ? "X8R8G8B8" : (params.bWindowMode ? "A1R5G5B5" : "R5G6B5"));
  // Both palettes start as a grey ramp, entry i being (i, i, i) with flags 1.
  for (int i = 0; i < 256; ++i) {
    l.common[i] = DDPALENTRY{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 1};
    l.hw[i] = l.common[i];
  }
  // A zero or negative size falls back to the screen size.
  const int w = params.nWidth > 0 ? params.nWidth : kScreenWidth;
  const int h = params.nHeight > 0 ? params.nHeight : kScreenHeight;
  // The virtual back buffer exists only under Direct3D; if any of the three surfaces cannot be
  // made, the layer is dropped and DDIsInitialised stays false.
  bool ok = MakeSurface(&l.back, w, h, 0, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, "BackBuffer") &&
            MakeSurface(&l.work, w, h, 0, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, "WorkSD");
  if (ok && l.d3d) ok = MakeSurface(&l.virBack, w, h, 0, MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, "VirBackBuffer");
  if (!ok) {
    g_Layer.reset();
    return false;
  }
  return true;
}

void DDRelease() {
  if (!g_Layer) return;
  cLayer& l = L();
  // Table surfaces are released while the layer still exists, so batch flushing and the texture
  // list see them; back, work and virtual back go with the layer.
  if (l.p.lpTable)
    for (int i = 0; i < l.p.nTableCount; ++i) DDReleaseSurface(&l.p.lpTable[i]);
  g_Layer.reset();
}

bool DDIsInitialised() { return g_Layer != nullptr; }
bool DDIsDirect3D() { return g_Layer && L().d3d; }
int DDGetBpp() { return g_Layer ? L().bpp : 0; }
bool DDGetVSync() { return g_Layer && L().p.bVSync; }
DDSURFACEDATA* DDGetBackBuffer() { return g_Layer ? &L().back : nullptr; }
DDSURFACEDATA* DDGetWorkSurface() { return g_Layer ? &L().work : nullptr; }

bool DDCreateSurface(DDSURFACEDATA* lpSD, int width, int height, int bColorKey, int memoryType, int d3dMemoryType,
                     DDSURFACEDATA* lpAlias, int bRestore) {
  // Any previous contents are released first, so one record can be created again.
  if (!g_Layer || !lpSD) return false;
  cLayer& l = L();
  DDReleaseSurface(lpSD);
  // Under Direct3D an alias takes no storage: it shows the alias's pixels with its own width and
  // height.
  if (l.d3d && lpAlias && lpAlias != lpSD) {
    lpSD->szName = "OffScreen";
    lpSD->lpAlias = lpAlias;
    lpSD->nWidth = width;
    lpSD->nHeight = height;
    lpSD->nAllocWidth = lpAlias->nAllocWidth;
    lpSD->nAllocHeight = lpAlias->nAllocHeight;
    // "E" is the file name of a blank surface, the same mark LoadSurfaceList tests in its
    // descriptions.
    lpSD->szFileName.assign(1, 'E');
    return true;
  }
  if (!MakeSurface(lpSD, width, height, bColorKey, memoryType, d3dMemoryType, "OffScreen")) {
    // Under Direct3D a failed texture shows the project's advice, when set, and asks the program
    // to close.
    if (l.d3d) {
      if (!l.p.szTextureAdvice.empty()) ErrorBox(l.p.szTextureAdvice);
      PostCloseRequest();
    }
    return false;
  }
  lpSD->szFileName.assign(1, 'E');
  if (l.d3d) {
    // A restored surface is already in the texture list and is not added twice.
    if (!bRestore) l.textures.push_back(lpSD);
    // Render targets start see-through in the transparent colour; other textures keep the zero
    // fill of Allocate, which is also alpha 0.
    if (lpSD->lpDT->bRenderTarget) FillPixels(lpSD->lpDT->px, 0, 0, width, height, ArgbTransparent());
  } else {
    if (bColorKey) lpSD->lpDDS->bColorKey = true;
    // DirectDraw surfaces start in palette colour 0 in screen format.
    FillPixels(lpSD->lpDDS->px, 0, 0, width, height, PalNumToRGB(0));
  }
  return true;
}

namespace {
// Puts a decoded picture into a DirectDraw surface of its size.
void CopyImageDD(DDSURFACEDATA* sd, const cBmpImage& img, int bKeepPalette, int mw, int mh) {
  // Copies the pixels unscaled, converted to the screen's format.
  cLayer& l = L();
  DDPIXELS& px = sd->lpDDS->px;
  // Palette indices are kept beside the pixels only off an 8-bit screen, where the pixels
  // themselves are not indices.
  const bool keep = bKeepPalette && l.bpp != 8 && img.Paletted();
  if (keep) sd->palIndex.assign(static_cast<size_t>(img.width) * img.height, 0);
  std::vector<int> nearestCache;
  if (l.bpp == 8 && !img.Paletted()) nearestCache.assign(0, 0);
  // Nearest palette entry per colour, so each distinct colour is searched once.
  std::map<uint32_t, int> nearest;
  for (int y = 0; y < img.height; ++y) {
    int ty = y;
    // Mirroring flips each pixel within its cell: with cell width 16, x = 3 goes to 12 and x = 20
    // to 27. A pixel whose mirrored place falls past the picture's edge, in a last partial cell,
    // is skipped.
    if (mh > 0) ty = mh * (y / mh + 1) - y % mh - 1;
    if (ty >= img.height) continue;
    for (int x = 0; x < img.width; ++x) {
      int tx = x;
      if (mw > 0) tx = mw * (x / mw + 1) - x % mw - 1;
      if (tx >= img.width) continue;
      const size_t i = static_cast<size_t>(y) * img.width + x;
      uint32_t v;
      if (l.bpp == 8) {
        if (img.Paletted()) {
          // On an 8-bit screen a paletted picture's indices are used directly, without looking at
          // the hardware palette.
          v = img.indices[i];
        } else {
          const uint32_t rgb = img.pixels[i] & 0xFFFFFF;
          auto it = nearest.find(rgb);
          if (it == nearest.end()) it = nearest.emplace(rgb, NearestPaletteNumber(rgb)).first;
          v = static_cast<uint32_t>(it->second);
        }
      } else if (l.bpp == 16) {
        v = Pack16(img.pixels[i] & 0xFFFFFF);
      } else {
        v = img.pixels[i] & 0xFFFFFF;
      }
      WritePx(px, tx, ty, v);
      if (keep) sd->palIndex[static_cast<size_t>(ty) * img.width + tx] = img.indices[i];
    }
  }
}
}  // namespace

int DDCreateSurfaceFromImage(DDSURFACEDATA* lpSD, const cBmpImage& img, const std::string& name, int bColorKey,
                             int memoryType, int d3dMemoryType, DDSURFACEDATA* lpAlias, int bKeepPalette,
                             int mirrorWidth, int mirrorHeight) {
  // Returns 0 on success and 4 when there is no layer or record, or the surface cannot be made.
  if (!g_Layer || !lpSD) return 4;
  cLayer& l = L();
  DDReleaseSurface(lpSD);
  mirrorWidth = std::max(mirrorWidth, 0);
  mirrorHeight = std::max(mirrorHeight, 0);
  // Under Direct3D an alias to a surface that holds pixels takes no storage and keeps the mirror
  // sizes, which DrawD3D applies when reading through it.
  if (l.d3d && lpAlias && lpAlias != lpSD && lpAlias->Valid()) {
    lpSD->szName = "OffScreenFromFile";
    lpSD->lpAlias = lpAlias;
    lpSD->nWidth = img.width;
    lpSD->nHeight = img.height;
    lpSD->nAllocWidth = lpAlias->nAllocWidth;
    lpSD->nAllocHeight = lpAlias->nAllocHeight;
    lpSD->szFileName = name;
    lpSD->nMirrorWidth = mirrorWidth;
    lpSD->nMirrorHeight = mirrorHeight;
    return 0;
  }
  // Video memory without render target is turned into a render target, with a report.
  if (l.d3d && d3dMemoryType == DTMEMORYTYPE_VIDEO_NORT) {
    WriteReport("DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。DTMEMORYTYPE_VIDEO_RTでテクスチャを作成します。");
    d3dMemoryType = DTMEMORYTYPE_VIDEO_RT;
  }
  if (!MakeSurface(lpSD, img.width, img.height, bColorKey, memoryType, d3dMemoryType, "OffScreenFromFile")) return 4;
  lpSD->szFileName = name;
  lpSD->nMirrorWidth = mirrorWidth;
  lpSD->nMirrorHeight = mirrorHeight;
  if (l.d3d) {
    DDTEXTURE& t = *lpSD->lpDT;
    // Loaded textures are drawn as quads; they are not targets of drawing themselves.
    t.bRenderTarget = false;
    // With colour keying, pixels of the transparent colour become texel 0, alpha 0; all others
    // become opaque.
    const uint32_t key = l.transRGB & 0xFFFFFF;
    const bool keep = bKeepPalette && img.Paletted();
    if (keep) t.palIndex.assign(static_cast<size_t>(img.width) * img.height, 0);
    for (int y = 0; y < img.height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(t.px.Row(y));
      for (int x = 0; x < img.width; ++x) {
        const size_t i = static_cast<size_t>(y) * img.width + x;
        const uint32_t rgb = img.pixels[i] & 0xFFFFFF;
        row[x] = (bColorKey && rgb == key) ? 0u : (0xFF000000u | rgb);
        if (keep) t.palIndex[i] = img.indices[i];
      }
    }
    // The mirrored texture is drawn into lpSD from a copy, since CreateMirror reads its source
    // while writing the mirror.
    if (mirrorWidth > 0 || mirrorHeight > 0) {
      DDSURFACEDATA tmp;
      tmp.lpDT = std::make_unique<DDTEXTURE>(t);
      tmp.nWidth = tmp.nAllocWidth = img.width;
      tmp.nHeight = tmp.nAllocHeight = img.height;
      if (!CreateMirror(lpSD, &tmp, mirrorWidth, mirrorHeight)) WriteReport("CreateMirror Err");
      if (keep) {
        // The index map follows the pixels it describes.
        std::vector<uint8_t> m(t.palIndex.size());
        for (int y = 0; y < img.height; ++y)
          for (int x = 0; x < img.width; ++x) {
            // Same per-cell flip as CopyImageDD, so each index lands on the pixel it describes.
            int tx = mirrorWidth > 0 ? mirrorWidth * (x / mirrorWidth + 1) - x % mirrorWidth - 1 : x;
            int ty = mirrorHeight > 0 ? mirrorHeight * (y / mirrorHeight + 1) - y % mirrorHeight - 1 : y;
            if (tx < img.width && ty < img.height)
              m[static_cast<size_t>(ty) * img.width + tx] = t.palIndex[static_cast<size_t>(y) * img.width + x];
          }
        t.palIndex.swap(m);
      }
    }
    t.bOpaque = true;
    t.bBinaryAlpha = true;
    // On a little-endian machine byte 3 of each ARGB word is alpha; opaque needs all 255, binary
    // needs every alpha to be 0 or 255.
    for (size_t i = 3; i < t.px.bits.size(); i += 4) {
      if (t.px.bits[i] != 255) t.bOpaque = false;
      if (t.px.bits[i] != 255 && t.px.bits[i] != 0) t.bBinaryAlpha = false;
    }
    l.textures.push_back(lpSD);
  } else {
    lpSD->lpDDS->bColorKey = bColorKey != 0;
    // DirectDraw pixels are converted and mirrored in one pass.
    CopyImageDD(lpSD, img, bKeepPalette, mirrorWidth, mirrorHeight);
  }
  return 0;
}

int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const std::string& path, int bColorKey, int /*bpp*/, int memoryType,
                            int d3dMemoryType, DDSURFACEDATA* lpAlias, int bKeepPalette, int mirrorWidth,
                            int mirrorHeight, int /*bRestore*/) {
  // Returns 8 when the picture cannot be loaded, otherwise what DDCreateSurfaceFromImage returns;
  // the bpp and restore arguments are not used.
  if (!g_Layer || !lpSD) return 4;
  cBmpImage img;
  if (!LoadImage(path, img)) return 8;
  return DDCreateSurfaceFromImage(lpSD, img, path, bColorKey, memoryType, d3dMemoryType, lpAlias, bKeepPalette,
                                  mirrorWidth, mirrorHeight);
}

bool CopyBitmap(DDSURFACEDATA* lpSD, const std::string& path, int /*bpp*/, int bKeepPalette, int mirrorWidth,
                int mirrorHeight) {
  // Reloads pixels into an existing DirectDraw surface of exactly the picture's size, keeping its
  // storage.
  if (!g_Layer || !lpSD || !lpSD->lpDDS) return false;
  cBmpImage img;
  if (!LoadImage(path, img)) return false;
  if (img.width != lpSD->nWidth || img.height != lpSD->nHeight) {
    WriteReportText(Format("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", SjisToUtf8(path).c_str(), lpSD->nWidth,
                           lpSD->nHeight, img.width, img.height));
    return false;
  }
  CopyImageDD(lpSD, img, bKeepPalette, std::max(mirrorWidth, 0), std::max(mirrorHeight, 0));
  return true;
}

bool CreateMirror(DDSURFACEDATA* lpMirror, DDSURFACEDATA* lpSrc, int mirrorWidth, int mirrorHeight) {
  // Both pictures must be 32-bit, so in practice this serves textures.
  DDPIXELS* m = Px(lpMirror);
  DDPIXELS* s = Px(lpSrc);
  if (!g_Layer || !m || !s || m->bpp != 32 || s->bpp != 32) return false;
  // Cells past the last whole one, and any area the source does not cover, stay see-through.
  FillPixels(*m, 0, 0, m->width, m->height, ArgbTransparent());
  const int a = mirrorWidth > 0 ? mirrorWidth : s->width;
  const int b = mirrorHeight > 0 ? mirrorHeight : s->height;
  for (int cy = 0; cy < s->height; cy += b)
    for (int cx = 0; cx < s->width; cx += a) {
      // Each cell is drawn with a negative size starting from its far edge, which DrawD3D reads
      // backwards. Example: cell width 32 on a 64-wide source draws two cells, each with sx = cx +
      // 32 and sw = -32.
      const int sw = mirrorWidth > 0 ? -a : a;
      const int sh = mirrorHeight > 0 ? -b : b;
      const int sx = mirrorWidth > 0 ? cx + a : cx;
      const int sy = mirrorHeight > 0 ? cy + b : cy;
      // Copy, not blend: the mirror keeps the source's see-through pixels as they are.
      const bool wasRT = lpMirror->lpDT && lpMirror->lpDT->bRenderTarget;
      // With the render target flag off DrawD3D takes the copy path, so see-through texels are
      // copied as they are instead of blended.
      if (lpMirror->lpDT) lpMirror->lpDT->bRenderTarget = false;
      DrawD3D(lpMirror, cx, cy, a, b, lpSrc, sx, sy, sw, sh, 0, kDefaultDrawColor, kDefaultColorOp, kDefaultAlphaOp);
      if (lpMirror->lpDT) lpMirror->lpDT->bRenderTarget = wasRT;
    }
  return true;
}

bool LoadSurfaceList(DDSURFACEDATA* lpTable, const int* entries, int count) {
  // entries index both the table and the init descriptions; out-of-range entries are skipped.
  if (!g_Layer || !lpTable || !L().p.lpDescs) return false;
  const int n = L().p.nTableCount;
  for (int k = 0; k < count; ++k) {
    const int e = entries[k];
    if (e < 0 || e >= n) continue;
    const SURFACEDESC& d = L().p.lpDescs[e];
    DDSURFACEDATA* sd = &lpTable[e];
    DDReleaseSurface(sd);
    // An alias must name another entry in range; otherwise the surface gets its own storage.
    DDSURFACEDATA* alias = (d.nAlias >= 0 && d.nAlias < n && d.nAlias != e) ? &lpTable[d.nAlias] : nullptr;
    if (d.szFileName != "E") {
      const int rc = DDCreateSurfaceFromFile(sd, d.szFileName, d.bColorKey, L().bpp, d.nMemoryType, d.nD3DMemoryType,
                                             alias, d.bKeepPalette, d.nMirrorWidth, d.nMirrorHeight, 0);
      // A required surface that fails shows a message and stops the list; surfaces loaded before
      // it stay loaded. Optional ones are passed over.
      if (rc != 0 && !d.bOptional) {
        ErrorBox(SjisToUtf8(d.szFileName) + " の読み込みに失敗！");
        return false;
      }
    } else {
      if (!DDCreateSurface(sd, d.nBlankWidth, d.nBlankHeight, d.bColorKey, d.nMemoryType, d.nD3DMemoryType, alias, 0) &&
          !d.bOptional) {
        ErrorBox("メモリが不足しています！");
        return false;
      }
    }
  }
  return true;
}

void DDReleaseSurface(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  if (g_Layer) {
    cLayer& l = L();
    // Ending and reopening the batch draws every queued quad before the surface goes away, so no
    // entry points at freed pixels.
    if (l.batching && !l.batch.empty()) {
      for (const BatchEntry& b : l.batch)
        if (b.src == lpSD || b.dst == lpSD || Owner(b.src) == lpSD) {
          // A surface released mid-batch is drawn first, so no entry outlives it.
          DDEndBatch();
          DDBeginBatch();
          break;
        }
    }
    // The group key is keyed by the pixel storage about to be freed, so it must go with it.
    if (lpSD->lpDT) l.groupKey.erase(&lpSD->lpDT->px);
    ForgetTexture(lpSD);
  }
  // Works without a layer too, then only dropping the record's storage and alias.
  lpSD->lpDT.reset();
  lpSD->lpDDS.reset();
  lpSD->lpAlias = nullptr;
  lpSD->palIndex.clear();
}

// --- palette ---
DDPALENTRY* DDGetCommonPalette() { return g_Layer ? L().common : nullptr; }
void DDSetHardwarePalette(const DDPALENTRY* palette) {
  // Copies all 256 entries; the hardware palette changes what 8-bit screens show and what
  // nearest-colour lookups find.
  if (g_Layer && palette) std::memcpy(L().hw, palette, sizeof(L().hw));
}
const DDPALENTRY* DDGetHardwarePalette() { return g_Layer ? L().hw : nullptr; }

bool DDLoadPaletteFromFile(DDPALENTRY* palette, const std::string& path) {
  // Takes the colour table of a bitmap file, up to 256 entries, into palette and then into the
  // common palette.
  if (!g_Layer || !palette) return false;
  cLayer& l = L();
  cBmpImage img;
  if (!LoadImage(path, img)) return false;
  const size_t n = std::min<size_t>(img.palette.size(), 256);
  if (l.d3d) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = img.palette[i];
      // Under Direct3D every entry gets flags 255.
      palette[i] = DDPALENTRY{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
    }
  } else {
    // DirectDraw reads the colour table at every depth (the flags mark the entries the
    // system keeps); 8 bits show it, 16 and 32 bits then take the colours of the
    // picture's 16 x 16 block below.
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = img.palette[i];
      // Entries 0-9 and 246-255 get flags 2, all others 1.
      palette[i] = DDPALENTRY{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t((i < 10 || i >= 246) ? 2 : 1)};
    }
    if (l.bpp == 8) std::memcpy(l.hw, palette, sizeof(l.hw));
  }
  if (l.bpp != 8) {
    DDSURFACEDATA tmp;
    // Made with colour keying off; the picture is decoded once more as a temporary surface so its
    // pixels can be read through DDGetPixelARGB.
    if (DDCreateSurfaceFromImage(&tmp, img, path, 0) == 0) {
      // The 16 x 16 colour block starts at row 8 of the picture.
      for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
          // Entry 16 * row + col takes the pixel at column col, row 8 + row; pixels outside the
          // picture, and under Direct3D those with alpha 0, leave their entry, and flags are kept.
          const int y = 8 + row;
          if (col >= tmp.nWidth || y >= tmp.nHeight) continue;
          const uint32_t v = DDGetPixelARGB(&tmp, col, y);
          if (l.d3d && (v >> 24) == 0) continue;
          palette[16 * row + col] = DDPALENTRY{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), palette[16 * row + col].flags};
        }
      DDReleaseSurface(&tmp);
    }
  }
  // Skipped when the caller passed the common palette itself.
  if (palette != l.common) std::memcpy(l.common, palette, sizeof(l.common));
  return true;
}

bool SetTrans(const std::string& path) {
  // The transparent colour is taken from the picture's first pixel.
  if (!g_Layer) return false;
  cLayer& l = L();
  cBmpImage img;
  if (!LoadImage(path, img)) return false;
  const uint32_t rgb = img.pixels[0] & 0xFFFFFF;
  if (l.d3d) {
    // Under Direct3D a paletted picture gives palette entry 0 instead of its first pixel.
    l.transRGB = (img.Paletted() && !img.palette.empty()) ? (img.palette[0] & 0xFFFFFF) : rgb;
    l.transPixel = ArgbTransparent();
    const uint32_t r = (l.transRGB >> 16) & 255, g = (l.transRGB >> 8) & 255, b = l.transRGB & 255;
    // Example: pure red gives 0x8000 | 31 << 10 = 0xFC00.
    l.wTransmit16 = static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    WriteReport("SetTrans(filename) lpDTCon->wTransmit_16 = (%x)", l.wTransmit16);
  } else if (l.bpp == 8) {
    // At 8 bits the key is an index, and transRGB is read back from the hardware palette, so it
    // may differ from the picture's colour.
    l.transPixel = img.Paletted() ? img.indices[0] : static_cast<uint32_t>(NearestPaletteNumber(rgb));
    l.transRGB = RgbOf(l.hw[l.transPixel & 255]);
  } else if (l.bpp == 16) {
    l.transPixel = Pack16(rgb);
    l.transRGB = rgb;
  } else {
    l.transPixel = rgb;
    l.transRGB = rgb;
  }
  return true;
}

bool DDSetTransmit(uint8_t red, uint8_t green, uint8_t blue) {
  if (!g_Layer) return false;
  cLayer& l = L();
  // Sets the transparent colour from its three channels, with the same per-back-end rules as
  // SetTrans.
  const uint32_t rgb = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
  if (l.d3d) {
    l.transRGB = rgb;
    l.transPixel = ArgbTransparent();
    l.wTransmit16 = static_cast<uint16_t>(0x8000 | ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
    WriteReport(
        "SetTrans lpDTCon->rgbTransmit.rgbtRed = %d,lpDTCon->rgbTransmit.rgbtGreen = %d,lpDTCon->rgbTransmit.rgbtBlue = %d",
        red, green, blue);
  } else if (l.bpp == 8) {
    // At 8 bits the nearest hardware palette entry becomes the key.
    l.transPixel = static_cast<uint32_t>(NearestPaletteNumber(rgb));
    l.transRGB = RgbOf(l.hw[l.transPixel]);
  } else if (l.bpp == 16) {
    l.transPixel = Pack16(rgb);
    l.transRGB = rgb;
    WriteReport("※16bit色で　DDSetTransmit(BYTE cbRed,BYTE cbGreen,BYTE cbBlue)　は未対応！");
    WriteReport("Tr %d RGB32(%d,%d,%d) -> RGB16(%d,%d,%d)", l.transPixel, red, green, blue, red >> (8 - l.rBits),
                green >> (8 - l.gBits), blue >> (8 - l.bBits));
  } else {
    l.transPixel = rgb;
    l.transRGB = rgb;
  }
  return true;
}

uint32_t DDGetTransmitPixel() { return g_Layer ? L().transPixel : 0; }
uint32_t DDGetTransmitRGB() { return g_Layer ? L().transRGB : 0; }

uint32_t PalNumToRGB(uint32_t palNum) {
  // Despite the name, returns the common palette colour in the screen's pixel format.
  if (!g_Layer) return 0;
  cLayer& l = L();
  // An index past 255 is reported and treated as 0.
  if (palNum > 255) {
    WriteReport("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = %d", static_cast<int>(palNum));
    palNum = 0;
  }
  const DDPALENTRY& e = l.common[palNum];
  // Under Direct3D index 0 is the see-through transparent colour and every other index an opaque
  // colour.
  if (l.d3d) return palNum == 0 ? ArgbTransparent() : (0xFF000000u | RgbOf(e));
  switch (l.bpp) {
    case 8: return palNum;
    // Example with 5-6-5 and the grey ramp: entry 128 packs 0x808080 into 0x8410.
    case 16: return Pack16(RgbOf(e));
    default: return RgbOf(e);
  }
}

// --- drawing ---
void DDFillRect(DDSURFACEDATA* lpSD, int x, int y, int width, int height, uint32_t palNum) {
  if (!g_Layer) return;
  // Fills the surface drawing would actually reach, so under virtual back a fill of the back
  // buffer lands in virBack.
  DDPIXELS* px = Px(MapBack(lpSD));
  if (!px) return;
  DDSURFACEDATA* o = Owner(MapBack(lpSD));
  // Flags are recorded before Dirty clears them, so the fill can restore what still holds.
  const bool wasOpaque = o && o->lpDT && o->lpDT->bOpaque;
  const bool wasBinary = o && o->lpDT && o->lpDT->bBinaryAlpha;
  Dirty(MapBack(lpSD));
  const uint32_t v = PalNumToRGB(palNum);
  FillPixels(*px, x, y, width, height, v);
  if (!o || !o->lpDT) return;
  // A picture filled all over with an opaque colour (a blank window skin, say) is
  // opaque again, and copies of it need no blending. A fill of an opaque or a clear
  // colour keeps a picture of such texels as it was: its copies stay selects.
  const uint32_t a = v >> 24;
  // Coverage is tested in 64 bits so that x + width cannot overflow.
  if (a == 255 && x <= 0 && y <= 0 && int64_t{x} + width >= px->width && int64_t{y} + height >= px->height) {
    o->lpDT->bOpaque = o->lpDT->bBinaryAlpha = true;
    return;
  }
  // A partial fill keeps opacity only with an opaque colour, and binary alpha only with alpha 0 or
  // 255. Example: a clear fill on an opaque picture leaves bOpaque false and bBinaryAlpha true.
  o->lpDT->bOpaque = wasOpaque && a == 255;
  o->lpDT->bBinaryAlpha = wasBinary && (a == 0 || a == 255);
}

void DDClear(DDSURFACEDATA* lpSD, uint32_t palNum) {
  // The size is taken from the mapped target, matching the surface DDFillRect fills.
  DDPIXELS* px = Px(MapBack(lpSD));
  if (px) DDFillRect(lpSD, 0, 0, px->width, px->height, palNum);
}

void DDPutPixel(DDSURFACEDATA* lpSD, int x, int y, uint32_t palNum) {
  if (!g_Layer) return;
  DDPIXELS* px = Px(MapBack(lpSD));
  // Pixels outside the surface are ignored.
  if (!px || x < 0 || y < 0 || x >= px->width || y >= px->height) return;
  Dirty(MapBack(lpSD));
  WritePx(*px, x, y, PalNumToRGB(palNum));
}

void DDCircle(DDSURFACEDATA* lpSD, int cx, int cy, int r, uint32_t palNum) {
  if (r < 1) return;
  // Midpoint circle in integers, plotting eight symmetric points per step. With r = 1: (0, ±1) and
  // (±1, 0) are plotted, d goes from 1 to 7, y drops to 0, and the loop ends once x = 1.
  int x = 0, y = r, d = 3 - 2 * r;
  while (y >= x) {
    const int pts[8][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
    for (const auto& p : pts) DDPutPixel(lpSD, cx + p[0], cy + p[1], palNum);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

int DDBlt(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
          int bTransparent) {
  // Unscaled copy; returns 1 when drawn and 0 for nothing drawn or bad arguments.
  if (!g_Layer || !lpDst || !lpSrc || width <= 0 || height <= 0) return 0;
  if (L().d3d) return BltD3D(lpDst, dx, dy, width, height, lpSrc, sx, sy, width, height, bTransparent);
  return BltDDUnscaled(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
}

int DDBltStretch(DDSURFACEDATA* lpDst, int dx, int dy, int dw, int dh, DDSURFACEDATA* lpSrc, int sx, int sy, int sw,
                 int sh, int bTransparent) {
  // Negative source sizes mirror under Direct3D; BltDDStretch draws nothing for them.
  if (!g_Layer || !lpDst || !lpSrc || dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return 0;
  if (L().d3d) return BltD3D(lpDst, dx, dy, dw, dh, lpSrc, sx, sy, sw, sh, bTransparent);
  // Equal sizes take the unscaled DirectDraw path, which also handles overlap within one surface.
  if (sw == dw && sh == dh) return BltDDUnscaled(lpDst, dx, dy, dw, dh, lpSrc, sx, sy, bTransparent);
  return BltDDStretch(lpDst, dx, dy, dw, dh, lpSrc, sx, sy, sw, sh, bTransparent);
}

int DDBltTinted(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
                int bTransparent, uint32_t drawColor, int colorOp) {
  if (!g_Layer) return 0;
  // DirectDraw has no tinting, so the colour and op are ignored there.
  if (!L().d3d) return DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  DDSetDrawColor(drawColor);
  DDSetColorOp(colorOp);
  const int rc = DDBlt(lpDst, dx, dy, width, height, lpSrc, sx, sy, bTransparent);
  // The colour and op return to their defaults afterwards, not to the values set before the call.
  DDResetDrawColor();
  DDResetColorOp();
  return rc;
}

namespace {
// A copy cut to a clip rectangle; false when nothing is left.
bool CutToClip(DDBLTRECT& r, const DDRECT* clip) {
  // A null clip leaves the copy whole. Example: dx = 5, w = 10, clip left 8 moves sx by 3 and dx
  // to 8, leaving w = 7 if the right edge allows.
  if (!clip) return true;
  const int l = std::max(r.dx, clip->left), t = std::max(r.dy, clip->top);
  const int rr = std::min(r.dx + r.w, clip->right), b = std::min(r.dy + r.h, clip->bottom);
  if (l >= rr || t >= b) return false;
  r.sx += l - r.dx;
  r.sy += t - r.dy;
  r.dx = l;
  r.dy = t;
  r.w = rr - l;
  r.h = b - t;
  return true;
}

// How DDBlt would put the pixels of `src` onto `dst` for every unscaled copy, when the
// same way holds for all of them and they can be put down at once; false when each
// copy must go through DDBlt (a batch, tinting, a mirror alias, a picture onto itself).
bool PlanMany(DDSURFACEDATA* dst, DDSURFACEDATA* src, int trans, Put& how, uint32_t& key) {
  // A single plan fits when the source is not the destination, depths match and no per-copy state
  // is needed.
  DDPIXELS* d = Px(dst);
  DDPIXELS* s = Px(src);
  if (!d || !s || d == s || d->bpp != s->bpp) return false;
  const cLayer& l = L();
  // DirectDraw copies are keyed or plain, as in BltDDUnscaled.
  if (!l.d3d) {
    const bool keyed = trans && src->lpDDS && src->lpDDS->bColorKey;
    how = keyed ? Put::kKey : Put::kCopy;
    key = l.transPixel;
    return true;
  }
  if (src->lpAlias && !src->lpDT) return false;
  const bool quad = IsRenderTarget(dst) && InVideoMemory(src);
  // Quads must queue while batching, so each one goes through DDBlt.
  if (quad && l.batching) return false;
  if (!quad) {
    how = trans ? Put::kAlpha : Put::kCopy;
    return true;
  }
  const bool plain = l.drawColor == kDefaultDrawColor && l.colorOp == D3DTOP_MODULATE && l.alphaOp == D3DTOP_SELECTARG1;
  // Tinting, or laying the transparent colour under a keyed picture, needs DrawD3D per copy.
  if (!plain || (!trans && ColorKeyed(src))) return false;
  const DDSURFACEDATA* o = Owner(src);
  // Same choice as DrawD3D for a plain quad.
  how = o->lpDT->bOpaque ? Put::kCopy : o->lpDT->bBinaryAlpha ? Put::kAlpha : Put::kBlend;
  key = 0;
  return true;
}
}  // namespace

void DDBltMany(DDSURFACEDATA* lpDst, DDSURFACEDATA* lpSrc, const DDBLTRECT* rects, int count, int bTransparent,
               const DDRECT* clip) {
  if (!g_Layer || !lpDst || !lpSrc || !rects) return;
  // Under Direct3D the plan is made for the surface drawing would reach.
  DDSURFACEDATA* dst = L().d3d ? MapBack(lpDst) : lpDst;
  Put how = Put::kCopy;
  uint32_t key = 0;
  const bool planned = PlanMany(dst, lpSrc, bTransparent, how, key);
  DDPIXELS* d = Px(dst);
  DDPIXELS* s = Px(lpSrc);
  bool dirty = false;
  for (int i = 0; i < count; ++i) {
    DDBLTRECT r = rects[i];
    if (!CutToClip(r, clip)) continue;
    if (!planned) {
      // DDBlt is given the caller's destination because it maps the back buffer itself.
      DDBlt(lpDst, r.dx, r.dy, r.w, r.h, lpSrc, r.sx, r.sy, bTransparent);
      continue;
    }
    if (!ClipUnscaled(r.dx, r.dy, r.w, r.h, r.sx, r.sy, s->width, s->height, d->width, d->height)) continue;
    // The destination's flags are cleared once, before the first copy that draws.
    if (!dirty && L().d3d) Dirty(dst);
    dirty = true;
    PutBlock(*d, r.dx, r.dy, *s, r.sx, r.sy, r.w, r.h, how, key);
  }
}

DDRECT DDDrawCoverage(DDSURFACEDATA* lpDst, int x, int y, const uint8_t* coverage, int width, int height, int pitch,
                      uint32_t argb, uint32_t pixel, const DDRECT* clip, bool keepCoverage) {
  // Returns the rectangle actually touched, or an empty one when nothing is drawn.
  if (!g_Layer || !coverage || width <= 0 || height <= 0) return {};
  DDSURFACEDATA* target = Owner(MapBack(lpDst));
  DDPIXELS* px = Px(target);
  // Flags are cleared even when nothing ends up drawn.
  Dirty(target);
  if (!px || px->bits.empty()) return {};
  DDRECT r{0, 0, px->width, px->height};
  if (clip) {
    r.left = std::max(r.left, clip->left);
    r.top = std::max(r.top, clip->top);
    r.right = std::min(r.right, clip->right);
    r.bottom = std::min(r.bottom, clip->bottom);
  }
  // The picture, the clip and the coverage block are intersected; the coverage pointer then moves
  // by the same offset as the destination.
  const DDRECT out{std::max(x, r.left), std::max(y, r.top), std::min(x + width, r.right), std::min(y + height, r.bottom)};
  if (out.Empty()) return {};
  const int w = out.right - out.left, h = out.bottom - out.top;
  const uint8_t* cov = coverage + static_cast<ptrdiff_t>(out.top - y) * pitch + (out.left - x);
  uint8_t* row = px->Row(out.top);
  if (target->lpDT) {
    // Textures take argb; only render targets blend, and not when the coverage is kept.
    const bool blend = !keepCoverage && target->lpDT->bRenderTarget;
    pixel::CoverageArgb(reinterpret_cast<uint32_t*>(row) + out.left, px->pitch / 4, cov, pitch, w, h, argb, blend);
  } else if (px->bpp == 8) {
    // DirectDraw surfaces take pixel, already in screen format.
    pixel::CoverageMono8(row + out.left, px->pitch, cov, pitch, w, h, static_cast<uint8_t>(pixel));
  } else if (px->bpp == 16) {
    pixel::CoverageMono16(reinterpret_cast<uint16_t*>(row) + out.left, px->pitch / 2, cov, pitch, w, h,
                          static_cast<uint16_t>(pixel));
  } else {
    pixel::CoverageMono32(reinterpret_cast<uint32_t*>(row) + out.left, px->pitch / 4, cov, pitch, w, h, pixel);
  }
  return out;
}

void DDSetDrawColor(uint32_t argb) {
  // Draw state is stored only under Direct3D; the resets below work with either back end.
  if (g_Layer && L().d3d) L().drawColor = argb;
}
void DDResetDrawColor() {
  if (g_Layer) L().drawColor = kDefaultDrawColor;
}
void DDSetColorOp(int op) {
  if (g_Layer && L().d3d) L().colorOp = op;
}
void DDResetColorOp() {
  if (g_Layer) L().colorOp = kDefaultColorOp;
}
void DDSetAlphaOp(int op) {
  if (g_Layer && L().d3d) L().alphaOp = op;
}
void DDResetAlphaOp() {
  if (g_Layer) L().alphaOp = kDefaultAlphaOp;
}

void DDBeginBatch() {
  // Only Direct3D batches; elsewhere the call does nothing.
  if (!g_Layer || !L().d3d) return;
  L().batching = true;
}

void DDEndBatch() {
  if (!g_Layer || !L().d3d || !L().batching) return;
  cLayer& l = L();
  // The queue is moved out first, so the layer's batch is empty while the entries are drawn.
  l.batching = false;
  std::vector<BatchEntry> entries;
  entries.swap(l.batch);
  // The stable sort draws quads of one source together, in the order they were queued.
  std::stable_sort(entries.begin(), entries.end(), [](const BatchEntry& a, const BatchEntry& b) { return a.key < b.key; });
  for (const BatchEntry& e : entries)
    DrawD3D(e.dst, e.dx, e.dy, e.dw, e.dh, e.src, e.sx, e.sy, e.sw, e.sh, e.bTransparent, e.drawColor, e.colorOp,
            e.alphaOp);
  // Group bases start again for the next batch, since each key refers to a picture of this batch
  // only.
  l.groupKey.clear();
  l.nextGroup = 100000;
  l.running = 0;
}

namespace {
void CopyVirtualBack() {
  cLayer& l = L();
  // The alpha op is disabled so every texel lands on the back buffer with alpha 255.
  DrawD3D(&l.back, 0, 0, l.back.nWidth, l.back.nHeight, &l.virBack, 0, 0, l.back.nWidth, l.back.nHeight, 0,
          kDefaultDrawColor, kDefaultColorOp, D3DTOP_DISABLE);
}
}  // namespace

void DDSetVirtualBack(bool on) {
  if (!g_Layer || !L().d3d) return;
  // Leaving virtual mode copies what was drawn there onto the back buffer first, so it is not
  // lost.
  if (L().virtualBack && !on) {
    L().virtualBack = false;
    CopyVirtualBack();
  }
  L().virtualBack = on;
}
bool DDGetVirtualBack() { return g_Layer && L().virtualBack; }
DDSURFACEDATA* DDDrawTarget(DDSURFACEDATA* lpSD) { return Owner(MapBack(lpSD)); }
bool DDBatching() { return g_Layer && L().d3d && L().batching; }

bool DDPresent(int, int) {
  // Both arguments are ignored; DDComposeFrame reads the back buffer afterwards.
  if (!g_Layer) return false;
  if (L().d3d) {
    // Queued quads are drawn first, so the virtual back copy includes them.
    if (L().batching) DDEndBatch();
    if (L().virtualBack) CopyVirtualBack();
  }
  return true;
}

void DDComposeFrame(uint32_t* xrgb) {
  // xrgb must hold kScreenWidth x kScreenHeight words; a smaller back buffer leaves black around
  // its picture.
  if (!g_Layer || !xrgb) return;
  cLayer& l = L();
  const DDPIXELS& px = l.d3d ? l.back.lpDT->px : l.back.lpDDS->px;
  const int w = std::min(px.width, kScreenWidth), h = std::min(px.height, kScreenHeight);
  if (w < kScreenWidth || h < kScreenHeight) std::fill_n(xrgb, kScreenWidth * kScreenHeight, 0u);
  // The back buffer stays 32-bit; only the bits a 16-bit screen would keep are shown.
  if (l.d3d && l.bpp == 16) {
    // The 16-bit back buffer keeps 5 bits of red and blue (and 5 or 6 of green).
    const bool g6 = !l.p.bWindowMode;
    for (int y = 0; y < h; ++y) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(px.Row(y));
      uint32_t* d = xrgb + y * kScreenWidth;
      for (int x = 0; x < w; ++x) {
        const uint32_t v = s[x];
        const uint32_t r = (v >> 19) & 31, b = (v >> 3) & 31;
        // Example with 0x00FF8040 and 6-bit green: red 31 gives 255, green 32 gives 130, blue 8
        // gives 66.
        const uint32_t g = g6 ? Expand((v >> 10) & 63, 6) : Expand((v >> 11) & 31, 5);
        d[x] = (Expand(r, 5) << 16) | (g << 8) | Expand(b, 5);
      }
    }
  } else if (l.d3d || px.bpp == 32) {
    for (int y = 0; y < h; ++y) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(px.Row(y));
      uint32_t* d = xrgb + y * kScreenWidth;
      pixel::Fast().xrgbRow(d, s, w);
    }
  } else if (px.bpp == 8) {
    uint32_t lut[256];
    // 8-bit pixels are shown through the hardware palette.
    for (int i = 0; i < 256; ++i) lut[i] = RgbOf(l.hw[i]);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = px.Row(y);
      uint32_t* d = xrgb + y * kScreenWidth;
      pixel::LutRow8(d, s, w, lut);
    }
  } else {
    for (int y = 0; y < h; ++y) {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(px.Row(y));
      uint32_t* d = xrgb + y * kScreenWidth;
      for (int x = 0; x < w; ++x) d[x] = Unpack16(s[x]);
    }
  }
}

bool DDRestore() {
  if (!g_Layer) return false;
  if (L().d3d) {
    // Under Direct3D the call is reported as unsupported and fails.
    WriteReport("D3DではDDRestoreは未対応");
    return false;
  }
  // Software surfaces are never lost.
  return true;
}

bool DDRestoreSurface() {
  if (!g_Layer) return false;
  if (!L().d3d) {
    // Under DirectDraw the call is reported as unsupported and fails.
    WriteReport("DDではDDRestoreSurfaceは未対応");
    return false;
  }
  return true;
}

bool DDLock(DDSURFACEDATA* lpSD, DDPIXELS** out) {
  if (!g_Layer) return false;
  if (L().d3d) {
    WriteReport("D3DではDDLockは未対応");
    return false;
  }
  // Under DirectDraw the caller gets the surface's pixels directly; nothing needs unlocking.
  DDPIXELS* px = Px(lpSD);
  if (!px) return false;
  if (out) *out = px;
  return true;
}

void DDSetDialogMode(bool) {}

void DDMesBox(const std::string& text, const std::string& caption) { ShowMessageBox(text, caption); }

uint32_t DDGetPixelARGB(const DDSURFACEDATA* lpSD, int x, int y) {
  if (!g_Layer) return 0;
  DDPIXELS* px = Px(const_cast<DDSURFACEDATA*>(lpSD));
  // Pixels outside the surface read as 0.
  if (!px || x < 0 || y < 0 || x >= px->width || y >= px->height) return 0;
  const uint32_t v = ReadPx(*px, x, y);
  // Direct3D texels come back with their own alpha; DirectDraw pixels are converted with alpha
  // 255.
  if (L().d3d) return v;
  switch (px->bpp) {
    case 8: return 0xFF000000u | RgbOf(L().hw[v & 255]);
    case 16: return 0xFF000000u | Unpack16(v);
    default: return 0xFF000000u | (v & 0xFFFFFF);
  }
}

DDPIXELS* DDGetPixels(DDSURFACEDATA* lpSD) {
  DDSURFACEDATA* o = Owner(lpSD);
  // The caller may write any alpha, so drawing from this texture must blend afterwards.
  if (o && o->lpDT) o->lpDT->bOpaque = o->lpDT->bBinaryAlpha = false;  // the caller may write any alpha
  return Px(lpSD);
}

uint32_t DDPixelFromRGB(const DDSURFACEDATA*, uint32_t rgb) {
  // The surface argument is ignored; the screen's format decides, and at 8 bits this is the
  // nearest hardware palette index.
  if (!g_Layer) return 0;
  return ScreenPixelFromRGB(rgb & 0xFFFFFF);
}

uint32_t DDRGBFromPixel(uint32_t pixel) {
  if (!g_Layer) return 0;
  // Reverses DDPixelFromRGB, going through the hardware palette at 8 bits and dropping alpha under
  // Direct3D.
  if (L().d3d) return pixel & 0xFFFFFF;
  switch (L().bpp) {
    case 8: return RgbOf(L().hw[pixel & 255]);
    case 16: return Unpack16(pixel & 0xFFFF);
    default: return pixel & 0xFFFFFF;
  }
}

// Green has 5 bits only on a DirectDraw 16-bit screen set up with bRgb555.
bool DDIsRgb555() { return g_Layer && L().gBits == 5; }
