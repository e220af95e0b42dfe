// Stage files of older (and newer) versions. The files are made by our own writers at
// the older layout (SaveBytes(version) writes exactly the members that version stored),
// then read by the loader as a file of that version.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/stage_file.h"
#include "authoring/stage_builder.h"
#include "test_support.h"

using testing_support::HeadlessEnv;

namespace {

void PutI32(std::string& bytes, size_t pos, int32_t v) { std::memcpy(bytes.data() + pos, &v, 4); }

cStageLoad Load(const std::string& bytes, cStage& s) {
  return LoadStageBytes(bytes, "data\\stg4\\old.stg4_000", s);
}

// A stage whose header holds no constructor default anywhere the upgrades look.
cStage UnusualStage() {
  cStageBuilder b(12, 8);
  b.Player(1, 1);
  b.VarName(3, "door");
  cStageHeader& h = b.Header();
  h.m_aPlayerCharaBox[0] = 20;
  h.m_aPlayerCharaBox[1] = 22;
  h.m_aPlayerCharaBoxFly[0] = h.m_aPlayerCharaBoxFly[1] = 5;
  h.m_aComCharaBox[0] = 26;
  h.m_aComCharaBox[1] = 28;
  h.m_aComCharaBoxFly[0] = h.m_aComCharaBoxFly[1] = 7;
  h.m_aPlayerCharaBoxBottom[0] = h.m_aPlayerCharaBoxBottom[1] = 1;
  h.m_aComCharaBoxBottom[0] = h.m_aComCharaBoxBottom[1] = 1;
  h.m_nBgmOption = 7;
  h.m_nBgmKeep = 1;
  h.m_nShowStatus = 0;
  h.m_nNoResult = 1;
  h.m_nShowBanner2 = 1;
  for (int i = 0; i < 4; ++i) h.m_aPlayerBlockBox[i] = h.m_aComBlockBox[i] = 9;
  h.m_aPlayerBlockBoxBottom[0] = 0;
  h.m_aPlayerBlockBoxBottom[1] = 1;
  h.m_aPlayerBoxShow[0] = 2;
  h.m_aPlayerBoxColour[0] = 7;
  h.m_aComBlockBoxBottom[0] = h.m_aComBlockBoxBottom[1] = 0;
  h.m_nTimeLimit = 77;  // stored by every version
  cStage s = b.Build();
  s.m_RankingFlags = {1, 1, 1, 1, 1};
  return s;
}

}  // namespace

TEST(StageVersions, EndWordIsCheckedFrom174Only) {
  HeadlessEnv env;
  cStage built = UnusualStage();
  // 173 stores the end word but nobody checks it: a wrong one still loads.
  std::string v173 = built.SaveBytes(173);
  PutI32(v173, v173.size() - 4, 42);
  cStage a;
  cStageLoad r173 = Load(v173, a);
  EXPECT_TRUE(r173.ok()) << r173.detail;
  EXPECT_EQ(a.m_Header.m_nTimeLimit, 77);
  // 174: the same damage is refused with the system's message and a close request.
  std::string v174 = built.SaveBytes(174);
  PutI32(v174, v174.size() - 4, 42);
  cStage b;
  cStageLoad r174 = Load(v174, b);
  EXPECT_EQ(r174.result, cStageLoad::kDamaged);
  EXPECT_EQ(r174.message, "ステージファイル data\\stg4\\old.stg4_000 が破損しています！");
  EXPECT_FALSE(ReportStageLoad(r174));
  EXPECT_TRUE(CloseRequested());
  // 172 has no end word at all: the file ends after the variable names.
  const std::string v172 = built.SaveBytes(172);
  EXPECT_EQ(v172.size() + 4, built.SaveBytes(173).size());
  cStage c;
  EXPECT_TRUE(Load(v172, c).ok());
}

TEST(StageVersions, OldHeadersKeepDefaultsAndAreUpgraded) {
  struct Case {
    int version;
    std::function<void(const cStage&)> check;
  } cases[] = {
      {154,
       [](const cStage& s) {
         const cStageHeader& h = s.m_Header;
         EXPECT_EQ(h.m_aPlayerCharaBoxFly[0], 20);  // copies of the standing boxes
         EXPECT_EQ(h.m_aPlayerCharaBoxFly[1], 22);
         EXPECT_EQ(h.m_aComCharaBoxFly[0], 26);
         EXPECT_EQ(h.m_aComCharaBoxFly[1], 28);
         for (int i = 0; i < 2; ++i) {
           EXPECT_EQ(h.m_aPlayerCharaBoxBottom[i], 0);
           EXPECT_EQ(h.m_aComCharaBoxBottom[i], 0);
         }
       }},
      {155,
       [](const cStage& s) {
         EXPECT_EQ(s.m_Header.m_aPlayerCharaBoxFly[0], 5);  // stored from 155
         EXPECT_EQ(s.m_Header.m_aComCharaBoxBottom[1], 1);
       }},
      {165, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nBgmOption, 1); }},
      {166, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nBgmOption, 7); }},
      {180,
       [](const cStage& s) {
         EXPECT_EQ(s.m_RankingFlags, (std::vector<int32_t>{1, 1, 1, 0, 0}));
       }},
      {181, [](const cStage& s) { EXPECT_EQ(s.m_RankingFlags, (std::vector<int32_t>{1, 1, 1, 1, 1})); }},
      {182, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nShowStatus, 1); }},
      {183,
       [](const cStage& s) {
         EXPECT_EQ(s.m_Header.m_nShowStatus, 0);
         EXPECT_EQ(s.m_Header.m_nNoResult, 0);
       }},
      {184, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nNoResult, 1); }},
      {198, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nBgmKeep, 0); }},
      {199,
       [](const cStage& s) {
         const cStageHeader& h = s.m_Header;
         EXPECT_EQ(h.m_nBgmKeep, 1);
         const int32_t player[4] = {16, 24, 16, 16}, com[4] = {16, 30, 16, 30};
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(h.m_aPlayerBlockBox[i], player[i]);
           EXPECT_EQ(h.m_aComBlockBox[i], com[i]);
         }
         EXPECT_EQ(h.m_aPlayerBlockBoxBottom[0], 1);
         EXPECT_EQ(h.m_aPlayerBlockBoxBottom[1], 0);
         EXPECT_EQ(h.m_aPlayerBoxShow[0], 0);
         EXPECT_EQ(h.m_aPlayerBoxColour[0], 5);
         EXPECT_EQ(h.m_aComBlockBoxBottom[0], 1);
         EXPECT_EQ(h.m_aComBlockBoxBottom[1], 1);
       }},
      {200,
       [](const cStage& s) {
         EXPECT_EQ(s.m_Header.m_aPlayerBlockBox[0], 9);
         EXPECT_EQ(s.m_Header.m_aPlayerBoxColour[0], 7);
       }},
      {224, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nShowBanner2, 0); }},
      {225, [](const cStage& s) { EXPECT_EQ(s.m_Header.m_nShowBanner2, 1); }},
      {753,
       [](const cStage& s) {
         ASSERT_EQ(s.m_VarNames.size(), static_cast<size_t>(kStageVarNames));
         EXPECT_EQ(s.m_VarNames[3].m_Name, "");  // the stored names are not taken
       }},
      {754, [](const cStage& s) { EXPECT_EQ(s.m_VarNames[3].m_Name, "door"); }},
  };
  const cStage built = UnusualStage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    cStage copy = built;
    const std::string bytes = copy.SaveBytes(c.version);
    cStage s;
    cStageLoad r = Load(bytes, s);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(s.m_Header.m_nTimeLimit, 77);
    c.check(s);
    // Whatever was read, it is written back in the current layout.
    cStage again;
    ASSERT_TRUE(Load(s.SaveBytes(), again).ok());
    EXPECT_EQ(again.SaveBytes(), s.SaveBytes());
  }
}

namespace {

// A stage whose player carries one character with the values the upgrades change, a
// block and an item on the shot sheet, and a flow with a trigger, a condition and a
// shot block.
struct OldDefs {
  int version;
  cStage loaded;
  const cCharaDef& Player() const { return loaded.m_Charas[0]; }
  const cFlow& Flow(size_t i) const { return loaded.m_Charas[0].m_Flows[i]; }
};

cStage DefsStage(int trigger, int group) {
  cStageBuilder b(12, 8);
  cCharaDef& p = b.Player(1, 1);
  p.m_nDefence = 9;
  p.m_nStartEffectMode = 2;
  p.m_nDefeatEffectMode = 1;
  p.m_nHitRange = 2;
  p.m_nAutoScrollSync = 1;
  p.m_Switches.assign(30, 0);  // rows of older files are shorter
  cFlowMaker flow = FlowOn(trigger).Group(group).When(VarCond(1, 0, 2, 3));
  cCond kind5;
  kind5.m_nKind = 5;
  flow.When(kind5);
  cEdShot shot;
  shot.m_nReference = 4;
  shot.m_nFormationDistance = 0;
  shot.m_nUnused55 = 6;
  shot.m_nUnused56 = 1;
  cFlowCmd cmd = ShotCmd(shot, 1);
  cmd.m_CondList.emplace();
  cmd.m_CondList->m_nUse = 1;
  cmd.m_CondList->m_Conds.push_back(VarCond(2, 0, 0, 1));
  flow.Then(cmd);
  b.Flow(flow);
  cBlockDef& block = b.Block(3, 3, 1);
  block.m_nGraphicKind = 3;
  block.m_nGraphic2 = 5;
  cBlockDef& capped = b.Block(4, 3, 1);
  capped.m_nGraphicKind = 3;
  capped.m_nGraphic2 = 119;
  cItemDef item = ItemDefOf(10);
  item.m_nGraphicKind = 3;
  b.Item(5, 3, item);
  return b.Build();
}

OldDefs LoadAs(int version, int trigger = 1, int group = 0) {
  OldDefs d{version, {}};
  cStage built = DefsStage(trigger, group);
  cStageLoad r = Load(built.SaveBytes(version), d.loaded);
  EXPECT_TRUE(r.ok()) << version << ": " << r.detail;
  return d;
}

}  // namespace

TEST(StageVersions, ObjectDefinitionsAreUpgradedAtTheirThresholds) {
  {
    OldDefs d = LoadAs(218);
    EXPECT_EQ(d.loaded.m_Blocks[0].m_nGraphic2, 6);  // the shot sheet moved up by one
    EXPECT_EQ(d.loaded.m_Blocks[1].m_nGraphic2, 119);  // but not past its last cell
    EXPECT_EQ(d.loaded.m_Items[0].m_nGraphic, 11);
  }
  {
    OldDefs d = LoadAs(219);
    EXPECT_EQ(d.loaded.m_Blocks[0].m_nGraphic2, 5);
    EXPECT_EQ(d.loaded.m_Items[0].m_nGraphic, 10);
  }
  struct Case {
    int version;
    int32_t defence;
    uint8_t switch24, switch27, startMode, defeatMode, hitRange, autoScrollSync;
  } cases[] = {
      // version  defence sw24 sw27 modes  hitRange sync
      {167, 0, 1, 1, 0, 0, 0, 0},
      {168, 9, 1, 0, 0, 0, 0, 0},
      {195, 9, 1, 0, 0, 0, 0, 0},
      {196, 9, 1, 0, 2, 1, 0, 0},
      {200, 9, 1, 0, 2, 1, 0, 0},
      {201, 9, 0, 0, 2, 1, 3, 0},  // a range above 1 moved up by one before 206
      {205, 9, 0, 0, 2, 1, 3, 0},
      {206, 9, 0, 0, 2, 1, 2, 0},
      {209, 9, 0, 0, 2, 1, 2, 0},
      {210, 9, 0, 0, 2, 1, 2, 1},
      {772, 9, 0, 0, 2, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    OldDefs d = LoadAs(c.version);
    const cCharaDef& p = d.Player();
    EXPECT_EQ(p.m_Switches.size(), 37u);  // widened to today's row
    EXPECT_EQ(p.m_nDefence, c.defence);
    EXPECT_EQ(p.m_Switches[24], c.switch24);
    EXPECT_EQ(p.m_Switches[27], c.switch27);
    EXPECT_EQ(p.m_nStartEffectMode, c.startMode);
    EXPECT_EQ(p.m_nDefeatEffectMode, c.defeatMode);
    EXPECT_EQ(p.m_nHitRange, c.hitRange);
    EXPECT_EQ(p.m_nAutoScrollSync, c.autoScrollSync);
  }
}

TEST(StageVersions, FlowsAreUpgradedAtTheirThresholds) {
  struct Case {
    int version, trigger, group;
    int8_t wantTrigger, wantGroup;
  } triggers[] = {
      {131, 11, 2, 14, 0},  // +1 (after 10), group dropped, +2 (after 4)
      {132, 11, 2, 13, 0},
      {162, 5, 2, 7, 0},
      {163, 5, 2, 7, 2},
      {164, 5, 2, 5, 2},
      {761, 18, 2, 21, 2},
      {762, 18, 2, 18, 2},
      {761, 17, 2, 17, 2},
  };
  for (const Case& c : triggers) {
    SCOPED_TRACE(testing::Message() << c.version << " trigger " << c.trigger);
    OldDefs d = LoadAs(c.version, c.trigger, c.group);
    EXPECT_EQ(d.Flow(0).m_nTrigger, c.wantTrigger);
    EXPECT_EQ(d.Flow(0).m_nGroup, c.wantGroup);
  }
  // Conditions, shot blocks and the command's condition block.
  struct Blocks {
    int version;
    int8_t condKind;
    uint8_t reference, unused56;
    bool condList;
    size_t condListConds;
  } blocks[] = {
      {159, 7, 0, 6, false, 0},  // kinds from 5 up moved by two; unused56 copied from unused55
      {160, 5, 0, 6, false, 0},
      {197, 5, 0, 1, false, 0},
      {671, 5, 4, 1, false, 0},
      {763, 5, 4, 1, false, 0},
      {764, 5, 4, 1, true, 0},  // the block is stored from 764, its conditions from 766
      {766, 5, 4, 1, true, 1},
  };
  for (const Blocks& c : blocks) {
    SCOPED_TRACE(c.version);
    OldDefs d = LoadAs(c.version);
    const cFlow& f = d.Flow(0);
    ASSERT_EQ(f.m_Conds.size(), 2u);
    EXPECT_EQ(f.m_Conds[1].m_nKind, c.condKind);
    ASSERT_EQ(f.m_Cmds.size(), 1u);
    const cFlowCmd& cmd = f.m_Cmds[0];
    ASSERT_TRUE(cmd.m_Shot);
    EXPECT_EQ(cmd.m_Shot->m_nReference, c.reference);
    EXPECT_EQ(cmd.m_Shot->m_nUnused56, c.unused56);
    EXPECT_EQ(cmd.m_Shot->m_nFormationDistance, 1);  // a formation distance of 0 is never kept
    ASSERT_EQ(cmd.m_CondList.has_value(), c.condList);
    if (c.condList) {
      EXPECT_EQ(cmd.m_CondList->m_Conds.size(), c.condListConds);
    }
  }
}

TEST(StageVersions, AVersionAbove772UsesTheCurrentLayout) {
  HeadlessEnv env;
  cStage built = UnusualStage();
  std::string bytes = built.SaveBytes();
  PutI32(bytes, 0, 800);
  cStage s;
  cStageLoad r = Load(bytes, s);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(r.version, 800);
  EXPECT_EQ(s.SaveBytes(), built.SaveBytes());  // written back as 772
  EXPECT_FALSE(CloseRequested());
  // A newer header with one member more than we know: the out-of-range report, a
  // close request and a refused file, not a read past the layout.
  PutI32(bytes, 4, static_cast<int32_t>(cStageHeader().DescribeLayout(kProgramVersion).fields.size() + 1));
  cStage t;
  cStageLoad more = Load(bytes, t);
  EXPECT_EQ(more.result, cStageLoad::kUnreadable);
  EXPECT_TRUE(CloseRequested());
  EXPECT_NE(env.ReportText().find("err V["), std::string::npos);
}

TEST(StageVersions, HitCheckLevelIsKeptAsStoredAndUsedClamped) {
  struct Case {
    int level, subSteps;
    bool reported;
  } cases[] = {{1, 1, false}, {10, 10, false}, {11, 1, false}, {19, 9, false},
               {0, 1, true},  {20, 10, true},  {-3, 1, true},  {500, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    HeadlessEnv env;
    cStageBuilder b(12, 8);
    b.Player(1, 1);
    b.Header().m_nHitCheckLevel = c.level;
    cStage s;
    ASSERT_TRUE(Load(b.Build().SaveBytes(), s).ok());
    EXPECT_EQ(s.m_Header.m_nHitCheckLevel, c.level);
    EXPECT_EQ(s.m_Header.DeriveHitCheck(), c.subSteps);
    EXPECT_EQ(s.m_Header.m_nHitCheckLevel, c.level);
    EXPECT_EQ(env.ReportText().find("hit-check level") != std::string::npos, c.reported);
    // Written back as stored.
    cStage again;
    ASSERT_TRUE(Load(s.SaveBytes(), again).ok());
    EXPECT_EQ(again.m_Header.m_nHitCheckLevel, c.level);
  }
}
