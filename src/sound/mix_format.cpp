/*
 * Helpers for the mix format: decibel attenuation to integer gain, a size-capped whole-file read,
 * and a writer for a PCM WAVE with a 44-byte header.
 */
#include "sound/mix_format.h"

#include <cmath>
#include <fstream>

int32_t GainFromHundredthsDb(int volume) {
  if (volume <= -10000) return 0;
  if (volume >= 0) return 32768;
  // Example: -600 (−6 dB) gives 32768 × 10^(−0.3), rounded to 16423.
  return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, volume / 2000.0)));
}

bool ReadMediaFile(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > maxBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data(static_cast<size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // A short read keeps only the bytes read and still returns true.
  data.resize(static_cast<size_t>(in.gcount()));
  out = std::move(data);
  return true;
}

namespace {
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
}  // namespace

std::string MakeWaveImage(const std::vector<int16_t>& stereo, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * 2);
  std::string s;
  s.reserve(44 + dataBytes);
  s += "RIFF";
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
  Put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, 2);
  Put32(s, static_cast<uint32_t>(rate));
  // The byte rate is rate × 4 (two channels of two bytes each); the block align that follows is
  // also 4.
  Put32(s, static_cast<uint32_t>(rate) * 4);
  Put16(s, 4);
  Put16(s, 16);
  s += "data";
  Put32(s, dataBytes);
  for (int16_t v : stereo) Put16(s, static_cast<uint16_t>(v));
  return s;
}
