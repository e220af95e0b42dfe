// Any byte string given to the MIDI reader is refused with a line or gives a time-ordered
// song ending in one end event, which the sequencer plays to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"

namespace {
class cNullOut : public IMidiOut {
 public:
  void Event(const sMidiSong& s, const sMidiEvent& e) override {
    if (e.offset + static_cast<uint64_t>(e.length) > s.payload.size()) std::abort();
  }
  void AllNotesOff() override {}
  void Run(int frames) override {
    if (frames < 0) std::abort();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto song = std::make_shared<sMidiSong>();
  std::vector<std::string> lines;
  if (!ReadMidi(std::string(reinterpret_cast<const char*>(data), size), "fuzz.mid", *song, &lines)) {
    if (lines.empty()) std::abort();
    return 0;
  }
  if (song->events.empty() || !song->IsEnd(song->events.back())) std::abort();
  for (size_t i = 1; i < song->events.size(); ++i)
    if (song->events[i].tick < song->events[i - 1].tick) std::abort();
  cMidiSequencer seq(song, size > 0 && (data[size - 1] & 1));
  cNullOut out;
  for (int block = 0; block < 8; ++block) seq.Play(out, 4096);
  return 0;
}
