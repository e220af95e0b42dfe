/*
 * Parses a Standard MIDI File image into one tick-sorted event list and writes that list back as a
 * format-0 image. ReadMidi checks the header, then walks the MTrk chunks with an sCursor whose
 * reads stop at the buffer's end. Channel events keep their status and data bytes, while meta and
 * system-exclusive bodies are copied into the song's payload. It then sorts, appends one
 * end-of-track event and sums the length in seconds. WriteMergedImage emits the same events and
 * payload again.
 */
#include "sound/midi_file.h"

#include <algorithm>

#include "base/report.h"

namespace {
struct sCursor {
  std::string_view b;
  size_t pos = 0;
  bool AtEnd() const { return pos >= b.size(); }
  uint8_t Byte() { return static_cast<uint8_t>(b[pos++]); }
  // Variable-length quantity of at most 4 bytes; false when the file ends inside it.
  bool VarLen(uint32_t& out) {
    out = 0;
    // A fourth byte that still has its continuation bit set ends the quantity there as if
    // complete, so at most 28 bits come out. Example: 0x81 0x00 gives 128.
    for (int i = 0; i < 4; ++i) {
      if (AtEnd()) return false;
      uint8_t c = Byte();
      out = (out << 7) | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return true;
  }
};

uint32_t Be32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}
int Be16(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]); }

// Data bytes that follow the undefined and system-common statuses 0xF1..0xFE.
int CommonDataBytes(uint8_t status) {
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 1;
    case 0xF2:
      return 2;
    default:
      return 0;
  }
}
}  // namespace

uint32_t sMidiSong::Tempo(const sMidiEvent& e) const {
  // A tempo meta event is type 0x51 with three big-endian bytes. A shorter body counts as no
  // tempo.
  if (e.status != 0xFF || e.data1 != 0x51 || e.length < 3) return 0;
  const uint8_t* p = payload.data() + e.offset;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

bool ReadMidi(std::string_view b, std::string_view name, sMidiSong& song, std::vector<std::string>* report) {
  const std::string n(name);
  auto line = [&](const std::string& text) {
    if (report) report->push_back(text);
  };
  song = sMidiSong();
  if (b.size() > kMaxMidiBytes) {
    line("Midi " + n + " Create ファイルが大きすぎます");
    return false;
  }
  // The 14 bytes are the tag, the 4-byte length and the 6-byte body: format, track count and
  // division.
  if (b.size() < 14 || b.substr(0, 4) != "MThd") {
    line("Midi " + n + " Init 標準MIDIでない(4)");
    return false;
  }
  if (Be32(b, 4) != 6) {
    line("Midi " + n + " Init 標準MIDIでない(6)");
    return false;
  }
  song.format = Be16(b, 8);
  if (song.format == 2) {
    line("Midi " + n + " Init 対応フォーマットが2でない");
    return false;
  }
  if (song.format > 2) {
    line("Midi " + n + " Init 対応フォーマットが0または1でない");
    return false;
  }
  if (b.size() < 18 || b.substr(14, 4) != "MTrk") {
    line("Midi " + n + " Init 標準MIDIでない(4)");
    return false;
  }
  const int tracks = Be16(b, 10);
  song.division = Be16(b, 12);
  // Bit 15 set means SMPTE time. A zero would divide by zero in the seconds sum below.
  if (song.division == 0 || (song.division & 0x8000)) {
    line("Midi " + n + " Init 時間単位が0かSMPTE形式です");
    return false;
  }
  std::vector<sMidiEvent> all;
  uint64_t latestEnd = 0;
  size_t chunk = 14;
  // t advances on every pass, skipped chunks included, so event track numbers count those chunks
  // too. parsed counts only MTrk chunks, up to the header's count. The loop also stops when 8
  // bytes no longer fit for a chunk header.
  for (int t = 0, parsed = 0; parsed < tracks && chunk + 8 <= b.size(); ++t) {
    if (b.substr(chunk, 4) != "MTrk") {
      // A chunk of another kind is skipped by its length when that lands on the next
      // track or the file's end. Bytes after a track's end with no real chunk header
      // have no length to trust: the next "MTrk" is looked for instead, so the tracks
      // after them are not lost.
      const uint64_t next = static_cast<uint64_t>(chunk) + 8 + Be32(b, chunk + 4);
      // A next equal to the file size means the unknown chunk ends exactly at the file's end.
      if (next == b.size() || (next + 4 <= b.size() && b.substr(static_cast<size_t>(next), 4) == "MTrk")) {
        chunk = static_cast<size_t>(next);
        continue;
      }
      const size_t found = b.find("MTrk", chunk + 1);
      line("Midi " + n + " Init トラックの間に不明なデータがあります");
      if (found == std::string_view::npos) break;
      chunk = found;
      continue;
    }
    ++parsed;
    // The track's own chunk length is not used. Events are read until end-of-track or the buffer's
    // end, and the next chunk is looked for where the cursor stopped.
    sCursor c{b, chunk + 8};
    uint64_t time = 0;
    uint8_t running = 0;
    bool ended = false;
    while (!c.AtEnd()) {
      uint32_t delta = 0;
      if (!c.VarLen(delta)) break;
      time += delta;
      if (c.AtEnd()) break;
      uint8_t status = c.Byte();
      if (status < 0x80) {
        if (!running) continue;  // a data byte before any status: skipped
        status = running;
        // Running status: the byte just read is data, so it is read again as data1.
        --c.pos;
      }
      sMidiEvent e;
      e.tick = time;
      e.status = status;
      e.track = static_cast<uint16_t>(t);
      if (status < 0xF0) {
        running = status;
        // Program change (0xC0) and channel pressure (0xD0) both give 0xC0 under the mask and
        // carry one data byte. All other channel statuses carry two.
        const int need = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (c.pos + static_cast<size_t>(need) > b.size()) break;
        e.data1 = c.Byte() & 0x7F;
        if (need == 2) e.data2 = c.Byte() & 0x7F;
        all.push_back(e);
        continue;
      }
      if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        if (status == 0xFF) {
          if (c.AtEnd()) break;
          e.data1 = c.Byte();
        }
        uint32_t len = 0;
        // A body longer than the bytes left ends the track.
        if (!c.VarLen(len) || len > b.size() - c.pos) break;
        // The track's end-of-track event is not kept: a single one is added after the sort.
        if (status == 0xFF && e.data1 == 0x2F) {
          ended = true;
          c.pos += len;
          break;
        }
        e.offset = static_cast<uint32_t>(song.payload.size());
        e.length = len;
        song.payload.insert(song.payload.end(), b.begin() + static_cast<std::ptrdiff_t>(c.pos),
                            b.begin() + static_cast<std::ptrdiff_t>(c.pos + len));
        c.pos += len;
        all.push_back(e);
        continue;
      }
      // Undefined and system-common statuses: dropped with their data bytes.
      c.pos = std::min(b.size(), c.pos + static_cast<size_t>(CommonDataBytes(status)));
    }
    if (!ended) line("Midi " + n + " Init トラック" + std::to_string(t) + "がファイルの終わりで切れています");
    latestEnd = std::max(latestEnd, time);
    chunk = c.pos;
  }
  // A stable sort keeps events of equal tick in the order they were pushed: lower track first,
  // then file order within a track.
  std::stable_sort(all.begin(), all.end(), [](const sMidiEvent& a, const sMidiEvent& z) { return a.tick < z.tick; });
  sMidiEvent end;
  end.tick = latestEnd;
  end.status = 0xFF;
  end.data1 = 0x2F;
  end.track = static_cast<uint16_t>(std::max(0, tracks - 1));
  all.push_back(end);
  song.events = std::move(all);
  song.endTick = latestEnd;
  // Length in seconds, tempo segment by segment.
  uint32_t tempo = kDefaultTempo;
  uint64_t segStart = 0;
  double seconds = 0;
  for (const sMidiEvent& e : song.events) {
    uint32_t t = song.Tempo(e);
    if (t || song.IsEnd(e)) {
      // Example: 960 ticks at division 480 and tempo 500000 give 960 × 500000 × 0.000001 / 480 =
      // 1.0 s. The closing end event flushes the last segment.
      seconds += static_cast<double>(e.tick - segStart) * tempo * 0.000001 / song.division;
      segStart = e.tick;
      if (t) tempo = t;
    }
  }
  song.seconds = seconds;
  return true;
}

void AppendVarLen(std::string& out, uint64_t value) {
  // Masked to 28 bits, the most four bytes can carry. Example: 200 becomes 0x81 0x48.
  value &= 0x0FFFFFFF;
  char buf[4];
  int n = 0;
  buf[n++] = static_cast<char>(value & 0x7F);
  while ((value >>= 7) != 0) buf[n++] = static_cast<char>(0x80 | (value & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

std::string WriteMergedImage(const sMidiSong& song) {
  std::string body;
  uint64_t last = 0;
  for (const sMidiEvent& e : song.events) {
    // Deltas are taken from absolute ticks, so the events must already be in tick order, as
    // ReadMidi leaves them.
    AppendVarLen(body, e.tick - last);
    last = e.tick;
    body.push_back(static_cast<char>(e.status));
    // Every channel event gets its full status byte; no running status is written.
    if (e.status < 0xF0) {
      body.push_back(static_cast<char>(e.data1));
      if ((e.status & 0xE0) != 0xC0) body.push_back(static_cast<char>(e.data2));
      continue;
    }
    if (e.status == 0xFF) body.push_back(static_cast<char>(e.data1));
    AppendVarLen(body, e.length);
    body.append(reinterpret_cast<const char*>(song.payload.data()) + e.offset, e.length);
  }
  std::string img = "MThd";
  // Header length 6, format 0, one track; the division follows.
  const char head[] = {0, 0, 0, 6, 0, 0, 0, 1};
  img.append(head, sizeof head);
  img.push_back(static_cast<char>((song.division >> 8) & 0xFF));
  img.push_back(static_cast<char>(song.division & 0xFF));
  img += "MTrk";
  const uint32_t len = static_cast<uint32_t>(body.size());
  // The chunk length is written big-endian, most significant byte first.
  for (int s = 24; s >= 0; s -= 8) img.push_back(static_cast<char>((len >> s) & 0xFF));
  return img + body;
}
