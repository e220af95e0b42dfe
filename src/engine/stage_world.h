#pragma once
// The running stage: map grid, camera, live objects, timers, and the play frame with
// its sub-steps. The stage-play scene owns one and drives it; tests and the headless
// harness drive it directly.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/chara.h"
#include "engine/hit_grid.h"
#include "engine/map_grid.h"
#include "engine/overlays.h"
#include "engine/stage_desc.h"

class cStageWorld;
class cStateVisitor;
struct cSwordTypeRecord;

// What the stage asks of the layers that run the characters' scripts and present the
// stage. The defaults do what a stage without flows does.
class IStageHooks {
 public:
  virtual ~IStageHooks() = default;
  // Set-up is done (objects created); the flows' "before stage start" runs from here.
  virtual void StageStarting(cStageWorld&) {}
  virtual void RaiseTrigger(cStageWorld&, cChara&, int /*trigger*/, cChara* /*partner*/) {}
  // An event of an attack: only flows whose id equals a non-zero tag accept it.
  virtual void RaiseTriggerTagged(cStageWorld& w, cChara& c, int trigger, cChara* partner, int /*tag*/) {
    RaiseTrigger(w, c, trigger, partner);
  }
  // The character's flows and movement commands for this sub-step, after its velocity
  // has been reset. Returns true when the character died in it.
  virtual bool Behaviour(cStageWorld&, cChara&) { return false; }
  // Appearance conditions of an object that has some (seen from the player).
  virtual bool CharaConditions(cStageWorld&, const cChara&) { return true; }
  virtual bool ItemConditions(cStageWorld&, const cItem&) { return true; }
  virtual bool BlockConditions(cStageWorld&, const sBlockInfo&) { return true; }
  // A command list run on the player: a placed item's (taken, or carried by a defeated
  // character) or an entry of the stage's item palette (a block's touch command, a
  // shot's hit command). Results: 0 go on, 1 stage cleared, 2 the player dies.
  enum eCmdSource { kPlacedItem = 0, kPaletteItem = 1, kCommonPaletteItem = 2 };
  virtual int RunPlayerCommands(cStageWorld&, cChara& /*player*/, int /*source*/, int /*index*/) { return 0; }
  // Defeat of a computer character (trigger, death step, score, carried item); the
  // default marks it dead. Called once per character, by cStageWorld::DefeatChara.
  virtual void Defeat(cStageWorld& w, cChara& c);
  // Called once per frame before the sub-steps (flows' per-frame flags).
  virtual void FrameStart(cStageWorld&) {}
  // A sound-list entry; the default hands it to the world's sound sink, when there is one.
  virtual void PlaySound(cStageWorld& w, int number);
  virtual void Draw(cStageWorld&) {}
  // Play state the hooks keep (lives, target slots), for the dump and its hash.
  virtual void VisitState(const cStageWorld&, cStateVisitor&) const {}
};

// What the frame reads from the input: the player's input word and the keys read directly.
struct sFrameInput {
  uint16_t dir = 0;      // 1 left, 2 right, 4 up, 8 down
  uint16_t buttons = 0;  // bit j: button j + 1
  bool space = false;
};

// Result of a move or a collision test.
enum MoveResult : int { MOVE_OK = 0, MOVE_DEADLY = 1, MOVE_REMOVE = 2 };

// What a stage-clear command asked for the stage after this one.
struct sStageClear {
  int next = 0;         // 0 the next number, 1 the number below, 2 the path below, 3 world cleared
  int number = 0;       // the stage the clear leads to (next 0: this one + 1; next 1: as given)
  std::string path;     // Shift-JIS project path (next 2)
  bool setMapPos = false;
  int mapX = 0, mapY = 0;
  bool setStart = false;
  int startX = 0, startY = 0;  // blocks
  int startFacing = 0;         // 0 left, 1 right
};

// The game's common variables: numbers 1 to 1000 as flows and message texts name them,
// one list with the play state's (entry 0 unused).
constexpr int kCommonVarCount = 1001;
constexpr int kSignalCount = 60;
// Hit-check levels above this are taken as this many sub-steps (and reported).
constexpr int kMaxHitLevel = 100;

class cStageWorld {
 public:
  cStageWorld();
  ~cStageWorld();
  cStageWorld(const cStageWorld&) = delete;
  cStageWorld& operator=(const cStageWorld&) = delete;

  void SetHooks(IStageHooks* hooks) { m_pHooks = hooks ? hooks : &m_DefaultHooks; }
  // Where the sounds the stage asks for go (the sound layer, through the scene); none
  // in tests and tools.
  std::function<void(int number)> m_SoundSink;
  IStageHooks& Hooks() { return *m_pHooks; }
  const IStageHooks& Hooks() const { return *m_pHooks; }

  // Set-up of the stage from its description. False when it failed (reported, and a
  // close request posted).
  bool SetStage(const sStageDesc& desc);

  // One play frame. Returns 0 while playing, 1 when the stage was cleared, 2 when the
  // player's death has started in this frame.
  int PlayFrame(const sFrameInput& in);

  // Physics of one character (used by the frame and by tests).
  int MoveHorizontal(cChara& c);
  int CollideWalls(cChara& c);
  void ApplyGravity(cChara& c);
  int MoveVertical(cChara& c);
  // `recheck`: the test again after a push in the same sub-step; the character has not
  // moved vertically since the first test, so what it stands on stays known.
  int CollideFloorCeiling(cChara& c, bool recheck = false);
  int ContactBlockCharas(cChara& c);
  void Carry(cChara& c);
  void ApplyBlockUnderFeet(cPlayerChara& p);
  int ClampPlayerX(cPlayerChara& p);
  int ClampPlayerY(cPlayerChara& p);
  void DecayKnockBack(cChara& c);
  // Box sizes from the header for the character's kind and flying state.
  void BuildBox(cChara& c);
  // Switches a character between standing and flying.
  void SetFlying(cChara& c, bool flying);

  // Start velocity of a jump of h half blocks (upwards negative) and its rise time in
  // tenths of a second.
  double JumpVelocity(double halfBlocks, bool player) const;
  int JumpRiseTime(double v) const;

  // Solidity of a cell towards a character: 0 passable, 1 solid, 2 deadly.
  int Solidity(const cMapCell& cell, const cChara& c) const {
    if (cell.solid == 0 || cell.passFaction == c.m_nFaction) return 0;
    if (cell.hasConditions && !BlockShown(cell)) return 0;
    return cell.solid;
  }
  // Whether a block's appearance conditions hold in this sub-step (a block whose
  // conditions do not hold is neither drawn nor solid).
  bool BlockShown(const cMapCell& cell) const {
    if (!cell.hasConditions) return true;
    const size_t i = static_cast<size_t>(cell.defIndex);
    return i < m_BlockHeld.size() && m_BlockHeld[i] != 0;
  }
  // Strongest cell on a vertical edge at x, and on a horizontal edge at y.
  const cMapCell& ProbeVertical(const cChara& c, double x, int& solidity) const;
  const cMapCell& ProbeHorizontal(const cChara& c, double y, int& solidity) const;
  const cMapCell& ProbeFeet(const cChara& c, double y, int& solidity) const;
  bool CornersSolid(const cChara& c) const;

  // Deletion-area test for a box (index into the five areas).
  bool OutsideArea(int area, const sBox& box, bool onScreen) const;

  cChara* FindChara(int id) const;
  cPlayerChara* Player() const { return m_Players.empty() ? nullptr : m_Players[0].get(); }
  // Creates a computer character from a definition at a map cell.
  cComChara* AddComChara(const sCharaInfo& info);
  cItem* AddItem(const sItemInfo& info);
  cShot* AddShot();
  void DeleteChara(cChara& c);
  // Defeat of a character whose life has run out or that a command defeats: for a
  // computer character sound 9 and the defeat (trigger 3, death step, score, carried
  // item), run once however often it is asked; for the player, the start of its death.
  // Commands that lower life or make a character vanish call this.
  void DefeatChara(cChara& c);
  // Damage by an attacking power: power above 0 less the defence (0..999999), a power
  // of 0 or less as it is; life kept within 0..maximum (an invulnerable character loses
  // none). True when the life has reached 0.
  bool ApplyDamage(cChara& victim, int64_t power);
  // Knock-back from an impact along a direction (dx, dy), after the victim's impact
  // resistance. True when it knocked the character back.
  bool ApplyImpact(cChara& victim, int impact, double dx, double dy);
  // The hit effect `number` of the effect database (0: none) at its own size, centred
  // halfway between the centres of the two boxes that met.
  void StartHitEffect(int number, const sBox& a, const sBox& b);
  // Contact boxes (world dots, inclusive edges).
  sBox CharaContactBox(const cChara& c) const;
  sBox ShotContactBox(const cChara& c) const;
  sBox ItemContactBox(const cChara& c) const;
  // The phases after the moves of a sub-step. Results: 0 go on, 1 stage cleared, 2 the
  // player's death.
  int RunBlockCommand();
  int RunHitPhase();
  int RunItemPhase();

  // Camera follow for the player on the axes that do not auto-scroll.
  void FollowPlayer();
  void Log(const char* text);

  // Stage values.
  sStageDesc m_Desc;
  sSubSteps m_Sub;
  cMapGrid m_Grid;
  std::array<cCameraAxis, 2> m_Camera;
  int m_nMapRight = 0, m_nMapBottom = 0;  // the map proper's far edges (dots)
  int m_nPaddedW = 0, m_nPaddedH = 0;
  bool m_bAlwaysLand = false;             // game option

  // Objects. Lists keep the order of creation; removal compacts them between phases.
  std::vector<std::unique_ptr<cPlayerChara>> m_Players;
  std::vector<std::unique_ptr<cChara>> m_Charas;
  std::vector<std::unique_ptr<cItem>> m_Items;
  std::vector<std::unique_ptr<cShot>> m_Shots;
  std::array<std::vector<cChara*>, 8> m_Groups;
  std::vector<uint8_t> m_ShotHitTable;
  std::array<bool, kSignalCount> m_Signals{};

  // Frame state.
  int64_t m_nFrame = 0;
  int m_nSubStep = 0;
  int64_t m_nSubStepCount = 0;
  int m_nResult = 0;  // 0 playing, 1 cleared, 2 failed
  sStageClear m_Clear;  // set by the stage-clear command
  int m_nStageNumber = 0;  // of the stage being played (the mode flow sets it)
  // Frames the whole stage still stands still (a game wait): drawn, not advanced.
  int m_nWaitFrames = 0;
  // Messages and pictures shown by commands, and the waits on them.
  cOverlayList m_Overlays;
  // Counts set-ups: a character handle from an earlier attempt never resolves.
  int64_t m_nSetupSerial = 0;
  // Which backgrounds are shown (the background command changes it), by background.
  std::vector<uint8_t> m_BackShown;
  bool m_bQuit = false;
  int m_nTimer = 999;
  bool m_bTimerActive = false;
  int64_t m_nPlayFrames = 0;
  int m_nPlayHundredths = 0;
  uint16_t m_nInputDir = 0, m_nInputButtons = 0;
  int m_nScore = 0;
  int m_bShowStatus = 1;
  std::vector<int32_t> m_CommonVars;
  std::vector<int32_t> m_StageVars;
  // The death path ran (the player's death has started).
  bool m_bPlayerDeathStarted = false;
  std::string m_LastDeath;  // last "Dead ..." line, for tests and the dump

  // Broad phase of character/block-character contacts and of hits (off: the plain loops).
  bool m_bBroadPhase = true;
  // Game-wide switches: a shot hit always starts invincibility; lightning rows without
  // their spacing.
  bool m_bShotAlwaysInvincible = false;
  bool m_bLightningNoSpacing = false;
  // Sword types (null: the project database's).
  const std::vector<cSwordTypeRecord>* m_pSwordTypes = nullptr;
  // Character and screen effects (engine/stage_effects.cpp). The prepared tables are
  // made from the project's databases on first use unless a test sets its own.
  std::shared_ptr<const sPreparedEffects> m_pEffects;
  sEffectRun m_ScreenEffect;
  sScreenColour m_ScreenColour;
  const sPreparedEffects* Effects();
  void StartCharaEffect(cChara& c, int number, int mode, int repeat);
  void StartScreenEffect(int number, int mode, int repeat);
  // One frame of every effect run and of the screen colour; a defeated character whose
  // defeat effect ends here goes.
  void AdvanceEffects();
  bool m_bShotCapReported = false;
  // Objects summoned in the current tenth of a second (its number), against a cap.
  int64_t m_nSummonWindow = -1;
  int m_nSummonedInWindow = 0;
  bool m_bSummonCapReported = false;
  // Counts defeats and command lists run on the player: either may move objects, so a
  // broad phase built before one is built again.
  int64_t m_nWorldEpoch = 0;
  // Appearance of the placed blocks that have conditions, by block index.
  std::vector<uint8_t> m_BlockHeld, m_BlockHeldOnce;
  int m_nNextId = 1;

 private:
  friend class cBlockCharaIndex;
  friend class cHitGrid;
  void Activate();
  void CountDownLifetimes();
  void SubStepBookkeeping();
  int StepBlockCharas();
  int StepPlayer();
  void StepComCharas();
  void StepShots();
  void DeleteOutsideAreas();
  void StartDeath();
  int PlayerMoves(cPlayerChara& p);
  int ComMoves(cChara& c);
  void Compact();
  void AnimateCharas();
  bool Appears(cChara& c);
  void RebuildGroups();
  void BuildBlockCharaIndex();
  int ContactFlying(cChara& c);
  int ContactStanding(cChara& c);
  // Candidate block characters for a region, in list order.
  void Candidates(const sBox& region, std::vector<cChara*>& out) const;
  void DeadLine(const char* text);
  void EvaluateBlockConditions();
  int ShotsHitCharas();
  void CharasHitCharas();
  void ShotsHitShots();
  void BodyAttack(cChara& attacker, cChara& victim, bool& landed, bool& defeated);
  void HitByShot(cShot& s, cChara& c);

  IStageHooks m_DefaultHooks;
  IStageHooks* m_pHooks = &m_DefaultHooks;
  std::vector<cChara*> m_ById;  // identity lookup; null once deleted
  // Broad phase: block characters of this sub-step and a coarse grid over their boxes.
  std::vector<cChara*> m_BlockCharas;
  std::vector<sBox> m_BlockSpan;  // union of the previous and the current box
  std::vector<std::vector<int>> m_BCells;
  std::vector<int> m_BUsed;  // cells holding something
  int m_nBCellsW = 0, m_nBCellsH = 0;
  mutable std::vector<int> m_Scratch;
  // Hit phase: shots by group (indexes into the shot list) and the broad phase.
  std::array<std::vector<int>, 8> m_ShotGroupIdx;
  cHitGrid m_HitGrid;
  mutable std::vector<uint32_t> m_Seen;
  mutable uint32_t m_nSeenMark = 0;
};
