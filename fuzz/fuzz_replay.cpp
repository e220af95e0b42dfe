// Replay files: any bytes are read whole or refused; an accepted log has matching value
// and run counts with runs of at least one frame, plays back within its frame count, and
// comes back unchanged through write and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string message;
  auto replay = ReadReplayBytes(std::string_view(reinterpret_cast<const char*>(data), size), message);
  if (!replay) {
    if (message.empty()) std::abort();
    return 0;
  }
  const cReplayLog& log = replay->m_Log;
  if (log.m_HeldValues.size() != log.m_HeldRuns.size() || log.m_PressedValues.size() != log.m_PressedRuns.size())
    std::abort();
  for (int32_t r : log.m_HeldRuns)
    if (r <= 0) std::abort();
  for (int32_t r : log.m_PressedRuns)
    if (r <= 0) std::abort();
  cReplayLog play = log;
  play.Rewind();
  uint16_t dir = 0, buttons = 0;
  int64_t n = 0;
  while (n < 100000 && play.NextFrame(dir, buttons)) ++n;
  if (n < 100000 && n != log.Frames()) std::abort();
  std::string once = replay->SaveBytes();
  std::string again;
  auto back = ReadReplayBytes(once, again);
  if (!back || back->SaveBytes() != once) std::abort();
  return 0;
}
