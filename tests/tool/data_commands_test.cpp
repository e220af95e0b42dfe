/*
 * Tests the data commands of RunTool through its argument list. Every kind made by "new" must
 * survive unpack to JSON and pack back byte for byte, and files saved by the data classes must do
 * the same when the kind comes from the file name. The "info" command's summary, refusals of bad
 * input without writing output, and the seed-corpus layout are also checked. Standard output and
 * error are captured where the tests read them.
 */
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "base/text_codec.h"
#include "test_support.h"
#include "tool/file_kinds.h"
#include "tool/tool.h"

using testing_support::ScratchDir;

namespace {
// Each name must be known to FindFileKind and accepted by "new" and "--kind".
const char* const kDataKinds[] = {"system", "world-map", "AnimeSet", "Anime", "Bmp_CharaExc", "SwordType",
                                  "Effect", "CharaEffect", "ScrEffect", "Picture", "Sound", "Bgm"};

// Without a kind the tool picks one from the file name. A failing exit code is recorded as a test
// failure, but the captured output is still returned.
std::string Unpack(const std::string& file, const std::string& kind = "") {
  std::vector<std::string> args{"unpack", file};
  if (!kind.empty()) args.insert(args.end(), {"--kind", kind});
  testing::internal::CaptureStdout();
  int rc = RunTool(args);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << file;
  return out;
}
}  // namespace

// x.json and re.bin are overwritten on each pass, so every comparison uses only the current kind's
// files.
TEST(DataTool, EveryKindIsNewUnpackPackByteForByte) {
  ScratchDir dir;
  for (const char* kind : kDataKinds) {
    SCOPED_TRACE(kind);
    const cFileKind* k = FindFileKind(kind);
    ASSERT_NE(k, nullptr);
    std::string file = (dir / (std::string(kind) + ".bin")).string();
    ASSERT_EQ(RunTool({"new", kind, "-o", file}), 0);
    std::string json = Unpack(file, kind);
    dir.Write("x.json", json);
    ASSERT_EQ(RunTool({"pack", (dir / "x.json").string(), "-o", (dir / "re.bin").string()}), 0);
    EXPECT_EQ(dir.Read("re.bin"), dir.Read(std::string(kind) + ".bin"));
  }
}

TEST(DataTool, WriterBuiltFilesRoundTripThroughJson) {
  ScratchDir dir;
  cSystemData sys;
  // The JSON round trip below must keep this byte exactly as written.
  sys.m_Title = Utf8ToSjis("ゲーム") + std::string("\xff", 1);  // a byte that is not Shift-JIS
  sys.m_EnvKeys[8].m_TextDefault = "data\\stg4\\a.stg4";
  sys.m_nTransG = 200;
  cWorldMap map;
  map.Resize(25, 9, 3);
  map.m_Events.resize(2);
  map.m_Events[1].m_Stages.resize(3);
  map.m_Events[1].m_Stages[2].m_Name = Utf8ToSjis("最後");
  cDatabase db;
  db.m_Effects[1].m_Frames.resize(3);
  db.m_CharaEffects[1].m_aParam[2] = -7;
  ASSERT_TRUE(sys.SaveFile(dir / "System.dat"));
  ASSERT_TRUE(map.SaveFile(dir / "WorldMap.dat"));
  ASSERT_TRUE(db.Save(dir.path()));
  // AnimeSet.dat is saved with no changes, so untouched defaults are checked as well.
  for (std::string rel : {"System.dat", "WorldMap.dat", "data/database/Effect.dat", "data/database/CharaEffect.dat",
                          "data/database/AnimeSet.dat"}) {
    SCOPED_TRACE(rel);
    std::string json = Unpack((dir / rel).string());  // kind from the file name
    EXPECT_NE(json.find("\"version\": 772"), std::string::npos);
    dir.Write("x.json", json);
    ASSERT_EQ(RunTool({"pack", (dir / "x.json").string(), "-o", (dir / "re.bin").string()}), 0);
    EXPECT_EQ(dir.Read("re.bin"), dir.Read(rel));
  }
  // The title's Shift-JIS bytes must appear as UTF-8 text in the JSON.
  EXPECT_NE(Unpack((dir / "System.dat").string()).find("ゲーム"), std::string::npos);
}

TEST(DataTool, InfoAndRefusals) {
  ScratchDir dir;
  ASSERT_EQ(RunTool({"new", "world-map", "-o", (dir / "WorldMap.dat").string()}), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunTool({"info", (dir / "WorldMap.dat").string()}), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("kind: world-map"), std::string::npos);
  EXPECT_NE(out.find("version: 772"), std::string::npos);
  // A new world map is 20 × 15.
  EXPECT_NE(out.find("map_size: 20 x 15"), std::string::npos);

  std::string bytes = dir.Read("WorldMap.dat");
  // The first 30 bytes of a world map are saved under the System.dat name, so the tool reads them
  // as system data, fails, and prints the failure text to standard error.
  dir.Write("System.dat", bytes.substr(0, 30));
  testing::internal::CaptureStderr();
  EXPECT_NE(RunTool({"info", (dir / "System.dat").string()}), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("の読み込みに失敗…"), std::string::npos) << err;

  // Each of these refusals must leave the output file n unwritten, which the last check confirms.
  EXPECT_NE(RunTool({"info", (dir / "unknown.xyz").string()}), 0);
  EXPECT_NE(RunTool({"new", "nonsense", "-o", (dir / "n").string()}), 0);
  dir.Write("bad.json", "{\"kind\": \"Sound\", \"data\": {\"entries\": [{\"name\": 5}]}}");
  EXPECT_NE(RunTool({"pack", (dir / "bad.json").string(), "-o", (dir / "n").string()}), 0);
  dir.Write("bad2.json", "not json");
  EXPECT_NE(RunTool({"pack", (dir / "bad2.json").string(), "-o", (dir / "n").string()}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "n"));
}

TEST(DataTool, SeedCorpusHasAFolderPerTarget) {
  ScratchDir dir;
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunTool({"seed-corpus", dir.path().string()}), 0);
  // The command's output is captured only to keep the test log quiet.
  testing::internal::GetCapturedStdout();
  for (const char* t : {"fuzz_database", "fuzz_system_data", "fuzz_world_map", "fuzz_message_format"}) {
    EXPECT_TRUE(std::filesystem::is_directory(dir / t)) << t;
    EXPECT_FALSE(std::filesystem::is_empty(dir / t)) << t;
  }
  // Database seeds start with their list selector.
  std::string sound = dir.Read("fuzz_database/Sound-0.bin");
  ASSERT_FALSE(sound.empty());
  // The first byte of a database seed equals DB_SOUND.
  EXPECT_EQ(sound[0], static_cast<char>(DB_SOUND));
}
