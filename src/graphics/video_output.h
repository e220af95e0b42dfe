#pragma once
// What the frame loop needs from the graphics back end: which pacing scheme applies,
// restoring lost surfaces, the finished 640x480 picture, and the frame-rate text.
#include <cstdint>

class IVideoOutput {
 public:
  virtual ~IVideoOutput() = default;
  virtual bool IsDirect3D() const = 0;
  virtual bool VSync() const { return false; }
  virtual bool RestoreLostSurfaces() { return true; }
  // Writes the finished picture (0x00RRGGBB, 640x480) to `xrgb`.
  virtual void ComposeFrame(uint32_t* xrgb) = 0;
  // Draws "FPS%2d(%2d)" over the finished picture (showFps 2: 10-dot font at (549, 469);
  // other non-zero values: 16-dot font at (495, 463)).
  virtual void DrawFps(int /*figure*/, uint32_t /*averageMs*/, int /*showFps*/) {}
};

// A black picture; the frame loop runs on it until a back end is attached.
class cBlankVideoOutput : public IVideoOutput {
 public:
  explicit cBlankVideoOutput(bool direct3D = false) : m_bDirect3D(direct3D) {}
  bool IsDirect3D() const override { return m_bDirect3D; }
  void ComposeFrame(uint32_t* xrgb) override {
    for (int i = 0; i < 640 * 480; ++i) xrgb[i] = 0;
  }

 private:
  bool m_bDirect3D;
};
