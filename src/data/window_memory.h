#pragma once
// The window memory ("user_data\Window.dat"): where the player left the window, so the
// next start puts it back. Kept only in window mode.
#include <cstdint>
#include <filesystem>

#include "data/data_record.h"

class cWindowMemory : public cDataRecord {
 public:
  int32_t m_nLeft = 0, m_nTop = 0, m_nWidth = 0, m_nHeight = 0;
  int32_t m_nMaximised = 0;
  void DefineFields(int version) override;

  // Reads the file and keeps the position on the desktop (a negative value becomes 0).
  // False when there is no usable file.
  bool Load(const std::filesystem::path& projectDir, int desktopWidth, int desktopHeight);
  bool Save(const std::filesystem::path& projectDir);
};
