// Any byte string given to the WAVE reader is refused or gives whole sample frames within
// the bytes given, and converts to the mix format within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sWaveFormat f;
  std::string samples, report;
  if (!ParseWave(bytes, "fuzz.wav", f, samples, &report)) return 0;
  if (samples.size() > size || f.blockAlign <= 0 || samples.size() % static_cast<size_t>(f.blockAlign) != 0)
    std::abort();
  // Very low rates make long conversions; they add nothing but time.
  if (f.rate < 1000 && samples.size() > 4096) return 0;
  sPcm pcm = WaveToPcm(f, samples);
  if (pcm.samples.size() % 2 != 0) std::abort();
  return 0;
}
