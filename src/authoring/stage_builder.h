#pragma once
// Making stages in code: tests, benchmarks, fuzz seeds and the demo game build their
// stage files with this instead of shipping binary files.
//
//   cStageBuilder b(40, 15);
//   b.Name("はじめのステージ").HitLevel(1);
//   b.Fill(0, 14, 39, 14, 1);                 // a floor of block graphic 1
//   b.Player(2, 12).m_nMaxLife = 5;
//   b.Flow(FlowOn(kTriggerAlways).Key(KeyPressed({kKeyRight})).Then(MoveCmd(kMoveRight, 30, 1)));
//   b.AddStandardPlayerControls();          // walk with left/right, jump with button 1
//   b.Chara(20, 12, EnemyDef(3)).m_nScore = 100;
//   b.AddPatrol(10);
//   b.Item(10, 12, ItemDefOf(5));
//   b.Write(projectDir, "data\\stg4\\s.stg4_000");
//
// References returned by Block, Player, Chara and Item stay valid while the builder
// lives; Flow adds to the character placed last.
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/stage_file.h"

// ---------------------------------------------------------------- definitions

cBlockDef BlockDefOf(int graphic, int solid = 1);
// A player character (side 0, faction 0) drawn with character graphic `graphic`. Neither
// definition carries an item (carried-item number -1).
cCharaDef PlayerDef(int graphic = 1);
// A computer character of faction 1.
cCharaDef EnemyDef(int graphic);
cItemDef ItemDefOf(int graphic, int pickupMode = 0);

// ---------------------------------------------------------------- flows

// Key positions of key steps: ten direction slots, then nine button slots.
enum eKeyPos {
  kKeyNeutral = 0, kKeyLeft = 1, kKeyRight = 2, kKeyUp = 3, kKeyDown = 4,
  kKeyUpLeft = 5, kKeyDownLeft = 6, kKeyUpRight = 7, kKeyDownRight = 8, kKeyAnyDir = 9,
  kKeyNoButton = 10, kKeyButton1 = 11,  // button n is kKeyButton1 + n - 1
};
// Direction codes of movement commands.
enum eMoveDir {
  kMoveForward = 0, kMoveBack = 1, kMoveLeft = 2, kMoveRight = 3, kMoveUp = 6, kMoveDown = 7, kMoveInput = 12,
};
// Command types of the flow numbering used by the helpers below.
enum eCmdType {
  kCmdWait = 1, kCmdStraightMove = 2, kCmdTurnBackMove = 3, kCmdDisableMove = 8, kCmdFacing = 9, kCmdJump = 10, kCmdShot = 11,
  kCmdSword = 12, kCmdSummonChara = 14, kCmdFlowControl = 16, kCmdStageClear = 17, kCmdMessage = 19,
  kCmdStatus = 22, kCmdVanish = 24, kCmdSound = 35, kCmdCode = 37, kCmdLoop = 39,
};

// A step whose listed keys must be pressed (held anyHold: any length).
cKeyStep KeyPressed(std::initializer_list<int> positions, int mode = 0);
cKeyStep KeyReleased(std::initializer_list<int> positions, int mode = 0);

// A command of the flow numbering with its parameter vector and time (tenths).
cFlowCmd Cmd(int type, std::vector<int32_t> params = {}, int timeTenths = 0);
// A command of the item numbering.
cFlowCmd ItemCmd(int itemType, std::vector<int32_t> params = {});
cFlowCmd WaitCmd(int timeTenths);
// Straight move in a direction code at `speed` tenths of a dot per frame.
cFlowCmd MoveCmd(int direction, int speed, int timeTenths);
cFlowCmd MoveCmd(int type, const cEdMove& move, int timeTenths);
// Jump of `heightHbl` half blocks; mode 0 fixed height, 1 the player's jump key released
// early cuts it short.
cFlowCmd JumpCmd(int heightHbl, int mode = 0);
// Ground turn-back move: walks the way it faces and turns round at the edge of a ledge.
cFlowCmd TurnBackCmd(int speed, int timeTenths);
// Change of direction: 0 face left, 1 face right (other options as stored).
cFlowCmd FaceCmd(int option);
// The command runs alongside the one after it instead of before it.
cFlowCmd Concurrent(cFlowCmd cmd);
cFlowCmd ShotCmd(const cEdShot& shot, int timeTenths = 1);
// The code command: an expression program.
cFlowCmd CodeCmd(std::string_view utf8Code);

// A condition on a variable: kind 1 common, 2 stage, 3 character variable.
cCond VarCond(int kind, int index, int op, int value);

class cFlowMaker {
 public:
  explicit cFlowMaker(int trigger) { m_Flow.m_nTrigger = static_cast<int8_t>(trigger); }
  cFlowMaker& Id(int id);
  cFlowMaker& Group(int group);
  cFlowMaker& KeyRepeat(bool on = true);
  cFlowMaker& KeyGap(int updates);
  cFlowMaker& AnyCondition();  // at least one condition must hold (default: all)
  cFlowMaker& When(cCond cond);
  cFlowMaker& Key(cKeyStep step);
  cFlowMaker& Then(cFlowCmd cmd);
  cFlowMaker& Memo(std::string_view utf8);
  const cFlow& Get() const { return m_Flow; }
  operator cFlow() const { return m_Flow; }

 private:
  cFlow m_Flow;
};
inline cFlowMaker FlowOn(int trigger) { return cFlowMaker(trigger); }

// Triggers the helpers below use.
enum eTrigger { kTrigAlways = 0, kTrigDeath = 3, kTrigWallLeft = 11, kTrigWallRight = 12, kTrigStageStart = 21 };

// The usual controls of a player: walk left and right while the key is held (facing the
// way it walks), and jump when the button is pressed.
struct sPlayerControls {
  int walkSpeed = 30;   // tenths of a dot per frame
  int jumpHeight = 5;   // half blocks
  int jumpButton = 1;   // 1..8
  int jumpMode = 0;     // 0 fixed height, 1 releasing the button early makes it lower
  int jumpSound = 0;    // the jump command's sound (0 none)
  int jumpAnimation = 0;  // the jump command's animation (0 none)
};
std::vector<cFlow> StandardPlayerFlows(const sPlayerControls& controls = {});
// A computer character that walks the way it faces, turns round at a ledge and at a
// wall. It needs command-controlled facing (the default of EnemyDef).
std::vector<cFlow> PatrolFlows(int speed = 10);

// ---------------------------------------------------------------- stages

class cStageBuilder {
 public:
  cStageBuilder(int width, int height);

  cStageHeader& Header() { return m_Stage.m_Header; }
  cStage& Stage() { return m_Stage; }  // palettes, deletion areas, backgrounds ...

  cStageBuilder& Name(std::string_view utf8);
  cStageBuilder& HitLevel(int level);
  cStageBuilder& Gravity(double dotsPerFrame2);
  cStageBuilder& TimeLimit(int seconds);  // 0: none
  cStageBuilder& Bgm(int number);
  cStageBuilder& VarName(int index, std::string_view utf8);

  // Stage palette entries; the index is returned (entry 0 is the empty entry).
  int PaletteBlock(const cBlockDef& def);
  int PaletteChara(const cCharaDef& def);
  int PaletteItem(const cItemDef& def);

  // Placed objects. Cells outside the map are kept as given (tests place them on purpose).
  cBlockDef& Block(int x, int y, int graphic, int solid = 1);
  cBlockDef& Block(int x, int y, const cBlockDef& def);
  // Blocks on every cell of the rectangle (inclusive); returns how many.
  int Fill(int x0, int y0, int x1, int y1, int graphic, int solid = 1);
  cCharaDef& Player(int x, int y, const cCharaDef& def = PlayerDef());
  cCharaDef& Chara(int x, int y, const cCharaDef& def);
  cItemDef& Item(int x, int y, const cItemDef& def);
  // Adds a flow to the character placed last (nothing when none is placed yet).
  cStageBuilder& Flow(const cFlow& flow);
  // StandardPlayerFlows / PatrolFlows for the character placed last.
  cStageBuilder& AddStandardPlayerControls(const sPlayerControls& controls = {});
  cStageBuilder& AddPatrol(int speed = 10);

  size_t BlockCount() const { return m_Blocks.size(); }
  size_t CharaCount() const { return m_Charas.size(); }

  // The finished stage: placed objects in placement order, derived header values
  // computed.
  cStage Build() const;
  std::string Bytes() const;
  // Writes the stage below a project folder at a project path such as
  // "data\\stg4\\s.stg4_000" (folders are created as needed).
  bool Write(const std::filesystem::path& projectDir, std::string_view projectPath) const;

 private:
  cStage m_Stage;
  std::deque<cBlockDef> m_Blocks;
  std::deque<cCharaDef> m_Charas;
  std::deque<cItemDef> m_Items;
};

// Writes any record as a project file (folders created as needed, atomic save).
bool WriteProjectFile(const std::filesystem::path& projectDir, std::string_view projectPath, cDataRecord& rec);
// The real path of a project path below `projectDir` (the separators turned around,
// no case matching: for files we are about to create).
std::filesystem::path ProjectFilePath(const std::filesystem::path& projectDir, std::string_view projectPath);
