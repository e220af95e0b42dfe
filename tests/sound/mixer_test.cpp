/*
 * Tests the mixer, the sound-effect slots built on it and the sound system that joins them to a
 * device and a request log. cMixer holds buffers added with a volume in hundredths of a decibel;
 * Play and Stop only take effect at Commit, and Render then mixes the playing voices into
 * interleaved stereo 16-bit samples, clipping the sum. cSoundEffects loads a sound list into a
 * mixer as several copies per slot, played in turn. Each test keeps the order Play, Commit,
 * Render.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "authoring/demo_sound.h"
#include "base/file_util.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/sound_effects.h"
#include "sound/sound_system.h"
#include "test_support.h"

namespace {

// Two equal samples per frame (left, right), so every output sample shows the voice's level
// directly.
std::shared_ptr<const sPcm> Constant(int16_t value, size_t frames) {
  auto p = std::make_shared<sPcm>();
  p->samples.assign(frames * 2, value);
  return p;
}

// The output holds two samples per frame: 735 frames give 1470 values, the last at index 1469.
std::vector<int16_t> Render(cMixer& m, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  m.Render(out.data(), frames);
  return out;
}

TEST(Mixer, GainFromHundredthsOfADecibel) {
  // 32768 is unity gain; -10000 and below give 0.
  EXPECT_EQ(GainFromHundredthsDb(0), 32768);
  EXPECT_EQ(GainFromHundredthsDb(-10000), 0);
  EXPECT_EQ(GainFromHundredthsDb(-20000), 0);
  EXPECT_EQ(GainFromHundredthsDb(-600), 16423);  // -6 dB is about a half
  EXPECT_EQ(GainFromHundredthsDb(-2000), 3277);  // -20 dB is a tenth
}

TEST(Mixer, RequestsWaitForTheFrameBoundary) {
  cMixer m;
  const int b = m.AddBuffer(Constant(1000, 2000), 0);
  m.Play(b, false);
  // Not committed: the render hears nothing.
  EXPECT_EQ(Render(m, 735)[0], 0);
  m.Commit();
  auto out = Render(m, 735);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1469], 1000);
  EXPECT_EQ(m.Voice(b).position, 735u);
  // The sound ends inside the third block and the rest is silence.
  Render(m, 735);
  out = Render(m, 735);
  // 2000 frames less two blocks of 735 leaves 530, so frames 0 to 529 of this block sound: index 2
  // * 529 + 1 is the right sample of the last sounding frame and 2 * 530 the left sample of the
  // first silent one.
  EXPECT_EQ(out[2 * 529 + 1], 1000);
  EXPECT_EQ(out[2 * 530], 0);
  EXPECT_FALSE(m.Voice(b).playing);
}

TEST(Mixer, VoicesAddAndClip) {
  cMixer m;
  const int a = m.AddBuffer(Constant(30000, 100), 0);
  const int b = m.AddBuffer(Constant(30000, 100), 0);
  const int c = m.AddBuffer(Constant(-8000, 100), -600);
  m.Play(a, false);
  m.Play(b, false);
  m.Commit();
  // 30000 + 30000 = 60000 is clipped to 32767.
  EXPECT_EQ(Render(m, 10)[0], 32767);
  m.Stop(b);
  m.Play(c, true);
  m.Commit();
  // The gain is applied as a product shifted right by 15, since 32768 is unity.
  EXPECT_EQ(Render(m, 10)[0], 30000 + ((-8000 * 16423) >> 15));
  // A stopped and replayed buffer in one frame is mixed once.
  m.Stop(a);
  m.Play(a, false);
  m.Commit();
  // After Commit the voice still reports position 20 from the two earlier renders; the render
  // restarts it, so one frame later it stands at 1 and a is counted once in the sum.
  EXPECT_EQ(m.Voice(a).position, 20u);
  EXPECT_EQ(Render(m, 1)[0], 30000 + ((-8000 * 16423) >> 15));
  EXPECT_EQ(m.Voice(a).position, 1u);
}

TEST(SoundEffects, CopiesRoundRobinAndTheFourthPlayCutsTheFirst) {
  testing_support::ScratchDir scratch("sound_rr");
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir / "wave");
  std::vector<int16_t> ramp(4000, 1200);
  ASSERT_TRUE(WriteFileAtomically(dir / "wave" / "a.wav", MakeWaveBytes(ramp, 44100)));
  cMixer m;
  cSoundEffects fx(&m);
  fx.LoadSoundList(dir, {{"wave\\a.wav", 3, 0}}, 0);
  ASSERT_EQ(fx.Slots()[0].buffers.size(), 3u);
  const auto& bufs = fx.Slots()[0].buffers;
  std::vector<int16_t> out(200);
  // Each play takes the next copy, and each render moves every playing copy on by 100 frames.
  for (int play = 0; play < 3; ++play) {
    fx.PlaySE(0);
    m.Commit();
    m.Render(out.data(), 100);
  }
  // Copies 0, 1 and 2 sound together, started 100 frames apart.
  EXPECT_EQ(m.Voice(bufs[0]).position, 300u);
  EXPECT_EQ(m.Voice(bufs[1]).position, 200u);
  EXPECT_EQ(m.Voice(bufs[2]).position, 100u);
  // The fourth play wraps to copy 0 and restarts it; the slot's next copy becomes 1.
  fx.PlaySE(0);
  m.Commit();
  m.Render(out.data(), 100);
  EXPECT_EQ(m.Voice(bufs[0]).position, 100u);  // restarted
  EXPECT_EQ(m.Voice(bufs[1]).position, 300u);
  EXPECT_EQ(fx.Slots()[0].next, 1);
}

TEST(SoundEffects, VolumesAndLevels) {
  testing_support::ScratchDir scratch("sound_vol");
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir / "wave");
  ASSERT_TRUE(WriteFileAtomically(dir / "wave" / "a.wav", MakeWaveBytes(std::vector<int16_t>(1000, 8000), 44100)));
  cMixer m;
  cSoundEffects fx(&m);
  // Copy count 0 becomes 1; the entry's own volume is kept at level 10.
  fx.LoadSoundList(dir, {{"wave\\a.wav", 0, -9000}, {"wave\\a.wav", 2, -500}}, SE_VOLUME_TABLE[10]);
  ASSERT_EQ(fx.Slots()[0].buffers.size(), 1u);
  EXPECT_EQ(fx.Slots()[0].volumes[0], -9000);
  // The returned volumes stay within -10000 to 0: -9000 with -2000 gives -10000, and 500 gives 0.
  EXPECT_EQ(fx.SetSEVolume(0, 0, -2000, true), -10000);
  EXPECT_EQ(fx.SetSEVolume(0, 0, 500, false), 0);
  EXPECT_EQ(fx.SetSEVolume(0, 5, -100, false), 0);  // no such buffer
  // Every copy of a slot starts with the entry's volume.
  EXPECT_EQ(fx.Slots()[1].volumes, (std::vector<int>{-500, -500}));
  // Level 0 puts -10000 on every buffer: silence.
  cMixer quiet;
  cSoundEffects q(&quiet);
  q.LoadSoundList(dir, {{"wave\\a.wav", 1, 0}}, SE_VOLUME_TABLE[0]);
  q.PlaySE(0);
  quiet.Commit();
  std::vector<int16_t> out(200);
  quiet.Render(out.data(), 100);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  // Silence comes from the gain alone: the voice still plays.
  EXPECT_TRUE(quiet.Voice(q.Slots()[0].buffers[0]).playing);
}

TEST(SoundEffects, MissingFilesAndNoDevice) {
  testing_support::ScratchDir scratch("sound_missing");
  const std::filesystem::path dir = scratch.path();
  cMixer m;
  cSoundEffects fx(&m);
  // An empty name and a missing file both leave the slot without buffers.
  fx.LoadSoundList(dir, {{"", 1, 0}, {"wave\\none.wav", 1, 0}}, 0);
  EXPECT_TRUE(fx.Slots()[1].buffers.empty());
  fx.PlaySE(1);  // an unloaded slot is silent
  // Without a mixer, loading and playing still run, and SetSEVolume returns 0.
  cSoundEffects silent(nullptr);
  silent.LoadSoundList(dir, {{"wave\\none.wav", 1, 0}}, 0);
  silent.PlaySE(0);
  EXPECT_EQ(silent.SetSEVolume(0, 0, -100, false), 0);
}

TEST(SoundSystem, SoundListAndHeadlessDevice) {
  // The 17 fixed entries come first; the leading empty name of the second list is dropped, so
  // wave\a.wav lands at index 17.
  auto list = BuildSoundList(std::vector<std::string>(17, ""), {"", "wave\\a.wav", "wave\\b.wav"});
  ASSERT_EQ(list.size(), 19u);
  EXPECT_EQ(list[17].file, "wave\\a.wav");
  EXPECT_EQ(list[18].file, "wave\\b.wav");
  EXPECT_TRUE(StageStartsMusic(3, 0, false, 0));
  EXPECT_FALSE(StageStartsMusic(3, 1, false, 3));
  EXPECT_TRUE(StageStartsMusic(3, 0, true, 3));
  EXPECT_FALSE(StageStartsMusic(3, 1, true, 3));
  // The headless device pulls what the mixer renders; a log records the requests.
  testing_support::ScratchDir scratch("sound_sys");
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir / "wave");
  ASSERT_TRUE(WriteFileAtomically(dir / "wave" / "a.wav", MakeWaveBytes(std::vector<int16_t>(500, 700), 44100)));
  cHeadlessPlatform platform;
  sSoundSetup setup;
  setup.projectDir = dir;
  setup.soundLog = (dir / "sound.log").string();
  {
    cSoundSystem sound(&platform, setup, list);
    ASSERT_TRUE(sound.HasDevice());
    // The first EndFrame closes frame 0 with no requests, so the later requests are logged under
    // frame 1.
    sound.EndFrame();
    sound.PlaySound(17);
    sound.ChangeMusic(4, 0);
    sound.EndFrame();
    auto out = platform.PullAudio(kSamplesPerGameFrame);
    // One game frame is 1470 values, 735 stereo frames; the 500-sample mono wave fills the first
    // 1000 values.
    ASSERT_EQ(out.size(), 1470u);
    EXPECT_EQ(out[0], 700);
    EXPECT_EQ(out[999], 700);
    EXPECT_EQ(out[1000], 0);
  }
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir / "sound.log", log));
  EXPECT_EQ(log, "1 sound 17\n1 stop\n");
}

}  // namespace

// The player's hold on the output: muted (fast-forward) the voices run on unheard;
// frozen (the player's pause) nothing moves, and play resumes where it stood.
TEST(Mixer, MutedRunsOnFrozenStandsStill) {
  cMixer m;
  const int b = m.AddBuffer(Constant(1000, 5000), 0);
  m.Play(b, false);
  m.Commit();
  // Muted: the output is silent but the position still moves on by the 735 frames rendered.
  m.SetOutput(cMixer::kOutputMuted);
  auto out = Render(m, 735);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1469], 0);
  EXPECT_EQ(m.Voice(b).position, 735u);
  // Frozen: the position stays at 735.
  m.SetOutput(cMixer::kOutputFrozen);
  out = Render(m, 735);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(m.Voice(b).position, 735u);
  // Back to normal, play resumes at 735 and reaches 1470 after one block.
  m.SetOutput(cMixer::kOutputNormal);
  out = Render(m, 735);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(m.Voice(b).position, 1470u);
}
