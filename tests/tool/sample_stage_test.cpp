// vessorin-tool sample-stage: a stage a new user can play headless at once.
#include <gtest/gtest.h>

#include "engine/stage_setup.h"
#include "test_support.h"
#include "tool/tool.h"

TEST(SampleStageTool, WritesAPlayableStageWithFlows) {
  testing_support::ScratchDir dir("sample-stage");
  testing::internal::CaptureStdout();
  // Writes a new project into the scratch folder and prints the stage file it made.
  int rc = RunTool({"sample-stage", (dir / "proj").string()});
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_NE(out.find("sample.stg4_000"), std::string::npos);
  sStageDesc d;
  std::string error;
  // The stage path uses the game's backslash form, relative to the project folder.
  ASSERT_TRUE(LoadStageDesc((dir / "proj").string(), "data\\stg4\\sample.stg4_000", d, error)) << error;
  ASSERT_GE(d.FindPlayer(), 0);
  ASSERT_TRUE(d.scripts);
  EXPECT_EQ(d.scripts->charaFlows[static_cast<size_t>(d.FindPlayer())].size(), 3u);  // walk, walk, jump
  testing::internal::CaptureStderr();
  // With no project folder the command fails; its stderr is captured only to keep it out of the
  // log.
  EXPECT_NE(RunTool({"sample-stage"}), 0);
  testing::internal::GetCapturedStderr();
}
