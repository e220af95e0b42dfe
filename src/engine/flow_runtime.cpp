// Flow instances and their stepping: triggers offered by the stage, conditions and key
// conditions, commands ticked once per update, the flow-control operations.
#include "engine/flow_runtime.h"

#include <algorithm>

#include "base/random.h"
#include "data/system_data.h"
#include "base/report.h"
#include "base/safe_at.h"
#include "base/flow_math.h"
#include "data/loop_expand.h"
#include "engine/shots.h"
#include "engine/stage_dump.h"

namespace {

// Command types in the numbering FlowTypeOf returns; Dispatch switches on these values.
constexpr int kTypeShot = 11;
constexpr int kTypeSword = 12;
constexpr int kTypeFlowControl = 16;
constexpr int kTypeMessage = 19;
constexpr int kTypeArrange = 38;
// This is an item-family type that Dispatch and RunItemCommands check before any mapping.
// FlowTypeOf maps it to -1.
constexpr int kItemTypeFlowChange = 1;
// This bounds the context stack depth at which StartFlow still runs a stage-start flow's commands.
constexpr size_t kMaxNesting = 32;
// A long arrange command adds a rule on every update; past this the list stops growing.
constexpr size_t kMaxArrangeRules = 4096;
// DebugBox shows this message when a concurrent stage-start command reports that it has not
// finished after its single tick.
constexpr const char* kStageStartNotDone = "使用時間0なので、ここにくることはあり得ないはず！";

// Flow types 2 to 10 carry move work that InitMoveWork prepares. Dispatch sends them to
// RunMoveStep, and only 2 to 7 set the move animation flags.
bool IsMoveType(int t) { return t >= 2 && t <= 10; }

// The command's type in the flow numbering (item type k >= 2 is flow type k + 15).
int FlowTypeOf(const cFlowCmd& cmd) {
  // Family 0 keeps its type unchanged. For other families, item type 4 maps to 19 (kTypeMessage),
  // and item types 0 and 1 map to -1.
  if (cmd.m_nFamily == 0) return cmd.m_nType;
  return cmd.m_nType >= 2 ? cmd.m_nType + 15 : -1;
}

// A missing parameter reads as 0, so a short parameter list never indexes past its end.
int32_t Param(const std::vector<int32_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }

// Updates of a command: (timeBase + timePerClone * clone) * 6 * S, kept in int range.
int CmdDuration(const cFlowCmd& cmd, int clone, int S) {
  // Example: timeBase 2, timePerClone 1, clone 3 and S 2 give (2+1*3)*6*2 = 60 updates. The 64-bit
  // product cannot overflow before the clamp, and a negative result becomes 0.
  int64_t t = (static_cast<int64_t>(cmd.m_nTimeBase) + static_cast<int64_t>(cmd.m_nTimePerClone) * clone) * 6 * S;
  return static_cast<int>(std::clamp<int64_t>(t, 0, 2000000000));
}

bool IsMessageWaitCmd(const cFlowCmd& cmd) {
  // A message command with parameters 15 and 6 both zero sets run.messageWait in StepFlow once it
  // finishes.
  return FlowTypeOf(cmd) == kTypeMessage && Param(cmd.m_Params, 15) == 0 && Param(cmd.m_Params, 6) == 0;
}


}  // namespace

// Each option is true exactly when its system-data field is nonzero.
sFlowOptions FlowOptionsFrom(const cSystemData& sd) {
  sFlowOptions o;
  o.multiEventsPerFrame = sd.m_nTriggerRepeat != 0;
  o.lateKeyStepAlways = sd.m_nKeyTolerance != 0;
  o.plainVerticalDistance = sd.m_nPlainVerticalDistance != 0;
  o.triggerMarkFirst = sd.m_nTriggerMarkFirst != 0;
  o.warpDiagonalToSide = sd.m_nWarpDiagonal != 0;
  o.exprCompat = sd.m_nExprCompat != 0;
  return o;
}

// This preallocates the context stack that every trigger walk, flow walk and item list pushes a
// frame onto.
cFlowEngine::cFlowEngine(FlowSource source) : m_Source(std::move(source)) { m_Ctx.reserve(16); }
cFlowEngine::~cFlowEngine() = default;

// The condition tables are copied so the engine owns mutable lists that it can pass to
// EvalCondList. With no scripts, the source is emptied and later CreateFlows calls give characters
// no definitions.
void cFlowEngine::UseScripts(std::shared_ptr<const sStageScripts> scripts) {
  m_pScripts = std::move(scripts);
  m_CharaConds.clear();
  m_ItemConds.clear();
  m_BlockConds.clear();
  if (!m_pScripts) {
    m_Source = {};
    return;
  }
  m_CharaConds = m_pScripts->charaConds;
  m_ItemConds = m_pScripts->itemConds;
  m_BlockConds = m_pScripts->blockConds;
  const sStageScripts* s = m_pScripts.get();
  // The lambda keeps a raw pointer, which stays valid because m_pScripts holds the scripts until
  // the next UseScripts.
  m_Source = [s](const cChara& c) { return s->FlowsOf(c.m_Info.defIndex); };
}

bool cFlowEngine::CharaConditions(cStageWorld& w, const cChara& c) {
  const int i = c.m_Info.defIndex;
  // An index outside the table, an empty condition list or a missing player all make the character
  // appear.
  if (i < 0 || static_cast<size_t>(i) >= m_CharaConds.size()) return true;
  std::vector<cCond>& conds = m_CharaConds[static_cast<size_t>(i)];
  cPlayerChara* p = w.Player();
  if (conds.empty() || !p) return true;
  // Objects' appearance conditions are seen from the player.
  return EvalCondList(w, *p, conds, c.m_Info.m_nCondMode);
}

// This follows the same rules as CharaConditions, using the item's definition index and condition
// mode.
bool cFlowEngine::ItemConditions(cStageWorld& w, const cItem& it) {
  const int i = it.m_Info.defIndex;
  if (i < 0 || static_cast<size_t>(i) >= m_ItemConds.size()) return true;
  std::vector<cCond>& conds = m_ItemConds[static_cast<size_t>(i)];
  cPlayerChara* p = w.Player();
  if (conds.empty() || !p) return true;
  return EvalCondList(w, *p, conds, it.m_Info.m_nCondMode);
}

// This follows the same rules as CharaConditions, using the block's definition index and condition
// mode.
bool cFlowEngine::BlockConditions(cStageWorld& w, const sBlockInfo& b) {
  const int i = b.defIndex;
  if (i < 0 || static_cast<size_t>(i) >= m_BlockConds.size()) return true;
  std::vector<cCond>& conds = m_BlockConds[static_cast<size_t>(i)];
  cPlayerChara* p = w.Player();
  if (conds.empty() || !p) return true;
  return EvalCondList(w, *p, conds, b.m_nCondMode);
}

// The engine's scripts are used if set, otherwise the stage description's. The source selects the
// table, and the common palette reads palettes[0]. The result is 0 when there is no list,
// otherwise whatever RunItemCommands returns.
int cFlowEngine::RunPlayerCommands(cStageWorld& w, cChara& player, int source, int index) {
  const sStageScripts* s = m_pScripts ? m_pScripts.get() : w.m_Desc.scripts.get();
  if (!s) return 0;
  const std::vector<cFlowCmd>* cmds = nullptr;
  if (source == kPlacedItem) {
    cmds = s->ItemCmdsOf(index);
  } else if (source == kPaletteItem) {
    cmds = s->PaletteItemCmdsOf(index);
  } else if (source == kCommonPaletteItem) {
    const auto& lists = s->palettes[0].itemCmds;
    if (index >= 0 && static_cast<size_t>(index) < lists.size()) cmds = &lists[static_cast<size_t>(index)];
  }
  if (!cmds || cmds->empty()) return 0;
  return RunItemCommands(w, player, *cmds);
}

// Character flows whose slots are all zero are left out. Identities start at 1 because FindFlows
// never stores ids 0 or below.
void cFlowEngine::VisitState(const cStageWorld&, cStateVisitor& v) const {
  v.Int("lives", m_nLives);
  // Every character's target slots, by identity, in identity order.
  v.BeginList("targets");
  for (size_t id = 1; id < m_ById.size(); ++id) {
    const cCharaFlows* cf = m_ById[id].get();
    if (!cf) continue;
    bool any = false;
    for (int t : cf->m_Targets) any |= t != 0;
    if (!any) continue;
    v.BeginObject(nullptr);
    v.Int("id", static_cast<int64_t>(id));
    v.BeginArray("slots");
    for (int t : cf->m_Targets) v.Int(nullptr, t);
    v.EndArray();
    v.EndObject();
  }
  v.EndList();
}

// ---------------------------------------------------------------- instances

cCharaFlows* cFlowEngine::FindFlows(int id) const {
  // m_ById is indexed directly by character identity, and entry 0 is never filled.
  if (id <= 0 || static_cast<size_t>(id) >= m_ById.size()) return nullptr;
  return m_ById[static_cast<size_t>(id)].get();
}

cCharaFlows& cFlowEngine::CreateFlows(cStageWorld& w, cChara& c) {
  // Characters created in the middle of a sub-step (summons) get their instances here,
  // on first use, but they do not act in that sub-step: the frame marks characters as
  // moving only in its activation pass at the start of the next one.
  static cCharaFlows s_None;  // a character without an identity has no flows
  // The shared dummy is cleared on every call, so anything written through an earlier returned
  // reference is discarded.
  if (c.m_nId <= 0) {
    s_None = cCharaFlows{};
    return s_None;
  }
  // The table grows so the identity becomes a valid index.
  if (m_ById.size() <= static_cast<size_t>(c.m_nId)) m_ById.resize(static_cast<size_t>(c.m_nId) + 1);
  auto cf = std::make_unique<cCharaFlows>();
  cf->m_nCharaId = c.m_nId;
  if (m_Source)
    if (const std::vector<cFlow>* defs = m_Source(c)) cf->m_Defs = *defs;
  cCharaFlows& ref = *cf;
  // ref stays valid after the move, because the unique_ptr hands over the same heap object.
  m_ById[static_cast<size_t>(c.m_nId)] = std::move(cf);
  // Default runs have no commands and instance id 0, so BuildInstances builds every slot.
  ref.m_Runs.resize(ref.m_Defs.size());
  BuildInstances(w, c, ref, 0, false);
  return ref;
}

// Every run is replaced by a default one, so all flows are rebuilt with new instance ids. Passing
// newFlows false means a held key is not masked.
void cFlowEngine::SetFlows(cStageWorld& w, cChara& c, const std::vector<cFlow>& flows) {
  cCharaFlows& cf = FlowsOf(w, c);
  cf.m_Defs = flows;
  cf.m_Runs.assign(flows.size(), cFlowRun{});
  BuildInstances(w, c, cf, 0, false);
}

void cFlowEngine::BuildInstances(cStageWorld& w, cChara& c, cCharaFlows& cf, size_t from, bool newFlows) {
  // S is taken as at least 1 so that command durations scale by a positive sub-step count.
  const int S = std::max(1, w.m_Sub.S);
  for (size_t i = from; i < cf.m_Defs.size(); ++i) {
    cFlowRun& run = cf.m_Runs[i];
    // Only default runs are built, which are the ones ChangeFlows inserts. A built run keeps its
    // nonzero instance id and state across rebuilds.
    if (run.cmds.size() || run.instanceId) continue;  // an existing instance (insertion)
    cFlow& def = cf.m_Defs[i];
    // Loops are expanded in the stored definition, so every command index below refers to the
    // expanded list.
    ExpandLoops(def.m_Cmds);
    run = cFlowRun{};
    // Instance ids rise per character. Playbacks and spawned animations are tagged with them so
    // FlowControl and DeleteAt can find them.
    run.instanceId = ++cf.m_nNextInstance;
    run.keys.resize(def.m_KeySteps.size());
    for (size_t k = 0; k < def.m_KeySteps.size(); ++k) {
      const cKeyStep& ks = def.m_KeySteps[k];
      sKeyStep& s = run.keys[k];
      s.mirror = ks.m_nMirror != 0;
      s.minHold = ks.m_nMinHold;
      s.maxHold = ks.m_nMaxHold;
      s.anyHold = ks.m_nAnyHold != 0;
      s.mode = ks.m_nMode;
      SetKeyStates(s, ks.m_Keys);
    }
    run.cmds.resize(def.m_Cmds.size());
    for (size_t k = 0; k < def.m_Cmds.size(); ++k) {
      cCmdRun& cr = run.cmds[k];
      cr.cmd = static_cast<int>(k);
      cr.duration = CmdDuration(def.m_Cmds[k], c.m_nCloneValue, S);
      if (IsMoveType(FlowTypeOf(def.m_Cmds[k]))) {
        int d = cr.duration;
        // This prepares the move work at build time. The adjusted duration is dropped here, and
        // CmdInit redoes this on each start and keeps it.
        InitMoveWork(w, c, def.m_Cmds[k], c.m_nCloneValue, cr.move, d);
      }
    }
    std::vector<int> durations(run.cmds.size());
    for (size_t k = 0; k < run.cmds.size(); ++k) durations[k] = run.cmds[k].duration;
    // RunFlows spawns each planned animation once run.updatesRun reaches its start.
    run.anims = PlanAnimTimeline(def.m_Cmds, durations, S);
    // A key already held when flows are added must not fire them at once.
    if (newFlows && def.m_nKeyRepeat == 0) run.keyWasTrue = true;
  }
  // This refreshes the cached fields and trigger lists so they match the definition positions.
  Reindex(cf);
}

// Runs and definitions are parallel vectors. After any insertion or erase, this rewrites each
// run's index and cached settings and rebuilds the per-trigger lists. A trigger outside
// 0..kTriggerCount-1 is in no list and is never offered.
void cFlowEngine::Reindex(cCharaFlows& cf) {
  for (size_t i = 0; i < cf.m_Runs.size() && i < cf.m_Defs.size(); ++i) {
    cFlowRun& r = cf.m_Runs[i];
    const cFlow& d = cf.m_Defs[i];
    r.index = static_cast<int>(i);
    r.trigger = d.m_nTrigger;
    r.group = d.m_nGroup;
    r.id = d.m_nId;
    r.partnerSlot = d.m_nPartnerSlot;
    r.keyGap = d.m_nKeyGap;
    r.takePartner = d.m_nTakePartner != 0;
    r.keyRepeat = d.m_nKeyRepeat != 0;
    r.hasConds = !d.m_Conds.empty();
    r.condOnce = d.m_nCondOnce != 0;
  }
  for (auto& v : cf.m_ByTrigger) v.clear();
  for (size_t i = 0; i < cf.m_Defs.size(); ++i) {
    int t = cf.m_Defs[i].m_nTrigger;
    if (t >= 0 && t < kTriggerCount) cf.m_ByTrigger[static_cast<size_t>(t)].push_back(static_cast<int>(i));
  }
}

void cFlowEngine::DeleteAt(cCharaFlows& cf, size_t index, cChara* owner) {
  if (index >= cf.m_Runs.size()) return;
  // The run is stopped before it is erased, so its group is marked to free. The playbacks are
  // removed only when an owner is given.
  StopFlow(cf, cf.m_Runs[index]);
  if (owner) RemovePlaybacks(*owner, cf.m_Runs[index].instanceId);
  // Both vectors are erased at the same position so they stay parallel. Callers reach this only
  // when cf.m_bRunning is false, because erasing moves runs a walk would be holding.
  cf.m_Runs.erase(cf.m_Runs.begin() + static_cast<std::ptrdiff_t>(index));
  cf.m_Defs.erase(cf.m_Defs.begin() + static_cast<std::ptrdiff_t>(index));
  Reindex(cf);
}

void cFlowEngine::DeleteRequested(cCharaFlows& cf) {
  // The walk goes backwards so an erase does not shift entries still to be visited. No owner is
  // passed, because FlowControl's delete has already removed the playbacks.
  for (size_t i = cf.m_Runs.size(); i-- > 0;)
    if (cf.m_Runs[i].deleteRequested) DeleteAt(cf, i);
  cf.m_bFlowsToDelete = false;
}

// ---------------------------------------------------------------- target slots

cChara* cFlowEngine::Target(cStageWorld& w, cChara& c, int slot) {
  if (slot < 0 || slot >= kTargetSlots) return nullptr;
  cCharaFlows* cf = FindFlows(c.m_nId);
  if (!cf) return nullptr;
  int id = cf->m_Targets[static_cast<size_t>(slot)];
  if (id == 0) return nullptr;
  // A character marked for removal counts as no target.
  cChara* t = w.FindChara(id);
  return t && !t->m_bRemove ? t : nullptr;
}

// Target slots are mirrored by back references on the target's flows, so CharaLeaving can clear
// every slot that names a leaving character. The old target's reference is dropped first. A null
// object, or one without an identity, only clears the slot.
void cFlowEngine::SetTargetSlot(cStageWorld& w, cChara& c, int slot, cChara* object) {
  if (slot < 0 || slot >= kTargetSlots) return;
  cCharaFlows& cf = FlowsOf(w, c);
  int& s = cf.m_Targets[static_cast<size_t>(slot)];
  if (s != 0) {
    if (cCharaFlows* old = FindFlows(s)) {
      auto& br = old->m_BackRefs;
      br.erase(std::remove_if(br.begin(), br.end(),
                              [&](const sBackRef& r) { return r.referrer == c.m_nId && r.slot == slot; }),
               br.end());
    }
    s = 0;
  }
  if (!object || object->m_nId <= 0) return;
  s = object->m_nId;
  // FlowsOf creates the target's flows if needed, so the back reference has somewhere to live. The
  // loop keeps duplicates out.
  cCharaFlows& of = FlowsOf(w, *object);
  for (const sBackRef& r : of.m_BackRefs)
    if (r.referrer == c.m_nId && r.slot == slot) return;
  of.m_BackRefs.push_back({c.m_nId, slot});
}

// The referrer's slot is cleared only if it still names this character, since the slot may have
// been set to another character after the reference was recorded.
void cFlowEngine::CharaLeaving(cStageWorld&, cChara& c) {
  cCharaFlows* cf = FindFlows(c.m_nId);
  if (!cf) return;
  for (const sBackRef& r : cf->m_BackRefs)
    if (cCharaFlows* other = FindFlows(r.referrer))
      if (other->m_Targets[static_cast<size_t>(r.slot & 3)] == c.m_nId) other->m_Targets[static_cast<size_t>(r.slot & 3)] = 0;
  cf->m_BackRefs.clear();
}

// ---------------------------------------------------------------- frame and stage hooks

void cFlowEngine::FrameStart(cStageWorld& w) {
  // Input is sampled once per frame. Every flow's key checks this frame read the same snapshot,
  // and the serial is bumped.
  m_Input.m_nDirBits = w.m_nInputDir;
  m_Input.m_nButtonBits = w.m_nInputButtons;
  UpdateInputHistory(m_Input);
  ++m_nInputSerial;
  for (size_t id = 1; id < m_ById.size(); ++id) {
    cCharaFlows* cf = m_ById[id].get();
    if (!cf) continue;
    cChara* c = w.FindChara(static_cast<int>(id));
    if (!c) {
      // Gone from the stage since the last frame: free what named it, then its state.
      cChara gone(1);
      gone.m_nId = static_cast<int>(id);
      CharaLeaving(w, gone);
      // Flows still being walked keep their entry, and a later frame frees it once the walk has
      // ended.
      if (cf->m_bRunning) continue;
      m_ById[id].reset();
      continue;
    }
    // The per-frame offer and start marks and the group-started flags are reset, so each flow can
    // be offered and started again in this frame.
    for (cFlowRun& r : cf->m_Runs) r.triggeredThisFrame = r.startedThisFrame = false;
    cf->m_GroupStarted.fill(0);
  }
}

void cFlowEngine::StageStarting(cStageWorld& w) {
  m_ById.clear();
  m_Ctx.clear();
  // Rules the run before gathered and never applied are not this run's.
  m_ItemRules.clear();
  ResetInputHistory(m_Input);
  ++m_nInputSerial;
  // Every character's instances exist before any stage-start flow runs, so those
  // flows may name any character.
  // The stage raises "before stage start" itself, right after this.
  for (auto& p : w.m_Players) FlowsOf(w, *p);
  // Players are given flows before the other characters.
  for (auto& c : w.m_Charas) FlowsOf(w, *c);
}

void cFlowEngine::RaiseTrigger(cStageWorld& w, cChara& c, int trigger, cChara* partner) {
  // Tag 0 offers the trigger to flows of any id.
  RaiseTriggerTagged(w, c, trigger, partner, 0);
}

bool cFlowEngine::Behaviour(cStageWorld& w, cChara& c) {
  // Movement stays disabled only while the command that disables it runs.
  c.m_bMoveDisabled = false;
  // The animation flags are cleared so that only this update's move commands set them before
  // ChooseMoveAnim reads them.
  c.m_bAnimMoved = c.m_bAnimWalk = false;
  const bool dead = RunFlows(w, c, false);
  ChooseMoveAnim(c);
  return dead;
}

void cFlowEngine::Defeat(cStageWorld& w, cChara& c) {
  // Raising the death trigger and then running only death-trigger flows means the character's
  // other flows do not step during the defeat.
  RaiseTrigger(w, c, kTriggerDeath, nullptr);
  RunFlows(w, c, true);
  // The score is clamped to the range 0..999999.
  w.m_nScore = flowmath::Clamp64(static_cast<int64_t>(w.m_nScore) + c.m_Info.m_nScore, 0, 999999);
  // The item it carried goes to the player: its command list runs on the player.
  const int carried = c.m_nPlacement;
  // The placement is cleared before the commands run, so a second Defeat of the same character
  // finds nothing to give.
  c.m_nPlacement = -1;
  if (carried >= 0 && m_pScripts && !c.IsPlayer())
    if (const std::vector<cFlowCmd>* cmds = m_pScripts->ItemCmdsOf(carried))
      if (cPlayerChara* p = w.Player(); p && !p->m_bDead && !cmds->empty()) {
        int r = RunItemCommands(w, *p, *cmds);
        // Only results 1 and 2 from the item list are recorded, and only if the stage has no
        // result yet. RunItemCommands returns 2 when the player's HP reaches 0.
        if (r == 1 && w.m_nResult == 0) w.m_nResult = 1;
        if (r == 2 && w.m_nResult == 0) w.m_nResult = 2;
      }
  // The character's back references are cleared before the base hook runs.
  CharaLeaving(w, c);
  IStageHooks::Defeat(w, c);
}

// ---------------------------------------------------------------- triggers

int cFlowEngine::StartDirection(cStageWorld&, cChara&) const {
  // Every character reads player 1's input (the only player this runtime has).
  for (int i = 0; i < kDirRunLists; ++i)
    if (m_Input.m_DirRuns[static_cast<size_t>(i)][0].on) return i;
  return 0;
}

void cFlowEngine::RaiseTriggerTagged(cStageWorld& w, cChara& c, int trigger, cChara* partner, int tag) {
  if (trigger < 0 || trigger >= kTriggerCount) return;
  cCharaFlows& cf = FlowsOf(w, c);
  const std::vector<int>& list = cf.m_ByTrigger[static_cast<size_t>(trigger)];
  if (list.empty()) return;
  // With markFirst, a flow is marked as offered as soon as the walk reaches it, even when it is
  // busy. With markLater, it is marked only after passing the busy, group and tag checks. With
  // several events per frame, neither marks, so only the running and started flags stop a second
  // start.
  const bool markFirst = m_Opt.triggerMarkFirst && !m_Opt.multiEventsPerFrame;
  const bool markLater = !m_Opt.triggerMarkFirst && !m_Opt.multiEventsPerFrame;
  // The always-trigger is offered in every sub-step, but after the first one of a frame
  // its flows are mostly running or already offered: when none could be touched, the
  // walk below would do nothing, so it is skipped.
  bool anyCandidate = false;
  for (size_t k = 0; k < list.size() && !anyCandidate; ++k) {
    const size_t i = static_cast<size_t>(list[k]);
    if (i >= cf.m_Runs.size()) break;
    const cFlowRun& run = cf.m_Runs[i];
    if (markFirst) anyCandidate = !run.triggeredThisFrame;
    else if (!(run.running || run.paused || run.stopped || run.startedThisFrame))
      anyCandidate = !(markLater && run.triggeredThisFrame);
  }
  // Even with nothing to offer, deferred deletions and pending changes are applied if no walk of
  // this list is in progress.
  if (!anyCandidate) {
    if (!cf.m_bRunning) {
      if (cf.m_bFlowsToDelete) DeleteRequested(cf);
      if (!cf.m_Pending.empty()) ApplyPending(w, c, cf);
    }
    return;
  }
  // This pushes the frame that nested commands read. Its flow field is filled per candidate.
  m_Ctx.push_back({&c, nullptr, nullptr});
  const bool wasRunning = cf.m_bRunning;
  cf.m_bRunning = true;  // no list changes under the walk
  for (size_t k = 0; k < list.size(); ++k) {
    const size_t i = static_cast<size_t>(list[k]);
    if (i >= cf.m_Runs.size()) break;
    cFlowRun& run = cf.m_Runs[i];
    if (markFirst) {
      if (run.triggeredThisFrame) continue;
      run.triggeredThisFrame = true;
    }
    if (run.running || run.paused || run.stopped || run.startedThisFrame) continue;
    const uint8_t g = static_cast<uint8_t>(run.group);
    // For the always-trigger, a grouped flow is skipped while another flow of its group is running
    // or has started this frame. Group 0 means no group.
    if (trigger == kTriggerAlways && g != 0 && (cf.m_GroupBusy[g] || cf.m_GroupStarted[g])) continue;
    // A positive tag offers the trigger only to flows whose id equals it.
    if (tag > 0 && tag != run.id) continue;
    if (markLater) {
      if (run.triggeredThisFrame) continue;
      run.triggeredThisFrame = true;
    }
    m_Ctx.back().flow = &run;
    const cFlow& def = cf.m_Defs[i];
    // The partner goes into the slot before the checks so conditions can inspect it. If the checks
    // fail, the previous target is put back, so a failed offer leaves the slots as they were.
    if (run.takePartner && partner) {
      const int slot = run.partnerSlot & 3;
      cChara* before = Target(w, c, slot);
      SetTargetSlot(w, c, slot, partner);
      if (!CheckFlowConditions(w, c, def, run) || !CheckKeyCondition(w, c, cf, def, run)) {
        SetTargetSlot(w, c, slot, before);
        continue;
      }
    } else if (!CheckFlowConditions(w, c, def, run) || !CheckKeyCondition(w, c, cf, def, run)) {
      continue;
    }
    // The start direction is fixed here. Moves and volleys read run.startDir for as long as the
    // flow runs.
    run.startDir = StartDirection(w, c);
    StartFlow(cf, run, w, c);
  }
  // The previous value is restored rather than cleared, because this walk may be nested inside an
  // outer walk of the same character.
  cf.m_bRunning = wasRunning;
  m_Ctx.pop_back();
  if (!cf.m_bRunning) {
    if (cf.m_bFlowsToDelete) DeleteRequested(cf);
    if (!cf.m_Pending.empty()) ApplyPending(w, c, cf);
  }
}

// ---------------------------------------------------------------- start, step, stop

void cFlowEngine::StartFlow(cCharaFlows& cf, cFlowRun& run, cStageWorld& w, cChara& c) {
  // This resets progress and command timers. remaining 0 makes StepFlow call CmdInit for each
  // command when it reaches it.
  run.running = true;
  run.current = 0;
  run.updatesRun = 0;
  run.messageWait = false;
  for (cCmdRun& cr : run.cmds) {
    cr.done = false;
    cr.remaining = 0;
  }
  run.startedThisFrame = true;
  for (sPlannedAnim& a : run.anims) a.spawned = false;
  cFlow& def = cf.m_Defs[static_cast<size_t>(run.index)];
  const uint8_t g = static_cast<uint8_t>(def.m_nGroup);
  // An always-trigger flow in a group marks the group busy, and also started this frame, which
  // blocks its group-mates in RaiseTriggerTagged.
  if (def.m_nTrigger == kTriggerAlways && g != 0) cf.m_GroupBusy[g] = cf.m_GroupStarted[g] = 1;
  // Flows of any other trigger just become running, and RunFlows steps them on later updates.
  if (def.m_nTrigger != kTriggerStageStart) return;
  // Before the stage starts only commands that take no time run: concurrent commands
  // from the flow-control command on; movement never runs here.
  // A stage-start flow that restarts itself would recurse without end; a bounded depth
  // keeps such a file playable.
  if (!def.m_Cmds.empty() && m_Ctx.size() < kMaxNesting) {
    m_Ctx.push_back({&c, &run, nullptr});
    run.brk = false;
    for (size_t k = 0; k < run.cmds.size(); ++k) {
      cFlowCmd& cmd = def.m_Cmds[k];
      cCmdRun& cr = run.cmds[k];
      // Only commands of flow type 16 or higher with the concurrent flag run here. Each gets one
      // CmdInit and one CmdTick.
      if (FlowTypeOf(cmd) < kTypeFlowControl || !cmd.m_nConcurrent) continue;
      CmdInit(w, c, run, cr, cmd);
      bool fin = CmdTick(w, c, cf, run, cr, cmd);
      // A flow-control operation on this flow set brk, so the remaining commands are left as that
      // operation put them.
      if (run.brk) break;
      if (!fin) DebugBox(kStageStartNotDone);
      cr.done = true;
    }
    m_Ctx.pop_back();
  }
  // A stage-start flow always ends here and never steps in RunFlows.
  StopFlow(cf, run);
}

// Stopping drops the flow's arrange rules and zeroes its timers. A grouped flow only marks its
// group to free. RunFlows clears the busy flag after the walk, so group-mates cannot start in the
// middle of it.
void cFlowEngine::StopFlow(cCharaFlows& cf, cFlowRun& run) {
  if (!run.running) return;
  run.running = false;
  run.rules.clear();
  for (cCmdRun& cr : run.cmds) cr.remaining = 0;
  if (static_cast<size_t>(run.index) >= cf.m_Defs.size()) return;
  const uint8_t g = static_cast<uint8_t>(cf.m_Defs[static_cast<size_t>(run.index)].m_nGroup);
  if (g != 0) {
    cf.m_GroupFree[g] = 1;
    cf.m_bGroupsToFree = true;
  }
}

// This sets stopped but leaves running as it is. RaiseTriggerTagged and RunFlows both skip a
// stopped run, so it is never offered or stepped again.
void cFlowEngine::PermanentStop(cCharaFlows& cf, cFlowRun& run) {
  run.stopped = true;
  if (!run.running) return;
  for (cCmdRun& cr : run.cmds) cr.remaining = 0;
  const uint8_t g = static_cast<uint8_t>(cf.m_Defs[static_cast<size_t>(run.index)].m_nGroup);
  if (g != 0) {
    cf.m_GroupFree[g] = 1;
    cf.m_bGroupsToFree = true;
  }
}

// cmd refers to the stored definition, so the run's arrange rules rewrite the command in place
// each time it starts. Arrange commands themselves are never rewritten.
void cFlowEngine::CmdInit(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, cFlowCmd& cmd) {
  const int type = FlowTypeOf(cmd);
  if (type != kTypeArrange && !run.rules.empty()) {
    auto vars = [&](int source, int index, int64_t& v) {
      // Source 0 reads common variables and source 1 reads stage variables, both from index 1.
      // Source 2 reads the character's variables from index 0. Anything else reports no value.
      switch (source) {
        case 0:
          if (index < 1 || static_cast<size_t>(index) >= w.m_CommonVars.size()) return false;
          v = w.m_CommonVars[static_cast<size_t>(index)];
          return true;
        case 1:
          if (index < 1 || static_cast<size_t>(index) >= w.m_StageVars.size()) return false;
          v = w.m_StageVars[static_cast<size_t>(index)];
          return true;
        case 2:
          if (index < 0 || index >= static_cast<int>(c.m_Vars.size())) return false;
          v = c.m_Vars[static_cast<size_t>(index)];
          return true;
        default: return false;
      }
    };
    for (const sArrangeRule& r : run.rules) ApplyArrangeRule(cmd, type, r, vars);
  }
  // Moves may change the duration through InitMoveWork, and remaining then starts from the
  // adjusted value.
  cr.remaining = cr.duration;
  cr.counter = 0;
  if (IsMoveType(type)) {
    int d = cr.duration;
    InitMoveWork(w, c, cmd, c.m_nCloneValue, cr.move, d);
    cr.remaining = d;
  }
}

// This runs one update of the command and returns true on its last update. Example: with duration
// 3, remaining goes 3 to 2 to 1 and finishes on the third tick. Duration 0 or 1 finishes on the
// first tick, and a remaining of -1 set by Dispatch ends the command at once.
bool cFlowEngine::CmdTick(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run, cCmdRun& cr,
                          const cFlowCmd& cmd) {
  // The current command is recorded in the context frame, so nested code can see which command is
  // running.
  if (!m_Ctx.empty()) m_Ctx.back().cmd = &cr;
  const int before = cr.remaining;
  Dispatch(w, c, cf, run, cr, cmd);
  ++m_nCmdTicks;
  ++cr.counter;
  // A flow-control operation on this very flow has reset its commands; leave them so.
  if (run.brk) return false;
  if (cr.remaining < 0 || before <= 1) {
    cr.remaining = 0;
    return true;
  }
  --cr.remaining;
  return false;
}

// This walks commands 0 through run.current. A concurrent command ticks and lets the walk go on to
// the next one, while a non-concurrent command ends the walk for this update. Example with [A
// concurrent, B, C]: A and B both tick in the first update, and C starts the update after B
// finishes.
bool cFlowEngine::StepFlow(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run) {
  if (!m_Ctx.empty()) m_Ctx.back().flow = &run;
  run.brk = false;
  cFlow& def = cf.m_Defs[static_cast<size_t>(run.index)];
  const int n = static_cast<int>(run.cmds.size());
  for (int k = 0; k < n && k <= run.current; ++k) {
    cCmdRun& cr = run.cmds[static_cast<size_t>(k)];
    if (cr.done) continue;
    cFlowCmd& cmd = def.m_Cmds[static_cast<size_t>(k)];
    if (cr.remaining == 0) {
      CmdInit(w, c, run, cr, cmd);
      // Starting a new ordinary command ends a message wait. A concurrent command or another
      // waiting message does not.
      if (!IsMessageWaitCmd(cmd) && !cmd.m_nConcurrent) run.messageWait = false;
    }
    if (cmd.m_nConcurrent) {
      if (CmdTick(w, c, cf, run, cr, cmd)) {
        cr.done = true;
        if (k == n - 1) return true;
      }
      if (k == run.current) ++run.current;
      if (run.brk) return false;
    } else {
      bool fin = CmdTick(w, c, cf, run, cr, cmd);
      if (run.brk) return false;
      if (fin) {
        cr.done = true;
        if (IsMessageWaitCmd(cmd)) run.messageWait = true;
        if (k == n - 1) return true;
        ++run.current;
      }
      break;
    }
  }
  // The flow is finished when its last command is done. Otherwise updatesRun counts this update,
  // which drives animation spawning.
  if (n > 0 && run.cmds[static_cast<size_t>(n - 1)].done) return true;
  ++run.updatesRun;
  return false;
}

// This returns true when the character's HP is 0 or below after stepping. With deathOnly set, only
// death-trigger flows step.
bool cFlowEngine::RunFlows(cStageWorld& w, cChara& c, bool deathOnly) {
  cCharaFlows& cf = FlowsOf(w, c);
  bool anyRunning = false;
  for (size_t i = 0; i < cf.m_Runs.size() && !anyRunning; ++i) anyRunning = cf.m_Runs[i].running;
  const bool wasRunning = cf.m_bRunning;
  bool dead = false;
  // The commands' animations whose time has come start before the flows step.
  if (anyRunning)
    for (cFlowRun& run : cf.m_Runs) {
      if (!run.running || run.paused || run.stopped) continue;
      for (sPlannedAnim& a : run.anims)
        if (!a.spawned && a.start <= run.updatesRun) {
          a.spawned = true;
          SpawnPlanned(c, a, run.instanceId);
        }
    }
  // Nothing running: only what was left for after a walk remains to be done.
  if (anyRunning) {
    m_Ctx.push_back({&c, nullptr, nullptr});
    cf.m_bRunning = true;
    for (size_t i = 0; i < cf.m_Runs.size(); ++i) {
      cFlowRun& run = cf.m_Runs[i];
      if (!run.running) continue;
      const cFlow& def = cf.m_Defs[i];
      // A running flow with no commands stops without stepping.
      if (def.m_Cmds.empty()) {
        StopFlow(cf, run);
        continue;
      }
      if (run.paused || run.stopped || (deathOnly && def.m_nTrigger != kTriggerDeath)) continue;
      m_Ctx.back().flow = &run;
      m_Ctx.back().cmd = nullptr;
      if (StepFlow(w, c, cf, run)) StopFlow(cf, run);
      // When a non-death flow drops HP to 0, the rest of the list is not stepped in this update.
      if (!deathOnly && def.m_nTrigger != kTriggerDeath && c.m_nHp <= 0) {
        dead = true;
        break;
      }
    }
    m_Ctx.pop_back();
    cf.m_bRunning = wasRunning;
  }
  // Deferred work is done only outside a walk, in this order: deletions, then freeing groups, then
  // queued flow changes.
  if (!cf.m_bRunning) {
    if (cf.m_bFlowsToDelete) DeleteRequested(cf);
    if (cf.m_bGroupsToFree) {
      for (size_t g = 0; g < cf.m_GroupFree.size(); ++g)
        if (cf.m_GroupFree[g]) cf.m_GroupBusy[g] = cf.m_GroupFree[g] = 0;
      cf.m_bGroupsToFree = false;
    }
    if (!cf.m_Pending.empty()) ApplyPending(w, c, cf);
  }
  return dead || c.m_nHp <= 0;
}

// ---------------------------------------------------------------- dispatch

bool cFlowEngine::JumpKeyHeld(const cFlow& def) const {
  uint16_t mask = 0;
  for (const cKeyStep& ks : def.m_KeySteps)
    for (size_t pos = 11; pos < ks.m_Keys.size() && pos < static_cast<size_t>(kKeyPositions); ++pos)
      if (ks.m_Keys[pos] == 1) mask = static_cast<uint16_t>(mask | (1u << (pos - 11)));
  if (mask == 0) mask = 1;
  return (m_Input.m_nButtonBits & mask) != 0;
}

void cFlowEngine::Dispatch(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run, cCmdRun& cr,
                           const cFlowCmd& cmd) {
  // A failing condition block skips the command's effect for this update, but CmdTick still counts
  // the update.
  if (cmd.m_CondList && cmd.m_CondList->m_nUse && !cmd.m_CondList->m_Conds.empty() &&
      !EvalCondList(w, c, cmd.m_CondList->m_Conds, cmd.m_CondList->m_nMode))
    return;
  if (cmd.m_nFamily == 1 && cmd.m_nType == kItemTypeFlowChange) {
    // The flow change applies only on the command's first update.
    if (cr.counter == 0) ChangeFlows(w, c, Param(cmd.m_Params, 0), Param(cmd.m_Params, 1), cmd.m_Flows);
    return;
  }
  const int type = FlowTypeOf(cmd);
  switch (type) {
    // These types have no effect but still occupy their duration.
    case 0:
    case 1:
    case 39:
      return;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: {
      // The turn's sound plays when the command turns the character (one that turns by
      // itself ignores it); the jump's when a jump starts.
      if (type == 9 && cr.counter == 0 && cmd.m_nSound && c.m_Info.m_nCommandFacing != 0)
        PlayCommandSound(w, c, cmd.m_nSound);
      // The moves proper show the walking or flying-move animation while they run.
      if (type <= 7) {
        c.m_bAnimMoved = true;
        if (!cmd.m_Move || !cmd.m_Move->m_nKeepAnimation) c.m_bAnimWalk = true;
      }
      const bool wasJumping = c.m_bJumping;
      cChara* targets[kTargetSlots] = {};
      if (type == 5 || type == 6 || type == 9)
        for (int s = 0; s < kTargetSlots; ++s) targets[s] = Target(w, c, s);
      const cFlow& def = cf.m_Defs[static_cast<size_t>(run.index)];
      sMoveCall call{w, c, cmd, cr.move, cr.counter == 0, run.startDir, targets,
                     type == 10 && c.IsPlayer() && JumpKeyHeld(def)};
      if (!RunMoveStep(call)) cr.remaining = -1;  // ends in this update
      // The jump sound plays only if a jump actually began in this first update.
      if (type == 10 && cr.counter == 0 && cmd.m_nSound && !wasJumping && c.m_bJumping)
        PlayCommandSound(w, c, cmd.m_nSound);
      return;
    }
    case kTypeShot: {
      // A volley at the first update and then every tenth of a second while it runs.
      if (!cmd.m_Shot || cr.counter % (6 * w.m_Sub.S) != 0) return;
      if (cmd.m_nSound && (!cmd.m_nSoundOnScreenOnly || c.m_bOnScreen)) PlayCommandSound(w, c, cmd.m_nSound);
      cChara* targets[kTargetSlots] = {};
      for (int s = 0; s < kTargetSlots; ++s) targets[s] = Target(w, c, s);
      sVolleyCall call{w, c, *cmd.m_Shot, targets, run.startDir, {}, 32, 32};
      FireVolley(call);
      return;
    }
    case kTypeSword:
      // The sword starts only on the command's first update.
      if (!cmd.m_Shot || cr.counter != 0) return;
      if (cmd.m_nSound && (!cmd.m_nSoundOnScreenOnly || c.m_bOnScreen)) PlayCommandSound(w, c, cmd.m_nSound);
      StartSword(w, c, *cmd.m_Shot);
      return;
    case kTypeFlowControl:
      FlowControl(w, c, cf, run, cmd.m_Params);
      return;
    case kTypeArrange: {
      // Every update of the command adds its rule: one lasting three updates stacks three.
      const auto& p = cmd.m_Params;
      // The cap keeps a very long arrange command from growing the rule list without bound.
      if (run.rules.size() < kMaxArrangeRules)
        run.rules.push_back({Param(p, 0), Param(p, 1), Param(p, 2), Param(p, 3), Param(p, 4)});
      return;
    }
    default:
      // A negative return from GameCommand means it did not handle the type, so OtherCommand
      // handles it instead.
      if (GameCommand(w, c, run, cr, cmd, type) < 0) OtherCommand(w, c, run, cr, cmd);
      return;
  }
}

// ---------------------------------------------------------------- flow control and change

void cFlowEngine::FlowControl(cStageWorld& w, cChara& c, cCharaFlows& cf, cFlowRun& run,
                              const std::vector<int32_t>& p) {
  // Op 0 restarts, 1 stops, 2 pauses, 3 resumes, 4 deletes and 5 stops for good. Scope 0 acts on
  // this flow, scope 1 on this character's other flows, and scope 2 on flows with the given id. An
  // owner number from 1 to 4 names target slots 0 to 3.
  const int op = Param(p, 0), scope = Param(p, 1), id = Param(p, 2), ownerNo = Param(p, 3);
  cChara* owner = &c;
  if (ownerNo >= 1 && ownerNo <= 4) {
    owner = Target(w, c, ownerNo - 1);
    // A missing target cancels the operation in any scope, even though only scope 2 uses the
    // owner's list.
    if (!owner) return;
  }
  cCharaFlows& of = scope == 2 ? FlowsOf(w, *owner) : cf;
  const bool otherOwner = &of != &cf;
  cChara& holder = scope == 2 ? *owner : c;  // whose flows, and so whose playbacks
  auto apply = [&](cFlowRun& r) {
    switch (op) {
      case 0:
        StopFlow(of, r);
        RemovePlaybacks(holder, r.instanceId);
        StartFlow(of, r, w, holder);
        // brk makes StepFlow return at once when this is the run being stepped, so it does not
        // tick commands that were just reset.
        r.brk = true;
        break;
      case 1:
        StopFlow(of, r);
        RemovePlaybacks(holder, r.instanceId);
        r.brk = true;
        break;
      case 2:
        r.paused = true;
        FreezePlaybacks(holder, r.instanceId);
        r.brk = true;
        break;
      case 3:
        r.paused = false;
        ResumePlaybacks(holder, r.instanceId);
        // Resume leaves brk unset, so the stepping walk continues.
        break;
      case 4:
        r.deleteRequested = true;
        of.m_bFlowsToDelete = true;
        RemovePlaybacks(holder, r.instanceId);
        r.brk = true;
        break;
      case 5:
        PermanentStop(of, r);
        RemovePlaybacks(holder, r.instanceId);
        r.brk = true;
        break;
      default: break;
    }
  };
  if (scope == 0) {
    apply(run);
  } else if (scope == 1) {
    for (cFlowRun& r : cf.m_Runs)
      if (&r != &run) apply(r);
  } else if (scope == 2) {
    for (size_t i = 0; i < of.m_Runs.size(); ++i)
      if (of.m_Defs[i].m_nId != 0 && of.m_Defs[i].m_nId == id) apply(of.m_Runs[i]);
  }
  // Another character's flows go at once, unless that character's list is being walked
  // (a nested run): then they go when that walk ends.
  if (op == 4 && otherOwner && !of.m_bRunning) DeleteRequested(of);
}

void cFlowEngine::ChangeFlows(cStageWorld& w, cChara& c, int op, int id, const std::vector<cFlow>& flows) {
  cCharaFlows& cf = FlowsOf(w, c);
  // During a walk, the change is queued and ApplyPending runs it once the walk ends, since
  // inserting or erasing would move runs the walk holds.
  if (cf.m_bRunning) {
    cCharaFlows::sPendingChange pc;
    pc.op = op;
    pc.id = id;
    pc.flows = flows;
    cf.m_Pending.push_back(std::move(pc));
    return;
  }
  auto insertAt = [&](size_t pos) {
    pos = std::min(pos, cf.m_Defs.size());
    cf.m_Defs.insert(cf.m_Defs.begin() + static_cast<std::ptrdiff_t>(pos), flows.begin(), flows.end());
    cf.m_Runs.insert(cf.m_Runs.begin() + static_cast<std::ptrdiff_t>(pos), flows.size(), cFlowRun{});
    // Only the inserted default runs get built. newFlows makes a key that is already held unable
    // to fire them at once.
    BuildInstances(w, c, cf, 0, true);
  };
  switch (op) {
    case 0: insertAt(cf.m_Defs.size()); break;
    case 1: {
      size_t first = SIZE_MAX;
      if (id != 0)
        for (size_t i = cf.m_Defs.size(); i-- > 0;)
          if (cf.m_Defs[i].m_nId == id) {
            first = i;
            DeleteAt(cf, i, &c);
          }
      // With no match, or id 0, the new flows are appended.
      insertAt(first == SIZE_MAX ? cf.m_Defs.size() : first);
      break;
    }
    case 2:
      for (size_t i = cf.m_Defs.size(); i-- > 0;)
        if (id == 0 || cf.m_Defs[i].m_nId == id) DeleteAt(cf, i, &c);
      break;
    default: break;
  }
}

void cFlowEngine::ApplyPending(cStageWorld& w, cChara& c, cCharaFlows& cf) {
  std::vector<cCharaFlows::sPendingChange> pending;
  // The queue is swapped out, so m_Pending is empty while the changes are applied.
  pending.swap(cf.m_Pending);
  for (auto& pc : pending) ChangeFlows(w, c, pc.op, pc.id, pc.flows);
}

// ---------------------------------------------------------------- item command lists

int cFlowEngine::RunItemCommands(cStageWorld& w, cChara& player, const std::vector<cFlowCmd>& list) {
  // An item list runs completely in one call. It works on a copy, so loop expansion and arrange
  // rules never change the scripts. The run and command records are dummies for the context stack.
  std::vector<cFlowCmd> cmds = list;
  ExpandLoops(cmds);
  cFlowRun run;
  cCmdRun cr;
  m_Ctx.push_back({&player, &run, &cr});
  int result = 0;
  for (cFlowCmd& cmd : cmds) {
    const int type = FlowTypeOf(cmd);
    if (type == kTypeArrange) {
      // Its rule is added only when its condition block holds.
      if (cmd.m_CondList && cmd.m_CondList->m_nUse && !cmd.m_CondList->m_Conds.empty() &&
          !EvalCondList(w, player, cmd.m_CondList->m_Conds, cmd.m_CondList->m_nMode))
        continue;
      const auto& p = cmd.m_Params;
      // An arrange command of an item list rewrites only the command after it.
      m_ItemRules.push_back({Param(p, 0), Param(p, 1), Param(p, 2), Param(p, 3), Param(p, 4)});
      continue;
    }
    if (!m_ItemRules.empty()) {
      // Variable sources match CmdInit: 0 and 1 read common and stage variables from index 1, and
      // 2 reads the player's variables from index 0.
      auto vars = [&](int source, int index, int64_t& v) {
        std::vector<int32_t>* fam = source == 0 ? &w.m_CommonVars : (source == 1 ? &w.m_StageVars : nullptr);
        if (fam) {
          if (index < 1 || static_cast<size_t>(index) >= fam->size()) return false;
          v = (*fam)[static_cast<size_t>(index)];
          return true;
        }
        if (source != 2 || index < 0 || index >= static_cast<int>(player.m_Vars.size())) return false;
        v = player.m_Vars[static_cast<size_t>(index)];
        return true;
      };
      for (const sArrangeRule& r : m_ItemRules) ApplyArrangeRule(cmd, type, r, vars);
      m_ItemRules.clear();
    }
    int r = 0;
    if (cmd.m_CondList && cmd.m_CondList->m_nUse && !cmd.m_CondList->m_Conds.empty() &&
        !EvalCondList(w, player, cmd.m_CondList->m_Conds, cmd.m_CondList->m_nMode)) {
      r = 0;
    } else if (cmd.m_nFamily == 1 && cmd.m_nType == kItemTypeFlowChange) {
      ChangeFlows(w, player, Param(cmd.m_Params, 0), Param(cmd.m_Params, 1), cmd.m_Flows);
    } else if (type > 16 && type < kCmdTypeCount) {
      cr = cCmdRun{};
      r = GameCommand(w, player, run, cr, cmd, type);
      if (r < 0) r = OtherCommand(w, player, run, cr, cmd);
    }
    // The player's death ends the list with result 2, which takes precedence over the command's
    // own result.
    if (player.m_nHp <= 0) {
      result = 2;
      break;
    }
    // The first nonzero command result ends the list and becomes the return value.
    if (r != 0) {
      result = r;
      break;
    }
  }
  m_Ctx.pop_back();
  return result;
}
