/*
 * Runs the shared round-trip check on any bytes read as system data.
 */
#include <cstddef>
#include <cstdint>

#include "data/system_data.h"
#include "data_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecordFile<cSystemData>(reinterpret_cast<const char*>(data), size);
  return 0;
}
