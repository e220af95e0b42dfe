#pragma once
// The player's own small files in the player's folder: the options ("Option.dat") and the
// drawing-mode memory ("Boot.dat"). Both are read at start-up; a file that is missing or
// damaged leaves the defaults, and values outside their ranges are brought inside with
// one report line each.
#include <cstdint>
#include <filesystem>
#include <string>

#include "data/data_record.h"

class cOptionData : public cDataRecord {
 public:
  static constexpr int kToneMax = 23, kVolumeMax = 10, kRankingModeMax = 3;
  static constexpr int kNameChars = 3;  // a double-byte character counts as one
  int32_t m_nTone = 0;         // colour-tone table number
  int32_t m_nMusic = 1;        // 0 off, 1 on
  int32_t m_nVolume = 7;       // volume step
  int32_t m_nRankingMode = 0;  // ranking registration mode
  std::string m_Name = "aaa";  // ranking name (Shift-JIS)
  void DefineFields(int version) override;

  // Reads "Option.dat" of `userDataDir`; false when there is no usable file (defaults kept).
  bool Load(const std::filesystem::path& userDataDir);
  // Written whole or not at all.
  bool Save(const std::filesystem::path& userDataDir);
  // Brings every value inside its range; each change writes one report line.
  void Clamp();
};

class cBootData : public cDataRecord {
 public:
  int32_t m_nMode = 1;      // drawing mode remembered: 1 Direct3D, 0 DirectDraw
  int32_t m_nNoDialog = 0;  // do-not-ask switch
  void DefineFields(int version) override;
  bool Load(const std::filesystem::path& userDataDir);
};

// The process-wide options.
cOptionData& OptionData();

// `sjis` cut to at most `maxChars` characters, never inside a double-byte character
// (a lead byte at the very end is dropped too).
std::string CutSjisChars(const std::string& sjis, int maxChars);
