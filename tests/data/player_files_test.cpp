// The player's option and drawing-mode files: defaults, round trip, damaged files and
// values brought inside their ranges at start-up.
#include "data/player_files.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "data/window_memory.h"
#include "data/paths.h"
#include "test_support.h"

// Each value outside its range is clamped on Load: volume 99 becomes 10, tone -4 becomes 0, and
// the name is cut to three characters. Every clamp adds its own report line.
TEST(PlayerFiles, OptionsOutOfRangeAreClampedWithAReportLineEach) {
  testing_support::HeadlessEnv env;
  const auto dir = env.dir() / "ud";
  cOptionData written;
  written.m_nVolume = 99;
  written.m_nTone = -4;
  written.m_Name = Utf8ToSjis("ながいなまえ");
  ASSERT_TRUE(written.Save(dir));
  cOptionData o;
  ASSERT_TRUE(o.Load(dir));
  EXPECT_EQ(o.m_nVolume, 10);
  EXPECT_EQ(o.m_nTone, 0);
  EXPECT_EQ(o.m_Name, Utf8ToSjis("ながい"));
  const std::string report = env.ReportText();
  EXPECT_NE(report.find("volume 99"), std::string::npos) << report;
  EXPECT_NE(report.find("colour tone -4"), std::string::npos);
  EXPECT_NE(report.find("ranking name"), std::string::npos);
}

TEST(PlayerFiles, DamagedOrMissingOptionsKeepTheDefaults) {
  testing_support::HeadlessEnv env;
  cOptionData o;
  o.m_nVolume = 3;
  // A missing folder fails the load.
  EXPECT_FALSE(o.Load(env.dir() / "none"));
  // These six bytes are refused as a damaged file, so the earlier volume of 3 must survive.
  env.dir().Write("ud/Option.dat", std::string("\x04\x03\x00\x00\x01\x00", 6));
  EXPECT_FALSE(o.Load(env.dir() / "ud"));
  EXPECT_EQ(o.m_nVolume, 3);  // nothing half read
  cOptionData fresh;
  // The defaults of a fresh object are music 1, volume 7 and name "aaa"; a boot file that fails to
  // load keeps mode 1.
  EXPECT_EQ(fresh.m_nMusic, 1);
  EXPECT_EQ(fresh.m_nVolume, 7);
  EXPECT_EQ(fresh.m_Name, "aaa");
  cBootData boot;
  EXPECT_FALSE(boot.Load(env.dir() / "none"));
  EXPECT_EQ(boot.m_nMode, 1);
}

TEST(PlayerFiles, NamesAreCutByCharactersNeverInsideOne) {
  struct Case {
    std::string in;
    int chars;
    std::string out;
  } cases[] = {
      {"abcd", 3, "abc"},
      {Utf8ToSjis("aあbc"), 3, Utf8ToSjis("aあb")},
      {Utf8ToSjis("ab") + "\x82", 3, "ab"},  // a lead byte without its trail
      {Utf8ToSjis("アイウエ"), 3, Utf8ToSjis("アイウ")},
      {"", 3, ""},
  };
  // A two-byte character counts as one, and a lead byte at the end without its trail byte is
  // dropped rather than kept.
  for (const Case& c : cases) EXPECT_EQ(CutSjisChars(c.in, c.chars), c.out) << SjisToUtf8(c.in);
}

TEST(PlayerFiles, WindowSizesBeyondTheDesktopAreLimited) {
  testing_support::HeadlessEnv env;
  // The user data folder is set for this test only and cleared at its end, so later tests do not
  // inherit it.
  SetUserDataDir(env.dir() / "ud");
  cWindowMemory w;
  w.m_nWidth = 100000;
  w.m_nHeight = -5;
  ASSERT_TRUE(w.Save(env.dir().path()));
  cWindowMemory r;
  // With a desktop of 1920 by 1080, the width is capped to 1920 and the negative height is raised
  // to 0.
  ASSERT_TRUE(r.Load(env.dir().path(), 1920, 1080));
  EXPECT_EQ(r.m_nWidth, 1920);
  EXPECT_EQ(r.m_nHeight, 0);
  SetUserDataDir({});
}
