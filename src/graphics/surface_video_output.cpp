#include "graphics/surface_video_output.h"

#include "graphics/surface.h"

bool cSurfaceVideoOutput::IsDirect3D() const { return DDIsDirect3D(); }
bool cSurfaceVideoOutput::VSync() const { return DDGetVSync(); }
bool cSurfaceVideoOutput::RestoreLostSurfaces() { return DDIsDirect3D() ? true : DDRestore(); }
void cSurfaceVideoOutput::ComposeFrame(uint32_t* xrgb) {
  if (!DDIsInitialised()) {
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) xrgb[i] = 0;
    return;
  }
  DDPresent();
  DDComposeFrame(xrgb);
}
