#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/key_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KEYCONFIGDATA c;
  const bool ok = KeyConfigFromBytes(data, size, c);
  // Whatever the bytes, what comes back stays inside the record's twelve entries and the
  // eight joystick numbers, since the input code loops to these counts.
  if (c.count < 0 || c.count > 12 || c.joystickCount < 0 || c.joystickCount > kMaxJoysticks) std::abort();
  (void)ok;
  return 0;
}
