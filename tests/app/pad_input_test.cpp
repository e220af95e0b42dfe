// Pads through SDL's controller layer, as the headless twin offers them: the usual
// layout works without set-up, the [Pad] section of vessorin.ini remaps it, and a pad
// that goes leaves the keyboard as it was.
#include <gtest/gtest.h>

#include "app/player_config.h"
#include "input/input.h"
#include "test_support.h"

namespace {
sPadState Pad(uint32_t buttons, int x = 0, int y = 0) {
  sPadState s;
  s.connected = true;
  s.buttons = buttons;
  s.leftX = x;
  s.leftY = y;
  return s;
}
constexpr uint32_t Bit(int b) { return 1u << b; }
}  // namespace

TEST(PadInput, ACommonPadWorksWithoutSetUp) {
  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  const sPadMapping m = DefaultPadMapping();
  struct Case {
    sPadState pad;
    uint16_t dir, buttons;
    int num;
  } cases[] = {
      {Pad(Bit(kPadA)), 0, 0x1, 5},
      {Pad(Bit(kPadB) | Bit(kPadX) | Bit(kPadY)), 0, 0x2 | 0x4 | 0x8, 5},
      {Pad(Bit(kPadLeftShoulder) | Bit(kPadRightShoulder)), 0, 0x10 | 0x20, 5},
      {Pad(Bit(kPadStart) | Bit(kPadGuide)), 0, 0, 5},  // not the game's by default
      {Pad(Bit(kPadDPadLeft) | Bit(kPadDPadUp)), kDirLeft | kDirUp, 0, 1},
      {Pad(0, 32767, 32767), kDirRight | kDirDown, 0, 9},  // the stick's ends
      {Pad(0, -30000, 30000), kDirLeft | kDirDown, 0, 7},
      {Pad(0, 20000, -20000), 0, 0, 5},                  // short of the ends
      {Pad(Bit(kPadDPadLeft) | Bit(kPadDPadRight)), kDirLeft, 0, 4},  // opposite: left wins
  };
  for (const Case& c : cases) {
    p.SetPads({c.pad});
    cInput in;
    PollInput(in, DefaultKeyConfig(), p, &m);
    EXPECT_EQ(in.m_nDirBits, c.dir) << c.pad.buttons << " " << c.pad.leftX;
    EXPECT_EQ(in.m_nButtonBits, c.buttons) << c.pad.buttons;
    EXPECT_EQ(in.m_nDirNum, c.num) << c.pad.buttons << " " << c.pad.leftX;
  }
}

TEST(PadInput, ThePadSectionRemapsAndBadLinesAreSkipped) {
  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  std::vector<std::string> problems;
  const PlayerConfig cfg = ParsePlayerConfig(
      "[Pad]\nButton1 = B\nbutton2=a + RightShoulder\nButton4 = none\nButton8 = Start\n"
      "Button9 = A\nButton3 = Turbo\nJump = A\n[Player]\nFastForward = 4\nFastForwardToggle = x\n",
      "/u", &problems);
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_NE(problems[0].find("line 6: unknown pad setting Button9"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("unknown pad button Turbo"), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("Jump"), std::string::npos);
  EXPECT_NE(problems[3].find("line 11"), std::string::npos);
  EXPECT_EQ(cfg.pacing.holdMultiplier, 4);
  EXPECT_EQ(cfg.pacing.toggleMultiplier, 10);  // the bad line left the default

  struct Case {
    uint32_t pad;
    uint16_t buttons;
  } cases[] = {{Bit(kPadB), 0x1}, {Bit(kPadA), 0x2}, {Bit(kPadRightShoulder), 0x2 | 0x20}  /* still button 6 too */, {Bit(kPadX), 0x4},
               {Bit(kPadY), 0},   {Bit(kPadStart), 0x80}};
  for (const Case& c : cases) {
    p.SetPads({Pad(c.pad)});
    cInput in;
    PollInput(in, DefaultKeyConfig(), p, &cfg.pad);
    EXPECT_EQ(in.m_nButtonBits, c.buttons) << c.pad;
  }
}

// A stored key configuration still reads its raw joystick; the pad adds to it, and when
// the pad goes mid-game the keyboard keeps working.
TEST(PadInput, StoredConfigurationsKeepWorkingAndAPadThatGoesLeavesTheKeyboard) {
  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  const sPadMapping m = DefaultPadMapping();
  KEYCONFIGDATA c = DefaultKeyConfig();
  c.enabled = 1;
  c.assign[5] = {0, 0x2, 0};  // button 2: raw button 2 of joystick 0
  JoystickState raw;
  raw.connected = true;
  raw.axes = {0, 0};
  raw.buttons = {false, true};
  p.SetJoysticks({raw});
  p.SetPads({Pad(Bit(kPadA), -32768)});
  p.SetKeyDown('Z', true);
  cInput in;
  PollInput(in, c, p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x3);
  EXPECT_EQ(in.m_nDirBits, kDirLeft);

  sPadState gone = Pad(Bit(kPadA), -32768);
  gone.connected = false;  // pulled out between two reads
  p.SetPads({gone});
  p.SetJoysticks({});
  p.SetKeyDown(vk::Right, true);
  PollInput(in, c, p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x1);  // Z
  EXPECT_EQ(in.m_nDirBits, kDirRight);
  p.SetPads({});
  PollInput(in, c, p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x1);
  EXPECT_EQ(in.m_nDirBits, kDirRight);
}

// SDL shows a pad twice: as raw joystick N and as a controller-layer pad. Each press must
// reach the game once, through the reading the player's set-up chose.
TEST(PadInput, APadThatIsAlsoARawJoystickIsReadOnce) {
  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  JoystickState raw;
  raw.connected = true;
  raw.axes = {-32768, 0};
  raw.buttons = {true, false, false, true};  // the same press, as the device's own numbers
  p.SetJoysticks({raw});
  sPadState pad = Pad(Bit(kPadA), -32768);
  pad.joystick = 0;
  p.SetPads({pad});
  EXPECT_TRUE(p.JoystickIsPad(0));
  EXPECT_FALSE(p.JoystickIsPad(1));

  // No stored configuration: the pad layer alone, so a [Pad] remap moves the button.
  const sPadMapping m = DefaultPadMapping();
  cInput in;
  PollInput(in, DefaultKeyConfig(), p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x1);
  EXPECT_EQ(in.m_nDirBits, kDirLeft);
  sPadMapping moved;
  moved.buttons[1] = Bit(kPadA);
  PollInput(in, DefaultKeyConfig(), p, &moved);
  EXPECT_EQ(in.m_nButtonBits, 0x2);
  // Without the pad layer the raw joystick is still read.
  PollInput(in, DefaultKeyConfig(), p, nullptr);
  EXPECT_NE(in.m_nButtonBits & 0x1, 0);

  // A stored configuration naming joystick 0 reads it raw only; a second pad it does not
  // name still adds.
  KEYCONFIGDATA c = DefaultKeyConfig();
  c.enabled = 1;
  c.assign[5] = {0, 0x1, 0};  // button 2: raw button 1 of joystick 0
  PollInput(in, c, p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x2);
  sPadState other = Pad(Bit(kPadX));
  other.joystick = 1;
  p.SetPads({pad, other});
  PollInput(in, c, p, &m);
  EXPECT_EQ(in.m_nButtonBits, 0x2 | 0x4);
}
