/*
 * Tests that cMusic picks a kind for each slot from the file name's extension, keeps a song's
 * position unless forced, hands the mixer's music channel from Ogg to MIDI, and stays quiet
 * without a mixer; it also tests cOggSource's looping, loop tags, refusal of bad data and
 * resampling. The fixture writes three files into a scratch "bgm" folder, then each test registers
 * slots with SetMusicFile before PlayMusic uses them. Render pulls interleaved stereo samples
 * through the mixer, so sound is checked as numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "authoring/demo_sound.h"
#include "base/file_util.h"
#include "sound/midi_synth.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/ogg_source.h"
#include "test_support.h"

namespace {

// Returns interleaved stereo: each computed value is pushed twice, for left and right. Sine(440,
// 1.0) gives 44,100 frames, 88,200 samples, at amplitude 12000.
std::vector<int16_t> Sine(double hz, double seconds, int rate = 44100) {
  std::vector<int16_t> s;
  const int n = static_cast<int>(seconds * rate);
  for (int i = 0; i < n; ++i) {
    const int16_t v = static_cast<int16_t>(std::lround(std::sin(2 * 3.14159265358979 * hz * i / rate) * 12000));
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

// One synthesizer for the whole test program: the soundfont takes a while to open.
std::shared_ptr<cMidiSynth> SharedSynth() {
  static std::shared_ptr<cMidiSynth> synth = std::make_shared<cMidiSynth>(kDefaultSoundFont);
  return synth;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "bgm");
    ASSERT_TRUE(WriteFileAtomically(dir / "bgm/a.ogg", EncodeOggVorbis(Sine(440, 1.0), 44100)));
    ASSERT_TRUE(WriteFileAtomically(dir / "bgm/t.mid", DemoTuneBytes()));
    // Only four bytes, and neither an .ogg nor a .mid name, so this slot exercises the undecided
    // kind and a refused playback.
    ASSERT_TRUE(WriteFileAtomically(dir / "bgm/x.wav", "RIFF"));
  }
  // Commit runs before Render on every call; out holds two samples per frame, so Render(4410)
  // pulls 0.1 s at 44,100 Hz.
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    mixer.Commit();
    mixer.Render(out.data(), frames);
    return out;
  }
  testing_support::ScratchDir dir{"music"};
  cMixer mixer;
  // Members are built in declaration order and destroyed in reverse, so dir and mixer exist before
  // music and outlive it. The lambda hands out the one shared synthesizer.
  cMusic music{&mixer, dir.path(), [] { return SharedSynth(); }};
};

TEST_F(MusicTest, KindFromTheFileNamesExtension) {
  EXPECT_TRUE(music.SetMusicFile(1, "bgm\\a.OGG"));
  EXPECT_EQ(music.Kind(1), MUSIC_OGG);
  EXPECT_TRUE(music.SetMusicFile(2, "bgm\\T.MID"));
  EXPECT_EQ(music.Kind(2), MUSIC_MIDI);
  EXPECT_TRUE(music.SetMusicFile(3, "bgm\\x.wav"));
  EXPECT_EQ(music.Kind(3), MUSIC_UNDECIDED);
  // A dot in a folder's name is no extension.
  EXPECT_FALSE(music.SetMusicFile(4, "bgm.v2\\song"));
  EXPECT_EQ(music.Kind(4), MUSIC_UNDECIDED);
  // "OGG" plays through the Ogg part, "MID" through the MIDI player as ".mid".
  EXPECT_TRUE(music.PlayMusic(0, 1, true, 0, true));
  EXPECT_TRUE(music.OggPlaying());
  EXPECT_EQ(music.ChannelKind(), MUSIC_OGG);
  EXPECT_TRUE(music.PlayMusic(0, 2, true, 0, true));
  EXPECT_EQ(music.ChannelKind(), MUSIC_MIDI);
  // Another extension is tried as Ogg, and the MIDI player refuses it: the music stops.
  EXPECT_FALSE(music.PlayMusic(0, 3, true, 0, true));
  EXPECT_EQ(music.ChannelKind(), MUSIC_UNDECIDED);
  // After the refused play no slot counts as current, and the next Render confirms the mixer holds
  // no music.
  EXPECT_EQ(music.Current(), -1);
  Render(100);
  EXPECT_FALSE(mixer.HasMusic());
}

TEST_F(MusicTest, TheSameMusicWithoutForceKeepsItsPosition) {
  music.SetMusicFile(1, "bgm\\a.ogg");
  ASSERT_TRUE(music.PlayMusic(0, 1, true, 0, false));
  // Snapshot of the mixer's change counter; the 0.1 s rendered next moves the song on, and
  // replaying the same slot without force must leave the counter as it was.
  const int changes = mixer.MusicChanges();
  Render(4410);
  EXPECT_TRUE(music.PlayMusic(0, 1, true, 0, false));
  EXPECT_EQ(mixer.MusicChanges(), changes);
  EXPECT_TRUE(music.PlayMusic(0, 1, true, 0, true));  // force starts it again
  EXPECT_GT(mixer.MusicChanges(), changes);
}

TEST_F(MusicTest, OggToMidiStopsTheOggFirst) {
  music.SetMusicFile(1, "bgm\\a.ogg");
  music.SetMusicFile(2, "bgm\\t.mid");
  ASSERT_TRUE(music.PlayMusic(0, 1, true, 0, true));
  Render(735);
  const int before = mixer.MusicChanges();
  ASSERT_TRUE(music.PlayMusic(0, 2, true, 0, true));
  EXPECT_FALSE(music.OggPlaying());
  // The Ogg source left the channel (silence) before the MIDI song took it.
  EXPECT_EQ(mixer.MusicChanges(), before + 2);
  // One second of the MIDI song must be audible: more than 1000 of its 88,200 samples must exceed
  // 100 in magnitude.
  auto out = Render(44100);
  int loud = 0;
  for (int16_t v : out) loud += std::abs(v) > 100;
  EXPECT_GT(loud, 1000);
}

TEST_F(MusicTest, SilentWithoutADevice) {
  // A null mixer and a null synth factory: PlayMusic still reports success, yet nothing plays.
  cMusic silent(nullptr, dir.path(), nullptr);
  silent.SetMusicFile(1, "bgm\\a.ogg");
  EXPECT_TRUE(silent.PlayMusic(0, 1, true, 0, true));
  EXPECT_FALSE(silent.OggPlaying());
}

// Sine(441, 0.25) is 11,025 frames, so frame 30,000 of the one-shot render lies in silence. Each
// 441-frame window is 10 ms; a sine of amplitude 12000 averages about 7,640 in magnitude, so any
// gap in the loop drops a window under 3000.
TEST(OggSource, LoopsWithoutAGapAndHonoursLoopStart) {
  const std::vector<int16_t> tone = Sine(441, 0.25);
  cOggSource once(EncodeOggVorbis(tone, 44100), false);
  ASSERT_TRUE(once.Ok());
  cOggSource looped(EncodeOggVorbis(tone, 44100), true);
  std::vector<int16_t> a(44100 * 2), b(44100 * 2);
  once.Render(a.data(), 44100);
  looped.Render(b.data(), 44100);
  // Once: a quarter second, then silence. Looping: every 10 ms window sounds.
  EXPECT_EQ(a[2 * 30000], 0);
  for (int w = 0; w < 100; ++w) {
    int64_t energy = 0;
    for (int i = 0; i < 441; ++i) energy += std::abs(b[2 * (w * 441 + i)]);
    ASSERT_GT(energy / 441, 3000) << "window " << w;
  }
  // LoopEnd is LOOPSTART plus LOOPLENGTH: 2205 + 4410 = 6615.
  cOggSource tagged(EncodeOggVorbis(tone, 44100, {"LOOPSTART=2205", "LOOPLENGTH=4410"}), true);
  EXPECT_EQ(tagged.LoopStart(), 2205);
  EXPECT_EQ(tagged.LoopEnd(), 6615);
  cOggSource bad(std::string("OggS but not really"), true);
  EXPECT_FALSE(bad.Ok());
  // Prefilled with ones, so the zero at c[0] shows that a failed source writes silence.
  std::vector<int16_t> c(200, 1);
  bad.Render(c.data(), 100);
  EXPECT_EQ(c[0], 0);
  // Another rate is resampled to 44,100 Hz: a second stays a second.
  cOggSource slow(EncodeOggVorbis(Sine(441, 0.5, 22050), 22050), false);
  // 0.5 s at 22,050 Hz is 11,025 source frames; at 44,100 Hz they last 22,050 frames, so frame
  // 20,000 sounds and frame 23,000 is silent.
  ASSERT_EQ(slow.Rate(), 22050);
  std::vector<int16_t> d(44100 * 2);
  slow.Render(d.data(), 44100);
  EXPECT_NE(d[2 * 20000], 0);
  EXPECT_EQ(d[2 * 23000], 0);
}

}  // namespace
