// A headless run of the demo with --audio-out: a WAV of exactly 735 samples a frame in
// which the jump and the tune are heard; the sound log names them; --soundfont and the
// SoundFont setting choose the soundfont.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/player.h"
#include "app/player_config.h"
#include "app/player_options.h"
#include "base/file_util.h"
#include "sound/sound_system.h"
#include "sound/wave_file.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

TEST(AudioOut, TheDemoRunWritesItsSound) {
  testing_support::ScratchDir dir("audio_out");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  std::string error;
  auto o = ParsePlayerOptions({"--headless", "--frames", "240", "--stage", "data\\stg4\\demo1.stg4_000", "--input",
                               (game / "demo-input.txt").string(), "--audio-out", (dir / "run.wav").string(),
                               "--sound-log", (dir / "sounds.txt").string(), game.string()},
                              error);
  ASSERT_TRUE(o) << error;
  ASSERT_EQ(RunPlayer(*o), 0);
  std::string bytes, data;
  ASSERT_TRUE(ReadWholeFile(dir / "run.wav", bytes));
  sWaveFormat f;
  ASSERT_TRUE(ParseWave(bytes, "run.wav", f, data, nullptr));
  EXPECT_EQ(f.rate, 44100);
  EXPECT_EQ(f.channels, 2);
  ASSERT_EQ(data.size(), 240u * 735u * 4u);
  // Loudness of the left channel over one frame's samples.
  auto level = [&](int frame) {
    int64_t sum = 0;
    for (int i = 0; i < 735; ++i) {
      const size_t at = (static_cast<size_t>(frame) * 735 + static_cast<size_t>(i)) * 4;
      sum += std::abs(static_cast<int16_t>(static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8));
    }
    return sum / 735;
  };
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir / "sounds.txt", log));
  // Start-up starts the title music; the stage's own tune replaces it at once.
  ASSERT_EQ(log.rfind("0 music system 0\n0 music 1\n", 0), 0u) << log;
  const size_t jumpAt = log.find(" sound 17");
  ASSERT_NE(jumpAt, std::string::npos) << log;
  const int jumpFrame = std::atoi(log.c_str() + log.rfind('\n', jumpAt) + 1);
  // The tune sounds before the jump; the jump makes the frames after it louder still.
  EXPECT_GT(level(jumpFrame - 10), 200);
  EXPECT_GT(level(jumpFrame + 2), level(jumpFrame - 10) + 500);
}

TEST(AudioOut, SoundFontChoice) {
  EXPECT_EQ(ChooseSoundFont("", ""), "/usr/share/sounds/sf2/default-GM.sf2");
  EXPECT_EQ(ChooseSoundFont("", "/b.sf2"), "/b.sf2");
  EXPECT_EQ(ChooseSoundFont("/a.sf2", "/b.sf2"), "/a.sf2");
  const PlayerConfig cfg = ParsePlayerConfig("[Player]\nSoundFont = gm.sf2\n", "/home/p/game/user_data");
  EXPECT_EQ(cfg.soundFont, "/home/p/game/user_data/gm.sf2");
  std::string error;
  auto o = ParsePlayerOptions({"--soundfont", "x.sf2", "--sound-log", "s.txt", "--audio-out", "a.wav", "g"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->soundFont, "x.sf2");
  EXPECT_EQ(o->soundLog, "s.txt");
  EXPECT_EQ(o->audioOut, "a.wav");
  EXPECT_FALSE(ParsePlayerOptions({"--audio-out"}, error));
}

}  // namespace
