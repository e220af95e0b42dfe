/*
 * Persists the game window's position, size and maximised flag in user_data\Window.dat under the
 * project directory, as the five fields DefineFields registers. RememberWindowPlacement copies the
 * platform's placement into a cWindowMemory and saves it, doing nothing in fullscreen.
 * RestoreWindowPlacement loads the file, keeps its corner on the desktop, and hands the placement
 * back to the platform.
 */
#include "scenes/window_memory.h"

#include <algorithm>

#include "data/paths.h"
#include "base/report.h"

void cWindowMemory::DefineFields(int) {
  AddI32("left", &m_nLeft);
  AddI32("top", &m_nTop);
  AddI32("width", &m_nWidth);
  AddI32("height", &m_nHeight);
  AddI32("maximised", &m_nMaximised);
}

bool cWindowMemory::Load(const std::filesystem::path& projectDir, int desktopWidth, int desktopHeight) {
  auto path = ResolveProjectPath(projectDir, "user_data\\Window.dat");
  if (!path || !LoadFile(*path)) return false;
  // Only the top-left corner is clamped, to 0..desktop size; a negative desktop size counts as 0.
  // Width and height reach the platform as read.
  m_nLeft = std::clamp(m_nLeft, 0, std::max(0, desktopWidth));
  m_nTop = std::clamp(m_nTop, 0, std::max(0, desktopHeight));
  return true;
}

bool cWindowMemory::Save(const std::filesystem::path& projectDir) {
  std::error_code ec;
  // The folder is made only when it cannot be resolved. A failure to make it is not reported here;
  // the write that follows then fails and Save returns false.
  if (!ResolveProjectPath(projectDir, "user_data")) std::filesystem::create_directories(projectDir / "user_data", ec);
  auto path = ResolveProjectPathForWrite(projectDir, "user_data\\Window.dat");
  return path && SaveFile(*path);
}

void RestoreWindowPlacement(IPlatform& platform, const std::filesystem::path& projectDir, bool withSize) {
  int dw = 0, dh = 0;
  platform.DesktopSize(dw, dh);
  cWindowMemory memory;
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
  if (platform.IsFullscreen() || !platform.GetWindowPlacement(p)) return;
  cWindowMemory memory;
  memory.m_nLeft = p.left;
  memory.m_nTop = p.top;
  memory.m_nWidth = p.width;
  memory.m_nHeight = p.height;
  memory.m_nMaximised = p.maximised ? 1 : 0;
  if (!memory.Save(projectDir)) WriteReport("Window.dat could not be saved");
}
