#include "scenes/effect_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/image_effects.h"

namespace {

// Work pictures of the effects, made again when the drawing layer has changed (another
// back end or depth) or a larger one is needed.
// System memory under Direct3D: copies to and from them are plain copies, not quads.
struct sScratch {
  explicit sScratch(int colourKey = 1, bool exactSize = false) : key(colourKey), exact(exactSize) {}
  int key;
  // Made at exactly the size asked for: a reader that treats what lies beyond its source
  // differently from what lies inside must not find a larger leftover.
  bool exact;
  DDSURFACEDATA sd;
  bool d3d = false;
  int bpp = 0;
  // The size of the picture made for the drawing layer now in use; false when none is.
  bool Size(int& w, int& h) {
    const DDPIXELS* px = sd.Valid() ? DDGetPixels(&sd) : nullptr;
    if (!px || d3d != DDIsDirect3D() || bpp != DDGetBpp() || !(d3d ? sd.lpDT != nullptr : sd.lpDDS != nullptr))
      return false;
    w = px->width, h = px->height;
    return true;
  }
  DDSURFACEDATA* Get(int w, int h) {
    w = std::max(w, 1), h = std::max(h, 1);
    const DDPIXELS* px = sd.Valid() ? DDGetPixels(&sd) : nullptr;
    const bool same = px && d3d == DDIsDirect3D() && bpp == DDGetBpp() && (d3d ? sd.lpDT != nullptr : sd.lpDDS != nullptr);
    if (!same || px->width < w || px->height < h || (exact && (px->width != w || px->height != h))) {
      // A larger picture keeps the old one's sides where they are larger; they are read
      // before the old picture goes.
      const int nw = exact ? w : std::max(w, same ? px->width : 0), nh = exact ? h : std::max(h, same ? px->height : 0);
      if (same) DDReleaseSurface(&sd);
      sd = DDSURFACEDATA{};
      if (!DDCreateSurface(&sd, nw, nh, key, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM)) return nullptr;
      d3d = DDIsDirect3D();
      bpp = DDGetBpp();
    }
    return &sd;
  }
};
sScratch g_Enlarged, g_EnlargedBack, g_Lens, g_Screen(0), g_Half, g_ScreenLens(0, true);

// The lens reads its picture from a square of colour 0 centred on the point it reads
// around: 4 x radius on a side, or 2 x radius where `narrow` (the back end and depth that
// keep it small). Squares of any radius are worked out in 64 bits; only the part of a
// square the lens can read is ever made.
int64_t LensSquareSide(int64_t radius, bool narrow) { return (narrow ? 2 : 4) * radius; }

// Radii beyond this reach no farther on a 640 x 480 screen than smaller ones and would
// not fit the lens's arguments.
constexpr int64_t kMaxLensRadius = int64_t{1} << 29;

struct sBox64 {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  void Cut(const sBox64& o) {
    x0 = std::max(x0, o.x0), y0 = std::max(y0, o.y0), x1 = std::min(x1, o.x1), y1 = std::min(y1, o.y1);
  }
};

// Where a lens of radius r and depth v centred on (cx, cy) reads for the pixels of a
// width x height destination, in the destination's coordinates. A pixel at distance rho
// reads along its own ray at k x rho, k = v / sqrt(F^2 - rho^2), which grows with rho
// (k = 1 where the root is 0): so the reads lie between the destination scaled about the
// centre by the least k (its nearest pixel) and by the largest (its farthest pixel
// inside the lens). Two dots of margin cover the rounding of the reads.
sBox64 LensReadBox(int64_t cx, int64_t cy, int64_t r, int64_t v, int width, int height) {
  const int64_t F = static_cast<int64_t>(std::sqrt(static_cast<double>(r * r + v * v)));
  const double F2 = static_cast<double>(F) * static_cast<double>(F);
  const int64_t nx = std::clamp<int64_t>(cx, 0, width - 1) - cx, ny = std::clamp<int64_t>(cy, 0, height - 1) - cy;
  const int64_t fx = std::max(cx, width - 1 - cx), fy = std::max(cy, height - 1 - cy);
  const double near2 = static_cast<double>(nx) * nx + static_cast<double>(ny) * ny;
  if (near2 > static_cast<double>(r) * r) return {};
  const double far2 = std::min(static_cast<double>(fx) * fx + static_cast<double>(fy) * fy, static_cast<double>(r) * r);
  const double zFar2 = F2 - near2, zNear2 = F2 - far2;
  double kMin = zFar2 > 0 ? static_cast<double>(v) / std::sqrt(zFar2) : 1.0;
  double kMax = zNear2 >= 1 ? static_cast<double>(v) / std::sqrt(zNear2) : std::max(1.0, static_cast<double>(v));
  if (zNear2 < 1) kMin = std::min(kMin, 1.0);
  sBox64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (double k : {kMin, kMax})
    for (int64_t px : {int64_t{0}, int64_t{width - 1}})
      for (int64_t py : {int64_t{0}, int64_t{height - 1}}) {
        const double x = static_cast<double>(cx) + k * static_cast<double>(px - cx);
        const double y = static_cast<double>(cy) + k * static_cast<double>(py - cy);
        constexpr double kFar = 4e18;
        const int64_t ix = static_cast<int64_t>(std::clamp(std::floor(x), -kFar, kFar));
        const int64_t iy = static_cast<int64_t>(std::clamp(std::floor(y), -kFar, kFar));
        b.x0 = std::min(b.x0, ix - 2), b.y0 = std::min(b.y0, iy - 2);
        b.x1 = std::max(b.x1, ix + 3), b.y1 = std::max(b.y1, iy + 3);
      }
  return b;
}

int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }

sScratch g_Square;

// The square's side is the picture's diagonal, floor(sqrt 2 x width), worked out in whole
// numbers (the largest s with s * s <= 2 * width * width) so that no rounding of a real
// root makes it a dot too large; 64-bit products keep any width the callers may pass
// from overflowing, and sides beyond what a stage can show are refused.
int64_t DiagonalSide(int64_t width) {
  if (width <= 0) return 0;
  const int64_t two = 2 * width * width;
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(two)));
  while (s > 0 && s * s > two) --s;
  while ((s + 1) * (s + 1) <= two) ++s;
  return s;
}

void RotateInSquare(DDSURFACEDATA* dst, int cx, int cy, DDSURFACEDATA* src, int sx, int sy, int w, int h, int angle) {
  constexpr int64_t kMaxSide = 4096;
  const int64_t side = DiagonalSide(std::max(w, h));
  if (side <= 0 || side > kMaxSide) return;
  const int n = static_cast<int>(side);
  DDSURFACEDATA* sq = g_Square.Get(n, n);
  if (!sq) return;
  DDFillRect(sq, 0, 0, n, n, 0);
  DDRotate(sq, n / 2, n / 2, src, sx, sy, w, h, w / 2, h / 2, angle, 1);
  DDBltStretch(dst, cx - n / 2, cy - n / 2, n, n, sq, 0, 0, n, n, 1);
}

}  // namespace

bool DrawCharaEffect(DDSURFACEDATA* dst, const sEffectShown& shown, DDSURFACEDATA* src, int sx, int sy, int x, int y,
                     int t, DDSURFACEDATA* back, int side) {
  const int kind = shown.kind;
  if (kind <= 0 || !dst || !src || side <= 0) return false;
  const sPreparedEffect& e = shown.e;
  t = std::clamp(t, 1, 16);
  const int w = 32 * t, h = 32 * t;
  // A character drawn at another size than its cell (enlarged; or a sheet carrying its
  // own size factor, drawn at another one) is first drawn at its size and the effect
  // works on that picture, its animated lengths multiplied by t. A cell already of the
  // drawn size is the picture itself, at lengths of its own.
  const bool enlarged = side != w;
  const int k = enlarged ? t : 1;
  if (enlarged) {
    DDSURFACEDATA* big = g_Enlarged.Get(w, h);
    if (!big) return false;
    DDFillRect(big, 0, 0, w, h, 0);
    DDBltStretch(big, 0, 0, w, h, src, sx, sy, side, side, 0);
    // The flip's back side is enlarged likewise, into a picture of its own.
    if (back && kind == 9) {
      DDSURFACEDATA* bigBack = g_EnlargedBack.Get(w, h);
      if (bigBack) {
        DDFillRect(bigBack, 0, 0, w, h, 0);
        DDBltStretch(bigBack, 0, 0, w, h, back, sx, sy, side, side, 0);
      }
      back = bigBack;
    }
    src = big;
    sx = sy = 0;
  }
  const int v = EffectValue(e);
  const int cx = x + w / 2, cy = y + h / 2;
  switch (kind) {
    case 1: DDSplit4(dst, x, y, w, h, src, sx, sy, v * k, 1); break;
    case 2: DDInterlace(dst, x, y, w, h, src, sx, sy, CeilDiv(h, e.p[3]), v * k, 1, 0); break;
    case 3: DDInterlace(dst, x, y, w, h, src, sx, sy, CeilDiv(w, e.p[3]), v * k, 1, 1); break;
    case 4:
    case 5:
      DDWave(dst, x, y, w, h, src, sx, sy, e.p[3], e.current * k, e.counter, e.p[4], 1,
             kind == 4 ? 0 : 1);
      break;
    case 6:
      if (e.toggle == 1) DDBlt(dst, x, y, w, h, src, sx, sy, 1);
      break;
    case 7:
      // DirectDraw turns an enlarged character inside a square work picture that just
      // holds it at any angle, then lays the square around the character's centre.
      if (enlarged && !DDIsDirect3D()) {
        RotateInSquare(dst, cx, cy, src, sx, sy, w, h, v);
        break;
      }
      [[fallthrough]];
    case 8: DDRotate(dst, cx, cy, src, sx, sy, w, h, w / 2, h / 2, v, 1); break;
    case 9: DDFlip(dst, x, y, w, h, src, sx, sy, back ? back : src, sx, sy, v, 1, 0); break;
    case 10: DDCircleCopy(dst, cx, cy, w / 2, h / 2, v * k, e.p[3] * k, src, sx + w / 2, sy + h / 2, 1); break;
    case 11: {
      // An enlarged character grows by half its scaled length.
      const int grow = enlarged ? static_cast<int>(std::floor((e.current - 32) * k)) / 2
                                : static_cast<int>(e.current - 32);
      const int half = static_cast<int>(std::floor(grow / 2.0));
      DDBltStretch(dst, x - half, y - half, w + grow, h + grow, src, sx, sy, w, h, 1);
      break;
    }
    case 12: {
      const int64_t ox = int64_t{e.p[3]} * k, oy = int64_t{e.p[4]} * k;
      const int64_t radius =
          static_cast<int64_t>(std::sqrt(2.0) * static_cast<double>(std::max(std::llabs(ox), std::llabs(oy)) + w / 2));
      if (radius <= 0 || radius > kMaxLensRadius) break;
      // The picture lies in the square centred on the point the lens reads around (the
      // character's centre moved by the offset). The lens passes over colour 0 as over
      // what lies beyond its source, so the square is cut to the picture: that is all
      // of it that is made.
      const bool narrow = !DDIsDirect3D() && (DDGetBpp() == 8 || DDGetBpp() == 32);
      const int64_t half = LensSquareSide(radius, narrow) / 2;
      const int64_t picX = half - w / 2 - ox, picY = half - h / 2 - oy;  // the picture's corner in the square
      sBox64 cut{picX, picY, picX + w, picY + h};
      cut.Cut({0, 0, 2 * half, 2 * half});
      if (cut.Empty()) break;
      const int cw = static_cast<int>(cut.x1 - cut.x0), ch = static_cast<int>(cut.y1 - cut.y0);
      DDSURFACEDATA* work = g_Lens.Get(cw, ch);
      if (!work) return false;
      const DDPIXELS* wp = DDGetPixels(work);
      DDFillRect(work, 0, 0, wp->width, wp->height, 0);
      DDBlt(work, static_cast<int>(picX - cut.x0), static_cast<int>(picY - cut.y0), w, h, src, sx, sy, 0);
      DDLens(dst, static_cast<int>(cx + ox), static_cast<int>(cy + oy), static_cast<int>(radius), v * k, work,
             static_cast<int>(half - cut.x0), static_cast<int>(half - cut.y0), 1);
      break;
    }
    case 13: DDTint(dst, x, y, w, h, src, sx, sy, 1, DDGetTranslucencyTable(), e.p[3], v); break;
    case 14:
      if (e.toggle == 0) DDBltHalf(dst, x, y, w, h, src, sx, sy, 1, DDGetTranslucencyTable());
      break;
    case 15: DDMosaic(dst, x, y, w, h, src, sx, sy, v, 1); break;
    case 16:
      if (!DDIsDirect3D() && DDGetBpp() == 8)
        DDTint(dst, x, y, w, h, src, sx, sy, 1, DDGetTranslucencyTable(), 31, v);
      else
        DDBlur(dst, x, y, w, h, src, sx, sy, v, v, 1);
      break;
    default: return false;
  }
  return true;
}

int64_t CharaLensWorkPixels() {
  const DDPIXELS* px = g_Lens.sd.Valid() ? DDGetPixels(&g_Lens.sd) : nullptr;
  return px ? int64_t{px->width} * px->height : 0;
}

void DrawCellHalf(DDSURFACEDATA* dst, DDSURFACEDATA* src, int sx, int sy, int side, int x, int y, int size) {
  if (!dst || !src || side <= 0 || size <= 0) return;
  if (size == side) {
    DDBltHalf(dst, x, y, size, size, src, sx, sy, 1, DDGetTranslucencyTable());
    return;
  }
  // The sizes allowed on the stage keep this square small (16 cells at most).
  size = std::min(size, 32 * 16);
  DDSURFACEDATA* big = g_Half.Get(size, size);
  if (!big) return;
  DDFillRect(big, 0, 0, size, size, 0);
  DDBltStretch(big, 0, 0, size, size, src, sx, sy, side, side, 0);
  DDBltHalf(dst, x, y, size, size, big, 0, 0, 1, DDGetTranslucencyTable());
}

void DrawScreenEffect(DDSURFACEDATA* frame, const sEffectShown& shown, int px, int py,
                      const std::function<void()>& redrawBackgrounds) {
  const int kind = shown.kind;
  if (kind <= 0 || !frame) return;
  const sPreparedEffect& e = shown.e;
  const int v = EffectValue(e);
  constexpr int W = 640, H = 480;
  constexpr uint32_t kFill = 16;
  if (kind == 8) {
    if (e.toggle == 0 && redrawBackgrounds) redrawBackgrounds();
    return;
  }
  DDSURFACEDATA* work = g_Screen.Get(W, H);
  if (!work) return;
  DDBlt(work, 0, 0, W, H, frame, 0, 0, 0);
  if (kind == 2) {
    const int o = static_cast<int>(e.offset);
    DDBlt(frame, o, 0, W, H, work, 0, 0, 0);
    // Only the strip the frame left is filled, and one column more on its inner side:
    // a frame moved right shows columns 0..o filled (its own first column is covered),
    // one moved left from 640 + o to the edge.
    if (o > 0) DDFillRect(frame, 0, 0, o + 1, H, kFill);
    if (o < 0) DDFillRect(frame, W + o, 0, 1 - o, H, kFill);
    return;
  }
  if (kind == 3) {
    // The vertical shake has no strip of its own: the whole frame is filled and the
    // frame laid back at its offset, so exactly the rows it left show the fill.
    const int o = static_cast<int>(e.offset);
    DDFillRect(frame, 0, 0, W, H, kFill);
    DDBlt(frame, 0, o, W, H, work, 0, 0, 0);
    return;
  }
  if (kind == 11) {
    const double s = e.current * 0.0015625;
    if (s >= 1) {
      const int sw = static_cast<int>(W / s), sh = static_cast<int>(H / s);
      int left = static_cast<int>(std::floor(px - sw / 2.0)), top = static_cast<int>(std::floor(py - sh / 2.0));
      if (left + sw > W) left = W - sw;
      if (left < 0) left = 0;
      if (top + sh > H) top = H - sh;
      if (top < 0) top = 0;
      if (sw > 0 && sh > 0) DDBltStretch(frame, 0, 0, W, H, work, left, top, sw, sh, 1);
    } else {
      DDFillRect(frame, 0, 0, W, H, kFill);
      const int dw = static_cast<int>(W * s), dh = static_cast<int>(H * s);
      if (dw > 0 && dh > 0) DDBltStretch(frame, (W - dw) / 2, (H - dh) / 2, dw, dh, work, 0, 0, W, H, 0);
    }
    return;
  }
  DDFillRect(frame, 0, 0, W, H, kFill);
  switch (kind) {
    case 1: DDBlt(frame, e.posX, e.posY, W, H, work, 0, 0, 0); break;
    case 4: DDInterlace(frame, 0, 0, W, H, work, 0, 0, CeilDiv(H, e.p[3]), v, 0, 0); break;
    case 5: DDInterlace(frame, 0, 0, W, H, work, 0, 0, CeilDiv(W, e.p[3]), v, 0, 1); break;
    case 6:
    case 7:
      DDWave(frame, 0, 0, W, H, work, 0, 0, e.p[3], e.current, e.counter, e.p[4], 0,
             kind == 6 ? 0 : 1);
      break;
    case 9: DDRotate(frame, W / 2, H / 2, work, 0, 0, W, H, W / 2, H / 2, v, 0); break;
    case 10: {
      const int hx = px >= W / 2 ? px : W - px, hy = py >= H / 2 ? py : H - py;
      DDCircleCopy(frame, px, py, hx, hy, v, e.p[3], work, px, py, 0);
      break;
    }
    case 12: {
      const int64_t ex = int64_t{px} + e.p[3], ey = int64_t{py} + e.p[4];
      const int64_t reach = std::max(ex >= W / 2 ? ex : W - ex, ey >= H / 2 ? ey : H - ey);
      const int64_t radius = static_cast<int64_t>(std::sqrt(2.0) * static_cast<double>(reach));
      if (radius <= 0 || radius > kMaxLensRadius || v < 0) break;
      // The frame lies in a square of colour 0 centred on the lens (4 x radius at 16
      // bits, else 2 x radius): what the lens reads beyond the frame but inside the
      // square shows colour 0, beyond the square the fill. Only the part of the square
      // the lens reads for the screen's pixels is made, and never more than the nine
      // screens around this one (reads beyond them are dropped, as beyond the square).
      const int64_t half = LensSquareSide(radius, DDGetBpp() != 16) / 2;
      sBox64 limit{ex - half, ey - half, ex + half, ey + half};
      limit.Cut({-W, -H, 2 * W, 2 * H});
      sBox64 made = LensReadBox(ex, ey, radius, v, W, H);
      made.Cut(limit);
      if (made.Empty()) break;
      // The picture made last time is laid over a larger part of the square when it
      // still holds every read, stays inside the square and is not much larger: the
      // reads do not change, and a lens that grows or moves frame by frame is not made
      // again each frame.
      if (int cw = 0, ch = 0; g_ScreenLens.Size(cw, ch) && cw >= made.x1 - made.x0 && ch >= made.y1 - made.y0 &&
                              cw <= limit.x1 - limit.x0 && ch <= limit.y1 - limit.y0 &&
                              int64_t{cw} * ch <= 2 * std::max((made.x1 - made.x0) * (made.y1 - made.y0), int64_t{W} * H)) {
        made.x0 = std::max(limit.x0, std::min(made.x0, limit.x1 - cw));
        made.y0 = std::max(limit.y0, std::min(made.y0, limit.y1 - ch));
        made.x1 = made.x0 + cw;
        made.y1 = made.y0 + ch;
      }
      DDSURFACEDATA* lw = g_ScreenLens.Get(static_cast<int>(made.x1 - made.x0), static_cast<int>(made.y1 - made.y0));
      if (!lw) break;
      DDFillRect(lw, 0, 0, static_cast<int>(made.x1 - made.x0), static_cast<int>(made.y1 - made.y0), 0);
      DDBlt(lw, static_cast<int>(-made.x0), static_cast<int>(-made.y0), W, H, work, 0, 0, 0);
      DDLens(frame, static_cast<int>(ex), static_cast<int>(ey), static_cast<int>(radius), v, lw,
             static_cast<int>(ex - made.x0), static_cast<int>(ey - made.y0), 0);
      break;
    }
    case 13: DDMosaic(frame, 0, 0, W, H, work, 0, 0, v, 0); break;
    default: DDBlt(frame, 0, 0, W, H, work, 0, 0, 0); break;
  }
}

namespace {
bool g_PaletteTinted = false;
}

void DrawScreenColour(DDSURFACEDATA* frame, const sScreenColour& c, bool screenEffect) {
  if (!frame || !DDIsInitialised()) return;
  const bool on = c.shown && c.shownLevel < 255;
  if (!DDIsDirect3D() && DDGetBpp() == 8) {
    // The colour is the shown palette: the base palette comes back when it ends.
    if (on) {
      DDPALENTRY pal[256];
      DDPaletteBlend(pal, 0, 255, c.shownLevel, c.shownRed, c.shownGreen, c.shownBlue, DDGetCommonPalette());
      DDSetHardwarePalette(pal);
      g_PaletteTinted = true;
    } else if (g_PaletteTinted) {
      DDSetHardwarePalette(DDGetCommonPalette());
      g_PaletteTinted = false;
    }
    return;
  }
  if (!on) return;
  if (DDIsDirect3D()) {
    if (screenEffect) {
      DDSURFACEDATA* fill = g_Screen.Get(640, 480);
      if (!fill) return;
      DDPIXELS* px = DDGetPixels(fill);
      const uint32_t argb = 0xFF000000u | (uint32_t{c.shownRed} << 16) | (uint32_t{c.shownGreen} << 8) | c.shownBlue;
      for (int y = 0; y < px->height; ++y) std::fill_n(reinterpret_cast<uint32_t*>(px->Row(y)), px->width, argb);
      DDBltAlpha(frame, 0, 0, 640, 480, fill, 0, 0, 0, nullptr, c.shownLevel);
    } else {
      DDChangeColor(frame, 0, 0, 640, 480, c.shownLevel, c.shownRed, c.shownGreen, c.shownBlue);
    }
    return;
  }
  // 16 and 32 bits blend the frame toward the colour as the palette does in 8 bits.
  DDFade_UnPal(frame, c.shownLevel, c.shownRed, c.shownGreen, c.shownBlue, frame);
}
