/*
 * Runs the shared round-trip check on any bytes read as a world map.
 */
#include <cstddef>
#include <cstdint>

#include "data/world_map.h"
#include "data_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecordFile<cWorldMap>(reinterpret_cast<const char*>(data), size);
  return 0;
}
