/*
 * Stores the window's position, size and maximised flag as the record file "Window.dat" in the
 * user data directory, and keeps loaded values within the desktop. DefineFields names the five
 * stored fields, and Load and Save reach the file through LoadFile and SaveFile.
 */
#include "data/window_memory.h"

#include <algorithm>

#include "base/report.h"
#include "data/paths.h"

void cWindowMemory::DefineFields(int) {
  AddI32("left", &m_nLeft);
  AddI32("top", &m_nTop);
  AddI32("width", &m_nWidth);
  AddI32("height", &m_nHeight);
  AddI32("maximised", &m_nMaximised);
}

bool cWindowMemory::Load(const std::filesystem::path& projectDir, int desktopWidth, int desktopHeight) {
  const std::filesystem::path path = UserDataDir(projectDir) / "Window.dat";
  std::error_code ec;
  // Because the error_code overload is used, a missing file or a failed check gives false instead
  // of throwing, and LoadFile runs only for an existing regular file.
  if (!std::filesystem::is_regular_file(path, ec) || !LoadFile(path)) return false;
  // A negative desktop size counts as 0; with a 1920-wide desktop, a left of -50 becomes 0 and a
  // left of 3000 becomes 1920.
  m_nLeft = std::clamp(m_nLeft, 0, std::max(0, desktopWidth));
  m_nTop = std::clamp(m_nTop, 0, std::max(0, desktopHeight));
  // A size larger than the desktop (or negative) would open a window nobody can reach.
  const int32_t w = std::clamp(m_nWidth, 0, std::max(0, desktopWidth));
  const int32_t h = std::clamp(m_nHeight, 0, std::max(0, desktopHeight));
  // Only a change of size is reported; the position clamps above are silent.
  if (w != m_nWidth || h != m_nHeight) {
    WriteReport("Window.dat: size %dx%d limited to %dx%d", m_nWidth, m_nHeight, w, h);
    m_nWidth = w;
    m_nHeight = h;
  }
  return true;
}

bool cWindowMemory::Save(const std::filesystem::path& projectDir) {
  std::error_code ec;
  const std::filesystem::path dir = UserDataDir(projectDir);
  // A failure to create the directory is swallowed in ec, so only SaveFile's result decides the
  // return value.
  std::filesystem::create_directories(dir, ec);
  return SaveFile(dir / "Window.dat");
}
