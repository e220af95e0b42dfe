// The common palette: any input loads or is refused cleanly, and what loads comes back
// unchanged through write/read and the JSON form.
#include <cstddef>
#include <cstdint>

#include "data_roundtrip.h"
#include "data/object_defs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecordFile<cCommonPalette>(reinterpret_cast<const char*>(data), size);
  return 0;
}
