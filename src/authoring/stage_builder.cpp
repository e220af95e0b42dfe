/*
 * Builds stages and the character flows in them out of small value helpers. Definition helpers set
 * the graphic and a few fields of a block, character or item definition; flow helpers make key
 * steps, commands and conditions, which cFlowMaker chains into a cFlow. cStageBuilder keeps the
 * header and palettes in a stage and places blocks, characters and items in deques, so references
 * returned by placement stay valid as more are added; Flow appends to the character placed last.
 * Build copies everything into one cStage, and the write functions map a Shift-JIS project path to
 * a file below the project folder.
 */
#include "authoring/stage_builder.h"

#include <algorithm>
#include <system_error>

#include "data/paths.h"
#include "base/text_codec.h"

// ---------------------------------------------------------------- definitions

cBlockDef BlockDefOf(int graphic, int solid) {
  cBlockDef d;
  d.m_nGraphic = static_cast<int16_t>(graphic);
  d.m_nSolid = static_cast<uint8_t>(solid);
  return d;
}

// Side and faction 0, with facing value 1, the same value the walk-right flow sets.
cCharaDef PlayerDef(int graphic) {
  cCharaDef d;
  d.m_nGraphic = static_cast<int16_t>(graphic);
  d.m_nSide = 0;
  d.m_nFaction = 0;
  d.m_nFacing = 1;
  d.m_nPlacement = -1;
  return d;
}

cCharaDef EnemyDef(int graphic) {
  cCharaDef d;
  d.m_nGraphic = static_cast<int16_t>(graphic);
  d.m_nPlacement = -1;
  return d;
}

cItemDef ItemDefOf(int graphic, int pickupMode) {
  cItemDef d;
  d.m_nGraphic = static_cast<int16_t>(graphic);
  d.m_nPickupMode = static_cast<uint8_t>(pickupMode);
  return d;
}

// ---------------------------------------------------------------- flows

namespace {
// Each listed position inside 0..kKeyPositions-1 gets the state (1 from KeyPressed, 2 from
// KeyReleased); out-of-range positions are skipped. The step accepts a hold of 1 to 999.
cKeyStep KeyStepOf(std::initializer_list<int> positions, int state, int mode) {
  cKeyStep s;
  s.m_nAnyHold = 1;
  s.m_nMinHold = 1;
  s.m_nMaxHold = 999;
  s.m_nMode = static_cast<int8_t>(mode);
  for (int p : positions)
    if (p >= 0 && p < cKeyStep::kKeyPositions) s.m_Keys[static_cast<size_t>(p)] = static_cast<uint8_t>(state);
  return s;
}
}  // namespace

cKeyStep KeyPressed(std::initializer_list<int> positions, int mode) { return KeyStepOf(positions, 1, mode); }
cKeyStep KeyReleased(std::initializer_list<int> positions, int mode) { return KeyStepOf(positions, 2, mode); }

// Family 0 is an ordinary command; ItemCmd switches the same record to family 1.
cFlowCmd Cmd(int type, std::vector<int32_t> params, int timeTenths) {
  cFlowCmd c;
  c.m_nFamily = 0;
  c.m_nType = static_cast<int8_t>(type);
  c.m_nTimeBase = static_cast<int16_t>(timeTenths);
  c.m_Params = std::move(params);
  return c;
}

cFlowCmd ItemCmd(int itemType, std::vector<int32_t> params) {
  cFlowCmd c = Cmd(itemType, std::move(params));
  c.m_nFamily = 1;
  return c;
}

cFlowCmd WaitCmd(int timeTenths) { return Cmd(kCmdWait, {}, timeTenths); }

cFlowCmd MoveCmd(int type, const cEdMove& move, int timeTenths) {
  cFlowCmd c = Cmd(type, {}, timeTenths);
  c.m_Move = move;
  return c;
}

cFlowCmd MoveCmd(int direction, int speed, int timeTenths) {
  cEdMove m;
  m.m_nDirection = static_cast<uint8_t>(direction);
  m.m_nGivenPair = 0;  // time and speed given
  m.m_nSpeed = static_cast<int16_t>(speed);
  return MoveCmd(kCmdStraightMove, m, timeTenths);
}

// The height sits third in the parameter list after the mode and a zero; the command time is fixed
// at 1.
cFlowCmd JumpCmd(int heightHbl, int mode) { return Cmd(kCmdJump, {mode, 0, heightHbl, 0, 0}, 1); }

cFlowCmd TurnBackCmd(int speed, int timeTenths) {
  cEdMove m;
  m.m_nGivenPair = 0;
  m.m_nSpeed = static_cast<int16_t>(speed);
  return MoveCmd(kCmdTurnBackMove, m, timeTenths);
}

cFlowCmd FaceCmd(int option) { return Cmd(kCmdFacing, {option}, 0); }

// Takes the command by value and returns that copy with the concurrent flag set.
cFlowCmd Concurrent(cFlowCmd cmd) {
  cmd.m_nConcurrent = 1;
  return cmd;
}

cFlowCmd ShotCmd(const cEdShot& shot, int timeTenths) {
  cFlowCmd c = Cmd(kCmdShot, {}, timeTenths);
  c.m_Shot = shot;
  return c;
}

// Code text is stored in Shift-JIS like every other string the builder writes.
cFlowCmd CodeCmd(std::string_view utf8Code) {
  cFlowCmd c = Cmd(kCmdCode, {}, 0);
  c.m_Text = Utf8ToSjis(utf8Code);
  return c;
}

cCond VarCond(int kind, int index, int op, int value) {
  cCond c;
  c.m_nKind = static_cast<int8_t>(kind);
  c.m_nLeftIndex = static_cast<int16_t>(index);
  c.m_nOp = static_cast<int8_t>(op);
  c.m_nValue = value;
  return c;
}

cFlowMaker& cFlowMaker::Id(int id) {
  // Stored as int8_t, so the id must fit -128..127; the other small setters narrow the same way.
  m_Flow.m_nId = static_cast<int8_t>(id);
  return *this;
}
cFlowMaker& cFlowMaker::Group(int group) {
  m_Flow.m_nGroup = static_cast<int8_t>(group);
  return *this;
}
cFlowMaker& cFlowMaker::KeyRepeat(bool on) {
  m_Flow.m_nKeyRepeat = on ? 1 : 0;
  return *this;
}
cFlowMaker& cFlowMaker::KeyGap(int updates) {
  m_Flow.m_nKeyGap = static_cast<int8_t>(updates);
  return *this;
}
cFlowMaker& cFlowMaker::AnyCondition() {
  m_Flow.m_nCondMode = 1;
  return *this;
}
cFlowMaker& cFlowMaker::When(cCond cond) {
  m_Flow.m_Conds.push_back(std::move(cond));
  return *this;
}
cFlowMaker& cFlowMaker::Key(cKeyStep step) {
  m_Flow.m_KeySteps.push_back(std::move(step));
  return *this;
}
cFlowMaker& cFlowMaker::Then(cFlowCmd cmd) {
  m_Flow.m_Cmds.push_back(std::move(cmd));
  return *this;
}
cFlowMaker& cFlowMaker::Memo(std::string_view utf8) {
  m_Flow.m_Memo = Utf8ToSjis(utf8);
  return *this;
}

std::vector<cFlow> StandardPlayerFlows(const sPlayerControls& k) {
  // A walk step lasts a tenth of a second and starts again while the key is held; the
  // jump fires once per press.
  const int button = std::clamp(k.jumpButton, 1, 8);
  cFlowCmd jump = JumpCmd(k.jumpHeight, k.jumpMode);
  jump.m_nSound = static_cast<int16_t>(k.jumpSound);
  jump.m_nAnimation = static_cast<int16_t>(k.jumpAnimation);
  // Each walk flow sets the facing concurrently, then moves one tenth of a second at walkSpeed.
  return {
      FlowOn(kTrigAlways).Memo("左へ歩く").KeyRepeat().Key(KeyPressed({kKeyLeft}))
          .Then(Concurrent(FaceCmd(0))).Then(MoveCmd(kMoveLeft, k.walkSpeed, 1)),
      FlowOn(kTrigAlways).Memo("右へ歩く").KeyRepeat().Key(KeyPressed({kKeyRight}))
          .Then(Concurrent(FaceCmd(1))).Then(MoveCmd(kMoveRight, k.walkSpeed, 1)),
      FlowOn(kTrigAlways).Memo("ジャンプ").Key(KeyPressed({kKeyButton1 + button - 1}))
          .Then(jump),
  };
}

std::vector<cFlow> PatrolFlows(int speed) {
  // The turns come first, so a wall touched in one update turns the walk of the next.
  return {
      FlowOn(kTrigWallLeft).Memo("左の壁で右を向く").Then(FaceCmd(1)),
      FlowOn(kTrigWallRight).Memo("右の壁で左を向く").Then(FaceCmd(0)),
      FlowOn(kTrigAlways).Memo("往復").Then(TurnBackCmd(speed, 1)),
  };
}

// ---------------------------------------------------------------- stages

cStageBuilder::cStageBuilder(int width, int height) {
  m_Stage.m_Header.m_nMapWidth = width;
  m_Stage.m_Header.m_nMapHeight = height;
}

cStageBuilder& cStageBuilder::Name(std::string_view utf8) {
  m_Stage.m_Header.m_Name = Utf8ToSjis(utf8);
  return *this;
}
cStageBuilder& cStageBuilder::HitLevel(int level) {
  m_Stage.m_Header.m_nHitCheckLevel = level;
  return *this;
}
cStageBuilder& cStageBuilder::Gravity(double g) {
  m_Stage.m_Header.m_dGravity = g;
  return *this;
}
cStageBuilder& cStageBuilder::TimeLimit(int seconds) {
  // Zero or a negative value turns the limit off and keeps whatever limit was stored before.
  m_Stage.m_Header.m_nTimeLimitOn = seconds > 0 ? 1 : 0;
  if (seconds > 0) m_Stage.m_Header.m_nTimeLimit = seconds;
  return *this;
}
cStageBuilder& cStageBuilder::Bgm(int number) {
  m_Stage.m_Header.m_nBgm = number;
  return *this;
}
cStageBuilder& cStageBuilder::VarName(int index, std::string_view utf8) {
  // A negative index is ignored; a larger one grows the name list with empty names up to it.
  if (index >= 0) {
    if (static_cast<size_t>(index) >= m_Stage.m_VarNames.size()) m_Stage.m_VarNames.resize(static_cast<size_t>(index) + 1);
    m_Stage.m_VarNames[static_cast<size_t>(index)].m_Name = Utf8ToSjis(utf8);
  }
  return *this;
}

// Returns the new definition's index in the stage's own palette, counting from 0.
int cStageBuilder::PaletteBlock(const cBlockDef& def) {
  m_Stage.m_BlockPalette.push_back(def);
  return static_cast<int>(m_Stage.m_BlockPalette.size()) - 1;
}
int cStageBuilder::PaletteChara(const cCharaDef& def) {
  m_Stage.m_CharaPalette.push_back(def);
  return static_cast<int>(m_Stage.m_CharaPalette.size()) - 1;
}
int cStageBuilder::PaletteItem(const cItemDef& def) {
  m_Stage.m_ItemPalette.push_back(def);
  return static_cast<int>(m_Stage.m_ItemPalette.size()) - 1;
}

namespace {
template <class T>
T& Place(std::deque<T>& list, int x, int y, const T& def) {
  list.push_back(def);
  T& d = list.back();
  d.m_nX = static_cast<int16_t>(x);
  d.m_nY = static_cast<int16_t>(y);
  return d;
}
}  // namespace

cBlockDef& cStageBuilder::Block(int x, int y, const cBlockDef& def) { return Place(m_Blocks, x, y, def); }
cBlockDef& cStageBuilder::Block(int x, int y, int graphic, int solid) {
  return Place(m_Blocks, x, y, BlockDefOf(graphic, solid));
}

// Corners may come in either order; the count is (|x1-x0|+1)*(|y1-y0|+1), so Fill(0, 13, 39, 14)
// places 80 separate blocks.
int cStageBuilder::Fill(int x0, int y0, int x1, int y1, int graphic, int solid) {
  const cBlockDef def = BlockDefOf(graphic, solid);
  int n = 0;
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x, ++n) Place(m_Blocks, x, y, def);
  return n;
}

// Player places exactly as Chara does; placement order decides which character later flows attach
// to.
cCharaDef& cStageBuilder::Player(int x, int y, const cCharaDef& def) { return Place(m_Charas, x, y, def); }
cCharaDef& cStageBuilder::Chara(int x, int y, const cCharaDef& def) { return Place(m_Charas, x, y, def); }
cItemDef& cStageBuilder::Item(int x, int y, const cItemDef& def) { return Place(m_Items, x, y, def); }

cStageBuilder& cStageBuilder::Flow(const cFlow& flow) {
  // With no character placed yet the flow is dropped.
  if (!m_Charas.empty()) m_Charas.back().m_Flows.push_back(flow);
  return *this;
}

cStageBuilder& cStageBuilder::AddStandardPlayerControls(const sPlayerControls& controls) {
  for (const cFlow& f : StandardPlayerFlows(controls)) Flow(f);
  return *this;
}

cStageBuilder& cStageBuilder::AddPatrol(int speed) {
  for (const cFlow& f : PatrolFlows(speed)) Flow(f);
  return *this;
}

cStage cStageBuilder::Build() const {
  // Works on a copy, so Build can run again and the builder can keep changing afterwards.
  cStage s = m_Stage;
  s.ResetPaletteHeads();
  s.m_Blocks.assign(m_Blocks.begin(), m_Blocks.end());
  s.m_Charas.assign(m_Charas.begin(), m_Charas.end());
  s.m_Items.assign(m_Items.begin(), m_Items.end());
  // The hit check is derived last, from the finished header.
  s.m_Header.DeriveHitCheck();
  return s;
}

std::string cStageBuilder::Bytes() const { return Build().SaveBytes(); }

// Builds afresh on each call; the builder itself is not changed.
bool cStageBuilder::Write(const std::filesystem::path& projectDir, std::string_view projectPath) const {
  cStage s = Build();
  return WriteProjectFile(projectDir, projectPath, s);
}

std::filesystem::path ProjectFilePath(const std::filesystem::path& projectDir, std::string_view projectPath) {
  // A path that escapes the project gives an empty path, which WriteProjectFile treats as failure.
  if (PathEscapesProject(projectPath)) return {};
  std::filesystem::path p = projectDir;
  for (const std::string& part : SplitSjisPath(projectPath))
    if (!part.empty() && part != ".") p /= SjisToUtf8(part);
  return p;
}

bool WriteProjectFile(const std::filesystem::path& projectDir, std::string_view projectPath, cDataRecord& rec) {
  std::filesystem::path file = ProjectFilePath(projectDir, projectPath);
  if (file.empty()) return false;
  std::error_code ec;
  // Folder errors are ignored; a missing folder shows up as SaveFile failing.
  std::filesystem::create_directories(file.parent_path(), ec);
  return rec.SaveFile(file);
}
