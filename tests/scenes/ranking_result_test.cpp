// Registering a finished run: the places it finds in the kinds both the mode and the
// stage take part in, one registration per run, and a write that fails.
#include "scenes/ranking_result.h"

#include <gtest/gtest.h>

#include "scenes/mode_flow.h"
#include "scenes/scene_support.h"
#include "scenes/stage_play.h"
#include "test_support.h"

using testing_support::ScratchDir;

using scene_support::SampleDesc;
using scene_support::sSoundLog;

TEST(StageRanking, RegistersOncePerRunInTheKindsTakingPart) {
  testing_support::HeadlessEnv env;
  sSoundLog log;
  ScratchDir dir;
  cStagePlay play(SampleDesc());
  play.m_bFixedSeed = true;
  for (int i = 0; i < 200; ++i) play.Frame({});
  play.m_World.m_nScore = 1234;
  const std::filesystem::path file = dir / "free" / "sample.stg4_000rkg";
  cStageRanking r;
  // The mode shows score and clear time; the stage takes part in all but the clear time.
  r.Begin(file, play, {1, 0, 1, 0, 0}, {1, 1, 0, 1, 1});
  EXPECT_EQ(r.Place(RANK_SCORE), 0);
  EXPECT_EQ(r.Place(RANK_CLEAR_TIME), -1);
  EXPECT_EQ(r.Place(RANK_HP_LEFT), -1);
  EXPECT_EQ(r.Value(RANK_SCORE), 1234);
  EXPECT_EQ(r.Value(RANK_CLEAR_TIME), static_cast<int32_t>(play.m_World.m_nFrame * 100 / 60));
  ASSERT_TRUE(r.NewRecord());
  EXPECT_TRUE(r.Register("abc"));
  EXPECT_FALSE(r.Register("abc"));  // once per run
  EXPECT_EQ(log.sounds, std::vector<int>{16});
  cRankingSet saved;
  ASSERT_TRUE(LoadRankingFile(file, saved));
  EXPECT_EQ(saved.m_aTables[RANK_SCORE].m_aEntries[0].m_nValue, 1234);
  EXPECT_EQ(saved.m_aTables[RANK_SCORE].m_aEntries[0].m_strName, "abc");
  EXPECT_EQ(saved.m_aTables[RANK_CLEAR_TIME].m_aEntries[0].m_bUsed, 0);

  // A tie with the entered run ranks below it; a file that cannot be written plays sound
  // 3 and leaves a note, and the run still counts as registered.
  dir.Write("blocked", "x");
  cStageRanking again;
  again.Begin(file, play, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 1});
  EXPECT_EQ(again.Place(RANK_SCORE), 1);
  log.sounds.clear();
  cStageRanking failing;
  failing.Begin(dir / "blocked" / "x.stg4rkg", play, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1});
  EXPECT_FALSE(failing.Register("abc"));
  EXPECT_EQ(log.sounds, (std::vector<int>{16, 3}));
  EXPECT_FALSE(failing.Note().empty());
  EXPECT_TRUE(failing.Registered());
}
