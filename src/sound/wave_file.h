#pragma once
// PCM WAVE files: the RIFF reader and the conversion of their samples to the mix format.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sound/mix_format.h"

struct sWaveFormat {
  int formatTag = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
};

// Files above this are not loaded (an effect is seconds long).
constexpr size_t kMaxWaveBytes = 64u << 20;

// The longest effect kept after conversion (ten minutes): a hostile rate of 1 would
// otherwise turn a small file into gigabytes of samples. Longer files play their start.
constexpr uint64_t kMaxWaveOutFrames = 10ull * 60 * 44100;

// Reads a WAVE image. `name` is the file's project path (Shift-JIS), used in the report
// lines, which go to `report` when given (one text; "" when the refusal is silent).
// A data chunk that claims more bytes than the file holds gives what exists.
bool ParseWave(std::string_view bytes, std::string_view name, sWaveFormat& format, std::string& data,
               std::string* report);
// Reads the file at a project path below `root` and writes the refusal's text to the
// report.
bool LoadWave(const std::filesystem::path& root, std::string_view sjisPath, sWaveFormat& format, std::string& data);
// The samples in the mix format (any rate, 8 or 16 bits, one or more channels).
sPcm WaveToPcm(const sWaveFormat& format, std::string_view data);
