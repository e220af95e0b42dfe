#include "scenes/overlay_draw.h"

#include <algorithm>
#include <set>

#include "data/database.h"
#include "graphics/font.h"
#include "scenes/presentation_commands.h"
#include "scenes/stage_pictures.h"

namespace {
// A message wider or taller than this is cut: its surface never grows with a text.
constexpr int kMaxMessageSide = 2048;
constexpr int kZoomFrames = 9;

// Thickness of the border a message's window draws around it (none without a window).
int MessageBorder(const sOverlay& o) {
  const Font* font = GameFont(FONT_16);
  return o.window && font ? std::clamp(font->nBorderWidth, 0, 8) : 0;
}
}  // namespace

void BltScaledClipped(DDSURFACEDATA* dst, int64_t x, int64_t y, int64_t w, int64_t h, DDSURFACEDATA* src) {
  if (src) BltScaledClipped(dst, x, y, w, h, src, 0, 0, src->nWidth, src->nHeight);
}

void BltScaledClipped(DDSURFACEDATA* dst, int64_t x, int64_t y, int64_t w, int64_t h, DDSURFACEDATA* src, int srcX,
                      int srcY, int srcW, int srcH) {
  if (!dst || !src || w <= 0 || h <= 0) return;
  const int64_t sw = srcW, sh = srcH;
  if (sw <= 0 || sh <= 0) return;
  const int64_t dw = dst->nWidth, dh = dst->nHeight;
  if (x >= dw || y >= dh || x + w <= 0 || y + h <= 0) return;
  // Only the source columns and rows that reach the destination are copied, each to
  // exactly where the whole picture would put it: no scaled picture is ever made, and
  // what is handed on stays within int.
  int64_t s0 = 0, s1 = sw, t0 = 0, t1 = sh;
  if (x < 0) s0 = (-x) * sw / w;
  if (x + w > dw) s1 = std::min(sw, ((dw - x) * sw + w - 1) / w);
  if (y < 0) t0 = (-y) * sh / h;
  if (y + h > dh) t1 = std::min(sh, ((dh - y) * sh + h - 1) / h);
  if (s0 >= s1 || t0 >= t1) return;
  const int64_t x0 = x + s0 * w / sw, x1 = x + s1 * w / sw;
  const int64_t y0 = y + t0 * h / sh, y1 = y + t1 * h / sh;
  if (x1 <= x0 || y1 <= y0) return;
  DDBltStretch(dst, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), src,
               static_cast<int>(srcX + s0), static_cast<int>(srcY + t0), static_cast<int>(s1 - s0),
               static_cast<int>(t1 - t0), 1);
}

void DrawEffectRuns(const cOverlayList& list, DDSURFACEDATA* dst, double camX, double camY) {
  if (!dst) return;
  const auto& records = Database().m_Effects;
  for (const sEffectOverlay& e : list.m_Effects) {
    if (e.w <= 0 || e.h <= 0 || e.value < 0 || static_cast<size_t>(e.number) >= records.size()) continue;
    DDSURFACEDATA* pic = StagePictures().Effect(e.number);
    const cEffectRecord& rec = records[static_cast<size_t>(e.number)];
    if (!pic || !pic->Valid() || rec.m_nWidth <= 0 || rec.m_nHeight <= 0) continue;
    // Patterns are cells of the effect's size, left to right, then down the bitmap.
    const int columns = std::max(1, pic->nWidth / rec.m_nWidth);
    const int64_t sx = int64_t{e.value % columns} * rec.m_nWidth, sy = int64_t{e.value / columns} * rec.m_nHeight;
    if (sx + rec.m_nWidth > pic->nWidth || sy + rec.m_nHeight > pic->nHeight) continue;
    BltScaledClipped(dst, static_cast<int64_t>(e.stageX - camX), static_cast<int64_t>(e.stageY - camY), e.w, e.h, pic,
                     static_cast<int>(sx), static_cast<int>(sy), rec.m_nWidth, rec.m_nHeight);
  }
}

cOverlayDrawer::~cOverlayDrawer() {
  for (auto& [uid, c] : m_Cache) DDReleaseSurface(&c->surface);
}

DDSURFACEDATA* cOverlayDrawer::Surface(const sOverlay& o) {
  // The message's own size, and its window's border around it.
  const int b = MessageBorder(o);
  const int mw = std::clamp(o.w, 0, kMaxMessageSide), mh = std::clamp(o.h, 0, kMaxMessageSide);
  if (mw <= 0 || mh <= 0) return nullptr;
  const int w = mw + 2 * b, h = mh + 2 * b;
  auto& slot = m_Cache[o.uid];
  if (!slot) slot = std::make_unique<sCached>();
  DDSURFACEDATA& sd = slot->surface;
  if (slot->serial == o.textSerial && slot->window == o.window && sd.Valid() && !sd.bLost && sd.nWidth == w &&
      sd.nHeight == h)
    return &sd;
  if (!sd.Valid() || sd.nWidth != w || sd.nHeight != h) {
    DDReleaseSurface(&sd);
    if (!DDCreateSurface(&sd, w, h, 1)) return nullptr;
  }
  sd.bLost = 0;
  slot->serial = o.textSerial;
  slot->window = o.window;
  ++m_nRenders;
  DDClear(&sd, 0);
  Font* font = GameFont(FONT_16);
  const bool text = font && font->Created();
  if (o.window && text)
    DrawMessageWindow(*font, &sd, b, b, mw, mh, o.text, kMessageLeftMargin);
  else if (o.window)
    DrawWindowFrame(&sd, b, b, mw, mh, font ? font->lpSkin : nullptr, b, font ? font->nBorderColor : 0);
  else if (text)
    DrawString(*font, &sd, 0, 0, o.text);
  return &sd;
}

void cOverlayDrawer::Draw(const cOverlayList& list, DDSURFACEDATA* dst, int layer) {
  std::set<int> alive;
  for (const sOverlay& o : list.m_List) alive.insert(o.uid);
  for (auto it = m_Cache.begin(); it != m_Cache.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    DDReleaseSurface(&it->second->surface);
    it = m_Cache.erase(it);
  }
  if (!dst) return;
  for (const sOverlay& o : list.m_List) {
    if (o.hidden) continue;
    if (o.kind == OVERLAY_PICTURE) {
      // A scale of 0 or less draws nothing.
      if (o.layer != layer || o.scale <= 0 || o.w <= 0 || o.h <= 0) continue;
      DDSURFACEDATA* pic = StagePictures().Get(o.picture);
      if (!pic || !pic->Valid()) continue;
      if (o.scale == 100)
        DDBlt(dst, o.x, o.y, pic->nWidth, pic->nHeight, pic, 0, 0, 1);
      else
        BltScaledClipped(dst, o.x, o.y, o.w, o.h, pic);
      continue;
    }
    if (o.kind != OVERLAY_MESSAGE || layer != 1) continue;
    const bool zooming = o.zoom >= 0 && o.zoom <= kZoomFrames;
    // Opening: a window grows from a tenth of its size around its centre; a plain text
    // waits until it is whole.
    if (zooming && !o.window) continue;
    DDSURFACEDATA* sd = Surface(o);
    if (!sd) continue;
    // The surface holds the border too, which lies outside the message's place.
    const int b = MessageBorder(o), x = o.x - b, y = o.y - b;
    if (zooming) {
      const int step = std::max(1, o.zoom);
      const int dw = sd->nWidth * step / 10, dh = sd->nHeight * step / 10;
      if (dw <= 0 || dh <= 0) continue;
      DDBltStretch(dst, x + (sd->nWidth - dw) / 2, y + (sd->nHeight - dh) / 2, dw, dh, sd, 0, 0, sd->nWidth,
                   sd->nHeight, 1);
    } else {
      DDBlt(dst, x, y, sd->nWidth, sd->nHeight, sd, 0, 0, 1);
    }
  }
}
