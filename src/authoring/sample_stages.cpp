/*
 * Builds three stages with the stage builder: a small playable sample, a demo screen of standing
 * enemies, and a large stage whose character counts are parameters for load tests. The last two
 * become engine stage descriptions through MakeStageDesc; the sample is returned as a builder so
 * the caller can still add to it or write it.
 */
#include "authoring/sample_stages.h"

#include "authoring/stage_builder.h"
#include "engine/stage_setup.h"

cStageBuilder MakeSampleStage() {
  cStageBuilder b(40, 15);
  b.Name("サンプル").HitLevel(4).Gravity(1.0);
  b.Fill(0, 13, 39, 14, 1);   // the ground, two blocks deep
  b.Fill(0, 0, 0, 12, 1);     // walls at both ends
  b.Fill(39, 0, 39, 12, 1);
  b.Fill(14, 10, 19, 10, 1);  // a platform to jump onto
  b.Fill(26, 12, 26, 12, 1);  // a step the walkers turn round at
  b.Player(3, 12);
  b.AddStandardPlayerControls();
  // AddPatrol attaches its flows to the character placed last, so it must follow each Chara call.
  cCharaDef& walker = b.Chara(22, 12, EnemyDef(2));
  walker.m_nActivation = 3;
  b.AddPatrol(10);
  cCharaDef& onPlatform = b.Chara(16, 9, EnemyDef(2));
  onPlatform.m_nFacing = 1;
  onPlatform.m_nActivation = 3;
  b.AddPatrol(15);
  return b;
}

sStageDesc MakeDemoStageDesc() {
  cStageBuilder b(20, 15);
  b.Name("demo").HitLevel(1).Gravity(1.0);
  b.Fill(0, 14, 19, 14, 1);
  b.Fill(0, 10, 0, 13, 1);
  b.Fill(19, 10, 19, 13, 1);
  b.Fill(6, 10, 11, 10, 1);
  b.Player(3, 13);
  for (int i = 0; i < 12; ++i) {
    // Twelve enemies at x = 2..13, odd ones on row 9 and even ones on the ground row 13, facing
    // alternate ways.
    cCharaDef& c = b.Chara(2 + i, i % 2 ? 9 : 13, EnemyDef(1));
    c.m_nFacing = static_cast<uint8_t>(i % 2);
    c.m_nPlacement = -1;
  }
  return MakeStageDesc(b.Build());
}

sStageDesc MakeHeavyStageDesc(int comCount, int blockCount) {
  const int W = 600, H = 40;
  cStageBuilder b(W, H);
  b.Name("heavy").HitLevel(10).Gravity(1.0);
  b.Fill(0, H - 1, W - 1, H - 1, 1);
  b.Fill(0, 0, 0, H - 2, 1);
  b.Fill(W - 1, 0, W - 1, H - 2, 1);
  for (int x = 4; x < W - 4; x += 8) b.Fill(x, H - 8, x + 2, H - 8, 1);
  b.Player(2, H - 2);
  // Activation everywhere: every character moves in every sub-step.
  for (int i = 0; i < blockCount; ++i) {
    // Block characters step three blocks across and cycle over three heights: i = 0 gives (3, 35),
    // i = 1 (6, 29), i = 2 (9, 23); x wraps every 594.
    cCharaDef& c = b.Chara(3 + (i * 3) % (W - 6), H - 5 - (i % 3) * 6, EnemyDef(1));
    c.m_nBlockChara = 1;
    c.m_nFlying = 1;
    c.m_nActivation = 3;
    c.m_nPlacement = -1;
  }
  for (int i = 0; i < comCount; ++i) {
    // i = 0 gives (2, 38), i = 1 (9, 29); the height cycles over four rows and the faction over
    // 1..7.
    cCharaDef& c = b.Chara(2 + (i * 7) % (W - 4), H - 2 - (i % 4) * 9, EnemyDef(1));
    c.m_nActivation = 3;
    c.m_nFacing = static_cast<uint8_t>(i % 2);
    c.m_nFaction = static_cast<uint8_t>(1 + i % 7);
    c.m_nPlacement = -1;
  }
  return MakeStageDesc(b.Build());
}

