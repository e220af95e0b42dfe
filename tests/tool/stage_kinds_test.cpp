/*
 * Checks the tool's file commands on stage and common palette files: new, unpack to JSON, pack
 * back to bytes, and info. Every call goes through RunCmd, which captures both output streams.
 * UnpackPack chains unpack and pack through files in a scratch folder and returns the repacked
 * bytes, which must equal the input byte for byte. Inputs come from the tool's own new command or
 * from the fixture builders. The info test checks printed counts and player placement, and that
 * damaged or cut-short files end with a nonzero exit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/stage_file_fixtures.h"
#include "test_support.h"
#include "tool/file_kinds.h"
#include "tool/tool.h"

using testing_support::ScratchDir;

namespace {

// Both streams are always captured so neither reaches the test log; a null pointer just drops that
// text.
int RunCmd(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int rc = RunTool(args);
  std::string o = testing::internal::GetCapturedStdout();
  std::string e = testing::internal::GetCapturedStderr();
  if (out) *out = o;
  if (err) *err = e;
  return rc;
}

// file -> JSON -> file, through the commands.
std::string UnpackPack(const ScratchDir& dir, const std::string& file) {
  std::string json;
  // Unpack prints the JSON on stdout; it is saved as the file name plus ".json", then packed to
  // the name plus ".re". EXPECT is used because the function returns a value, so a failed step
  // shows up as a mismatch in the caller.
  EXPECT_EQ(RunCmd({"unpack", (dir / file).string()}, &json), 0) << file;
  dir.Write(file + ".json", json);
  EXPECT_EQ(RunCmd({"pack", (dir / (file + ".json")).string(), "-o", (dir / (file + ".re")).string()}), 0);
  return dir.Read(file + ".re");
}

TEST(StageTool, NewUnpackPackAreByteForByte) {
  ScratchDir dir;
  for (const char* kind : {"stage", "common-palette"}) {
    SCOPED_TRACE(kind);
    // Each kind gets a file name with its own extension.
    const std::string file = std::string(kind) == "stage" ? "s.stg4_000" : "CommonPalette.cplt4";
    ASSERT_EQ(RunCmd({"new", kind, "-o", (dir / file).string()}), 0);
    EXPECT_EQ(UnpackPack(dir, file), dir.Read(file));
  }
  // Builder-made files of both kinds.
  dir.Write("rich.stg4_001", stage_fixtures::RichStage().Bytes());
  EXPECT_EQ(UnpackPack(dir, "rich.stg4_001"), dir.Read("rich.stg4_001"));
  // A palette holding a chara with a flow and an item with a command, so the round trip covers
  // nested flows and commands.
  cCommonPalette p;
  p.m_Charas.push_back(EnemyDef(3));
  p.m_Charas.back().m_Flows.push_back(FlowOn(0).Then(stage_fixtures::ShotWithEverything()));
  p.m_Items.push_back(ItemDefOf(2));
  p.m_Items.back().m_Cmds.push_back(stage_fixtures::FlowChangeCmd());
  dir.Write("p.cplt4", p.SaveBytes());
  EXPECT_EQ(UnpackPack(dir, "p.cplt4"), dir.Read("p.cplt4"));
}

TEST(StageTool, InfoShowsMapCountsAndThePlayer) {
  ScratchDir dir;
  dir.Write("rich.stg4_000", stage_fixtures::RichStage().Bytes());
  std::string out;
  ASSERT_EQ(RunCmd({"info", (dir / "rich.stg4_000").string()}, &out), 0);
  EXPECT_NE(out.find("kind: stage"), std::string::npos) << out;
  EXPECT_NE(out.find("version: 772"), std::string::npos);
  EXPECT_NE(out.find("map_size: 30 x 12"), std::string::npos);
  EXPECT_NE(out.find("blocks: 31"), std::string::npos);
  EXPECT_NE(out.find("charas: 2"), std::string::npos);
  EXPECT_NE(out.find("player: placed at 2, 9"), std::string::npos);

  // A 5 by 5 stage with only an enemy and no player.
  cStageBuilder none(5, 5);
  none.Chara(1, 1, EnemyDef(1));
  dir.Write("none.stg4_000", none.Bytes());
  ASSERT_EQ(RunCmd({"info", (dir / "none.stg4_000").string()}, &out), 0);
  EXPECT_NE(out.find("player: none placed"), std::string::npos) << out;

  // A damaged file: the game's message and a failure exit.
  std::string bad = stage_fixtures::RichStage().Bytes();
  // Zeroing the last byte damages the file; the tool must print the game's own message on stderr.
  bad[bad.size() - 1] = 0;
  dir.Write("bad.stg4_000", bad);
  std::string err;
  EXPECT_NE(RunCmd({"info", (dir / "bad.stg4_000").string()}, &out, &err), 0);
  EXPECT_NE(err.find("が破損しています！"), std::string::npos) << err;
  // Only the first 40 bytes: a file cut short must fail too.
  dir.Write("short.stg4_000", bad.substr(0, 40));
  EXPECT_NE(RunCmd({"info", (dir / "short.stg4_000").string()}, &out, &err), 0);
}

}  // namespace
