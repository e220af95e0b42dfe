#pragma once
// Flows at run time: the instances of every character's flows, triggers, stepping,
// exclusive groups, flow-control operations, target slots, and the dispatch of
// commands to their executors. cFlowEngine plugs into the stage frame as its hooks.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/flow_records.h"
#include "engine/chara_anim.h"
#include "engine/key_match.h"
#include "input/input.h"
#include "engine/movement.h"
#include "engine/stage_setup.h"
#include "engine/stage_world.h"

class cSystemData;
class cCodeProgram;

constexpr int kTriggerCount = 23;
constexpr int kTargetSlots = 4;
constexpr int kCmdTypeCount = 40;

// Switches of the system data the flow machinery reads.
struct sFlowOptions {
  bool multiEventsPerFrame = false;  // member 33: an instance may be offered several events a frame
  bool triggerMarkFirst = false;     // member 45: the once-a-frame mark is set before the other tests
  bool lateKeyStepAlways = false;    // member 37
  bool plainVerticalDistance = false;  // member 44
  bool warpDiagonalToSide = false;     // member 41: an input-direction warp goes sideways only
  bool exprCompat = false;             // member 47: code reductions keep their right operand
};
sFlowOptions FlowOptionsFrom(const cSystemData& sd);

struct sArrangeRule {
  int32_t type = 0, param = 0, op = 0, source = 0, index = 0;
};

// One running command.
struct cCmdRun {
  int cmd = 0;  // index into the definition's commands
  bool done = false;
  int duration = 0;   // updates
  int remaining = 0;  // updates; 0 = not started
  int counter = 0;    // executor's own count of its updates
  sMoveWork move;
  const cCodeProgram* code = nullptr;  // the code command's text, read once (owned by the engine)
};

// One instance of a flow of a character, parallel to the character's copy of the flow.
struct cFlowRun {
  // The definition's numbers that triggers test, kept here so that offering the
  // always-trigger touches only the instances.
  int8_t trigger = 0, group = 0, id = 0, partnerSlot = 0, keyGap = 0;
  bool takePartner = false, keyRepeat = false, hasConds = false, condOnce = false;
  int index = 0;
  int instanceId = 0;
  std::vector<sKeyStep> keys;
  std::vector<cCmdRun> cmds;
  bool running = false, paused = false, stopped = false, deleteRequested = false;
  int current = 0;
  int updatesRun = 0;
  bool condPassedOnce = false;
  bool keyWasTrue = false;
  bool triggeredThisFrame = false, startedThisFrame = false;
  bool brk = false;
  bool messageWait = false;
  int startDir = 0;
  std::vector<sArrangeRule> rules;
  // The commands' animations on the flow's timeline.
  std::vector<sPlannedAnim> anims;
  // The input changes once a frame: the last match is kept for that input and facing.
  int64_t keySerial = -1;
  int keyFacing = -1;
  bool keyMatch = false;
};

struct sBackRef {
  int referrer = 0;  // character id
  int slot = 0;
};

// The flow state a character carries.
class cCharaFlows {
 public:
  int m_nCharaId = 0;
  std::vector<cFlow> m_Defs;
  std::vector<cFlowRun> m_Runs;
  // Instance indexes by trigger, rebuilt whenever the list changes; the always-trigger
  // is offered every sub-step, so it must not walk flows of other triggers.
  std::array<std::vector<int>, kTriggerCount> m_ByTrigger;
  std::array<int, kTargetSlots> m_Targets{};  // character ids, 0 = empty
  std::vector<sBackRef> m_BackRefs;           // slots of others that name this character
  bool m_bGroupsToFree = false;
  bool m_bFlowsToDelete = false;
  bool m_bRunning = false;  // RunFlows is walking this character's flows
  int m_nNextInstance = 0;
  // Flow changes asked for while the flows were being walked, carried out after.
  struct sPendingChange {
    int op = 0, id = 0;
    std::vector<cFlow> flows;
  };
  std::vector<sPendingChange> m_Pending;
  // Exclusive groups, indexed by the group byte read as unsigned.
  std::array<uint8_t, 256> m_GroupBusy{}, m_GroupStarted{}, m_GroupFree{};
};

class cFlowEngine : public IStageHooks {
 public:
  // The flows a placed character starts with: its definition's flows, found by the
  // placed-character index of the stage model (null: none).
  using FlowSource = std::function<const std::vector<cFlow>*(const cChara&)>;
  explicit cFlowEngine(FlowSource source = {});
  ~cFlowEngine() override;

  sFlowOptions m_Opt;
  int m_nLives = 999999;  // remaining lives; 999999 = unlimited

  // Takes the flows, item command lists and appearance conditions of a stage file:
  // characters get the flows of their placed definition. Call before every set-up, so
  // that each attempt starts from the stored conditions again.
  void UseScripts(std::shared_ptr<const sStageScripts> scripts);

  // Stage hooks.
  void StageStarting(cStageWorld& w) override;
  void RaiseTrigger(cStageWorld& w, cChara& c, int trigger, cChara* partner) override;
  bool Behaviour(cStageWorld& w, cChara& c) override;
  void FrameStart(cStageWorld& w) override;
  void Defeat(cStageWorld& w, cChara& c) override;
  bool CharaConditions(cStageWorld& w, const cChara& c) override;
  bool ItemConditions(cStageWorld& w, const cItem& it) override;

  // Trigger with an attack tag (0 untagged).
  void RaiseTriggerTagged(cStageWorld& w, cChara& c, int trigger, cChara* partner, int tag) override;
  bool BlockConditions(cStageWorld& w, const sBlockInfo& b) override;
  int RunPlayerCommands(cStageWorld& w, cChara& player, int source, int index) override;
  void VisitState(const cStageWorld& w, cStateVisitor& v) const override;
  // Steps every running flow of the character; true when its HP is 0 or less after.
  bool RunFlows(cStageWorld& w, cChara& c, bool deathOnly);

  // The character's flow state (created on first use from the flow source). Asked for
  // by every trigger of every character in every sub-step, so the lookup is inline.
  cCharaFlows& FlowsOf(cStageWorld& w, cChara& c) {
    const size_t id = static_cast<size_t>(c.m_nId);
    if (c.m_nId > 0 && id < m_ById.size() && m_ById[id]) return *m_ById[id];
    return CreateFlows(w, c);
  }
  cCharaFlows* FindFlows(int charaId) const;
  // Replaces the character's flows (tests, summons).
  void SetFlows(cStageWorld& w, cChara& c, const std::vector<cFlow>& flows);

  void StartFlow(cCharaFlows& cf, cFlowRun& run, cStageWorld& w, cChara& c);
  void StopFlow(cCharaFlows& cf, cFlowRun& run);
  void PermanentStop(cCharaFlows& cf, cFlowRun& run);
  // Returns true when the flow has finished.
  bool StepFlow(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run);

  // Flow-control operation (type 16) on behalf of `run` of character `c`.
  void FlowControl(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run, const std::vector<int32_t>& p);
  // An item's command list run for the player: 0, 1 when a command ended the stage, 2
  // when the player's HP has reached 0.
  int RunItemCommands(cStageWorld& w, cChara& player, const std::vector<cFlowCmd>& cmds);
  std::vector<sArrangeRule> m_ItemRules;  // the player's item-rule list
  // Flow change of items: 0 add, 1 change, 2 delete.
  void ChangeFlows(cStageWorld& w, cChara& c, int op, int id, const std::vector<cFlow>& flows);

  void SetTargetSlot(cStageWorld& w, cChara& c, int slot, cChara* object);
  cChara* Target(cStageWorld& w, cChara& c, int slot);
  // A character leaves the stage: every slot naming it is emptied.
  void CharaLeaving(cStageWorld& w, cChara& c);

  // Conditions.
  bool CheckFlowConditions(cStageWorld& w, cChara& c, const cFlow& def, cFlowRun& run);
  bool CheckKeyCondition(cStageWorld& w, cChara& c, cCharaFlows& cf, const cFlow& def, cFlowRun& run);
  bool EvalCondList(cStageWorld& w, cChara& c, const std::vector<cCond>& conds, int mode);
  bool EvalCond(cStageWorld& w, cChara& c, cCond& cond);

  // The player's input as flows read it (histories updated once per frame).
  cInput& Input() {
    ++m_nInputSerial;  // the caller may change it
    return m_Input;
  }

  // Executors of command types whose behaviour comes later: shots, swords, summons,
  // game and presentation commands. The default does nothing, so stages using them run.
  // Returns 1 when the command ended the stage (item lists stop there), else 0.
  virtual int OtherCommand(cStageWorld&, cChara&, cFlowRun&, cCmdRun&, const cFlowCmd&) { return 0; }
  virtual void PlayCommandSound(cStageWorld& w, cChara&, int sound) { PlaySound(w, sound); }

  // What is being processed: the character, its flow instance and its command. A flow
  // run can start another (a death raising flows while a command runs), so these are
  // a stack, not one global that the inner run would clear.
  struct sContext {
    cChara* chara = nullptr;
    cFlowRun* flow = nullptr;
    cCmdRun* cmd = nullptr;
  };
  const sContext* Current() const { return m_Ctx.empty() ? nullptr : &m_Ctx.back(); }
  size_t ContextDepth() const { return m_Ctx.size(); }

  // Counters for tests and benchmarks.
  int64_t m_nCmdTicks = 0;

  // Authors' code: every text read once and kept for the engine's life (the texts of the
  // stages it plays); an error box is shown once, report lines every time.
  const cCodeProgram& CodeProgram(const std::string& text);
  bool m_bCodeBoxShown = false;
  // The engine's own commands (stage clear, waits, warps, targets, statuses, vanish,
  // summons, code): -1 when the type is not one of them, else 0, or 1 when it ended
  // the stage. In game_commands.cpp.
  int GameCommand(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd, int type);
  // Depth of item lists run from item lists (an item that takes itself), and whether
  // the chain of such lists has been cut (everything left in it then does nothing).
  int m_nItemDepth = 0;
  bool m_bItemChainCut = false;

 private:
  cCharaFlows& CreateFlows(cStageWorld& w, cChara& c);
  void BuildInstances(cStageWorld& w, cChara& c, cCharaFlows& cf, size_t from, bool newFlows);
  void Reindex(cCharaFlows& cf);
  void Dispatch(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd);
  bool CmdTick(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd);
  void CmdInit(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, cFlowCmd& cmd);
  void DeleteRequested(cCharaFlows& cf);
  void DeleteAt(cCharaFlows& cf, size_t index, cChara* owner = nullptr);
  void ApplyPending(cStageWorld& w, cChara& c, cCharaFlows& cf);
  int StartDirection(cStageWorld& w, cChara& c) const;
  bool JumpKeyHeld(const cFlow& def) const;
  int64_t Status(cStageWorld& w, cChara* c, int subject, int status, int varIndex, bool& ok);
  int64_t SystemStatus(cStageWorld& w, int status, bool asOperand, bool& ok);
  bool EvalDistance(cStageWorld& w, cChara& c, const cCond& cond);
  cChara* Subject(cStageWorld& w, cChara& c, int subject, bool& ok);

  FlowSource m_Source;
  std::shared_ptr<const sStageScripts> m_pScripts;
  // Appearance conditions are evaluated on copies: some kinds write into the record.
  std::vector<std::vector<cCond>> m_CharaConds, m_ItemConds, m_BlockConds;
  std::vector<std::unique_ptr<cCharaFlows>> m_ById;
  std::vector<sContext> m_Ctx;
  cInput m_Input;
  int64_t m_nInputSerial = 0;  // counts input history updates
  std::map<std::string, std::shared_ptr<const cCodeProgram>> m_CodeCache;
  // Executors of game_commands.cpp.
  void StageClear(cStageWorld& w, cChara& c, const cFlowCmd& cmd);
  void Warp(cStageWorld& w, cChara& c, const cFlowCmd& cmd);
  void SetTarget(cStageWorld& w, cChara& c, const std::vector<int32_t>& p);
  void StatusOperation(cStageWorld& w, cChara& c, const std::vector<int32_t>& p);
  void StatusOperation2(cStageWorld& w, cChara& c, const std::vector<int32_t>& p);
  void Vanish(cStageWorld& w, cChara& c, const std::vector<int32_t>& p);
  void Summon(cStageWorld& w, cChara& c, cFlowRun& run, const cFlowCmd& cmd, int type);
  int TakeItem(cStageWorld& w, cChara& c, const std::vector<int32_t>& p);
  // Character effect (30), screen effect (31) and screen colour (33): engine/effect_commands.cpp.
  void EffectCommand(cStageWorld& w, cChara& c, const std::vector<int32_t>& p, int type);
};

// Arrangeable parameters and arrange rules.
struct sArrangeParam {
  const char* label;
  int64_t min, max;
  char place;  // 'p' parameter vector, 'M' movement block, 'S' shot block
  int index;   // parameter number or block field number (S2/S28: 200 + k / 280 + k)
};
const std::vector<sArrangeParam>& ArrangeableParams(int flowType);
// Applies one rule to a command (the command's type in the flow numbering is
// `flowType`). `vars` gives the source value; false from it means "no value".
void ApplyArrangeRule(cFlowCmd& cmd, int flowType, const sArrangeRule& rule,
                      const std::function<bool(int source, int index, int64_t& value)>& vars);
