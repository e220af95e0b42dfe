// The stage's sounds and music reach the game's sound system: the music at set-up (not
// again on a retry of the same stage), the jump command's sound when the player jumps.
#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/stage_builder.h"
#include "base/file_util.h"
#include "base/random.h"
#include "engine/stage_setup.h"
#include "scenes/stage_play.h"
#include "sound/sound_system.h"
#include "test_support.h"

namespace {

TEST(StageSound, MusicAtSetUpAndTheJumpSound) {
  testing_support::ScratchDir dir("stage_sound");
  cStageBuilder b(30, 15);
  b.Name("音").HitLevel(1).Gravity(1.0);
  b.Header().m_nShowBanner = 0;
  b.Header().m_nBgm = 2;
  b.Fill(0, 12, 29, 12, 1);
  b.Player(4, 11);
  sPlayerControls controls;
  controls.jumpSound = 18;
  b.AddStandardPlayerControls(controls);
  ASSERT_TRUE(b.Write(dir.path(), "data\\stg4\\t.stg4_000"));
  sStageDesc d;
  std::string error;
  ASSERT_TRUE(LoadStageDesc(dir.path().string(), "data\\stg4\\t.stg4_000", d, error)) << error;

  sSoundSetup setup;
  setup.projectDir = dir.path();
  setup.device = false;  // silent: the log still shows what was asked
  setup.soundLog = (dir.path() / "sounds.txt").string();
  {
    cSoundSystem sound(nullptr, setup, BuildSoundList({}, {"", "a.wav", "b.wav"}));
    sound.SetMusicFiles({"", "bgm\\a.mid", "bgm\\b.ogg"});
    SetGameSound(&sound);
    GameRandom().Seed(3);
    cStagePlay play(d);
    play.m_bFixedSeed = true;
    for (int i = 0; i < 5; ++i) {
      play.Frame(sFrameInput{});
      sound.EndFrame();
    }
    sFrameInput jump;
    jump.buttons = 1;
    play.Frame(jump);
    sound.EndFrame();
    EXPECT_EQ(sound.StageMusic(), 2);
    play.Restart();  // the same stage again: its music goes on
    sound.EndFrame();
    SetGameSound(nullptr);
  }
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.path() / "sounds.txt", log));
  EXPECT_EQ(log, "0 music 2\n5 sound 18\n");
}

}  // namespace
