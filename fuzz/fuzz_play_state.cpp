// Story saves and the challenge progress: any bytes are read whole or refused, and a read
// record always has its lists at their fixed sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/play_state.h"
#include "data_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  CheckRecordFile<cPlayState>(bytes, size);
  cPlayState s;
  if (s.LoadBytes(std::string_view(bytes, size))) {
    if (s.m_Cleared.size() != cPlayState::kStageSwitches || s.m_Values.size() != cPlayState::kValues) std::abort();
    if (s.m_nChallengesUnlocked < 1 || s.m_CurrentWorld.empty()) std::abort();
  }
  return 0;
}
