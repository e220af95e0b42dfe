// The replay log's run-length coding, the replay file's layout and version rule, what a
// damaged replay is refused for, and the proposed names of saved replays.
#include "data/replay_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "authoring/stage_builder.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::ScratchDir;

namespace {

// The stage has a floor of block 1 along row 5. Over the 50 frames the held value is 2 for the
// first 20 and 1 after that, and the pressed value is 1 on every tenth frame.
cReplayFile SmallReplay() {
  cStageBuilder b(10, 6);
  b.Fill(0, 5, 9, 5, 1);
  b.Player(1, 4);
  cReplayFile r;
  r.m_Stage = b.Build();
  r.m_Log.m_nSeed = 777;
  for (int i = 0; i < 50; ++i) r.m_Log.AppendFrame(static_cast<uint16_t>(i < 20 ? 2 : 1), static_cast<uint16_t>(i % 10 == 0));
  r.m_State.m_nLivesAtStart = 4;
  r.m_State.m_nSpareLives = 3;
  return r;
}

// Where the log's held-value count lies in a replay's bytes.
size_t HeldCountOffset(cReplayFile& r) {
  const size_t stage = r.m_Stage.SaveBytes().size() - 4;
  return 4 + stage + 12;  // version, stage, the log's base part (count 1, seed, no strings)
}

}  // namespace

// A new value and run pair starts only when the input changes. So 600 idle frames give one value
// with a run of 600, while 9 alternating frames give 9 runs of 1 each.
TEST(ReplayLog, IdleRunIsOneValueAndAlternatingInputOneValuePerFrame) {
  cReplayLog idle;
  for (int i = 0; i < 600; ++i) idle.AppendFrame(0, 0);
  EXPECT_EQ(idle.m_HeldValues, std::vector<int16_t>{0});
  EXPECT_EQ(idle.m_HeldRuns, std::vector<int32_t>{600});
  EXPECT_EQ(idle.m_PressedValues, std::vector<int16_t>{0});
  EXPECT_EQ(idle.m_PressedRuns, std::vector<int32_t>{600});

  cReplayLog alt;
  for (int i = 0; i < 9; ++i) alt.AppendFrame(static_cast<uint16_t>(i % 2 ? 1 : 2), static_cast<uint16_t>(i % 2));
  EXPECT_EQ(alt.m_HeldValues.size(), 9u);
  EXPECT_EQ(alt.m_PressedValues.size(), 9u);
  EXPECT_EQ(alt.m_HeldRuns, std::vector<int32_t>(9, 1));
  EXPECT_EQ(alt.Frames(), 9);
}

TEST(ReplayLog, PlaysBackWhatWasRecordedAndEndsAtTheShorterStream) {
  cReplayLog log;
  // The repeated {2, 1} frame becomes a single run of 2 frames in both streams.
  const std::vector<std::pair<uint16_t, uint16_t>> frames = {{0, 0}, {2, 0}, {2, 1}, {2, 1}, {9, 0x80}, {0, 0}};
  for (auto [d, b] : frames) log.AppendFrame(d, b);
  // The second pass checks that Rewind restarts playback from the first frame.
  for (int pass = 0; pass < 2; ++pass) {
    log.Rewind();
    for (auto [d, b] : frames) {
      uint16_t dir = 7, buttons = 7;
      ASSERT_TRUE(log.NextFrame(dir, buttons));
      EXPECT_EQ(dir, d);
      EXPECT_EQ(buttons, b);
    }
    uint16_t dir = 0, buttons = 0;
    EXPECT_FALSE(log.NextFrame(dir, buttons));
  }
  // A file whose pressed stream is shorter ends playback with it.
  cReplayLog uneven = log;
  // Removing the last pressed run shortens the pressed stream to 5 frames. Both Frames() and
  // playback follow the shorter stream.
  uneven.m_PressedRuns.back() = 0;
  uneven.m_PressedRuns.pop_back();
  uneven.m_PressedValues.pop_back();
  EXPECT_EQ(uneven.Frames(), 5);
  uneven.Rewind();
  int n = 0;
  uint16_t d = 0, b = 0;
  while (uneven.NextFrame(d, b)) ++n;
  EXPECT_EQ(n, 5);
}

TEST(ReplayFile, RoundTripKeepsStageLogStateAndCarriedStatus) {
  cReplayFile r = SmallReplay();
  r.m_Carried = {true, 12, 3, 40};
  const std::string bytes = r.SaveBytes();
  int32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  // The first four bytes are the version, 772 when no version is passed to SaveBytes.
  EXPECT_EQ(version, 772);
  std::string why;
  auto back = ReadReplayBytes(bytes, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->m_Log.m_nSeed, 777);
  EXPECT_EQ(back->m_Log.m_HeldValues, r.m_Log.m_HeldValues);
  EXPECT_EQ(back->m_Log.m_PressedRuns, r.m_Log.m_PressedRuns);
  EXPECT_TRUE(back->m_bHasState);
  EXPECT_EQ(back->m_State.m_nSpareLives, 3);
  EXPECT_TRUE(back->m_Carried.valid);
  EXPECT_EQ(back->m_Carried.hp, 12);
  EXPECT_EQ(back->m_Stage.FindPlayer(), r.m_Stage.FindPlayer());
  // Reading and saving again gives the same bytes.
  EXPECT_EQ(back->SaveBytes(), bytes);
}

TEST(ReplayFile, Version172HasNoPlayState) {
  cReplayFile r = SmallReplay();
  // A file saved in the version 172 layout carries no play state, so reading it leaves m_bHasState
  // false and a default cPlayState.
  const std::string old = r.SaveBytes(172);
  std::string why;
  auto back = ReadReplayBytes(old, why);
  ASSERT_TRUE(back) << why;
  EXPECT_FALSE(back->m_bHasState);
  EXPECT_EQ(back->m_Log.Frames(), 50);
  EXPECT_EQ(back->m_State.m_nSpareLives, cPlayState().m_nSpareLives);
}

TEST(ReplayFile, DamagedFilesAreRefusedWithAMessage) {
  cReplayFile good = SmallReplay();
  const std::string bytes = good.SaveBytes();
  const size_t at = HeldCountOffset(good);
  auto withI32 = [&](size_t offset, int32_t v) {
    std::string b = bytes;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  struct sCase {
    const char* what;
    std::string bytes;
  };
  // Each case breaks one thing, and every case must be refused with a non-empty reason. The
  // end-marker case writes at at - 16, which steps back over the log's 12 base bytes and 4 more,
  // landing on the stage part's last four bytes.
  std::vector<sCase> cases = {
      {"negative count", withI32(at, -1)},
      {"count beyond the bytes left", withI32(at, 0x3FFFFFFF)},
      {"truncated in the log", bytes.substr(0, at + 10)},
      {"truncated in the stage", bytes.substr(0, 40)},
      {"no version", bytes.substr(0, 2)},
      {"a newer version", withI32(0, 900)},
      {"the stage's end marker", withI32(at - 16, 123456788)},
  };
  {
    cReplayFile r = SmallReplay();
    r.m_Log.m_HeldRuns.push_back(5);  // one more run than values
    cases.push_back({"value and run counts differ", r.SaveBytes()});
  }
  {
    cReplayFile r = SmallReplay();
    // A run of 0 frames is refused the same way as a negative run.
    r.m_Log.m_PressedRuns[1] = 0;
    cases.push_back({"a run of 0 frames", r.SaveBytes()});
  }
  {
    cReplayFile r = SmallReplay();
    r.m_Log.m_HeldRuns[0] = -3;
    cases.push_back({"a negative run", r.SaveBytes()});
  }
  for (const sCase& c : cases) {
    std::string why;
    EXPECT_EQ(ReadReplayBytes(c.bytes, why), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(ReplayFile, ProposedNamesNeverOverwrite) {
  ScratchDir dir;
  const int32_t none[3] = {0, 0, 0};
  const std::string stage = "data\\stg4\\demo1.stg4_000";
  // A proposed name is the stage's stem, then an underscore and two digits, then the .rpl4_772
  // extension. It moves to the next free number when the name is taken.
  EXPECT_EQ(ProposeReplayName(dir.path(), stage, none), "demo1_00.rpl4_772");
  dir.Write("demo1_00.rpl4_772", "x");
  EXPECT_EQ(ProposeReplayName(dir.path(), stage, none), "demo1_01.rpl4_772");
  // Digits 0 to 8 each: after _08 comes _10.
  for (int i = 1; i <= 8; ++i) dir.Write("demo1_0" + std::to_string(i) + ".rpl4_772", "x");
  EXPECT_EQ(ProposeReplayName(dir.path(), stage, none), "demo1_10.rpl4_772");
  for (int a = 0; a <= 8; ++a)
    for (int b = 0; b <= 8; ++b) dir.Write("demo1_" + std::to_string(a) + std::to_string(b) + ".rpl4_772", "x");
  // Once every two-digit name from 00 to 88 is taken, the next proposal grows to three digits,
  // _100.
  EXPECT_EQ(ProposeReplayName(dir.path(), stage, none), "demo1_100.rpl4_772");
  const int32_t naming[3] = {1, 7, 2};
  // A non-zero naming triple adds _c007_2 in the same form the ranking file names use.
  EXPECT_EQ(ProposeReplayName(dir.path(), stage, naming), "demo1_c007_2_00.rpl4_772");
  EXPECT_TRUE(IsReplayFileName("a_00.rpl4_772"));
  // The extension is matched ignoring case, and any version number after it is accepted.
  EXPECT_TRUE(IsReplayFileName("OLD.RPL4_180"));
  EXPECT_FALSE(IsReplayFileName("a.stg4_000"));
}

TEST(ReplayFile, WrittenAtomicallyAndReadFromDisk) {
  ScratchDir dir;
  cReplayFile r = SmallReplay();
  // The written file is read back from disk, and a missing file gives null.
  ASSERT_TRUE(WriteReplayFile(dir / "a.rpl4_772", r));
  std::string why;
  auto back = ReadReplayFile(dir / "a.rpl4_772", why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->m_Log.Frames(), 50);
  EXPECT_EQ(ReadReplayFile(dir / "missing.rpl4_772", why), nullptr);
  // A folder that cannot hold the file: refused, nothing half written.
  EXPECT_FALSE(WriteReplayFile(dir / "no/such/folder/a.rpl4_772", r));
}
