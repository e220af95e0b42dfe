/*
 * Builds the shared test stages through cStageBuilder. ShotWithEverything and FlowChangeCmd each
 * return one flow command, and RichStage places them in a player flow and on an item. RichStage
 * returns the builder rather than a built stage, so a test can take Bytes() or Build() from it, or
 * write it to disk.
 */
#pragma once
// Stages made by the builder for the stage tests: one small stage that uses every kind
// of stored data (flows with every block, nested flows, Shift-JIS texts, doubles).
#include "base/text_codec.h"
#include "authoring/stage_builder.h"

namespace stage_fixtures {

// Sets non-default formation, graphic, move, power and effect values, including a negative power
// and a negative formation value, and attaches a condition block with one variable condition. A
// reader that drops or truncates any of these changes the round trip.
inline cFlowCmd ShotWithEverything() {
  cEdShot shot;
  shot.m_nCount = 3;
  shot.m_aFormationValues[0] = 2;
  shot.m_aFormationValues[2] = -7;
  shot.m_nGraphic = 12;
  shot.m_aMoveTypeValues[1] = 300;
  shot.m_nPower = -123456;
  shot.m_nEffect = 4;
  shot.m_nUnused63 = 255;
  cFlowCmd c = ShotCmd(shot, 2);
  c.m_nSound = 5;
  c.m_nAnimation = 3;
  // The condition block is optional, so emplace creates it before its fields are set; the
  // round-trip test expects it back alongside m_Shot.
  c.m_CondList.emplace();
  c.m_CondList->m_nUse = 1;
  c.m_CondList->m_Conds.push_back(VarCond(2, 7, 3, -99));
  return c;
}

// An item command that carries a nested flow with id 9, whose move has a negative fractional brake
// factor; the round-trip test reads that value back through two levels of nesting.
inline cFlowCmd FlowChangeCmd() {
  cFlowCmd c = ItemCmd(1, {0, 9});
  c.m_Flows.push_back(FlowOn(kTriggerAlways).Id(9).Then(MoveCmd(kMoveLeft, 20, 5)));
  c.m_Flows.back().m_Cmds.back().m_Move->m_dBrakeFactor = -0.25;
  return c;
}

// A stage that touches every record and list kind.
inline cStageBuilder RichStage() {
  // The map is 30 by 12. Fill covers row 11 from column 0 to 29, which is 30 cells, and Block adds
  // one more; together they match the 31 blocks the round-trip test expects.
  cStageBuilder b(30, 12);
  b.Name("テストステージ「一」").HitLevel(13).Gravity(0.35).TimeLimit(120).Bgm(2);
  b.VarName(0, "スコア倍率").VarName(5, "door");
  b.Stage().m_Backgrounds[0].m_nShown = 1;
  b.Stage().m_Backgrounds[0].m_Picture = "bmp\\back\\sky.bmp";
  b.Stage().m_Backgrounds[0].m_dRateX = 0.1;
  b.Stage().m_DelPlayerShot.m_aOn[1] = 1;
  b.Stage().m_DelPlayerShot.m_aDistance[1] = 2;
  b.PaletteBlock(BlockDefOf(7));
  b.PaletteChara(EnemyDef(4));
  b.PaletteItem(ItemDefOf(9, 1));
  b.Fill(0, 11, 29, 11, 1);
  cBlockDef& jump = b.Block(5, 10, 2);
  jump.m_nEffect = 1;
  jump.m_nEffectValue = 6;
  jump.m_nPaletteSource = kPaletteStage;
  jump.m_nPaletteIndex = 1;
  jump.m_Switches[3] = 1;

  // The three flows that follow are read back as the player's flows 0 to 2, and placement -1 is
  // checked as stored.
  cCharaDef& player = b.Player(2, 9);
  player.m_Name = Utf8ToSjis("主人公");
  player.m_nMaxLife = 5;
  player.m_nPlacement = -1;
  b.Flow(FlowOn(kTriggerAlways).Key(KeyPressed({kKeyRight})).KeyRepeat().Then(MoveCmd(kMoveRight, 30, 1)));
  b.Flow(FlowOn(kTriggerAlways).Key(KeyPressed({kKeyButton1})).Then(JumpCmd(4)).Memo("ジャンプ"));
  b.Flow(FlowOn(7).Id(3).When(VarCond(1, 0, 2, 10)).When(VarCond(3, 1, 0, -1)).AnyCondition().Then(
      ShotWithEverything()));

  cCharaDef& enemy = b.Chara(20, 9, EnemyDef(3));
  enemy.m_nScore = 100;
  enemy.m_nBodyImpact = -3;
  enemy.m_Conds.push_back(VarCond(2, 1, 1, 0));
  b.Flow(FlowOn(kTriggerAlways).Group(2).Then(MoveCmd(kMoveLeft, 10, 10)).Then(WaitCmd(5)).Then(
      CodeCmd("$v1 = $v1 + 1")));

  cItemDef& item = b.Item(12, 10, ItemDefOf(5));
  item.m_Cmds.push_back(ItemCmd(7, {1, 0, 0, 2, 10}));
  item.m_Cmds.push_back(FlowChangeCmd());
  return b;
}

}  // namespace stage_fixtures
