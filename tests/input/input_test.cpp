#include "input/input.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::HeadlessEnv;
using testing_support::ScratchDir;

namespace {
JoystickState Pad(int x, int y, std::vector<int> held = {}) {
  JoystickState s;
  s.connected = true;
  s.axes = {x, y};
  s.buttons.assign(12, false);
  for (int b : held) s.buttons[static_cast<size_t>(b)] = true;
  return s;
}

std::string Bytes(const KEYCONFIGDATA& c) { return std::string(reinterpret_cast<const char*>(&c), sizeof(c)); }

// Which frames of a held run report the direction through the menu repeat.
std::vector<int> RepeatedFrames(cInput& in, uint16_t dir, int frames) {
  std::vector<int> seen;
  for (int f = 0; f < frames; ++f) {
    in.m_nDirBits = dir;
    ApplyMenuRepeat(in);
    if (in.m_nDirBits & dir) seen.push_back(f);
  }
  return seen;
}
}  // namespace

TEST(MenuRepeat, HeldDirectionRepeatsAfterTheDelayAtTheInterval) {
  cInput in;
  SetMenuRepeat(in, 18, 6);
  EXPECT_EQ(RepeatedFrames(in, kDirDown, 31), (std::vector<int>{0, 18, 24, 30}));
  // A release is a change too: the next press is reported at once and counts afresh.
  EXPECT_EQ(RepeatedFrames(in, 0, 3), std::vector<int>{});
  EXPECT_EQ(RepeatedFrames(in, kDirDown, 19), (std::vector<int>{0, 18}));
  // The history keeps the raw bits, four per frame.
  EXPECT_EQ(in.m_nDirHistory & 0xFF, kDirDown | (kDirDown << 4));
}

TEST(MenuRepeat, PairsCountApartAndABadIntervalNeverRepeats) {
  cInput in;
  SetMenuRepeat(in, 18, 6);
  // Right held from frame 0, down added on frame 10: each pair keeps its own count.
  std::vector<int> right, down;
  for (int f = 0; f < 30; ++f) {
    in.m_nDirBits = static_cast<uint16_t>(kDirRight | (f >= 10 ? kDirDown : 0));
    ApplyMenuRepeat(in);
    if (in.m_nDirBits & kDirRight) right.push_back(f);
    if (in.m_nDirBits & kDirDown) down.push_back(f);
  }
  EXPECT_EQ(right, (std::vector<int>{0, 18, 24}));
  EXPECT_EQ(down, (std::vector<int>{10, 28}));

  cInput zero;
  SetMenuRepeat(zero, 0, 0);
  EXPECT_EQ(RepeatedFrames(zero, kDirLeft, 10), std::vector<int>{0});
}

TEST(ButtonLatch, APressIsReportedOnceUntilAllMaskedButtonsAreReleased) {
  cInput in;
  // Frame by frame: buttons held -> buttons reported.
  struct Step {
    uint16_t held, reported;
  } steps[] = {
      {0x2, 0x2},  // button 2 pressed: reported on its first frame
      {0x2, 0},    // still held
      {0x3, 0},    // button 1 pressed while button 2 is held through the latch: nothing
      {0x1, 0},    // button 2 released, 1 still held: nothing
      {0x0, 0},    // all released: the latch opens
      {0x1, 0x1},  // a new press is reported again
      {0x0, 0},
  };
  for (const Step& s : steps) {
    in.m_nButtonBits = s.held;
    ApplyButtonLatch(in, 0);
    EXPECT_EQ(in.m_nButtonBits, s.reported) << "held " << s.held;
  }
  // Buttons outside the mask pass untouched, also while the latch is closed.
  cInput m;
  for (int f = 0; f < 3; ++f) {
    m.m_nButtonBits = 0x5;
    ApplyButtonLatch(m, 3);
    EXPECT_EQ(m.m_nButtonBits, f == 0 ? 0x5 : 0x4);
  }
}

TEST(InputHistory, RingsRememberRunsAndInputAgoWalksBack) {
  cInput in;
  // 3 frames left, 2 frames nothing, 1 frame right.
  for (uint16_t d : {kDirLeft, kDirLeft, kDirLeft, uint16_t{0}, uint16_t{0}, kDirRight}) {
    in.m_nDirBits = d;
    UpdateInputHistory(in);
  }
  const uint16_t expect[] = {kDirRight, 0, 0, kDirLeft, kDirLeft, kDirLeft};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(InputAgo(in, 0, n), expect[n]) << n;
  // Looking back past every run: the walk stops after 32 steps, which has taken it
  // round the ring to the current slot.
  EXPECT_EQ(InputAgo(in, 0, 1000000), kDirRight);
  EXPECT_EQ(InputAgo(in, 0, INT_MAX), kDirRight);

  // 40 alternating frames wrap the ring: looking back further than 32 runs stops on the
  // slot reached after 32 steps, which is the oldest kept.
  cInput alt;
  for (int f = 0; f < 40; ++f) {
    alt.m_nButtonBits = static_cast<uint16_t>(f % 2 ? 1 : 2);
    UpdateInputHistory(alt);
  }
  EXPECT_EQ(InputAgo(alt, 1, 0), 1);
  EXPECT_EQ(InputAgo(alt, 1, 1), 2);
  EXPECT_EQ(InputAgo(alt, 1, 500), InputAgo(alt, 1, 32));

  ResetInputHistory(alt);
  EXPECT_EQ(alt.m_nRingIndex[1], 0);
  EXPECT_EQ(alt.m_ButtonRing[5].frames, 0);
  EXPECT_EQ(alt.m_ButtonRuns[1][0].frames, 0);
}

TEST(InputHistory, RunListsFollowTheirPredicatesNewestFirst) {
  cInput in;
  auto feed = [&](uint16_t d, uint16_t b, int frames) {
    for (int i = 0; i < frames; ++i) {
      in.m_nDirBits = d;
      in.m_nButtonBits = b;
      UpdateInputHistory(in);
    }
  };
  feed(0, 0, 4);
  feed(kDirLeft | kDirRight, 0x1, 3);  // left and right together: only "any direction"
  feed(kDirUp | kDirLeft, 0x3, 2);
  // "no direction": 2 off (up-left), 3 off (left+right), 4 on.
  EXPECT_EQ(in.m_DirRuns[0][0].on, 0);
  EXPECT_EQ(in.m_DirRuns[0][0].frames, 5);
  EXPECT_EQ(in.m_DirRuns[0][1].on, 1);
  EXPECT_EQ(in.m_DirRuns[0][1].frames, 4);
  // left / right alone never held.
  EXPECT_EQ(in.m_DirRuns[1][0].on, 0);
  EXPECT_EQ(in.m_DirRuns[2][0].on, 0);
  // up + left: 2 frames on.
  EXPECT_EQ(in.m_DirRuns[5][0].on, 1);
  EXPECT_EQ(in.m_DirRuns[5][0].frames, 2);
  // any direction: 5 on after 4 off.
  EXPECT_EQ(in.m_DirRuns[9][0].on, 1);
  EXPECT_EQ(in.m_DirRuns[9][0].frames, 5);
  EXPECT_EQ(in.m_DirRuns[9][1].frames, 4);
  // button 1: 5 on; button 2: 2 on after 7 off; "no button": 5 off.
  EXPECT_EQ(in.m_ButtonRuns[1][0].frames, 5);
  EXPECT_EQ(in.m_ButtonRuns[2][0].frames, 2);
  EXPECT_EQ(in.m_ButtonRuns[2][1].frames, 7);
  EXPECT_EQ(in.m_ButtonRuns[0][0].on, 0);

  // The list stays 32 long: after 40 changes the newest 32 runs remain.
  for (int i = 0; i < 40; ++i) feed(0, static_cast<uint16_t>(i % 2), 1 + i % 3);
  const InputRunList& b1 = in.m_ButtonRuns[1];
  EXPECT_EQ(b1[0].on, 1);  // i = 39 pressed
  EXPECT_EQ(b1[0].frames, 1 + 39 % 3);
  EXPECT_EQ(b1[31].on, 0);  // i = 8
  EXPECT_EQ(b1[31].frames, 1 + 8 % 3);

  // Runs and ring slots saturate instead of overflowing.
  in.m_ButtonRuns[0][0] = {1, INT_MAX - 1};
  in.m_ButtonRing[static_cast<size_t>(in.m_nRingIndex[1])] = {0, INT_MAX - 1};
  feed(0, 0, 1);
  feed(0, 0, 2);
  EXPECT_EQ(in.m_ButtonRuns[0][0].frames, INT_MAX);
  EXPECT_EQ(in.m_ButtonRing[static_cast<size_t>(in.m_nRingIndex[1])].frames, INT_MAX);
}

TEST(PollInput, FixedMappingJoinsJoystickAndKeyboard) {
  HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  const KEYCONFIGDATA fixed = DefaultKeyConfig();
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool pad;
    int x, y;
    std::vector<int> padButtons;
    uint16_t dir, buttons;
    int num;
  } cases[] = {
      {"nothing", {}, false, 0, 0, {}, 0, 0, 5},
      {"arrows and Z X", {vk::Up, vk::Right, 'Z', 'X'}, false, 0, 0, {}, kDirUp | kDirRight, 0x3, 3},
      {"left and right cancel in the number", {vk::Left, vk::Right}, false, 0, 0, {}, 3, 0, 5},
      {"all four arrows", {vk::Left, vk::Right, vk::Up, vk::Down}, false, 0, 0, {}, 15, 0, 5},
      {"F is button 8", {'F', 'A'}, false, 0, 0, {}, 0, 0x90, 5},
      {"pad left beats the right key", {vk::Right}, true, -32768, 0, {}, kDirLeft, 0, 4},
      {"pad down-right", {}, true, 32767, 32767, {}, kDirRight | kDirDown, 0, 9},
      {"axis just inside the dead zone", {vk::Down}, true, 10001 - 32768, 55534 - 32768, {}, kDirDown, 0, 8},
      {"axis at the ends", {}, true, 10000 - 32768, 55535 - 32768, {}, kDirLeft | kDirDown, 0, 7},
      {"pad buttons take over the keys", {'Z'}, true, 0, 0, {1, 7}, 0, 0x82, 5},
      {"centred pad leaves the keys", {vk::Left, 'C'}, true, 0, 0, {}, kDirLeft, 0x4, 4},
      {"pad buttons 9 and up are not mapped", {}, true, 0, 0, {8, 11}, 0, 0, 5},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < vk::Count; ++k) p.SetKeyDown(k, false);
    for (int k : c.keys) p.SetKeyDown(k, true);
    p.SetJoysticks(c.pad ? std::vector<JoystickState>{Pad(c.x, c.y, c.padButtons)} : std::vector<JoystickState>{});
    cInput in;  // fresh, so the joystick is read this frame
    PollInput(in, fixed, p);
    EXPECT_EQ(in.m_nDirBits, c.dir) << c.name;
    EXPECT_EQ(in.m_nButtonBits, c.buttons) << c.name;
    EXPECT_EQ(in.m_nDirNum, c.num) << c.name;
  }
  // The same word as a replay supplies it: left wins over right.
  EXPECT_EQ(DirNumFromBits(kDirLeft | kDirRight), 4);
  EXPECT_EQ(DirNumFromBits(kDirUp | kDirDown | kDirRight), 3);
  EXPECT_EQ(DirNumFromBits(0), 5);
}

TEST(PollInput, AMissingJoystickIsRetriedAfter120Frames) {
  HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  cInput in;
  const KEYCONFIGDATA fixed = DefaultKeyConfig();
  PollInput(in, fixed, p);  // frame 0: read, fails
  EXPECT_EQ(in.m_nJoyConnected, 0);
  EXPECT_EQ(in.m_nJoyRetry, 120);
  p.SetKeyDown(vk::Right, true);
  p.SetJoysticks({Pad(-32768, 0)});  // plugged in, pushed left
  int firstLeft = -1;
  for (int f = 1; f <= 130 && firstLeft < 0; ++f) {
    PollInput(in, fixed, p);
    // Meanwhile the keyboard works.
    if (in.m_nDirBits == kDirLeft) firstLeft = f;
    else EXPECT_EQ(in.m_nDirBits, kDirRight) << f;
  }
  EXPECT_EQ(firstLeft, 121);
  EXPECT_EQ(in.m_nJoyConnected, 1);
}

TEST(PollInput, ConfiguredMappingBindsEachInputToOneSource) {
  HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  KEYCONFIGDATA c{};
  c.assign[0] = {kKeyDeviceKeyboard, 'J', 0};  // left
  c.assign[1] = {kKeyDeviceKeyboard, 'L', 0};  // right
  c.assign[2] = {1, kJoyAxisUp, 0};           // up: joystick 1's Y axis
  c.assign[3] = {0, 0x4, 0};                   // down: joystick 0's button 3
  c.assign[4] = {0, 0x3, 0};                   // button 1: joystick 0's buttons 1 or 2
  c.assign[5] = {kKeyDeviceKeyboard, vk::Space, 0};
  c.assign[6] = {5, 0x1, 0};  // button 3: a joystick that is not polled
  c.assign[7] = {kKeyDeviceKeyboard, 'Q', 0};
  c.count = 7;  // button 4's entry is past the count
  c.joystickCount = 2;
  c.enabled = 1;
  for (int k : {int{'J'}, int{'L'}, vk::Space, int{'Q'}}) p.SetKeyDown(k, true);
  p.SetJoysticks({Pad(0, 0, {1, 2}), Pad(0, -32768)});
  cInput in;
  PollInput(in, c, p);
  // Left and right both active: only left. Up wins over down. Button 1 from the pad,
  // button 2 from Space; button 3's joystick is not polled; button 4 is past the count.
  EXPECT_EQ(in.m_nDirBits, kDirLeft | kDirUp);
  EXPECT_EQ(in.m_nDirNum, 1);
  EXPECT_EQ(in.m_nButtonBits, 0x3);

  // Direction entries also test the button word; button entries never test axes.
  c.assign[4] = {1, kJoyAxisUp, 0};
  p.SetJoysticks({Pad(0, 0, {2}), Pad(0, 0)});
  cInput in2;
  PollInput(in2, c, p);
  EXPECT_EQ(in2.m_nDirBits, kDirLeft | kDirDown);
  EXPECT_EQ(in2.m_nButtonBits, 0x2);
}

TEST(PollInput, AnAbsentSecondJoystickDoesNotSilenceTheFirst) {
  HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  KEYCONFIGDATA c = DefaultKeyConfig();
  c.assign[4] = {0, 0x1, 0};
  c.joystickCount = 2;
  c.enabled = 1;
  p.SetJoysticks({Pad(0, 0, {0})});
  cInput in;
  for (int f = 0; f < 10; ++f) {
    PollInput(in, c, p);
    EXPECT_EQ(in.m_nButtonBits, 0x1) << f;
  }
}

TEST(KeyConfig, MissingShortDamagedAndLongFiles) {
  HeadlessEnv env;
  ScratchDir dir("keycfg");
  // Missing: the defaults, silently.
  KEYCONFIGDATA c = LoadKeyConfig(dir.path());
  EXPECT_EQ(0, std::memcmp(&c, &(const KEYCONFIGDATA&)DefaultKeyConfig(), sizeof(c)));
  EXPECT_EQ(c.assign[4].code, 'Z');
  EXPECT_EQ(c.assign[11].code, 'F');
  EXPECT_EQ(c.count, 12);
  EXPECT_EQ(c.joystickCount, 1);
  EXPECT_EQ(c.enabled, 0);

  // A valid file, found whatever the case of its name.
  KEYCONFIGDATA mine = DefaultKeyConfig();
  mine.assign[4] = {0, 0x10, 0};
  mine.enabled = 1;
  dir.Write("user_data/keyconfig.DAT", Bytes(mine) + std::string(50, '\xFF'));  // extra bytes ignored
  c = LoadKeyConfig(dir.path());
  EXPECT_EQ(0, std::memcmp(&c, &mine, sizeof(c)));

  // Short: what it holds, the rest zero, so the fixed mapping applies.
  dir.Write("user_data/keyconfig.DAT", Bytes(mine).substr(0, 20));
  c = LoadKeyConfig(dir.path());
  EXPECT_EQ(c.assign[0].code, 0x25);
  EXPECT_EQ(c.assign[2].code, 0);
  EXPECT_EQ(c.enabled, 0);
  EXPECT_EQ(env.ReportText().find("KeyConfig"), std::string::npos);

  // Counts that reach past the record: the defaults, and a report line.
  for (auto [count, joysticks] : {std::pair{13, 1}, {-1, 1}, {12, 9}, {12, -5}, {INT32_MAX, 1}}) {
    KEYCONFIGDATA bad = mine;
    bad.count = count;
    bad.joystickCount = joysticks;
    dir.Write("user_data/keyconfig.DAT", Bytes(bad));
    c = LoadKeyConfig(dir.path());
    EXPECT_EQ(0, std::memcmp(&c, &(const KEYCONFIGDATA&)DefaultKeyConfig(), sizeof(c))) << count;
  }
  EXPECT_NE(env.ReportText().find("KeyConfig.dat is damaged (count 13, joysticks 1)"), std::string::npos);
}

TEST(InitInput, OnePlayerWithTheStartUpRepeat) {
  HeadlessEnv env;
  ScratchDir dir("keycfg");
  sInputSystem sys;
  InitInput(sys, dir.path());
  ASSERT_EQ(sys.players.size(), 1u);
  EXPECT_EQ(sys.players[0].m_nRepeatDelay, 18);
  EXPECT_EQ(sys.players[0].m_nRepeatInterval, 6);
  EXPECT_EQ(sys.players[0].m_JoyButtonMask[7], 0x80);
}

TEST(MenuCursor, GridWrapsAndListScrollsWithoutWrap) {
  sCursor g;
  MoveGridCursor(g, kDirUp | kDirLeft, 100, 50, 40, 20, 3, 4);
  EXPECT_EQ(g.column, 2);
  EXPECT_EQ(g.row, 3);
  EXPECT_EQ(g.x, 180);
  EXPECT_EQ(g.y, 110);
  MoveGridCursor(g, kDirDown | kDirRight, 100, 50, 40, 20, 3, 4);
  EXPECT_EQ(g.column, 0);
  EXPECT_EQ(g.row, 0);
  sCursor e;
  MoveGridCursor(e, kDirUp, 0, 0, 1, 1, 1, 0);  // an empty grid keeps row 0
  EXPECT_EQ(e.row, 0);
  sCursor n{1, 1, 7, 7};
  MoveGridCursor(n, kDirUp, 0, 0, 1, 1, -1, 4);  // negative sizes: nothing moves
  EXPECT_EQ(n.row, 1);
  EXPECT_EQ(n.y, 7);

  // A list of 10 with 4 visible, rows along y.
  sCursor l;
  int top = 0;
  auto move = [&](uint16_t d, bool page = false) { MoveListCursor(l, top, d, 1, 100, 16, 30, 4, 10, page); };
  move(kDirUp);  // no wrap at the top
  EXPECT_EQ(l.row, 0);
  EXPECT_EQ(top, 0);
  for (int i = 0; i < 4; ++i) move(kDirDown);
  EXPECT_EQ(l.row, 4);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(l.y, 100 + 16 * 3);
  EXPECT_EQ(l.x, 30);
  move(kDirRight, true);  // page down by visible - 1
  EXPECT_EQ(l.row, 7);
  EXPECT_EQ(top, 4);
  move(kDirRight, true);
  EXPECT_EQ(top, 6);  // clamped to total - visible
  EXPECT_EQ(l.row, 9);  // clamped to total - 1
  move(kDirRight, true);  // at the last page: the index goes to the last item
  EXPECT_EQ(l.row, 9);
  move(kDirLeft, true);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(l.row, 6);
  top = 0;
  move(kDirLeft, true);  // at the first page: the index goes to 0
  EXPECT_EQ(l.row, 0);

  int played = 0;
  PlayCursorSound(kDirLeft | kDirDown, 3, 1, [&](int s) { played += s; });
  EXPECT_EQ(played, 2);
  PlayCursorSound(kDirLeft, 2, 1, [&](int s) { played += s; });
  EXPECT_EQ(played, 2);
}

TEST(DirectKeys, F1WinsOverF2) {
  HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  EXPECT_EQ(ReplaySaveKeyRequest(ReadDirectKeys(p)), -1);
  p.SetKeyDown(vk::F2, true);
  EXPECT_EQ(ReplaySaveKeyRequest(ReadDirectKeys(p)), 1);
  p.SetKeyDown(vk::F1, true);
  p.SetKeyDown(vk::Space, true);
  sDirectKeys k = ReadDirectKeys(p);
  EXPECT_EQ(ReplaySaveKeyRequest(k), 0);
  EXPECT_TRUE(k.space);
  EXPECT_FALSE(k.f3);
  EXPECT_FALSE(k.escape);
}
