// Ranking tables: placing and entering runs, the kind cursor, the clear-time text, the
// file's normalising for every version, and the ranking file names.
#include "data/ranking.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/text_codec.h"
#include "test_support.h"

using testing_support::ScratchDir;

TEST(Ranking, TiesRankBelowAndTablesKeepTheirSizeAndOrder) {
  cRankingSet set;
  ASSERT_EQ(set.m_aTables.size(), 5u);
  EXPECT_EQ(set.m_aTables[RANK_SCORE].m_bDescending, 1);
  EXPECT_EQ(set.m_aTables[RANK_CLEAR_TIME].m_bDescending, 0);
  cRankingTable& score = set.m_aTables[RANK_SCORE];
  EXPECT_EQ(FindRankPosition(score, 0), 0);  // a new table: the first run takes place 0
  for (int v : {500, 900, 100, 700, 300, 900, 500, 800, 200, 600}) InsertRankEntry(score, "abc", v);
  // 900 900 800 700 600 500 500 300 200 100: a tie with place 1 goes after both 900s.
  EXPECT_EQ(FindRankPosition(score, 900), 2);
  EXPECT_EQ(FindRankPosition(score, 500), 7);
  InsertRankEntry(score, "new", 500);
  EXPECT_EQ(score.m_aEntries[7].m_strName, "new");
  EXPECT_EQ(score.m_aEntries[6].m_strName, "abc");
  ASSERT_EQ(score.m_aEntries.size(), 20u);
  for (int i = 0; i < 9; ++i) InsertRankEntry(score, "x", 1000 + i);
  EXPECT_EQ(FindRankPosition(score, 50), -1);  // 20 places filled, 50 beats none
  const std::vector<cRankingEntry> before = score.m_aEntries;
  InsertRankEntry(score, "no", 50);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(score.m_aEntries[i].m_nValue, before[i].m_nValue);
  // The clear time keeps the smallest first.
  cRankingTable& time = set.m_aTables[RANK_CLEAR_TIME];
  for (int v : {3000, 1000, 2000}) InsertRankEntry(time, "t", v);
  EXPECT_EQ(time.m_aEntries[0].m_nValue, 1000);
  EXPECT_EQ(time.m_aEntries[2].m_nValue, 3000);
  EXPECT_EQ(time.m_aEntries[3].m_bUsed, 0);
}

TEST(Ranking, ClearTimeText) {
  EXPECT_EQ(FormatClearTime(12345), "02:03.45");
  EXPECT_EQ(FormatClearTime(6000), "01:00.00");
  EXPECT_EQ(FormatClearTime(600000), "100:00.00");
  EXPECT_EQ(FormatClearTime(0), "00:00.00");
}

TEST(Ranking, KindCursorSkipsKindsSwitchedOff) {
  const std::vector<uint8_t> kinds = {0, 1, 0, 1, 0};
  int32_t c = 0;
  SelectRankingKind(kinds, c, 0);
  EXPECT_EQ(c, 1);
  SelectRankingKind(kinds, c, 1);
  EXPECT_EQ(c, 3);
  SelectRankingKind(kinds, c, 1);
  EXPECT_EQ(c, 1);  // wraps
  SelectRankingKind(kinds, c, -1);
  EXPECT_EQ(c, 3);
  int32_t untouched = 2;
  SelectRankingKind({0, 0, 0, 0, 0}, untouched, 1);
  EXPECT_EQ(untouched, 2);
}

TEST(Ranking, FilesOfAnyVersionAreFiveTablesOfTwenty) {
  // Version 180 with three tables of 25 places and a long name.
  cRankingSet old;
  old.m_aTables.resize(3);
  old.m_aTables[2].m_bDescending = 0;
  old.m_aTables[0].m_aEntries.resize(25);
  old.m_aTables[0].m_aEntries[0].m_bUsed = 1;
  old.m_aTables[0].m_aEntries[0].m_strName = Utf8ToSjis("あいうえお");
  cRankingSet back;
  ASSERT_TRUE(back.LoadBytes(old.SaveBytes(180)));
  ASSERT_EQ(back.m_aTables.size(), 5u);
  EXPECT_EQ(back.m_aTables[3].m_bDescending, 1);
  EXPECT_EQ(back.m_aTables[4].m_bDescending, 1);
  EXPECT_EQ(back.m_aTables[2].m_bDescending, 0);
  for (const cRankingTable& t : back.m_aTables) EXPECT_EQ(t.m_aEntries.size(), 20u);
  EXPECT_EQ(back.m_aTables[0].m_aEntries[0].m_strName, Utf8ToSjis("あいう"));
  // A newer file with seven tables: cut to five, flags as stored.
  cRankingSet many;
  many.m_aTables.resize(7);
  many.m_aTables[3].m_bDescending = 0;
  ASSERT_TRUE(back.LoadBytes(many.SaveBytes()));
  EXPECT_EQ(back.m_aTables.size(), 5u);
  EXPECT_EQ(back.m_aTables[3].m_bDescending, 0);
  // A count beyond the file's bytes is refused; a missing file gives new tables.
  std::string bytes = cRankingSet().SaveBytes();
  const int32_t huge = 1 << 28;
  std::memcpy(bytes.data() + 12, &huge, 4);  // version, the set's two counts, then the table count
  cRankingSet refused;
  EXPECT_FALSE(refused.LoadBytes(bytes));
  ScratchDir dir;
  cRankingSet loaded;
  loaded.m_aTables.clear();
  EXPECT_FALSE(LoadRankingFile(dir / "none.stg4rkg", loaded));
  EXPECT_EQ(loaded.m_aTables.size(), 5u);
}

TEST(Ranking, FileNamesByModeAndNaming) {
  const int32_t none[3] = {0, 0, 0};
  EXPECT_EQ(RankingFilePath("u", 1, "data\\stg4\\c01-1.stg4", none), std::filesystem::path("u/challenge/c01-1.stg4rkg"));
  EXPECT_EQ(RankingFilePath("u", 2, "data\\stg4\\a.stg4_000", none), std::filesystem::path("u/free/a.stg4_000rkg"));
  const int32_t naming[3] = {1, 5, 2};
  EXPECT_EQ(RankingFilePath("u", 0, "data\\stg4\\w.stg4", naming), std::filesystem::path("u/story/w.stg4_c005_2rkg"));
  EXPECT_TRUE(RankingFilePath("u", 3, "data\\stg4\\w.stg4", none).empty());
}
