/*
 * Adapts the surface layer to the frame loop: frame composition, restoring lost surfaces and the
 * frame-rate overlay all go to the current surface layer and its back buffer.
 */
#include "graphics/surface_video_output.h"

#include "graphics/font.h"
#include "graphics/surface.h"

bool cSurfaceVideoOutput::IsDirect3D() const { return DDIsDirect3D(); }
bool cSurfaceVideoOutput::VSync() const { return DDGetVSync(); }
bool cSurfaceVideoOutput::RestoreLostSurfaces() {
  // Only the DirectDraw back end restores surfaces here; under Direct3D this step counts as
  // success.
  bool ok = DDIsDirect3D() ? true : DDRestore();
  RestoreFonts();  // glyph caches whose surfaces came back blank are drawn again
  return ok;
}
void cSurfaceVideoOutput::ComposeFrame(uint32_t* xrgb) {
  // With no layer yet the picture is plain black, so the frame loop can run before DDInit.
  if (!DDIsInitialised()) {
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) xrgb[i] = 0;
    return;
  }
  DDPresent();
  DDComposeFrame(xrgb);
}

void cSurfaceVideoOutput::DrawFps(int figure, uint32_t averageMs, int showFps) {
  DrawFpsText(DDGetBackBuffer(), figure, averageMs, showFps);
}
