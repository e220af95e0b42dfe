// The same stage, input and seed give the same states frame after frame; the broad
// phase of block-character contacts changes nothing.
#include <gtest/gtest.h>

#include "base/random.h"
#include "app/input_script.h"
#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "scenes/stage_play.h"
#include "engine/stage_setup.h"
#include "engine/stage_dump.h"
#include "engine/patrol_hooks.h"
#include "engine/world_fixture.h"
#include "data/database.h"
#include "data/system_data.h"

namespace {
std::vector<uint64_t> HashRun(const sStageDesc& desc, int frames, bool broad, int* riders = nullptr) {
  GameRandom().Seed(7);
  cPatrolHooks hooks;
  cStageWorld w;
  w.m_bBroadPhase = broad;
  w.SetHooks(&hooks);
  EXPECT_TRUE(w.SetStage(desc));
  std::vector<uint64_t> out;
  for (int f = 0; f < frames; ++f) {
    w.PlayFrame(sFrameInput{static_cast<uint16_t>((f / 50) % 2 ? 2 : 1), static_cast<uint16_t>(f % 3), false});
    out.push_back(HashStageState(w));
    if (riders)
      for (auto& c : w.m_Charas) *riders += c->m_bRiding ? 1 : 0;
  }
  return out;
}
}  // namespace

TEST(Determinism, TenThousandFramesHashTheSame) {
  sStageDesc d = MakeDemoStageDesc();
  std::vector<uint64_t> a = HashRun(d, 10000, true);
  std::vector<uint64_t> b = HashRun(d, 10000, true);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i + 1;
  // Something happened: the states differ over time.
  EXPECT_NE(a[100], a[9999]);
}

TEST(Determinism, BroadPhaseGivesTheSameFrames) {
  sStageDesc d = MakeHeavyStageDesc(300, 120);
  int riders = 0;
  std::vector<uint64_t> plain = HashRun(d, 250, false);
  std::vector<uint64_t> broad = HashRun(d, 250, true, &riders);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], broad[i]) << "frame " << i + 1;
  EXPECT_GT(riders, 100);  // the block characters did carry characters
}

// The hit phase's broad phase meets the same pairs in the same order as the plain loops:
// a crowd in seven factions with body attacks and knock-back, and volleys of shots with
// power and impact, play the same frame by frame, defeats included.
namespace {
std::vector<uint64_t> BattleRun(bool broad, size_t* left) {
  GameRandom().Seed(11);
  sStageDesc d = MakeHeavyStageDesc(300, 20);
  for (auto& c : d.charas) {
    if (c.m_nSide != 1 || c.m_nBlockChara) continue;
    c.m_nMaxLife = 6;
    c.m_nBodyPower = 1;
    c.m_nBodyImpact = 2;
  }
  d.comInvincible = 5;
  d.comBodyInterval = 8;
  cPatrolHooks hooks;
  cStageWorld w;
  w.m_bBroadPhase = broad;
  w.SetHooks(&hooks);
  EXPECT_TRUE(w.SetStage(d));
  uint32_t r = 99;
  auto next = [&r](uint32_t n) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % n;
  };
  std::vector<uint64_t> out;
  for (int f = 0; f < 400; ++f) {
    if (f % 5 == 0)
      for (int k = 0; k < 40; ++k) {
        cShot& s = *w.AddShot();
        s.m_nFaction = static_cast<int>(next(8));
        s.m_dLeft = 320 + next(600 * 32);
        s.m_dTop = 320 + 20 * 32 + next(18 * 32);
        s.Recompute();
        s.m_dOwnVx = static_cast<double>(next(9)) - 4;
        s.m_dOwnVy = static_cast<double>(next(5)) - 2;
        s.m_nLifetime = 200;
        s.m_nPower = 1;
        s.m_nImpact = 1;
        s.m_bPassBlocks = true;
        s.m_bDeleteArea = false;
        s.m_bPierceChara = next(2) == 0;
        s.m_bCollideShots = next(3) == 0;
        s.m_nVanish = 1 + static_cast<int>(next(9));
      }
    w.PlayFrame(sFrameInput{});
    out.push_back(HashStageState(w));
  }
  *left = w.m_Charas.size();
  return out;
}
}  // namespace

TEST(Determinism, HitBroadPhaseGivesTheSameFrames) {
  size_t leftPlain = 0, leftBroad = 0;
  std::vector<uint64_t> plain = BattleRun(false, &leftPlain);
  std::vector<uint64_t> broad = BattleRun(true, &leftBroad);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], broad[i]) << "frame " << i + 1;
  EXPECT_LT(leftBroad, 300u);  // shots and bodies did defeat characters
}

// Any change of behaviour shows here. When a change is meant, run the test, check the
// scenario by hand, and update the hash.
TEST(Determinism, PinnedFinalHashes) {
  struct Case {
    const char* name;
    sStageDesc desc;
    int frames;
    const char* hash;
  };
  std::vector<Case> cases = {
      {"demo", MakeDemoStageDesc(), 600, "52972190df67d002"},
      {"heavy", MakeHeavyStageDesc(200, 60), 300, "4ca80d4e2ad52502"},
  };
  for (Case& k : cases) {
    std::vector<uint64_t> h = HashRun(k.desc, k.frames, true);
    EXPECT_EQ(HashHex(h.back()), k.hash) << k.name;
  }
}

// The sample stage played by its flows (the player's controls, two patrolling walkers)
// through the stage-play state machine, with an input script: frame after frame the
// same, and pinned at the end.
namespace {
std::vector<uint64_t> FlowRun(int frames) {
  // The run is a function of its own inputs: the project data an earlier test left
  // loaded (a whole player run loads the demo's) is put aside for the run.
  const cDatabase savedDb = Database();
  const cSystemData savedSys = SystemData();
  Database() = cDatabase();
  SystemData() = cSystemData();
  struct sRestore {
    const cDatabase& db;
    const cSystemData& sys;
    ~sRestore() {
      Database() = db;
      SystemData() = sys;
    }
  } restore{savedDb, savedSys};
  cInputScript script;
  std::string error;
  EXPECT_TRUE(script.Parse("30 -\n120 right\n1 b1\n30 -\n90 left\n1 left+b1\n60 right\n25 b1\n", error));
  GameRandom().Seed(3);
  cStagePlay play(MakeStageDesc(MakeSampleStage().Build()));
  play.m_bFixedSeed = true;
  std::vector<uint64_t> out;
  for (int f = 0; f < frames; ++f) {
    sFrameInput in;
    script.At(play.m_World.m_nFrame, in.dir, in.buttons);
    play.Frame(in);
    out.push_back(HashStageState(play.m_World));
  }
  return out;
}
}  // namespace

TEST(Determinism, FlowsFrameByFrameAndPinned) {
  std::vector<uint64_t> a = FlowRun(2000), b = FlowRun(2000);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i + 1;
  EXPECT_NE(a[500], a[1999]);  // the walkers keep walking
  EXPECT_EQ(HashHex(a[599]), "075a587c4ffa3328");
  EXPECT_EQ(HashHex(a.back()), "39ff3615949d9e82");
}
