/*
 * Puts the game window back where it was last left at start-up, and stores its placement when the
 * game ends.
 */
#include "app/window_placement.h"

#include "base/report.h"
#include "data/window_memory.h"

void RestoreWindowPlacement(IPlatform& platform, const std::filesystem::path& projectDir, bool withSize) {
  int dw = 0, dh = 0;
  platform.DesktopSize(dw, dh);
  cWindowMemory memory;
  // The desktop size is passed to the load. When the load fails, the window is left as the
  // platform placed it.
  if (!memory.Load(projectDir, dw, dh)) return;
  WindowPlacement p;
  p.left = memory.m_nLeft;
  p.top = memory.m_nTop;
  p.width = memory.m_nWidth;
  p.height = memory.m_nHeight;
  p.maximised = memory.m_nMaximised != 0;
  platform.SetWindowPlacement(p, withSize);
}

void RememberWindowPlacement(IPlatform& platform, const std::filesystem::path& projectDir) {
  WindowPlacement p;
  // A full-screen run saves nothing, so the last windowed placement stays on file.
  if (platform.IsFullscreen() || !platform.GetWindowPlacement(p)) return;
  cWindowMemory memory;
  memory.m_nLeft = p.left;
  memory.m_nTop = p.top;
  memory.m_nWidth = p.width;
  memory.m_nHeight = p.height;
  memory.m_nMaximised = p.maximised ? 1 : 0;
  if (!memory.Save(projectDir)) WriteReport("Window.dat could not be saved");
}
