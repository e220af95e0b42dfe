// Replays as a new user meets them: a run of the demo recorded headless from an input
// script plays back to the same state hash, and the demo's pinned replays pass
// verify-replays until the project or the simulation changes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

#include "app/player_run_support.h"
#include "authoring/demo_stages.h"
#include "base/report.h"
#include "data/stage_file.h"
#include "data/system_data.h"
#include "data/player_files.h"
#include "data/ranking.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;
using testing_support::ScratchDir;

namespace {

int Tool(std::vector<std::string> args, std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = RunTool(args);
  std::string o = testing::internal::GetCapturedStdout();
  o += testing::internal::GetCapturedStderr();
  if (out) *out = o;
  return rc;
}

// Runs the player; returns the printed state hash ("" when none).
std::string Play(const std::vector<std::string>& args, int* rc = nullptr) {
  std::string out;
  const int code = player_run_support::RunPlayerCaptured(args, &out);
  if (rc) *rc = code;
  std::smatch m;
  return std::regex_search(out, m, std::regex("state hash: ([0-9a-f]{16})")) ? m[1].str() : std::string();
}

// The demo project made afresh in a scratch folder, played on the headless twin, with the
// pinned replays kept in the repository.
class DemoReplays : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Tool({"make-demo", project.string()}), 0); }
  testing_support::HeadlessEnv env;
  ScratchDir dir;
  const fs::path project = dir / "demo";
  const std::string replays = testing_support::TestData("replays");
  const std::string pins = testing_support::TestData("replays/pins.json");
};

}  // namespace

TEST_F(DemoReplays, RecordedRunPlaysBackHeadlessToTheSameHash) {
  int rc = -1;
  const std::string live = Play({"--headless", "--frames", "600", "--input", (project / "demo-input.txt").string(),
                                 "--record-replay", (dir / "run.rpl4_772").string(), project.string(),
                                 DemoStagePath(0)},
                                &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_FALSE(live.empty());
  const std::string replayed =
      Play({"--headless", "--dump-state", (dir / "replay.json").string(), project.string(), (dir / "run.rpl4_772").string()}, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(replayed, live);
  std::ifstream in(dir / "replay.json");
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["hash"].get<std::string>(), live);
  // A replay that cannot be read ends the headless run with a message, not a crash.
  dir.Write("bad.rpl4_772", "\x04\x03\x00\x00 broken");
  Play({"--headless", project.string(), (dir / "bad.rpl4_772").string()}, &rc);
  EXPECT_NE(rc, 0);
}

// "user_data\\rpl4\\..." on the command line names the player's folder, wherever
// --user-data puts it: not the project's own "user_data", and nothing outside the folder.
TEST_F(DemoReplays, UserDataReplayPathsNameThePlayersFolder) {
  int rc = -1;
  const fs::path run = dir / "run.rpl4_772";
  const std::string live = Play({"--headless", "--frames", "200", "--input", (project / "demo-input.txt").string(),
                                 "--record-replay", run.string(), project.string(), DemoStagePath(0)},
                                &rc);
  ASSERT_EQ(rc, 0);
  const fs::path mine = dir / "mine";
  fs::create_directories(mine / "rpl4");
  fs::create_directories(project / "user_data" / "rpl4");
  fs::copy_file(run, mine / "rpl4" / "x.rpl4_772");
  fs::copy_file(run, project / "user_data" / "rpl4" / "only_project.rpl4_772");
  fs::copy_file(run, dir / "outside.rpl4_772");
  struct sCase {
    const char* path;
    bool plays;
  };
  for (const sCase& c : {sCase{"user_data\\rpl4\\x.rpl4_772", true}, sCase{"user_data/rpl4/x.rpl4_772", true},
                         sCase{"USER_DATA\\rpl4\\x.rpl4_772", true},
                         sCase{"user_data\\rpl4\\only_project.rpl4_772", false},
                         sCase{"user_data\\..\\outside.rpl4_772", false},
                         sCase{"user_data\\rpl4\\..\\..\\outside.rpl4_772", false}}) {
    rc = -1;
    const std::string hash = Play({"--headless", "--user-data", mine.string(), project.string(), c.path}, &rc);
    if (c.plays) {
      EXPECT_EQ(rc, 0) << c.path;
      EXPECT_EQ(hash, live) << c.path;
    } else {
      EXPECT_NE(rc, 0) << c.path;
      EXPECT_TRUE(hash.empty()) << c.path;
    }
  }
  // Without --user-data the player's folder is the project's own.
  rc = -1;
  EXPECT_EQ(Play({"--headless", project.string(), "user_data\\rpl4\\only_project.rpl4_772"}, &rc), live);
  EXPECT_EQ(rc, 0);
}

TEST_F(DemoReplays, PinnedReplaysVerifyAndNameWhatChanged) {
  std::string out;
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", pins, "--jobs", "2"}, &out), 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  EXPECT_NE(out.find("ok   demo1_00.rpl4_772"), std::string::npos) << out;

  // A replay carries its stage: one changed value of gravity in a stage file of a copy of
  // the project, or a stage added, changes nothing for the replays.
  const fs::path copy = dir / "changed";
  fs::copy(project, copy, fs::copy_options::recursive);
  const fs::path stageFile = copy / "data" / "stg4" / "demo1.stg4_000";
  cStage stage;
  ASSERT_TRUE(stage.LoadFile(stageFile));
  stage.m_Header.m_dGravity += 0.1;
  ASSERT_TRUE(stage.SaveFile(stageFile));
  ASSERT_TRUE(stage.SaveFile(copy / "data" / "stg4" / "unused.stg4_000"));
  EXPECT_EQ(Tool({"verify-replays", copy.string(), replays, "--pins", pins}, &out), 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  // What a replay reads from the project without carrying it is checked: a changed
  // system data file is named.
  cSystemData sys;
  ASSERT_TRUE(sys.LoadFile(copy / "data" / "System.dat"));
  sys.m_nReplayOn = sys.m_nReplayOn ? 0 : 1;
  ASSERT_TRUE(sys.SaveFile(copy / "data" / "System.dat"));
  EXPECT_EQ(Tool({"verify-replays", copy.string(), replays, "--pins", pins}, &out), 1);
  EXPECT_NE(out.find("FAIL project changed: data/System.dat\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("stg4"), std::string::npos) << out;

  // A simulation that no longer gives the pinned hashes: drift from a frame.
  nlohmann::json j;
  {
    std::ifstream in(pins);
    j = nlohmann::json::parse(in);
  }
  auto& cps = j["replays"]["demo1_00.rpl4_772"]["checkpoints"];
  ASSERT_FALSE(cps.empty());
  cps[0] = "0000000000000000";
  const fs::path changedPins = dir / "pins.json";
  std::ofstream(changedPins) << j.dump(2);
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", changedPins.string()}, &out), 1);
  EXPECT_NE(out.find("FAIL demo1_00.rpl4_772: drift from frame 1 "), std::string::npos) << out;

  // Hashes every 30 frames cannot be set against pins taken every 60: refused, not a drift.
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", pins, "--checkpoint", "30"}, &out), 2);
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;

  // --update pins a folder afresh; the project itself gets nothing written into it.
  const fs::path fresh = dir / "fresh.json";
  const auto before = std::distance(fs::recursive_directory_iterator(project), fs::recursive_directory_iterator());
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", fresh.string(), "--update"}, &out), 0) << out;
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", fresh.string()}, &out), 0) << out;
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(project), fs::recursive_directory_iterator()), before);
}

// The scratch folder of a check goes with it, unless asked to keep it.
TEST_F(DemoReplays, VerifyLeavesNoScratchFolderUnlessAskedToKeepIt) {
  const fs::path scratch = fs::temp_directory_path() / ("vessorin-verify-" + std::to_string(getpid()));
  std::string out;
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", pins, "--jobs", "2"}, &out), 0) << out;
  EXPECT_FALSE(fs::exists(scratch)) << scratch;
  EXPECT_EQ(Tool({"verify-replays", project.string(), replays, "--pins", pins, "--keep-scratch"}, &out), 0) << out;
  EXPECT_NE(out.find("scratch folder kept: " + scratch.string()), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(scratch / "verify-report.txt"));
  std::error_code ec;
  fs::remove_all(scratch, ec);
  InitReport(env.dir().path().string());
}

