#pragma once
// Standard MIDI Files: our own reader. All tracks are merged into one list in time
// order (equal times: the lower track first), ending in one end-of-track event at the
// latest track end. Reads never pass the file's end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sMidiEvent {
  uint64_t tick = 0;   // absolute, in the file's ticks
  uint8_t status = 0;  // full status byte; 0xFF meta, 0xF0/0xF7 system exclusive
  uint8_t data1 = 0;   // meta: its type
  uint8_t data2 = 0;
  uint16_t track = 0;
  uint32_t offset = 0, length = 0;  // meta and system-exclusive bytes in the song's payload
};

struct sMidiSong {
  int format = 0;
  int division = 0;  // ticks per quarter note
  std::vector<sMidiEvent> events;
  std::vector<uint8_t> payload;
  uint64_t endTick = 0;
  double seconds = 0;  // length with the tempo changes honoured

  bool IsEnd(const sMidiEvent& e) const { return e.status == 0xFF && e.data1 == 0x2F; }
  // Microseconds per quarter note of a tempo event (0 for other events).
  uint32_t Tempo(const sMidiEvent& e) const;
};

// Larger files are refused: a song is kilobytes.
constexpr size_t kMaxMidiBytes = 8u << 20;
constexpr uint32_t kDefaultTempo = 500000;

// Reads an SMF image. `name` is the file name for the report lines, which are appended
// to `report` (one line each). False when the file is refused.
bool ReadMidi(std::string_view bytes, std::string_view name, sMidiSong& song, std::vector<std::string>* report);

// The merged song as a single-track (format 0) image: full status bytes, delta times
// as variable-length quantities.
std::string WriteMergedImage(const sMidiSong& song);
void AppendVarLen(std::string& out, uint64_t value);
