#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "authoring/demo_sound.h"
#include "base/file_util.h"
#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"
#include "test_support.h"

namespace {

std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Records what the sequencer sends: "sample:status" per event, and the samples run.
class cRecorder : public IMidiOut {
 public:
  void Event(const sMidiSong&, const sMidiEvent& e) override {
    std::ostringstream o;
    o << e.tick << '@' << m_nAt << ':' << std::hex << int(e.status) << std::dec << ' ' << int(e.data1);
    m_Log.push_back(o.str());
  }
  void AllNotesOff() override { m_Log.push_back("off@" + std::to_string(m_nAt)); }
  void Run(int frames) override { m_nAt += static_cast<uint64_t>(frames); }
  std::vector<std::string> m_Log;
  uint64_t m_nAt = 0;
};

TEST(MidiFile, HeaderRefusalsAndTheirLines) {
  const std::string track = S({0, 0xFF, 0x2F, 0});
  struct sCase {
    const char* what;
    std::string bytes;
    const char* line;  // nullptr: accepted
  } cases[] = {
      {"not MThd", "MTrd" + std::string(20, '\0'), "Midi f.mid Init 標準MIDIでない(4)"},
      {"header length 10", "MThd" + S({0, 0, 0, 10, 0, 0, 0, 1, 0, 96, 0, 0, 0, 0}) + "MTrk", "Midi f.mid Init 標準MIDIでない(6)"},
      {"format 2", MakeMidiBytes(2, 96, {""}), "Midi f.mid Init 対応フォーマットが2でない"},
      {"format 3", MakeMidiBytes(3, 96, {""}), "Midi f.mid Init 対応フォーマットが0または1でない"},
      {"no MTrk at 14", "MThd" + S({0, 0, 0, 6, 0, 0, 0, 1, 0, 96}) + "XTrk" + S({0, 0, 0, 4}) + track,
       "Midi f.mid Init 標準MIDIでない(4)"},
      {"division 0", MakeMidiBytes(0, 0, {""}), "Midi f.mid Init 時間単位が0かSMPTE形式です"},
      {"SMPTE division", MakeMidiBytes(0, 0xE728, {""}), "Midi f.mid Init 時間単位が0かSMPTE形式です"},
      {"too short", "MThd", "Midi f.mid Init 標準MIDIでない(4)"},
      {"format 0", MakeMidiBytes(0, 96, {""}), nullptr},
  };
  for (const sCase& c : cases) {
    sMidiSong song;
    std::vector<std::string> lines;
    EXPECT_EQ(ReadMidi(c.bytes, "f.mid", song, &lines), c.line == nullptr) << c.what;
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0], c.line) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
  }
  std::vector<std::string> lines;
  sMidiSong song;
  EXPECT_FALSE(ReadMidi(std::string(kMaxMidiBytes + 1, 'M'), "big.mid", song, &lines));
  EXPECT_EQ(lines.at(0), "Midi big.mid Create ファイルが大きすぎます");
}

TEST(MidiFile, MergeRunningStatusAndOddEvents) {
  // Track 0: a tempo event, note on with running status, a text event between, data
  // under the running status; track 1: a data byte before any status (skipped), an
  // undefined F4 and a song-position F2 with its two bytes (dropped), then a note.
  const std::string t0 = S({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,  // 500000
                            0, 0x90, 60, 100, 10, 62, 100,        // running status
                            0, 0xFF, 0x01, 1, 'x',                // meta: never the running status
                            10, 64, 100});
  const std::string t1 = S({0, 0x40, 0, 0xF4, 0, 0xF2, 1, 2, 10, 0x91, 50, 90, 0x83, 0x60, 0x81, 50, 0});
  sMidiSong song;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMidi(MakeMidiBytes(1, 96, {t0, t1}), "m.mid", song, &lines));
  EXPECT_TRUE(lines.empty());
  std::vector<std::string> got;
  for (const sMidiEvent& e : song.events) {
    std::ostringstream o;
    o << e.tick << ':' << e.track << ':' << std::hex << int(e.status) << std::dec << ' ' << int(e.data1);
    got.push_back(o.str());
  }
  // Equal ticks keep the lower track first; the end comes at the latest track end.
  const std::vector<std::string> want = {"0:0:ff 81", "0:0:90 60", "10:0:90 62", "10:0:ff 1",
                                         "10:1:91 50", "20:0:90 64", "490:1:81 50", "490:1:ff 47"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(song.endTick, 490u);
  EXPECT_NEAR(song.seconds, 490.0 * 0.5 / 96, 1e-9);
}

TEST(MidiFile, ATrackRunningOffTheEndKeepsItsEvents) {
  std::string bytes = MakeMidiBytes(0, 96, {S({0, 0x90, 60, 100, 96, 0x80, 60, 0})});
  bytes.resize(bytes.size() - 4);  // the end-of-track is gone
  sMidiSong song;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMidi(bytes, "cut.mid", song, &lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cut.mid"), std::string::npos);
  ASSERT_EQ(song.events.size(), 3u);
  EXPECT_EQ(song.events[1].tick, 96u);
  // A note cut inside its data bytes is dropped, the file still plays.
  std::string cut2 = MakeMidiBytes(0, 96, {S({0, 0x90, 60, 100, 96, 0x80, 60, 0})}).substr(0, 27);
  ASSERT_TRUE(ReadMidi(cut2, "cut2.mid", song, &lines));
  EXPECT_EQ(song.events.size(), 2u);
}

TEST(MidiFile, BytesBetweenTracksDoNotHideTheTracksAfterThem) {
  // Padding after the first track's end, whose "length" would jump past the second
  // track: the second track is still found, with a line for the stray bytes.
  const std::string t1 = S({0, 0x90, 60, 100, 96, 0x80, 60, 0});
  const std::string t2 = S({0, 0x91, 64, 100, 48, 0x81, 64, 0});
  std::string bytes = MakeMidiBytes(1, 96, {t1, t2});
  bytes.insert(14 + 8 + t1.size() + 4, std::string("\x00\xFF\xFF\xFF\x7F\x00", 6));
  sMidiSong song;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMidi(bytes, "pad.mid", song, &lines));
  EXPECT_EQ(lines.size(), 1u);
  int channel1 = 0;
  for (const auto& e : song.events) channel1 += (e.status & 0x0F) == 1;
  EXPECT_EQ(channel1, 2);
}

TEST(MidiFile, MergedImageAndVariableLengths) {
  std::string v;
  AppendVarLen(v, 200);
  EXPECT_EQ(v, S({0x81, 0x48}));
  v.clear();
  AppendVarLen(v, 0);
  AppendVarLen(v, 0x0FFFFFFF);
  EXPECT_EQ(v, S({0, 0xFF, 0xFF, 0xFF, 0x7F}));
  sMidiSong song;
  ASSERT_TRUE(ReadMidi(MakeMidiBytes(1, 480, {S({0, 0x90, 60, 100}), S({0x81, 0x48, 0xC0, 5})}), "i.mid", song, nullptr));
  const std::string img = WriteMergedImage(song);
  // Header: format 0, one track, the division; the events with full status bytes.
  EXPECT_EQ(img.substr(0, 14), "MThd" + S({0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0}));
  EXPECT_EQ(img.substr(22), S({0, 0x90, 60, 100, 0x81, 0x48, 0xC0, 5, 0, 0xFF, 0x2F, 0}));
  EXPECT_EQ(img.substr(18, 4), S({0, 0, 0, 12}));
}

TEST(MidiSequencer, EventsAtExactSamplesAcrossTempoChanges) {
  // Division 96. Quarter = 500000 us for the first 96 ticks (22050 samples), then
  // 250000 us: tick 144 is 22050 + 48 x 250000 x 44100 / (96 x 10^6) = 27562.5 -> 27562.
  const std::string t = S({0, 0x90, 60, 100,  //
                           96, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90,  // 250000
                           0, 62, 100,                           // running status after a meta
                           48, 0x80, 60, 0,  //
                           1, 0x80, 62, 0});
  auto song = std::make_shared<sMidiSong>();
  ASSERT_TRUE(ReadMidi(MakeMidiBytes(0, 96, {t}), "t.mid", *song, nullptr));
  cMidiSequencer seq(song, false);
  cRecorder rec;
  for (int block = 0; block < 60; ++block) seq.Play(rec, 735);
  const std::vector<std::string> want = {"0@0:90 60",       "96@22050:ff 81", "96@22050:90 62",
                                         "144@27562:80 60", "145@27677:80 62", "off@27677"};
  EXPECT_EQ(rec.m_Log, want);
  EXPECT_TRUE(seq.Ended());
  EXPECT_EQ(rec.m_nAt, 60u * 735u);
}

TEST(MidiSequencer, LoopsBackWithAllNotesOffAndEmptySongsEndTheirBlock) {
  auto song = std::make_shared<sMidiSong>();
  ASSERT_TRUE(ReadMidi(MakeMidiBytes(0, 96, {S({0, 0x90, 60, 100, 0x60, 0x80, 60, 0})}), "l.mid", *song, nullptr));
  cMidiSequencer seq(song, true);
  cRecorder rec;
  seq.Play(rec, 50000);  // the song is 22050 samples long
  const std::vector<std::string> want = {"0@0:90 60",       "96@22050:80 60", "off@22050", "0@22050:90 60",
                                         "96@44100:80 60", "off@44100",      "0@44100:90 60"};
  EXPECT_EQ(rec.m_Log, want);
  EXPECT_EQ(seq.Loops(), 2);
  // A song of no length restarts at most once per block, and the block is still filled.
  auto empty = std::make_shared<sMidiSong>();
  ASSERT_TRUE(ReadMidi(MakeMidiBytes(0, 96, {S({0, 0x90, 60, 100})}), "e.mid", *empty, nullptr));
  cMidiSequencer e(empty, true);
  cRecorder r2;
  for (int i = 0; i < 3; ++i) e.Play(r2, 735);
  EXPECT_EQ(r2.m_nAt, 3u * 735u);
  EXPECT_LE(r2.m_Log.size(), 3u * 4u);
}

TEST(MidiSuite, EveryFilePlaysToItsEndOrIsRefusedWithALine) {
  const std::filesystem::path dir = testing_support::TestData("midi");
  int played = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".mid") continue;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(entry.path(), bytes)) << name;
    auto song = std::make_shared<sMidiSong>();
    std::vector<std::string> lines;
    if (!ReadMidi(bytes, name, *song, &lines)) {
      EXPECT_FALSE(lines.empty()) << name << " refused without a line";
      ++refused;
      continue;
    }
    cMidiSequencer seq(song, false);
    cRecorder rec;
    const uint64_t length = seq.SampleOf(song->events.size() - 1);
    seq.Play(rec, static_cast<int>(length + 1));
    EXPECT_TRUE(seq.Ended()) << name;
    ++played;
  }
  EXPECT_GT(played, 60);
  EXPECT_GE(refused, 1);  // at least the file that is not MIDI at all
}

TEST(MidiSuite, GoldenOfTheScaleAndTheRunningStatusFiles) {
  // The first events of two files of the suite, as (tick, sample, status, first data).
  struct sGold {
    const char* file;
    std::vector<std::string> head;
  } golds[] = {
      {"test-c-major-scale.mid",
       {"0@0:ff 3", "0@0:ff 2", "0@0:ff 1", "0@0:ff 1", "0@0:ff 1", "0@0:90 60", "96@22050:80 60", "96@22050:ff 1"}},
      {"test-running-status-metaevent.mid",
       {"0@0:ff 3", "0@0:ff 2", "0@0:ff 1", "0@0:ff 1", "0@0:90 60", "96@22050:90 60", "96@22050:90 62",
        "192@44100:90 62"}},
  };
  for (sGold& g : golds) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(std::filesystem::path(testing_support::TestData("midi")) / g.file, bytes));
    auto song = std::make_shared<sMidiSong>();
    ASSERT_TRUE(ReadMidi(bytes, g.file, *song, nullptr)) << g.file;
    cMidiSequencer seq(song, false);
    cRecorder rec;
    seq.Play(rec, 44100 * 8);
    ASSERT_GE(rec.m_Log.size(), g.head.size()) << g.file;
    EXPECT_EQ(std::vector<std::string>(rec.m_Log.begin(), rec.m_Log.begin() + static_cast<std::ptrdiff_t>(g.head.size())),
              g.head)
        << g.file;
  }
}

}  // namespace
