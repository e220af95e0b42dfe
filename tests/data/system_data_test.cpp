/*
 * Tests cSystemData: its defaults, its current layout, byte round trips, and how files saved at
 * older versions with FileAsVersion are read and upgraded. Changed moves many members away from
 * their defaults, so each version case shows whether a member was read from the file or replaced.
 * LoadAs saves the source at a given version, loads it into a fresh object and fails the test if
 * loading fails.
 */
#include "data/system_data.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "data/record_test_util.h"

using testing_support::FileAsVersion;

namespace {
// Expected texts are compared in Shift-JIS, the form in which they are stored.
std::string Sj(const char* s) { return Utf8ToSjis(s); }

// Every member set away from its default, so a test sees whether it was stored.
cSystemData Changed() {
  cSystemData s;
  s.m_Title = Sj("テストゲーム");
  s.m_nTitleImage = 0;
  s.m_nMapBestScore = s.m_nMenuTotal = s.m_nListBest = s.m_nListTotal = 0;
  s.m_nEffectOffsets = 0;
  s.m_nEngine31 = 5;
  s.m_nFlow32 = 6;
  s.m_nShotPlacement = 0;
  s.m_nColourMode = 0;
  s.m_nDepthDD = 1;
  s.m_Switches[0] = 1;
  s.m_EnvKeys[3].m_nDefault = 7;  // VSync
  // Removing the last key leaves 9. Versions below 286 rebuild the table with 10 entries and lower
  // VSync back to 2.
  s.m_EnvKeys.pop_back();         // no "English"
  return s;
}

cSystemData LoadAs(cSystemData& src, int version) {
  cSystemData dst;
  cLoadStatus st;
  // cLoadStatus receives the message that explains a failed load.
  EXPECT_TRUE(dst.LoadBytes(FileAsVersion(src, version), &st)) << version << ": " << st.message;
  return dst;
}
}  // namespace

TEST(SystemData, DefaultsAndCurrentLayout) {
  cSystemData s;
  // The layout of version 772 has 54 fields, 1 string and 15 extras; any change in member counts
  // fails here first.
  cRecordLayout L = s.DescribeLayout(772);
  EXPECT_EQ(L.fields.size(), 54u);
  EXPECT_EQ(L.strings.size(), 1u);
  EXPECT_EQ(L.extras.size(), 15u);
  EXPECT_EQ(s.m_nEngine2, 100);
  EXPECT_EQ(s.m_nFontFace, 60);
  EXPECT_EQ(s.m_nChallengeCount, 40);
  EXPECT_EQ(s.m_nTriggerRepeat, 16);
  EXPECT_EQ(s.m_nDepthDD, 2);
  EXPECT_EQ(s.m_Switches.size(), 25u);
  EXPECT_EQ(s.m_Lives, (std::vector<int32_t>{5, 5, 5, 99}));
  EXPECT_EQ(s.m_Rankings[MODE_REPLAY].m_nOn, 0);
  EXPECT_EQ(s.m_Messages.size(), 29u);
  EXPECT_EQ(s.Message(16), Sj("保存先が不明です！一度は「セーブ」して下さい！"));
  // Index 22 is empty by default. The out-of-range index 99 also gives an empty text rather than
  // failing.
  EXPECT_EQ(s.Message(22), "");
  EXPECT_EQ(s.Message(99), "");
  EXPECT_EQ(s.m_SoundFiles.size(), 17u);
  EXPECT_EQ(s.m_TitleItems.size(), 7u);
  EXPECT_EQ(s.m_TitleItems[6].m_Label, Sj("しゅうりょう"));
  EXPECT_EQ(s.m_MapMenuItems.size(), 4u);
  EXPECT_EQ(s.m_OptionItems.size(), 6u);
  EXPECT_EQ(s.m_StatusItems[4].m_Label, Sj("人"));
  ASSERT_EQ(s.m_EnvKeys.size(), 10u);
  EXPECT_EQ(s.m_EnvKeys[9].m_Name, "English");
  EXPECT_EQ(s.m_EnvKeys[0].m_nDefault, 2);
  EXPECT_STREQ(FontFaceName(60), "ＭＳ Ｐゴシック");
  EXPECT_STREQ(FontFaceName(121), "Sydnie");
  // An unknown face number such as 500 falls back to the same name as face 60.
  EXPECT_STREQ(FontFaceName(500), "ＭＳ Ｐゴシック");
  EXPECT_EQ(kBuiltinFonts[FONT_32].height, 30);
}

TEST(SystemData, RoundTripOfTheCurrentVersion) {
  cSystemData a = Changed();
  // Saved with a trailing carriage return; after reading the text is "x".
  a.m_Messages[3] = "x\r";  // carriage returns are gone after reading
  std::string bytes = a.SaveBytes();
  cSystemData b;
  ASSERT_TRUE(b.LoadBytes(bytes));
  EXPECT_EQ(b.m_Messages[3], "x");
  // 772 is the current version, so the removed key stays removed and the changed VSync default is
  // kept.
  EXPECT_EQ(b.m_EnvKeys.size(), 9u);  // no upgrade applies to 772
  EXPECT_EQ(b.m_EnvKeys[3].m_nDefault, 7);
  std::string again = b.SaveBytes();
  cSystemData c;
  ASSERT_TRUE(c.LoadBytes(again));
  EXPECT_EQ(c.SaveBytes(), again);
}

TEST(SystemData, TitleMenuSwitchFrom157) {
  for (int stored : {0, 1}) {
    cSystemData src;
    src.m_nTitleImage = stored;
    // Before 157 the stored value is not taken, and the title image is 0 whatever was saved.
    EXPECT_EQ(LoadAs(src, 156).m_nTitleImage, 0);  // text title menu
    EXPECT_EQ(LoadAs(src, 157).m_nTitleImage, stored);
  }
}

TEST(SystemData, UpgradesOfOlderFiles) {
  cSystemData src = Changed();
  struct Case {
    int version;
    int sw0, best, effectOffsets, engine31, flow32, shotPlacement;  // members 30, 31, 32, 34
    size_t keys;
    int vsync;
  } cases[] = {
      {112, 0, 1, 1, 0, 0, 1, 10, 2},  // first switch off; no 15/16/19/20 stored
      {166, 1, 1, 1, 0, 0, 1, 10, 2},
      {230, 1, 0, 1, 0, 0, 1, 10, 2},  // the scratch member is read and dropped
      {261, 1, 0, 0, 0, 0, 1, 10, 2},
      {285, 1, 0, 0, 5, 0, 1, 10, 2},  // key table rebuilt: English known, VSync lowered
      {286, 1, 0, 0, 5, 0, 1, 9, 7},
      {288, 1, 0, 0, 5, 6, 1, 9, 7},
      {289, 1, 0, 0, 5, 6, 0, 9, 7},
      {772, 1, 0, 0, 5, 6, 0, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    cSystemData d = LoadAs(src, c.version);
    EXPECT_EQ(d.m_Title, src.m_Title);
    EXPECT_EQ(d.m_Switches[0], c.sw0);
    EXPECT_EQ(d.m_nMapBestScore, c.best);
    EXPECT_EQ(d.m_nListTotal, c.best);
    EXPECT_EQ(d.m_nEffectOffsets, c.effectOffsets);
    EXPECT_EQ(d.m_nEngine31, c.engine31);
    EXPECT_EQ(d.m_nFlow32, c.flow32);
    EXPECT_EQ(d.m_nShotPlacement, c.shotPlacement);
    ASSERT_EQ(d.m_EnvKeys.size(), c.keys);
    EXPECT_EQ(d.m_EnvKeys[3].m_nDefault, c.vsync);
    if (c.keys == 10) {
      EXPECT_EQ(d.m_EnvKeys[9].m_Name, "English");
    }
    // The changed depth value 1 is kept only from version 670; older files get the default 2.
    EXPECT_EQ(d.m_nDepthDD, c.version >= 670 ? 1 : 2);
  }
  // Member 34 of a full-colour project older than 289 is 0.
  src.m_nColourMode = 1;
  // Colour mode decides the upgrade below 289. Changed uses colour mode 0 and saves placement 0,
  // yet versions before 289 give 1. With colour mode 1 the same version gives 0 even though 1 was
  // saved.
  src.m_nShotPlacement = 1;
  EXPECT_EQ(LoadAs(src, 288).m_nShotPlacement, 0);
}

TEST(SystemData, OlderFilesGetTheTextsTheyLack) {
  cSystemData src;
  // Shortened lists stand for an older file: 23 messages and 5 title items. Loading as 192 fills
  // messages 23 to 28 and items 5 and 6 with defaults, while message 0 keeps "W".
  src.m_Messages.resize(23);
  src.m_Messages[0] = "W";
  src.m_TitleItems.resize(5);
  cSystemData d = LoadAs(src, 192);
  ASSERT_EQ(d.m_Messages.size(), 29u);
  EXPECT_EQ(d.m_Messages[0], "W");
  EXPECT_EQ(d.m_Messages[23], Sj("リトライ"));
  EXPECT_EQ(d.m_Messages[24], Sj("マップへ戻る"));
  ASSERT_EQ(d.m_TitleItems.size(), 7u);
  EXPECT_EQ(d.m_TitleItems[6].m_Label, Sj("しゅうりょう"));
  // The ranking names are not stored before 674: they keep their defaults.
  EXPECT_EQ(d.m_RankingModeNames.size(), 4u);
}

TEST(SystemData, TruncatedFileFails) {
  cSystemData src;
  std::string bytes = src.SaveBytes();
  // Cuts after the first word, inside the data, at the middle and one byte before the end; each
  // must make LoadBytes fail.
  for (size_t cut : {size_t(4), size_t(30), bytes.size() / 2, bytes.size() - 1}) {
    cSystemData d;
    EXPECT_FALSE(d.LoadBytes(std::string_view(bytes).substr(0, cut))) << cut;
  }
}
