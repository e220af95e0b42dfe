#pragma once
// Live objects of a running stage: characters (the player and computer characters),
// shots and items.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/stage_desc.h"

struct cMapCell;

struct sBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Inclusive-edge overlap of two boxes.
inline bool BoxesTouch(const sBox& a, const sBox& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

struct sAttacker {
  int id = 0;
  int remaining = 0;
};

class cChara {
 public:
  explicit cChara(int side) : m_nSide(side) {}
  virtual ~cChara() = default;
  bool IsPlayer() const { return m_nSide == 0; }

  sBox Box() const { return {m_dLeft, m_dTop, m_dRight, m_dBottom}; }
  void Recompute() {
    m_dRight = m_dLeft + m_nWidth - 1;
    m_dBottom = m_dTop + m_nHeight - 1;
  }
  bool Flying() const { return m_nFlying != 0; }

  int m_nId = 0;
  int m_nSide = 1;
  // The description it was made from (its definition's values and index). Values that
  // only commands change (the maxima, character ID, Z, mark, sight, body power and
  // impact, defence, impact resistance, stop-ability, score, the transparent, fixed-facing,
  // scroll-sync and size switches) are kept here under their stored names and changed
  // in place by the status commands. Everything below is play state, set from it by the one
  // set-up function (cStageWorld's InitChara) and changed as the stage runs.
  sCharaInfo m_Info;

  // Size multiplier, at least 1 (a description made in code may hold 0).
  int Size() const { return m_Info.m_nSize < 1 ? 1 : m_Info.m_nSize; }
  // What a flying character does on meeting a block: 0 pass, 1 collide, 2 die.
  int BlockMode() const { return m_Info.m_nFlying == 2 ? 1 : (m_Info.m_nFlying == 3 ? 2 : 0); }

  // Current life and gauge; they start full (at m_Info.m_nMaxLife and m_nMaxGauge).
  int m_nHp = 10, m_nSp = 0;
  int m_nFaction = 1;  // 0..7
  int m_nFacing = 0;   // 0 left, 1 right
  std::array<int32_t, 8> m_Vars{};

  // Block collision box and motion.
  double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0;
  int m_nWidth = 16, m_nHeight = 16;
  int m_nOffX = 0, m_nOffY = 0;   // box inside the (scaled) cell
  int m_nW1 = 16, m_nH1 = 16;     // box size before scaling by the size multiplier
  double m_dVx = 0, m_dVy = 0;
  double m_dPushVx = 0, m_dPushVy = 0, m_dPushDecay = 0;
  bool m_bPushDecayX = true, m_bPushDecayY = true;
  double m_dKnockVx = 0, m_dKnockVy = 0, m_dPrevKnockVy = 0;
  int m_nFlying = 0;  // 0 standing, 1 flying (SetFlying switches it)
  bool m_bMoveDisabled = false;

  bool m_bLeft = false, m_bRight = false, m_bUp = false, m_bDown = false;
  const cMapCell* m_pUnderFeet = nullptr;
  const cMapCell* m_pPrevUnderFeet = nullptr;
  int m_nAir = 0;
  bool m_bAirborne = false;
  bool m_bJumping = false;
  sBox m_PrevBox;
  bool m_bRiding = false;
  int m_nRideId = 0;  // identity of the ridden (or last ridden) block character
  sBox m_RideBox;
  bool m_bBumped = false;

  // Activation.
  bool m_bActive = true, m_bOnScreen = false, m_bInView = false, m_bMoving = false, m_bHasMoved = false;
  bool m_bLatchH = false, m_bLatchV = false;
  bool m_bCondHeldOnce = false;
  int m_nLifetime = -1;  // sub-steps left, -1 none

  // Hits.
  int m_nInvincible = 0;
  // Invincible mode set by commands: 0 off, 1 shots still touch it, 2 shots pass it.
  int m_nInvincibleMode = 0;
  // The character that summoned it (0: none), for the parent and child choices.
  int m_nParentId = 0;
  std::vector<sAttacker> m_Attackers;
  bool m_bDead = false;
  bool m_bRemove = false;
  // A computer character that others stand on and are pushed by like a block: the
  // description's m_nBlockChara (never the player's), taken once at set-up because
  // every sub-step's passes over all characters test it beside the flags above, and
  // reading it from m_Info there costs a cache line per character.
  bool m_bBlockChara = false;
  // Placed item it carries (index into the stage's items), -1 none: set at stage start
  // from m_Info.m_nPlacement when that names a placed item, cleared when defeat hands
  // the item to the player.
  int m_nPlacement = -1;
  int m_nCloneValue = 0;
};

class cPlayerChara : public cChara {
 public:
  cPlayerChara() : cChara(0) {}
  // Set by commands: the direction bits or the button bits of the input are cleared.
  bool m_bIgnoreDirInput = false;
  bool m_bIgnoreButtonInput = false;
  // Block effect under the feet: its kind, the sub-steps left and its value.
  int m_nEffect = 0;
  int m_nEffectLeft = 0;
  int m_nEffectValue = 0;
  bool m_bJumpForbidden = false;
  // Touch command of the block under the feet: the cell and the sub-steps until it may run again.
  const cMapCell* m_pCmdBlock = nullptr;
  int m_nCmdCooldown = 0;
  // Sub-steps since the player switched between standing and flying.
  int m_nFlyChangeAge = 1000;
  int m_nDeathFrames = 0;
  std::vector<int> m_TouchedItems;
};

class cComChara : public cChara {
 public:
  cComChara() : cChara(1) {}
};

class cShot {
 public:
  int m_nId = 0;
  int m_nOwnerId = 0;
  int m_nSide = 0;
  int m_nFaction = 0;
  double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0;
  int m_nWidth = 8, m_nHeight = 8;
  double m_dVx = 0, m_dVy = 0;
  bool m_bNoGravity = true;
  bool m_bPassBlocks = false;
  bool m_bDeleteArea = true;  // subject to deletion areas
  bool m_bSyncScroll = false;
  bool m_bOnScreen = false;
  bool m_bEnded = false;
  bool m_bRemove = false;
  int m_nPower = 0, m_nImpact = 0;
  sBox Box() const { return {m_dLeft, m_dTop, m_dRight, m_dBottom}; }
  void Recompute() {
    m_dRight = m_dLeft + m_nWidth - 1;
    m_dBottom = m_dTop + m_nHeight - 1;
  }
};

class cItem {
 public:
  int m_nId = 0;
  sItemInfo m_Info;  // the description it was made from, unchanged during play
  double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0;
  int m_nWidth = 16, m_nHeight = 16;
  bool m_bActive = true, m_bOnScreen = false, m_bTaken = false, m_bRemove = false;
  bool m_bCondHeldOnce = false;
  int m_nLifetime = -1;
  sBox Box() const { return {m_dLeft, m_dTop, m_dRight, m_dBottom}; }
};
