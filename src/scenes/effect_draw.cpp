#include "scenes/effect_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/image_effects.h"

namespace {

// Work pictures of the effects, made again when the drawing layer has changed (another
// back end or depth) or a larger one is needed.
// System memory under Direct3D: copies to and from them are plain copies, not quads.
struct sScratch {
  explicit sScratch(int colourKey = 1) : key(colourKey) {}
  int key;
  DDSURFACEDATA sd;
  bool d3d = false;
  int bpp = 0;
  DDSURFACEDATA* Get(int w, int h) {
    w = std::max(w, 1), h = std::max(h, 1);
    const DDPIXELS* px = sd.Valid() ? DDGetPixels(&sd) : nullptr;
    const bool same = px && d3d == DDIsDirect3D() && bpp == DDGetBpp() && (d3d ? sd.lpDT != nullptr : sd.lpDDS != nullptr);
    if (!same || px->width < w || px->height < h) {
      // A larger picture keeps the old one's sides where they are larger; they are read
      // before the old picture goes.
      const int nw = std::max(w, same ? px->width : 0), nh = std::max(h, same ? px->height : 0);
      if (same) DDReleaseSurface(&sd);
      sd = DDSURFACEDATA{};
      if (!DDCreateSurface(&sd, nw, nh, key, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM)) return nullptr;
      d3d = DDIsDirect3D();
      bpp = DDGetBpp();
    }
    return &sd;
  }
};
sScratch g_Enlarged, g_EnlargedBack, g_Lens, g_Screen(0), g_Half;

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
      DDWave(dst, x, y, w, h, src, sx, sy, e.p[3], static_cast<int>(e.current * k), e.counter, e.p[4], 1,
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
      const int grow = static_cast<int>((e.current - 32) * k);
      const int half = static_cast<int>(std::floor(grow / 2.0));
      DDBltStretch(dst, x - half, y - half, w + grow, h + grow, src, sx, sy, w, h, 1);
      break;
    }
    case 12: {
      const int ox = e.p[3] * k, oy = e.p[4] * k;
      const int radius = static_cast<int>(std::sqrt(2.0) * (std::max(std::abs(ox), std::abs(oy)) + w / 2));
      // The picture sits in the middle of a see-through square the lens can reach into.
      const int square = 2 * radius + std::max(w, h);
      DDSURFACEDATA* work = g_Lens.Get(square, square);
      if (!work) return false;
      DDFillRect(work, 0, 0, square, square, 0);
      const int wx = (square - w) / 2, wy = (square - h) / 2;
      DDBlt(work, wx, wy, w, h, src, sx, sy, 0);
      DDLens(dst, cx + ox, cy + oy, radius, v * k, work, wx + w / 2 + ox, wy + h / 2 + oy, 1);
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
  if (kind == 2 || kind == 3) {
    const int o = static_cast<int>(e.offset);
    DDBlt(frame, kind == 2 ? o : 0, kind == 3 ? o : 0, W, H, work, 0, 0, 0);
    // Only the uncovered strip is filled.
    if (kind == 2) {
      if (o > 0) DDFillRect(frame, 0, 0, o, H, kFill);
      if (o < 0) DDFillRect(frame, W + o, 0, -o, H, kFill);
    } else {
      if (o > 0) DDFillRect(frame, 0, 0, W, o, kFill);
      if (o < 0) DDFillRect(frame, 0, H + o, W, -o, kFill);
    }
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
      DDWave(frame, 0, 0, W, H, work, 0, 0, e.p[3], static_cast<int>(e.current), e.counter, e.p[4], 0,
             kind == 6 ? 0 : 1);
      break;
    case 9: DDRotate(frame, W / 2, H / 2, work, 0, 0, W, H, W / 2, H / 2, v, 0); break;
    case 10: {
      const int hx = px >= W / 2 ? px : W - px, hy = py >= H / 2 ? py : H - py;
      DDCircleCopy(frame, px, py, hx, hy, v, e.p[3], work, px, py, 0);
      break;
    }
    case 12: {
      const int ex = px + e.p[3], ey = py + e.p[4];
      const int reach = std::max(ex >= W / 2 ? ex : W - ex, ey >= H / 2 ? ey : H - ey);
      const int radius = static_cast<int>(std::sqrt(2.0) * reach);
      DDLens(frame, ex, ey, radius, v, work, ex, ey, 0);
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
