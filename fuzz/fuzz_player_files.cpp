// The player's option and drawing-mode files: any bytes are read or refused within bounds,
// and options brought inside their ranges stay there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/player_files.h"
#include "data_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  CheckRecordFile<cOptionData>(bytes, size);
  CheckRecordFile<cBootData>(bytes, size);
  cOptionData o;
  if (o.LoadBytes(std::string_view(bytes, size))) {
    o.Clamp();
    if (o.m_nVolume < 0 || o.m_nVolume > cOptionData::kVolumeMax || o.m_nTone < 0 || o.m_nTone > cOptionData::kToneMax)
      std::abort();
    if (o.m_Name.size() > 2 * cOptionData::kNameChars) std::abort();
  }
  return 0;
}
