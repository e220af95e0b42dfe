#pragma once
// Drawing of the stage's overlay list: each message is drawn once into a surface of its
// own (again whenever its text changes) and that surface is copied every frame, stretched
// while a message window zooms open.
#include <cstdint>
#include <map>
#include <memory>

#include "engine/overlays.h"
#include "graphics/surface.h"

// Copies `src` stretched to w x h at (x, y), however large, cutting it to `dst` first.
void BltScaledClipped(DDSURFACEDATA* dst, int64_t x, int64_t y, int64_t w, int64_t h, DDSURFACEDATA* src);
// The same from a part of `src`.
void BltScaledClipped(DDSURFACEDATA* dst, int64_t x, int64_t y, int64_t w, int64_t h, DDSURFACEDATA* src, int srcX,
                      int srcY, int srcW, int srcH);
// The running effects of the effect command, each at its stage position.
void DrawEffectRuns(const cOverlayList& list, DDSURFACEDATA* dst, double camX, double camY);

class cOverlayDrawer {
 public:
  cOverlayDrawer() = default;
  ~cOverlayDrawer();
  cOverlayDrawer(const cOverlayDrawer&) = delete;
  cOverlayDrawer& operator=(const cOverlayDrawer&) = delete;

  // Draws the overlays of one layer (messages are of layer 1) and forgets the surfaces
  // of overlays that are gone.
  void Draw(const cOverlayList& list, DDSURFACEDATA* dst, int layer);
  // Surfaces drawn so far (tests: a text is drawn once, not every frame).
  int Renders() const { return m_nRenders; }

 private:
  struct sCached {
    int serial = -1;
    bool window = false;
    DDSURFACEDATA surface;
  };
  DDSURFACEDATA* Surface(const sOverlay& o);
  std::map<int, std::unique_ptr<sCached>> m_Cache;
  int m_nRenders = 0;
};
