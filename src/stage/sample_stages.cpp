/*
 * Builds stage descriptions in code and moves their computer characters in a fixed patrol pattern.
 * BaseDesc sets the map size in cells and dots and the shared collision boxes. AddBlock and
 * AddChara append entries whose defIndex is their position in the list. The Make functions lay out
 * floors, walls and characters with these helpers.
 */
#include "stage/sample_stages.h"

namespace {
sStageDesc BaseDesc(int w, int h, int level) {
  sStageDesc d;
  d.width = w;
  d.height = h;
  d.widthDots = w * 32;
  d.heightDots = h * 32;
  d.hitLevel = level;
  d.gravity = 1.0;
  d.playerStand = {16, 24, 1};
  d.playerFly = {16, 16, 0};
  d.comStand = {16, 30, 1};
  d.comFly = {16, 30, 1};
  return d;
}

void AddBlock(sStageDesc& d, int x, int y) {
  sBlockInfo b;
  b.x = x;
  b.y = y;
  b.graphic = 1;
  b.solid = 1;
  b.defIndex = static_cast<int>(d.blocks.size());
  d.blocks.push_back(b);
}

sCharaInfo& AddChara(sStageDesc& d, int x, int y, int side) {
  sCharaInfo c;
  c.x = x;
  c.y = y;
  c.side = side;
  c.graphic = 1;
  c.faction = side == 0 ? 0 : 1;
  c.defIndex = static_cast<int>(d.charas.size());
  d.charas.push_back(c);
  return d.charas.back();
}
}  // namespace

sStageDesc MakeDemoStageDesc() {
  sStageDesc d = BaseDesc(20, 15, 1);
  d.name = "demo";
  // Floor on row 14, walls on rows 10 to 13 at both edges, and a platform on row 10 from column 6
  // to 11. Enemies with odd i start on row 9 at odd columns 3 to 13 and face the other way from
  // the rest.
  for (int x = 0; x < 20; ++x) AddBlock(d, x, 14);
  for (int y = 10; y < 14; ++y) {
    AddBlock(d, 0, y);
    AddBlock(d, 19, y);
  }
  for (int x = 6; x < 12; ++x) AddBlock(d, x, 10);
  AddChara(d, 3, 13, 0);
  for (int i = 0; i < 12; ++i) AddChara(d, 2 + i, i % 2 ? 9 : 13, 1).facing = i % 2;
  return d;
}

sStageDesc MakeHeavyStageDesc(int comCount, int blockCount) {
  const int W = 600, H = 40;
  sStageDesc d = BaseDesc(W, H, 10);
  d.name = "heavy";
  // Activation everywhere: every character moves in every sub-step.
  for (int x = 0; x < W; ++x) AddBlock(d, x, H - 1);
  for (int y = 0; y < H - 1; ++y) {
    AddBlock(d, 0, y);
    AddBlock(d, W - 1, y);
  }
  for (int x = 4; x < W - 4; x += 8)
    for (int k = 0; k < 3; ++k) AddBlock(d, x + k, H - 8);
  AddChara(d, 2, H - 2, 0);
  for (int i = 0; i < blockCount; ++i) {
    // Block characters sit three columns apart, wrapping within the inner width, on rows 35, 29
    // and 23 in turn.
    sCharaInfo& b = AddChara(d, 3 + (i * 3) % (W - 6), H - 5 - (i % 3) * 6, 1);
    b.blockChara = 1;
    b.flying = 1;
    b.activationRange = 3;
  }
  for (int i = 0; i < comCount; ++i) {
    // Walkers sit seven columns apart on rows 38, 29, 20 and 11 in turn, spread over factions 1 to
    // 7.
    sCharaInfo& c = AddChara(d, 2 + (i * 7) % (W - 4), H - 2 - (i % 4) * 9, 1);
    c.activationRange = 3;
    c.facing = i % 2;
    c.faction = 1 + i % 7;
  }
  return d;
}

bool cPatrolHooks::Behaviour(cStageWorld& w, cChara& c) {
  if (c.IsPlayer()) return false;
  // Offsetting by the id keeps the characters from all changing phase on the same frame.
  const int64_t frame = w.m_nFrame + c.m_nId * 7;
  const double S = w.m_Sub.S;
  if (c.m_bBlockChara) {
    int phase = static_cast<int>((frame / 90) % 4);
    // 90-frame phases in a cycle of four. Phase 0 adds 1 and phase 2 adds -1 to vx. Phases 1 and 3
    // set vy to -0.5 and 0.5, and the other phases set it to 0. Each value is divided by S, so vx
    // accumulates while vy is replaced.
    c.m_dVx += (phase == 0 ? 1.0 : phase == 2 ? -1.0 : 0.0) / S;
    c.m_dVy = (phase == 1 ? -0.5 : phase == 3 ? 0.5 : 0.0) / S;
    return false;
  }
  // Walkers flip facing every 150 frames; facing 1 pushes right, facing 0 pushes left.
  c.m_nFacing = static_cast<int>((frame / 150) % 2);
  c.m_dVx += (c.m_nFacing ? 1.5 : -1.5) / S;
  return false;
}
