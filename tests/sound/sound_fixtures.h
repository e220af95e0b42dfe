#pragma once
// Small hand-made RIFF and MIDI images for the sound tests.
#include <cstdint>
#include <string>

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// A chunk whose stored size is `declared` (default: the body's size), padded when odd.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t declared = -1) {
  std::string s = id;
  PutLe(s, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared), 4);
  s += body;
  if (body.size() & 1) s.push_back('\0');
  return s;
}
inline std::string FmtBody(int tag, int channels, int rate, int bits, int align = -1, int extra = 0) {
  std::string s;
  PutLe(s, static_cast<uint32_t>(tag), 2);
  PutLe(s, static_cast<uint32_t>(channels), 2);
  PutLe(s, static_cast<uint32_t>(rate), 4);
  const int a = align < 0 ? channels * bits / 8 : align;
  PutLe(s, static_cast<uint32_t>(rate * a), 4);
  PutLe(s, static_cast<uint32_t>(a), 2);
  PutLe(s, static_cast<uint32_t>(bits), 2);
  s.append(static_cast<size_t>(extra), '\0');
  return s;
}
inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  PutLe(s, static_cast<uint32_t>(chunks.size() + 4), 4);
  return s + "WAVE" + chunks;
}
