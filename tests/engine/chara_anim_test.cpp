#include "engine/chara_anim.h"

#include <gtest/gtest.h>

#include "authoring/demo_stages.h"
#include "authoring/project_builder.h"
#include "base/report.h"
#include "data/database.h"
#include "engine/stage_setup.h"
#include "scenes/stage_play.h"
#include "engine/flow_fixture.h"
#include "engine/stage_dump.h"

using namespace flow_test;

namespace {
constexpr int kPosRight = 2;

cAnimeRecord Anime(std::vector<std::array<int32_t, 3>> steps) {
  cAnimeRecord a;
  a.m_Steps.clear();
  for (const auto& s : steps) {
    cAnimeStepRecord r;
    r.m_nValue = s[0];
    r.m_nTime = s[1];
    r.m_nLock = s[2];
    a.m_Steps.push_back(r);
  }
  return a;
}

// The animation sets and animations of the tests, in place of the project's for the
// test's life.
struct AnimDb {
  std::vector<cAnimeSetRecord> sets = Database().m_AnimeSets;
  std::vector<cAnimeRecord> animes = Database().m_Animes;
  AnimDb() {
    cAnimeSetRecord s0;
    s0.m_nOffsetA = s0.m_nOffsetB = 0;
    s0.m_nOffsetC = 100;
    // stand, walk, hover, flying move (times in tenths: 6 frames each)
    s0.m_Animes = {Anime({{9, 1, 0}}), Anime({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}), Anime({{20, 1, 0}}),
                   Anime({{21, 1, 0}, {22, 1, 0}})};
    cAnimeSetRecord s1 = s0;
    s1.m_nOffsetC = 0;
    s1.m_Animes[0] = Anime({{60, 1, 0}});
    Database().m_AnimeSets = {s0, s1};
    Database().m_Animes = {
        cAnimeRecord("none"),
        Anime({{40, 1, 0}, {41, 100, 1}}),  // 1: a tenth of lead-in, then a long pose
        Anime({{45, 100, 1}}),              // 2: a pose with no lead-in
        Anime({{50, 2, 1}}),                // 3: a jump pose of two tenths
        Anime({{30, 1, 0}, {31, 1, 1}}),    // 4: lead-in, then a pose of a tenth
    };
    Database().BuildRuntimeTables();
  }
  ~AnimDb() {
    Database().m_AnimeSets = sets;
    Database().m_Animes = animes;
    Database().BuildRuntimeTables();
  }
};

cFlowCmd WithAnime(cFlowCmd c, int number) {
  c.m_nAnimation = static_cast<int16_t>(number);
  return c;
}

// Runs of equal patterns: (pattern, frames).
std::vector<std::pair<int, int>> Runs(const std::vector<int>& v) {
  std::vector<std::pair<int, int>> out;
  for (int x : v) {
    if (!out.empty() && out.back().first == x) ++out.back().second;
    else out.emplace_back(x, 1);
  }
  return out;
}
}  // namespace

TEST(CharaAnim, WalkingShowsTheSetsWalkFramesInOrderThenStands) {
  AnimDb db;
  for (int level : {1, 3}) {
    World t(level);
    cFlow walk = FlowOn(0, {MoveCmd(3, 30, 1)});
    walk.m_KeySteps.push_back(KeyHeld({kPosRight}));
    walk.m_nKeyRepeat = 1;
    t.Add(3, 12, 0, {walk});
    ASSERT_TRUE(t.Start());
    for (int i = 0; i < 20; ++i) t.Frame();
    EXPECT_EQ(CharaPattern(t.Player()), 9);
    std::vector<int> shown;
    for (int i = 0; i < 40; ++i) {
      t.Frame(kDirRight);
      shown.push_back(CharaPattern(t.Player()));
    }
    // The walk carries on across the repeated move commands: never back to its start.
    const auto runs = Runs(shown);
    ASSERT_GE(runs.size(), 6u) << "level " << level;
    EXPECT_EQ(runs[0], std::make_pair(1, 5));
    for (size_t k = 1; k + 1 < runs.size(); ++k) {
      EXPECT_EQ(runs[k].first, static_cast<int>(k % 3) + 1) << "level " << level << " run " << k;
      EXPECT_EQ(runs[k].second, 6) << "level " << level << " run " << k;
    }
    // The move under way runs its tenth out, then it stands.
    for (int i = 0; i < 6; ++i) t.Frame();
    EXPECT_EQ(CharaPattern(t.Player()), 9);
  }
}

TEST(CharaAnim, FlyingUsesHoverAndFlyingMoveWithItsOffset) {
  AnimDb db;
  World t;
  t.Add(3, 12, 0);
  t.Add(10, 5, 1, {FlowOn(0, {WaitCmd(2), MoveCmd(3, 10, 2)})});
  t.d.charas[1].m_nFlying = 1;
  ASSERT_TRUE(t.Start());
  std::vector<int> shown;
  for (int i = 0; i < 26; ++i) {
    t.Frame();
    shown.push_back(CharaPattern(t.Com(0)));
  }
  // Hovering while it waits, its flying move while it moves; both with offset C.
  const auto runs = Runs(shown);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 120);
  EXPECT_EQ(runs[1].first, 121);
  EXPECT_EQ(runs[2].first, 122);
  // Made to stand, it shows its standing animation without the flying offset.
  t.w.SetFlying(t.Com(0), false);
  t.Com(0).m_bAnimWalk = t.Com(0).m_bAnimMoved = false;
  ChooseMoveAnim(t.Com(0));
  TickAnims(t.Com(0), true);
  EXPECT_EQ(CharaPattern(t.Com(0)), 9);
}

TEST(CharaAnim, JumpCommandShowsItsAnimationWhileRisingThenItEnds) {
  AnimDb db;
  World t;
  cFlow jump = FlowOn(0, {WithAnime(Cmd(10, {0, 0, 4, 0, 0}, 1), 3)});
  jump.m_KeySteps.push_back(KeyHeld({11}));
  t.Add(3, 12, 0, {jump});
  ASSERT_TRUE(t.Start());
  for (int i = 0; i < 20; ++i) t.Frame();
  std::vector<int> shown;
  for (int i = 0; i < 20; ++i) {
    t.Frame(0, i == 0 ? 1 : 0);
    shown.push_back(CharaPattern(t.Player()));
  }
  // Its one pose lasts its two tenths (a jump does not hold it longer; the tick that
  // reaches the end code takes it away), then it is gone.
  const auto runs = Runs(shown);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0], std::make_pair(50, 11));
  EXPECT_EQ(runs[1].first, 9);
  EXPECT_TRUE(t.Player().m_Playbacks.empty());
}

TEST(CharaAnim, AnimationCommandIsTaggedAndGoesWithItsFlow) {
  AnimDb db;
  struct Case {
    int op;
    bool kept;  // the playback of the flow operated on is still there
  };
  // End and permanent stop take it away; a pause after its lead-in (an animation command
  // holds nothing) takes it away too; a pause in its lead-in freezes it.
  for (const Case& k : {Case{1, false}, Case{5, false}, Case{2, false}}) {
    World t;
    cFlow a = FlowOn(0, {Cmd(28, {1}, 0), WaitCmd(100)});
    a.m_nId = 5;
    cFlow b = FlowOn(0, {Cmd(28, {2}, 0), WaitCmd(100)});
    b.m_nId = 6;
    cFlow c = FlowOn(0, {WaitCmd(2), Cmd(16, {k.op, 2, 5, 0}, 0), WaitCmd(100)});
    t.Add(3, 12, 0, {a, b, c});
    ASSERT_TRUE(t.Start());
    t.Frame();
    cChara& p = t.Player();
    cCharaFlows& cf = t.Flows(p);
    ASSERT_EQ(p.m_Playbacks.size(), 2u);
    EXPECT_EQ(p.m_Playbacks[0].tag, cf.m_Runs[0].instanceId);
    EXPECT_EQ(p.m_Playbacks[1].tag, cf.m_Runs[1].instanceId);
    // The newest playback shows.
    EXPECT_EQ(CharaPattern(p), 45);
    auto going = [&] { return cf.m_Runs[0].running && !cf.m_Runs[0].paused && !cf.m_Runs[0].stopped; };
    for (int i = 0; i < 30 && going(); ++i) t.Frame();
    ASSERT_FALSE(going()) << "op " << k.op;
    size_t left = 0;
    for (const sAnimPlayback& pb : p.m_Playbacks) left += pb.tag == cf.m_Runs[0].instanceId;
    EXPECT_EQ(left, k.kept ? 1u : 0u) << "op " << k.op;
    ASSERT_FALSE(p.m_Playbacks.empty());
    EXPECT_EQ(p.m_Playbacks.back().tag, cf.m_Runs[1].instanceId) << "the other flow's playback stays";
  }
}

TEST(CharaAnim, PlannedPoseLinesUpWithItsCommandAndFreezesWithItsFlow) {
  AnimDb db;
  World t;
  // Animation 1 has a tenth of lead-in: it starts a tenth before its command (at 3
  // tenths), and its pose is held for the command's 4 tenths.
  cFlow f = FlowOn(0, {WaitCmd(3), WithAnime(WaitCmd(4), 1), WaitCmd(100)});
  f.m_nId = 7;
  t.Add(3, 12, 0, {f});
  ASSERT_TRUE(t.Start());
  std::vector<int> shown;
  for (int i = 0; i < 30; ++i) {
    t.Frame();
    shown.push_back(CharaPattern(t.Player()));
  }
  const auto runs = Runs(shown);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], std::make_pair(9, 12));   // frames 1..12: standing
  EXPECT_EQ(runs[1], std::make_pair(40, 5));   // the lead-in from update 12
  EXPECT_EQ(runs[2], std::make_pair(41, 13));  // the pose as the command starts (frame 18)
  ASSERT_EQ(t.Player().m_Playbacks.size(), 1u);
  {
    const sAnimPlayback& pb = t.Player().m_Playbacks[0];
    EXPECT_TRUE(pb.planned);
    EXPECT_LE(pb.leadLeft, 0);
    EXPECT_EQ(pb.hold, 24);
  }
  // Paused while its command still holds the pose: it freezes, and goes on when resumed.
  cCharaFlows& cf = t.Flows(t.Player());
  t.e->FlowControl(t.w, t.Player(), cf, cf.m_Runs[0], {2, 0, 0, 0});
  ASSERT_EQ(t.Player().m_Playbacks.size(), 1u);
  const int count = t.Player().m_Playbacks[0].anim.Counter();
  for (int i = 0; i < 10; ++i) t.Frame();
  EXPECT_TRUE(t.Player().m_Playbacks[0].frozen);
  EXPECT_EQ(t.Player().m_Playbacks[0].anim.Counter(), count);
  EXPECT_EQ(CharaPattern(t.Player()), 41);
  t.e->FlowControl(t.w, t.Player(), cf, cf.m_Runs[0], {3, 0, 0, 0});
  t.Frame();
  EXPECT_FALSE(t.Player().m_Playbacks[0].frozen);
  EXPECT_EQ(t.Player().m_Playbacks[0].anim.Counter(), count + 1);
  // Its pose lasts its own 100 tenths plus the hold; once the hold has run out, a pause
  // takes it away instead.
  for (int i = 0; i < 30; ++i) t.Frame();
  EXPECT_EQ(CharaPattern(t.Player()), 41);
  t.e->FlowControl(t.w, t.Player(), cf, cf.m_Runs[0], {2, 0, 0, 0});
  EXPECT_TRUE(t.Player().m_Playbacks.empty());
  EXPECT_EQ(CharaPattern(t.Player()), 9);
}

TEST(CharaAnim, TimelinePlanning) {
  AnimDb db;
  struct Case {
    std::vector<int> waits;  // tenths of each command before the animated one
    int S;
    int start, skip, lead;
  };
  // Animation 1: 6 frames of lead-in. Animation on a command at 3 tenths (18 frames):
  // starts 6 frames before it; at 0: starts at once with its lead-in skipped; at half a
  // tenth's worth of updates (S = 2, 6 updates): half the lead-in is skipped. Commands
  // of no time add nothing to where the later ones start.
  for (const Case& k : {Case{{3}, 1, 12, 0, 6}, Case{{}, 1, 0, 6, 0}, Case{{3}, 2, 24, 0, 6},
                        Case{{1}, 2, 0, 0, 6}, Case{{0}, 1, 0, 6, 0}, Case{{0, 3, 0}, 1, 12, 0, 6},
                        Case{{0, 0, 1}, 2, 0, 0, 6}}) {
    std::vector<cFlowCmd> cmds;
    std::vector<int> durations;
    for (int w : k.waits) {
      cmds.push_back(WaitCmd(w));
      durations.push_back(w * 6 * k.S);
    }
    cmds.push_back(WithAnime(WaitCmd(4), 1));
    durations.push_back(4 * 6 * k.S);
    const auto plan = PlanAnimTimeline(cmds, durations, k.S);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].start, k.start);
    EXPECT_EQ(plan[0].skip, k.skip);
    EXPECT_EQ(plan[0].lead, k.lead);
    EXPECT_EQ(plan[0].hold, 24);
    EXPECT_TRUE(plan[0].lengthen);
  }
  // A concurrent command before it takes no place on the timeline; jumps and swords do
  // not hold the pose; an animation that does not exist is not planned.
  cFlowCmd conc = WaitCmd(5);
  conc.m_nConcurrent = 1;
  const auto plan = PlanAnimTimeline({conc, WithAnime(Cmd(12, {}, 2), 2), WithAnime(WaitCmd(1), 99)},
                                     {30, 12, 6}, 1);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].start, 0);
  EXPECT_FALSE(plan[0].lengthen);
}

TEST(CharaAnim, GraphicAndAnimationSetCommands) {
  AnimDb db;
  World t;
  t.Add(3, 12, 0, {FlowOn(0, {Cmd(26, {1, 3, 7}, 0), Cmd(27, {1}, 0), Cmd(27, {99}, 0), WaitCmd(100)})});
  ASSERT_TRUE(t.Start());
  t.Frame();
  EXPECT_EQ(CharaPattern(t.Player()), 7 + 9);  // the new offset at once
  for (int i = 0; i < 10; ++i) t.Frame();
  const cChara& p = t.Player();
  EXPECT_EQ(p.m_Info.m_nGraphic, 3);
  EXPECT_EQ(p.m_Info.m_nGraphicKind, 1);
  EXPECT_EQ(p.m_Info.m_nPatternOffset, 7);
  // Set 1 stands with 60; a set that does not exist changes nothing.
  EXPECT_EQ(p.m_Info.m_nAnimeSet, 1);
  EXPECT_EQ(CharaPattern(p), 67);
}

TEST(CharaAnim, DamagedAnimationDataStaysInsideItsLists) {
  AnimDb db;
  // A set animation with no steps, one jumping to an animation the set lacks, and a
  // command animation that is only an end code.
  Database().m_AnimeSets[0].m_Animes[0].m_Steps.clear();
  Database().m_AnimeSets[0].m_Animes[1] = Anime({{5, 1, 0}, {-3, 1, 0}});
  Database().m_Animes[2] = Anime({{-4, 1, 0}});
  Database().BuildRuntimeTables();
  World t;
  cFlow walk = FlowOn(0, {MoveCmd(3, 30, 1), Cmd(28, {2}, 0), Cmd(28, {77}, 0)});
  t.Add(3, 12, 0, {walk});
  ASSERT_TRUE(t.Start());
  for (int i = 0; i < 60; ++i) t.Frame();
  EXPECT_FALSE(CloseRequested());
  EXPECT_TRUE(t.Player().m_Playbacks.empty());
  EXPECT_GE(CharaPattern(t.Player()), 0);
}

TEST(CharaAnim, DemoHeroWalksAndJumpsWithTheDemosAnimations) {
  const cDatabase saved = Database();
  Database() = DemoProject().Database();
  Database().BuildRuntimeTables();
  cStagePlay play(MakeStageDesc(DemoStage(0)));
  play.m_bFixedSeed = true;
  auto frame = [&](uint16_t dir, uint16_t buttons) {
    sFrameInput in;
    in.dir = dir;
    in.buttons = buttons;
    play.Frame(in);
    return CharaPattern(*play.m_World.Player());
  };
  for (int i = 0; i < 60; ++i) frame(0, 0);
  EXPECT_EQ(frame(0, 0), 0);
  std::vector<int> walk;
  for (int i = 0; i < 30; ++i) walk.push_back(frame(kDirRight, 0));
  const auto runs = Runs(walk);
  ASSERT_GE(runs.size(), 4u);
  for (size_t k = 0; k + 1 < runs.size(); ++k) EXPECT_EQ(runs[k].first, k % 2 ? 2 : 1) << k;
  std::vector<int> jump;
  for (int i = 0; i < 10; ++i) frame(0, 0);
  for (int i = 0; i < 30; ++i) jump.push_back(frame(0, i < 3 ? 1 : 0));
  EXPECT_EQ(Runs(jump)[0], std::make_pair(3, 17));  // the jump pose, three tenths
  Database() = saved;
}
