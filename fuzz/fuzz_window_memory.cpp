/*
 * Runs the shared round-trip check on any bytes read as window memory.
 */
#include <cstddef>
#include <cstdint>

#include "data/window_memory.h"
#include "data_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecordFile<cWindowMemory>(reinterpret_cast<const char*>(data), size);
  return 0;
}
