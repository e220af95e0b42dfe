#include "app/player_config.h"

#include <gtest/gtest.h>

#include "app/player.h"
#include "app/player_options.h"
#include "base/file_util.h"
#include "data/key_config.h"
#include "data/paths.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(PlayerConfig, FontSettingAsPlayersWriteIt) {
  const fs::path base = "/games/x/user_data";
  struct Case {
    const char* text;
    std::string font;
  } cases[] = {
      {"Font=my.ttf\n", (base / "my.ttf").string()},                       // no section, relative
      {"[Player]\r\nFont = \"/abs/f.otf\"\r\n", "/abs/f.otf"},             // CR LF, spaces, quotes
      {"\xEF\xBB\xBF[player]\nfont=/a.ttf", "/a.ttf"},                     // BOM, any case, no last newline
      {"; comment\n# another\n\n[Player]\nFont=/a.ttf\n", "/a.ttf"},
      {"[Other]\nFont=/a.ttf\n", ""},                                      // another program's section
      {"[Other]\nFont=/b.ttf\n[Player]\nFont=/a.ttf\n", "/a.ttf"},
      {"Font=/a.ttf\nFont=\n", ""},                                        // the last line wins
      {"Font=フォント/明朝.ttf\n", (base / "フォント/明朝.ttf").string()},  // UTF-8 names
      {"", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(ParsePlayerConfig(c.text, base, &problems).fontFile, c.font) << c.text;
    // Another program's section is skipped, with one note naming it.
    const bool other = std::string_view(c.text).find("[Other]") != std::string_view::npos;
    ASSERT_EQ(problems.size(), other ? 1u : 0u) << c.text;
    if (other) {
      EXPECT_NE(problems[0].find("unknown section [Other]"), std::string::npos) << problems[0];
    }
  }
}

TEST(PlayerConfig, WindowSettings) {
  struct Case {
    const char* text;
    bool integer, smooth;
    size_t problems;
  } cases[] = {
      {"", false, false, 0},
      {"[Window]\nScale = integer\nFilter = smooth\n", true, true, 0},
      {"[window]\nscale=INTEGER\nScale = fit\n", false, false, 0},  // the last line wins
      {"[Window]\nScale = 2\nFilter = blur\nSize = 3\n", false, false, 3},
      {"Scale = integer\n", false, false, 1},  // not a [Player] setting
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    const PlayerConfig cfg = ParsePlayerConfig(c.text, "/u", &problems);
    EXPECT_EQ(cfg.integerScale, c.integer) << c.text;
    EXPECT_EQ(cfg.smooth, c.smooth) << c.text;
    EXPECT_EQ(problems.size(), c.problems) << c.text;
  }
}

TEST(PlayerConfig, LinesNotUnderstoodAreReportedAndSkipped) {
  std::vector<std::string> problems;
  std::string text = "[Player\nnonsense\nColour=3\nFont=/ok.ttf\n";
  text += std::string("Font=/x\0y.ttf\n", 14);
  const PlayerConfig cfg = ParsePlayerConfig(text, "/u", &problems);
  EXPECT_EQ(cfg.fontFile, "/ok.ttf");
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_NE(problems[0].find("line 1"), std::string::npos);
  EXPECT_NE(problems[2].find("Colour"), std::string::npos);
  EXPECT_NE(problems[3].find("NUL"), std::string::npos);
}

TEST(PlayerConfig, MissingOversizedAndUnreadableFilesGiveNoSettings) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir;
  EXPECT_EQ(LoadPlayerConfig(dir.path()).fontFile, "");  // no user_data at all
  fs::create_directories(dir / "user_data/vessorin.ini");  // a folder of that name
  EXPECT_EQ(LoadPlayerConfig(dir.path()).fontFile, "");
  fs::remove(dir / "user_data/vessorin.ini");
  dir.Write("user_data/vessorin.ini", "Font=/a.ttf\n" + std::string(kMaxPlayerConfigBytes, ';'));
  EXPECT_EQ(LoadPlayerConfig(dir.path()).fontFile, "");
  EXPECT_NE(env.ReportText().find("larger than 64 KiB"), std::string::npos);
  dir.Write("user_data/vessorin.ini", "Font=f.ttf\nBogus=1\n");
  EXPECT_EQ(LoadPlayerConfig(dir.path()).fontFile, (dir / "user_data" / "f.ttf").string());
  EXPECT_NE(env.ReportText().find("unknown setting Bogus"), std::string::npos);
}

// With a folder of the player's own (--user-data, or the one a read-only game gets), the
// settings and the key configuration are read there first, the project's user_data
// after it, and the key settings write there, leaving the project's file alone.
TEST(PlayerConfig, ThePlayersFolderComesFirstAndTheProjectsIsTheFallback) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir;
  fs::create_directories(dir / "game/user_data");
  fs::create_directories(dir / "mine");
  dir.Write("game/user_data/vessorin.ini", "[Player]\nFastForward=4\n");
  KEYCONFIGDATA shipped = DefaultKeyConfig();
  shipped.assign[4].code = 'Q';
  shipped.enabled = 1;
  dir.Write("game/user_data/KeyConfig.dat", KeyConfigBytes(shipped));
  SetUserDataDir(dir / "mine");
  const fs::path game = dir / "game";
  EXPECT_EQ(LoadPlayerConfig(game).pacing.holdMultiplier, 4);
  EXPECT_EQ(LoadKeyConfig(game).assign[4].code, 'Q');

  KEYCONFIGDATA mine = shipped;
  mine.assign[4].code = 'J';
  ASSERT_TRUE(SaveKeyConfig(game, mine));
  EXPECT_EQ(KeyConfigFile(game), dir / "mine" / "KeyConfig.dat");
  EXPECT_EQ(LoadKeyConfig(game).assign[4].code, 'J');
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir / "game/user_data/KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(shipped));
  dir.Write("mine/vessorin.ini", "[Player]\nFastForward=5\n");
  EXPECT_EQ(LoadPlayerConfig(game).pacing.holdMultiplier, 5);
  SetUserDataDir({});
  EXPECT_EQ(LoadPlayerConfig(game).pacing.holdMultiplier, 4);
  EXPECT_EQ(LoadKeyConfig(game).assign[4].code, 'Q');
}

// The player takes the file's font unless --font names one.
TEST(PlayerConfig, ThePlayerUsesTheFontSettingAndTheCommandLineWins) {
  testing_support::ScratchDir dir;
  fs::create_directories(dir / "game/user_data");
  dir.Write("game/System.ini", "Direct3D=0\nWindowMode=1\nExit\n");
  dir.Write("game/user_data/vessorin.ini", "[Player]\nFont=from-config.ttf\nBogus=1\n[Joy]\nX=1\n");
  for (bool commandLine : {false, true}) {
    std::vector<std::string> args = {"--headless", "--frames", "1"};
    if (commandLine) args.insert(args.end(), {"--font", (dir / "from-command-line.ttf").string()});
    args.push_back((dir / "game").string());
    std::string error;
    auto o = ParsePlayerOptions(args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(RunPlayer(*o), 0);
    // Neither file exists: the report names the one that was tried.
    const std::string report = dir.Read("game/Report_Game.txt");
    EXPECT_EQ(report.find("from-config.ttf") != std::string::npos, !commandLine) << report;
    EXPECT_EQ(report.find("from-command-line.ttf") != std::string::npos, commandLine) << report;
    // The file's problems are noted once, whether or not --font made its font moot.
    for (const char* note : {"unknown setting Bogus", "unknown section [Joy]"}) {
      const size_t at = report.find(note);
      EXPECT_NE(at, std::string::npos) << note << "\n" << report;
      if (at != std::string::npos) {
        EXPECT_EQ(report.find(note, at + 1), std::string::npos) << note;
      }
    }
  }
}

}  // namespace
