// Summons of characters, items and blocks placed by their formation, parents and
// children, and the take-item command with its palettes.
#include <gtest/gtest.h>

#include "engine/flow_fixture.h"
#include "engine/shots.h"
#include "engine/stage_setup.h"
#include "test_support.h"

using namespace flow_test;

namespace {

constexpr int kLeft = 2, kRight = 3;  // direction codes

int Exec(World& t, cChara& c, const cFlowCmd& cmd) {
  cFlowRun run;
  cCmdRun cr;
  const int type = cmd.m_nFamily == 0 ? cmd.m_nType : cmd.m_nType + 15;
  return t.e->GameCommand(t.w, c, run, cr, cmd, type);
}

// A summon command (13 block, 14 character, 15 item) of palette entry `index`.
cFlowCmd SummonCmd(int type, int palette, int index, int count, int dir, int timeTenths = 0) {
  cEdShot s;
  s.m_nSummonPalette = static_cast<uint8_t>(palette);
  s.m_nSummonIndex = static_cast<int16_t>(index);
  s.m_nCount = static_cast<uint8_t>(count);
  s.m_nFormation = 0;
  s.m_nDirection = static_cast<uint8_t>(dir);
  cFlowCmd c = Cmd(type, {}, timeTenths);
  c.m_Shot = s;
  return c;
}

// Common variable `index` += 1, in the item numbering.
cFlowCmd CountUp(int index) {
  std::vector<int32_t> p(18, 0);
  p[0] = 1;
  p[2] = index;
  p[5] = 1;
  p[7] = 1;
  return ItemCmd(7, p);
}

// Stage palette: one computer character, one item, one block; the common palette one
// item. `itemCmds` is the stage item's list.
std::shared_ptr<sStageScripts> Palettes(std::vector<cFlowCmd> itemCmds = {}) {
  auto s = std::make_shared<sStageScripts>();
  sPaletteDefs& st = s->palettes[1];
  sCharaInfo c;
  c.m_nSide = 1;
  c.m_nGraphic = 1;
  c.m_nMaxLife = 5;
  c.m_nActivation = 3;
  st.charas.push_back(c);
  st.charaFlows.emplace_back();
  sCharaInfo pl = c;
  pl.m_nSide = 0;  // a player-side definition is never summoned
  st.charas.push_back(pl);
  st.charaFlows.emplace_back();
  st.items.emplace_back();
  st.itemCmds.push_back(itemCmds);
  s->paletteItemCmds.push_back(itemCmds);
  sBlockInfo b;
  b.m_nGraphic = 1;
  b.m_nSolid = 1;
  st.blocks.push_back(b);
  s->palettes[0].items.emplace_back();
  s->palettes[0].itemCmds.push_back({ItemCmd(2, {0})});  // a stage clear
  return s;
}

std::vector<cChara*> ChildrenOf(World& t, const cChara& parent) {
  std::vector<cChara*> out;
  for (auto& c : t.w.m_Charas)
    if (c->m_nParentId == parent.m_nId && !c->m_bRemove) out.push_back(c.get());
  return out;
}

// The player at (3, 12) and a summoner at (12, `summonerY`) over the palettes above;
// false where the stage did not start.
bool StartWithSummoner(World& t, int summonerY, std::vector<cFlowCmd> itemCmds = {}) {
  t.Add(3, 12, 0);
  t.Add(12, summonerY, 1);
  t.d.scripts = Palettes(std::move(itemCmds));
  return t.Start();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Summon, CharactersArePlacedAsTheFormationPlacesShots) {
  World t;
  ASSERT_TRUE(StartWithSummoner(t, 10));
  cChara& boss = t.Com(0);
  cFlowCmd cmd = SummonCmd(14, 1, 0, 3, kLeft);
  cmd.m_Shot->m_nFaction = 4;
  cmd.m_Shot->m_nFlightDistance = 5;  // lives half a second
  Exec(t, boss, cmd);
  const std::vector<cChara*> kids = ChildrenOf(t, boss);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(boss.m_nLastChildId, kids[2]->m_nId);
  for (size_t i = 0; i < kids.size(); ++i) {
    const cChara& k = *kids[i];
    EXPECT_EQ(k.m_nFaction, 4);
    EXPECT_EQ(k.m_nHp, 5);
    // A column of 32-dot places ending at the summoner's left edge (where a shot's box
    // would end), centred on its middle.
    EXPECT_EQ(k.m_dLeft - k.m_nOffX + 31, boss.m_dLeft);
    EXPECT_EQ(k.m_dTop - k.m_nOffY, kids[0]->m_dTop - kids[0]->m_nOffY + 32.0 * static_cast<double>(i));
  }
  const double middle = kids[1]->m_dTop - kids[1]->m_nOffY + 16;
  EXPECT_NEAR(middle, (boss.m_dTop + boss.m_dBottom) / 2, 1.0);
  // A player-side definition and an entry past the palette summon nothing.
  Exec(t, boss, SummonCmd(14, 1, 1, 3, kLeft));
  Exec(t, boss, SummonCmd(14, 1, 7, 3, kLeft));
  Exec(t, boss, SummonCmd(14, 5, 0, 3, kLeft));
  EXPECT_EQ(ChildrenOf(t, boss).size(), 3u);
  // They live their time and then leave.
  for (int f = 0; f < 20; ++f) t.Frame();
  EXPECT_EQ(ChildrenOf(t, boss).size(), 3u);
  for (int f = 0; f < 20; ++f) t.Frame();
  EXPECT_EQ(ChildrenOf(t, boss).size(), 0u);
}

TEST(Summon, ARunningSummonActsEveryTenthOfASecond) {
  for (int level : {1, 3}) {
    World t(level);
    t.Add(3, 12, 0);
    t.Add(12, 10, 1, std::vector<cFlow>{FlowOn(0, {SummonCmd(14, 1, 0, 1, kLeft, 10), WaitCmd(10000)})});
    t.d.charas[1].m_nFlying = 1;  // stays where it is, so that no child is put into the floor
    t.d.scripts = Palettes();
    ASSERT_TRUE(t.Start());
    cChara& boss = t.Com(0);
    for (int f = 0; f < 90; ++f) t.Frame();
    // One second of command: ten acts, whatever the sub-steps per frame.
    EXPECT_EQ(ChildrenOf(t, boss).size(), 10u) << "level " << level;
  }
}

TEST(Summon, SummonsInOneTenthOfASecondAreCapped) {
  testing_support::HeadlessEnv env;
  World t;
  ASSERT_TRUE(StartWithSummoner(t, 10));
  cChara& boss = t.Com(0);
  for (int i = 0; i < 9; ++i) Exec(t, boss, SummonCmd(14, 1, 0, 127, kLeft));
  EXPECT_EQ(ChildrenOf(t, boss).size(), 1000u);
  // The next tenth of a second may summon again; the cut is reported once per stage.
  for (int f = 0; f < 6; ++f) t.Frame();
  const size_t before = ChildrenOf(t, boss).size();
  Exec(t, boss, SummonCmd(14, 1, 0, 127, kLeft));
  Exec(t, boss, SummonCmd(14, 1, 0, 127, kLeft));
  EXPECT_EQ(ChildrenOf(t, boss).size(), before + 254);
  for (int i = 0; i < 9; ++i) Exec(t, boss, SummonCmd(14, 1, 0, 127, kLeft));
  EXPECT_EQ(Count(env.ReportText(), "further summons are cut"), 1u);
}

TEST(Summon, ChildrenAreFoundByTargetChoicesAndVanishWithTheParent) {
  World t;
  ASSERT_TRUE(StartWithSummoner(t, 10));
  cChara& boss = t.Com(0);
  Exec(t, boss, SummonCmd(14, 1, 0, 1, kLeft));
  Exec(t, boss, SummonCmd(14, 1, 0, 1, kRight));
  std::vector<cChara*> kids = ChildrenOf(t, boss);
  ASSERT_EQ(kids.size(), 2u);
  // "Last summoned" and "parent".
  Exec(t, boss, Cmd(21, {0, 5}, 0));
  EXPECT_EQ(t.e->Target(t.w, boss, 0), kids[1]);
  Exec(t, *kids[0], Cmd(21, {0, 4}, 0));
  EXPECT_EQ(t.e->Target(t.w, *kids[0], 0), &boss);
  // The last one gone: "last summoned" finds nothing, not the older child.
  t.w.DeleteChara(*kids[1]);
  Exec(t, boss, Cmd(21, {1, 5}, 0));
  EXPECT_EQ(t.e->Target(t.w, boss, 1), nullptr);
  // A grandchild vanishes with the children, and the children's shots with them.
  Exec(t, *kids[0], SummonCmd(14, 1, 0, 1, kLeft));
  ASSERT_EQ(ChildrenOf(t, *kids[0]).size(), 1u);
  cChara* grandchild = ChildrenOf(t, *kids[0])[0];
  cShot* shot = t.w.AddShot();
  shot->m_nOwnerId = grandchild->m_nId;
  Exec(t, boss, Cmd(24, {4, 0, 1}, 0));
  EXPECT_TRUE(kids[0]->m_bRemove);
  EXPECT_TRUE(grandchild->m_bRemove);
  EXPECT_TRUE(shot->m_bRemove);
  EXPECT_FALSE(boss.m_bRemove);
}

TEST(Summon, ASummonedItemRunsItsPaletteListWhenTaken) {
  World t;
  t.Add(3, 12, 0);
  t.d.scripts = Palettes({CountUp(2)});
  ASSERT_TRUE(t.Start());
  cChara& pl = t.Player();
  cFlowCmd cmd = SummonCmd(15, 1, 0, 1, kRight);
  cmd.m_Shot->m_nOffsetX = static_cast<int16_t>(-(pl.m_nWidth + 8));  // over the player
  Exec(t, pl, cmd);
  ASSERT_EQ(t.w.m_Items.size(), 1u);
  for (int f = 0; f < 2; ++f) t.Frame();
  EXPECT_EQ(t.w.m_CommonVars[2], 1);
  EXPECT_TRUE(t.w.m_Items.empty());
}

TEST(Summon, BlocksArePutAndRemoved) {
  World t;
  ASSERT_TRUE(StartWithSummoner(t, 12));
  cChara& boss = t.Com(0);
  // The cell left of the summoner's box, at its middle.
  const double x = boss.m_dLeft - 16, y = (boss.m_dTop + boss.m_dBottom) / 2;
  ASSERT_TRUE(t.w.m_Grid.AtDot(x, y).Empty());
  cFlowCmd put = SummonCmd(13, 1, 0, 1, kLeft);
  Exec(t, boss, put);
  EXPECT_FALSE(t.w.m_Grid.AtDot(x, y).Empty());
  EXPECT_EQ(t.w.m_Grid.AtDot(x, y).solid, 1);
  cFlowCmd toggle = put;
  toggle.m_Shot->m_nBlockSummonMode = 2;
  Exec(t, boss, toggle);
  EXPECT_TRUE(t.w.m_Grid.AtDot(x, y).Empty());
  Exec(t, boss, toggle);
  EXPECT_FALSE(t.w.m_Grid.AtDot(x, y).Empty());
  cFlowCmd remove = put;
  remove.m_Shot->m_nBlockSummonMode = 1;
  Exec(t, boss, remove);
  EXPECT_TRUE(t.w.m_Grid.AtDot(x, y).Empty());
}

TEST(TakeItem, RunsThePalettesListAndItsResult) {
  testing_support::HeadlessEnv env;
  World t;
  ASSERT_TRUE(StartWithSummoner(t, 12, {CountUp(3)}));
  EXPECT_EQ(Exec(t, t.Com(0), Cmd(25, {1, 0}, 0)), 0);
  EXPECT_EQ(t.w.m_CommonVars[3], 1);
  // An entry that does not exist does nothing and says so.
  EXPECT_EQ(Exec(t, t.Com(0), Cmd(25, {1, 9}, 0)), 0);
  EXPECT_EQ(Exec(t, t.Com(0), Cmd(25, {2, 0}, 0)), 0);
  EXPECT_EQ(Count(env.ReportText(), "which does not exist"), 2u);
  // The common palette's item clears the stage.
  EXPECT_EQ(Exec(t, t.Com(0), Cmd(25, {0, 0}, 0)), 1);
  EXPECT_EQ(t.w.m_nResult, 1);
}

TEST(TakeItem, AListThatTakesItselfIsCut) {
  testing_support::HeadlessEnv env;
  World t;
  t.Add(3, 12, 0);
  // Counts, then takes itself twice: without the cut this would never end.
  t.d.scripts = Palettes({CountUp(4), ItemCmd(10, {1, 0}), ItemCmd(10, {1, 0})});
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(Exec(t, t.Player(), Cmd(25, {1, 0}, 0)), 0);
  EXPECT_EQ(t.w.m_CommonVars[4], 32);
  EXPECT_EQ(Count(env.ReportText(), "the chain is cut"), 1u);
  // The next take starts afresh.
  Exec(t, t.Player(), Cmd(25, {1, 0}, 0));
  EXPECT_EQ(t.w.m_CommonVars[4], 64);
}
