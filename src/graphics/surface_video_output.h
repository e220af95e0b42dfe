#pragma once
// The frame loop's view of the surface layer: the finished back buffer of either back end.
#include "graphics/video_output.h"

class cSurfaceVideoOutput : public IVideoOutput {
 public:
  bool IsDirect3D() const override;
  bool VSync() const override;
  bool RestoreLostSurfaces() override;
  void ComposeFrame(uint32_t* xrgb) override;
  void DrawFps(int figure, uint32_t averageMs, int showFps) override;
};
