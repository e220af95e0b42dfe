// The input script of the headless harness, and the stage-play state machine.
#include <gtest/gtest.h>

#include "input/input.h"
#include "app/input_script.h"
#include "engine/effect_runs.h"
#include "platform/platform.h"
#include "scenes/stage_play.h"
#include "engine/world_fixture.h"
#include "test_support.h"

using namespace stage_test;

TEST(InputScript, RunsOfFrames) {
  cInputScript s;
  std::string err;
  ASSERT_TRUE(s.Parse("# warm-up\n30 -\n\n120 right   # walk\n1 right+b1\r\n2 up+down+b8+left\n", err)) << err;
  ASSERT_EQ(s.Runs().size(), 4u);
  uint16_t d = 0, b = 0;
  s.At(0, d, b);
  EXPECT_EQ(d, 0);
  s.At(29, d, b);
  EXPECT_EQ(d, 0);
  s.At(30, d, b);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(b, 0);
  s.At(150, d, b);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(b, 1);
  s.At(151, d, b);
  EXPECT_EQ(d, 1 | 4 | 8);
  EXPECT_EQ(b, 0x80);
  s.At(153, d, b);  // after the script: nothing held
  EXPECT_EQ(d, 0);
  EXPECT_EQ(b, 0);
}

// Keys and typing: held keys, text typed once as its run begins (a frame read again
// types nothing twice), and the result part that a stage run reads once play has ended.
TEST(InputScript, KeysTypingAndTheResultPart) {
  cInputScript s;
  std::string err;
  ASSERT_TRUE(s.Parse("10 right\n2 f3+b1\n@result   # on the result screen\n3 -\n1 type Bob the 2nd\n"
                      "1 backspace+enter\n",
                      err))
      << err;
  ASSERT_EQ(s.Runs().size(), 5u);
  EXPECT_EQ(s.ResultStart(), 12);
  EXPECT_EQ(s.Runs()[1].keys, SCRIPT_F3);
  EXPECT_EQ(s.Runs()[1].buttons, 1);
  EXPECT_EQ(s.Runs()[3].text, "Bob the 2nd");
  EXPECT_EQ(s.Runs()[4].keys, SCRIPT_BACKSPACE | SCRIPT_ENTER);
  // Play frames while the stage runs; from its end, the result part frame by frame.
  EXPECT_EQ(s.StageFrame(7, -1), 7);
  EXPECT_EQ(s.StageFrame(11, 0), 12);
  EXPECT_EQ(s.StageFrame(11, 3), 15);
  cInputScript plain;
  ASSERT_TRUE(plain.Parse("10 right\n", err));
  EXPECT_EQ(plain.StageFrame(11, 3), 11);  // no result part: as scripts always read

  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  p.StartTextInput();
  cScriptTyping typing;
  typing.Apply(s, 10, &p);
  EXPECT_TRUE(p.IsKeyDown(vk::F3));
  typing.Apply(s, 12, &p);
  EXPECT_FALSE(p.IsKeyDown(vk::F3));
  typing.Apply(s, 15, &p);
  typing.Apply(s, 15, &p);  // the stage stood still: the text is not typed again
  typing.Apply(s, 16, &p);
  const std::vector<sTextInput> got = p.TakeTextInput();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "Bob the 2nd");
  EXPECT_EQ(got[1].kind, sTextInput::Backspace);
  EXPECT_EQ(got[2].kind, sTextInput::Enter);
  EXPECT_TRUE(p.IsKeyDown(vk::Return));
  typing.Apply(s, 17, &p);  // after the script: every key let go
  EXPECT_FALSE(p.IsKeyDown(vk::Return));
}

TEST(InputScript, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    const char* want;
  };
  for (Case k : {Case{"30", "line 1"}, Case{"-5 left", "line 1"}, Case{"x left", "line 1"}, Case{"0 left", "line 1"},
                 Case{"1 -\n3 jump", "line 2: unknown input \"jump\""}, Case{"3 b9", "unknown input \"b9\""},
                 Case{"3 left right", "unexpected"}, Case{"3 left+", "unknown input \"\""},
                 Case{"99999999999999999999 left", "line 1"}, Case{"1 type", "needs the text"},
                 Case{"1 -\n@result\n1 -\n@result", "line 4: a second"}, Case{"1 f4", "unknown input \"f4\""}}) {
    cInputScript s;
    std::string err;
    EXPECT_FALSE(s.Parse(k.text, err)) << k.text;
    EXPECT_NE(err.find(k.want), std::string::npos) << k.text << " -> " << err;
  }
}

TEST(StagePlay, SetUpBannersPlayAndRetry) {
  testing_support::HeadlessEnv env;
  Stage s;
  s.Player(5, 2);  // nothing below: falls off the map
  s.d.banner = 1;
  cStagePlay play(s.d);
  play.m_bFixedSeed = true;
  EXPECT_EQ(play.Frame({}), STAGE_BANNER);
  for (int i = 0; i < 79; ++i) EXPECT_EQ(play.Frame({}), STAGE_BANNER);
  EXPECT_EQ(play.Frame({}), STAGE_PLAY);
  EXPECT_EQ(play.m_World.m_nFrame, 0);
  int frames = 0;
  while (play.m_nAttempts == 1 && frames < 300) {
    play.Frame({});
    ++frames;
  }
  // Without a defeat effect the death animation is over at once: the stage is set up
  // again in the frame of the death.
  EXPECT_EQ(play.m_nAttempts, 2);
  EXPECT_LT(frames, 300);
  EXPECT_EQ(play.m_nState, STAGE_BANNER);
  EXPECT_FALSE(play.m_World.Player()->m_bDead);
}

// The player's death animation is its defeat effect: the stage goes on in the frame the
// effect finishes, and the frames of the death keep the world running.
TEST(StagePlay, DeathGoesOnWhenTheDefeatEffectFinishes) {
  testing_support::HeadlessEnv env;
  struct Case {
    std::array<int32_t, 5> p;
    int mode;
    int deadFrames;  // play frames seen with the player dead before the set-up
  };
  // A burst of 5 tenths from 0 to 32 dots ends on its 31st frame; played forward and
  // back it takes twice that; the same start and end hold for P1 x 6 frames and one more.
  for (Case k : {Case{{5, 0, 32, 0, 0}, 0, 30}, Case{{5, 0, 32, 0, 0}, 2, 61}, Case{{2, 8, 8, 0, 0}, 0, 12}}) {
    SCOPED_TRACE(k.mode * 100 + k.p[0]);
    Stage s;
    sCharaInfo& pl = s.Player(5, 2);  // nothing below: falls off the map
    pl.m_nDefeatEffect = 1;
    pl.m_nDefeatEffectMode = static_cast<uint8_t>(k.mode);
    cStagePlay play(s.d);
    play.m_bFixedSeed = true;
    auto t = std::make_shared<sPreparedEffects>();
    t->charaForward = {PrepareCharaEffect(0, {}, false), PrepareCharaEffect(1, k.p, false)};
    t->charaBackward = {PrepareCharaEffect(0, {}, false), PrepareCharaEffect(1, k.p, true)};
    play.m_World.m_pEffects = t;
    play.Frame({});
    int dead = 0, frames = 0;
    while (play.m_nAttempts == 1 && frames++ < 400) {
      play.Frame({});
      if (play.m_nAttempts == 1 && play.m_World.Player()->m_bDead) {
        ++dead;
        EXPECT_TRUE(play.m_World.Player()->m_Effect.Running());
      }
    }
    EXPECT_EQ(play.m_nAttempts, 2);
    EXPECT_EQ(dead, k.deadFrames);
  }
}

TEST(StagePlay, PauseHeldButtonsAndIgnoredInput) {
  Stage s;
  s.Row(10, 0, 19);
  s.Player(5, 9);
  cStagePlay play(s.d);
  play.m_bFixedSeed = true;
  play.Frame({});                      // set-up; no banner, so play starts next frame
  EXPECT_EQ(play.Frame({1, 3, false}), STAGE_PLAY);
  EXPECT_EQ(play.m_nUsedDir, 1);
  EXPECT_EQ(play.m_World.m_nInputButtons, 3);
  EXPECT_EQ(play.Frame({0, 0, true}), STAGE_PAUSE);
  int64_t f = play.m_World.m_nFrame;
  EXPECT_EQ(play.Frame({0, 0, true}), STAGE_PAUSE);
  EXPECT_EQ(play.Frame({0, 0, false}), STAGE_PAUSE);  // the menu stays until a choice
  EXPECT_EQ(play.Frame({0, 1, false}), STAGE_PLAY);   // "continue" is the first entry
  EXPECT_EQ(play.m_World.m_nFrame, f);  // the stage did not advance while paused
  play.m_bHeldButtons = true;
  play.Frame({0, 2, false});
  EXPECT_EQ(play.m_nUsedButtons, 0);
  play.Frame({0, 0, false});
  play.Frame({0, 4, false});
  EXPECT_EQ(play.m_nUsedButtons, 4);
  play.m_World.Player()->m_bIgnoreDirInput = true;
  play.Frame({2, 4, false});
  EXPECT_EQ(play.m_nUsedDir, 0);
  EXPECT_EQ(play.m_nUsedButtons, 4);
}

// Stage end: the clear picture's counter climbs by 4 a frame (without one it is full at
// once); without the result screen the scene leaves when it is full, otherwise button 1
// (pressed after the clear, not held through it) leaves.
TEST(StagePlay, StageEndWithAndWithoutClearPictureAndResult) {
  struct Case {
    int clearPicture, noResult;
    int framesToLeave;  // frames after the clearing frame, with nothing pressed; -1 never
  };
  for (Case k : {Case{1, 1, 50}, Case{0, 1, 1}, Case{1, 0, -1}, Case{0, 0, -1}}) {
    SCOPED_TRACE(k.clearPicture * 10 + k.noResult);
    Stage s;
    s.Row(10, 0, 19);
    s.Player(5, 9);
    s.d.clearPicture = k.clearPicture;
    s.d.noResult = k.noResult;
    s.d.timeLimitOn = 1;
    s.d.timeLimit = 90;
    cStagePlay play(s.d);
    play.m_bFixedSeed = true;
    std::vector<std::pair<int, int>> changes;
    play.m_OnState = [&](cStagePlay&, int from, int to) { changes.emplace_back(from, to); };
    play.Frame({});
    play.Frame({});
    play.m_World.m_nResult = 1;  // what the stage-clear command sets
    EXPECT_EQ(play.Frame({0, 1, false}), STAGE_END);
    EXPECT_EQ(play.m_nTimeBonus, 90);
    int n = 0;
    while (play.m_nState == STAGE_END && n < 300) {
      play.Frame({0, 1, false});  // the button held through the clear does nothing
      ++n;
    }
    if (k.framesToLeave >= 0) {
      EXPECT_EQ(n, k.framesToLeave);
      EXPECT_EQ(play.m_nState, STAGE_LEAVE);
    } else {
      EXPECT_EQ(play.m_nState, STAGE_END);
      EXPECT_EQ(play.m_nStep, cStagePlay::kEndShown);
      play.Frame({});
      EXPECT_EQ(play.Frame({0, 1, false}), STAGE_LEAVE);
    }
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[changes.size() - 2], std::make_pair(int{STAGE_PLAY}, int{STAGE_END}));
    EXPECT_EQ(changes.back(), std::make_pair(int{STAGE_END}, int{STAGE_LEAVE}));
  }
}

// After the death animation: a life is taken; with lives left the stage is set up again
// (or the continue menu offered), with none left the game-over picture waits for a button.
TEST(StagePlay, LivesContinueMenuAndGameOver) {
  testing_support::HeadlessEnv env;
  auto dieOnce = [](cStagePlay& play) {
    for (int i = 0; i < 400 && play.m_nState == STAGE_PLAY; ++i) play.Frame({});
  };
  Stage s;
  s.Player(5, 2);  // nothing below: falls off the map
  {
    cStagePlay play(s.d);
    play.m_bFixedSeed = true;
    play.m_nLives = 2;
    play.Frame({});
    play.Frame({});
    dieOnce(play);
    EXPECT_EQ(play.m_nState, STAGE_BANNER);  // tried again
    EXPECT_EQ(play.m_nLives, 1);
    play.Frame({});
    dieOnce(play);
    EXPECT_EQ(play.m_nState, STAGE_GAME_OVER);
    EXPECT_EQ(play.m_nLives, 0);
    EXPECT_EQ(play.Frame({}), STAGE_GAME_OVER);
    EXPECT_EQ(play.Frame({0, 4, false}), STAGE_LEAVE);
  }
  {
    cStagePlay play(s.d);
    play.m_bFixedSeed = true;
    play.m_nLives = 3;
    play.m_bContinueMenu = true;
    play.Frame({});
    play.Frame({});
    dieOnce(play);
    EXPECT_EQ(play.m_nState, STAGE_CONTINUE);
    EXPECT_EQ(play.Frame({0, 1, false}), STAGE_BANNER);  // play again
    EXPECT_EQ(play.m_nAttempts, 2);
    play.Frame({});
    dieOnce(play);
    ASSERT_EQ(play.m_nState, STAGE_CONTINUE);
    play.Frame({kDirDown, 0, false});
    EXPECT_EQ(play.m_nContinueCursor, 1);
    EXPECT_EQ(play.Frame({0, 1, false}), STAGE_LEAVE);
  }
}
