#include "data/window_memory.h"

#include <algorithm>

#include "data/paths.h"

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
  m_nLeft = std::clamp(m_nLeft, 0, std::max(0, desktopWidth));
  m_nTop = std::clamp(m_nTop, 0, std::max(0, desktopHeight));
  return true;
}

bool cWindowMemory::Save(const std::filesystem::path& projectDir) {
  std::error_code ec;
  if (!ResolveProjectPath(projectDir, "user_data")) std::filesystem::create_directories(projectDir / "user_data", ec);
  auto path = ResolveProjectPathForWrite(projectDir, "user_data\\Window.dat");
  return path && SaveFile(*path);
}
