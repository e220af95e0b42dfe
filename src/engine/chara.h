#pragma once
// Live objects of a running stage: characters (the player and computer characters),
// shots and items.
#include <array>
#include <cstdint>
#include <vector>

#include "base/anim.h"
#include "engine/effect_runs.h"
#include "engine/stage_desc.h"

struct cMapCell;

struct sBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Inclusive-edge overlap of two boxes.
inline bool BoxesTouch(const sBox& a, const sBox& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// An animation of the animation database played over a character's own animation: by
// the animation command, or planned on a flow's timeline for a command.
struct sAnimPlayback {
  cAnim anim;
  int number = 0;       // animation database entry
  int tag = -1;         // the flow instance that started it; -1 outside flows
  bool planned = false; // from a flow's timeline
  bool frozen = false;  // its flow is paused
  int leadLeft = 0;     // lead-in frames still to play: 0 or below once its command runs
  int hold = 0;         // frames its command holds the pose
  int value = 0;        // pattern it shows
  int serial = 0;       // creation order
};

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
  // Left edge of the box inside the character's picture: the picture facing right is the
  // left-facing one flipped, so a box that cannot sit exactly in the middle sits one
  // scaled dot further right.
  int GraphicOffX() const { return m_nFacing == 1 ? 32 * Size() - m_nWidth - m_nOffX : m_nOffX; }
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
  // The character it summoned last (0: none); choice "last summoned" finds nothing once
  // that one is gone, not an older child.
  int m_nLastChildId = 0;
  std::vector<sAttacker> m_Attackers;
  bool m_bDead = false;
  bool m_bRemove = false;
  // The defeat has run (it runs once, however many hits reach 0 life together).
  bool m_bDefeated = false;
  // Its character effect (started when placed, by a command, or by its defeat); a
  // defeated character stays until its defeat effect has finished.
  sEffectRun m_Effect;
  // A character summoned as an attack acts for its parent (m_nParentId): contact
  // triggers name the parent, which also hears of the hits.
  bool m_bActsForParent = false;
  // Changes shown on the life gauge (0) and the second gauge (1): damage, a status
  // operation with its show switch, code that changed the value. The drawing counts
  // them and shows the gauge from the value it had before the latest one.
  std::array<uint32_t, 2> m_GaugeShows{};
  std::array<int, 2> m_GaugeFrom{};
  void ShowGauge(int k, int before) {
    if (k < 0 || k > 1) return;
    ++m_GaugeShows[static_cast<size_t>(k)];
    m_GaugeFrom[static_cast<size_t>(k)] = before;
  }
  // Side where a block was last touched (0 left, 1 right), kept across sub-steps.
  int m_nLastBlockSide = -1;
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

  // Animations: those of its animation set (m_Info.m_nAnimeSet; 0 standing, 1 walking,
  // 2 hovering, 3 flying move) and the playbacks of commands over them.
  cAnim m_Anim;
  int m_nAnimValue = 0;  // pattern of its own animation as last stepped
  // Set by the movement commands of the update: one ran; one of them switches the animation.
  bool m_bAnimMoved = false, m_bAnimWalk = false;
  std::vector<sAnimPlayback> m_Playbacks;
  int m_nPlaybackSerial = 0;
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
  bool m_bSpeedScaled = false;  // the speed-change effect scaled this sub-step
  bool m_bJumpForbidden = false;
  // Touch command of the block under the feet: the cell and the sub-steps until it may run again.
  const cMapCell* m_pCmdBlock = nullptr;
  int m_nCmdCooldown = 0;
  // Sub-steps since the player switched between standing and flying.
  int m_nFlyChangeAge = 1000;
  std::vector<int> m_TouchedItems;
  // Items taken with their pick-up display on: a count the drawing follows, and the
  // graphic of the latest (number, kind, second number), shown above the player.
  uint32_t m_nPickupShows = 0;
  int m_nPickupGraphic = 0, m_nPickupKind = 2, m_nPickupGraphic2 = 0;
};

class cComChara : public cChara {
 public:
  cComChara() : cChara(1) {}
};

// A shot or a sword in flight. Owners and targets are held by identity: the character
// may leave the stage while its shots fly on.
class cShot {
 public:
  int m_nId = 0;
  int m_nOwnerId = 0;
  int m_nSide = 0;      // the owner's side: 0 player, 1 computer
  int m_nFaction = 0;   // its hit group
  int m_nClone = 0;     // index in its volley
  double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0;
  int m_nWidth = 8, m_nHeight = 8;
  double m_dVx = 0, m_dVy = 0;        // this sub-step's velocity
  double m_dOwnVx = 0, m_dOwnVy = 0;  // its own velocity, without the scroll base
  double m_dAccX = 0, m_dAccY = 0;
  bool m_bAccel = false;
  bool m_bNoGravity = true;
  bool m_bPassBlocks = false;
  bool m_bDeleteArea = true;  // subject to deletion areas
  bool m_bSyncScroll = false;
  bool m_bStay = false;             // at the end of its flight it stays with the base velocity
  bool m_bPierceChara = false;      // not removed on hitting a character
  bool m_bPierceBlockChara = false; // not removed on hitting a block character
  bool m_bCollideShots = false;
  bool m_bCountsForOwner = true;
  bool m_bOnScreen = false;
  bool m_bEnded = false;
  bool m_bRemove = false;
  int m_nFacing = 0;
  // Movement type and its state.
  int m_nMoveType = 0;
  int m_nMoveStep = 0;
  double m_dSpeed = 0;  // own speed per sub-step
  std::array<int, 3> m_MoveValues{};
  int m_nTargetId = 0;  // taken from the user's target slot when it was fired
  int m_nHomeId = 0;    // character being homed on
  double m_dFallVy = 0; // the falling type's vertical velocity
  double m_dWaveUx = 0, m_dWaveUy = 0;
  int m_nWavePhase = 0;
  bool m_bWaveAxis = false;
  // Life: sub-steps left, -1 when not limited.
  int m_nLifetime = -1;
  int m_nFlightLeft = -1;
  // Damage.
  int64_t m_nPower = 0;
  int m_nImpact = 0;
  int m_nVanish = 1;
  int m_nHitEffect = 0;
  int m_nHitCmd = 0;  // command run on the player when it hits (0 none)
  int m_nTag = 0;
  int m_nGraphic = 0;
  int m_nZ = 0;
  std::vector<int> m_HitList;  // characters already hit
  // A sword: its type, scale, frame and the sub-steps spent on the frame.
  bool m_bSword = false;
  int m_nSwordType = 0, m_nSwordScale = 1, m_nSwordFrame = 0, m_nSwordCount = 0;
  int m_nSwordFacing = 0;

  sBox Box() const { return {m_dLeft, m_dTop, m_dRight, m_dBottom}; }
  void Recompute() {
    m_dRight = m_dLeft + m_nWidth - 1;
    m_dBottom = m_dTop + m_nHeight - 1;
  }
  bool HasHit(int id) const {
    for (int h : m_HitList)
      if (h == id) return true;
    return false;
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
  // A summoned item: the palette (0 common, 1 stage) and entry whose command list it
  // runs when taken; -1 for a placed item.
  int m_nPalette = -1, m_nPaletteIndex = 0;
  sBox Box() const { return {m_dLeft, m_dTop, m_dRight, m_dBottom}; }
};
