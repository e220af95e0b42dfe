#pragma once
// Screenshots of the presented picture: at chosen frame numbers (the harness) and on the
// player's screenshot key (F12), which no game screen uses.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "graphics/video_output.h"

class cScreenshotVideoOutput : public IVideoOutput {
 public:
  // `atFrames`: 1-based frame numbers whose picture is written to `dir` as
  // "frame_NNNNNN.png". `userDataDir`: where the key's screenshots go ("ssNNNN.png").
  cScreenshotVideoOutput(IVideoOutput& inner, std::set<int64_t> atFrames, std::filesystem::path dir,
                         std::filesystem::path userDataDir);

  bool IsDirect3D() const override { return m_Inner.IsDirect3D(); }
  bool VSync() const override { return m_Inner.VSync(); }
  bool RestoreLostSurfaces() override { return m_Inner.RestoreLostSurfaces(); }
  void ComposeFrame(uint32_t* xrgb) override;
  void DrawFps(int figure, uint32_t averageMs, int showFps) override { m_Inner.DrawFps(figure, averageMs, showFps); }

  // Any thread: the next composed picture is also written to user_data.
  void RequestKeyShot() { m_bKeyShot.store(true); }
  int64_t FramesComposed() const { return m_nFrames; }
  // Last file written ("" before any).
  std::filesystem::path LastWritten() const { return m_LastWritten; }

 private:
  IVideoOutput& m_Inner;
  std::set<int64_t> m_AtFrames;
  std::filesystem::path m_Dir;
  std::filesystem::path m_UserData;
  std::atomic<bool> m_bKeyShot{false};
  int64_t m_nFrames = 0;
  std::filesystem::path m_LastWritten;
};

constexpr int kScreenshotKey = 0x7B;  // F12
