/*
 * Parses any bytes as the player's settings text and aborts when a pacing multiplier falls outside
 * 1 to kMaxFastMultiplier or a pad mask has bits that are too high.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/player_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> problems;
  const PlayerConfig cfg =
      ParsePlayerConfig(std::string_view(reinterpret_cast<const char*>(data), size), "/u", &problems);
  // The multipliers feed the frame pacing: whatever the text, they stay in range.
  if (cfg.pacing.holdMultiplier < 1 || cfg.pacing.holdMultiplier > kMaxFastMultiplier ||
      cfg.pacing.toggleMultiplier < 1 || cfg.pacing.toggleMultiplier > kMaxFastMultiplier)
    std::abort();
  // After the shift the value is nonzero only when a bit at kPadButtonCount or above is set.
  for (uint32_t mask : cfg.pad.buttons)
    if (mask >> kPadButtonCount) std::abort();
  return 0;
}
