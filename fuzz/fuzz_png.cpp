// Any byte string given to the PNG reader is refused or decoded within its bounds, and a
// decoded picture written back reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "graphics/bmp.h"
#include "graphics/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = -1, h = -1;
  std::vector<uint32_t> argb;
  std::string why;
  if (!DecodePng(std::span<const uint8_t>(data, size), w, h, argb, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (w <= 0 || h <= 0 || w > kBmpMaxSide || h > kBmpMaxSide) std::abort();
  if (argb.size() != static_cast<size_t>(w) * h) std::abort();
  if (argb.size() > 1 << 20) return 0;  // writing huge pictures back adds nothing but time
  std::vector<uint32_t> rgb(argb.size());
  for (size_t i = 0; i < argb.size(); ++i) rgb[i] = argb[i] & 0xFFFFFF;
  int w2 = 0, h2 = 0;
  std::vector<uint32_t> back;
  if (!DecodePng(EncodePng(w, h, rgb.data()), w2, h2, back) || w2 != w || h2 != h) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i] != (0xFF000000u | rgb[i])) std::abort();
  return 0;
}
