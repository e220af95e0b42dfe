// Stage set-up and the play frame: the phases of a frame and of each sub-step, in the
// order the stage runs them.
#include "engine/stage_world.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "base/report.h"
#include "engine/chara_anim.h"
#include "engine/shots.h"

namespace {
// Sound-list entry played each second while the remaining time is between 1 and the stage's
// warning threshold.
constexpr int kSoundTimeWarning = 13;
// Sound-list entry played once when StartDeath begins the player's death.
constexpr int kSoundPlayerDeath = 8;
// Shown in an error box when the map grid cannot be allocated.
constexpr const char* kGridMemoryMessage = "メモリ不足により、ステージの初期設定に失敗しました！";

// Inclusive clamp. For example, Clamp(9, 0, 7) gives 7 and Clamp(-3, 0, 7) gives 0.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Closed intervals, so touching edges count as overlap: [0, 10] and [10, 20] overlap because 10 <=
// 10.
bool Overlaps(double a1, double a2, double b1, double b2) { return a1 <= b2 && b1 <= a2; }
}  // namespace

bool BlockCharaTakesPart(const cChara& b);

// The default hook only forwards to the sink when one is set, so tests and tools without a sink
// play nothing.
void IStageHooks::PlaySound(cStageWorld& w, int number) {
  if (w.m_SoundSink) w.m_SoundSink(number);
}

// Example: level 15 gives S = 5, a frame cap of 60, a sub-step cap of 12 and g = gravity / 25.
// Level 4 gives S = 4, a frame cap of 24 and a sub-step cap of 6. Level 0 gives S = 1. Level 150
// gives S = 100 and a sub-step cap of 6.
sSubSteps DeriveSubSteps(int L, double gravity) {
  sSubSteps s;
  // Levels 11 to 19 select 1 to 9 sub-steps but keep a fixed per-frame speed cap. Every other
  // level is its own sub-step count.
  int S = (L >= 11 && L <= 19) ? L - 10 : L;
  // Levels of 20 and above run that many sub-steps; only absurd levels are capped.
  if (L < 1) S = 1;
  if (L > kMaxHitLevel) S = kMaxHitLevel;
  s.S = S;
  // Outside the 11..19 band the per-sub-step cap is always 6 dots. Inside it, 60 dots per frame
  // are shared out, so fewer sub-steps allow larger single moves.
  s.vmaxFrame = (L >= 11 && L <= 19) ? 60.0 : 6.0 * S;
  s.vmax = s.vmaxFrame / S;
  // Gravity per sub-step is divided by S squared. For example, gravity 1.0 with S = 5 gives 0.04.
  s.g = gravity / (static_cast<double>(S) * S);
  s.airborneSteps = 8 * S;
  return s;
}

// Common variables are numbered 1..1000, so the list holds 1001 zeroes and entry 0 stays unused.
cStageWorld::cStageWorld() : m_CommonVars(kCommonVarCount, 0) {}
cStageWorld::~cStageWorld() = default;

void cStageWorld::Log(const char* text) { WriteReportText(text); }

// Keeps the last death label so tests and the dump can tell which check killed the player.
void cStageWorld::DeadLine(const char* text) {
  m_LastDeath = text;
  WriteReportText(text);
}

// Id 0, negative ids and ids past the table give null. A deleted character's slot is nulled by
// DeleteChara, so it stops resolving at once, even before Compact frees it.
cChara* cStageWorld::FindChara(int id) const {
  if (id <= 0 || static_cast<size_t>(id) >= m_ById.size()) return nullptr;
  return m_ById[static_cast<size_t>(id)];
}

namespace {
// The one place a live character takes its values from its description.
void InitChara(cStageWorld& w, cChara& c, const sCharaInfo& info) {
  c.m_Info = info;
  // Clamped to 0..7 because the faction indexes the eight entries of m_Groups.
  c.m_nFaction = Clamp(info.m_nFaction, 0, 7);
  c.m_nFacing = info.m_nFacing ? 1 : 0;
  c.m_nFlying = info.m_nFlying != 0 ? 1 : 0;
  // The player is not made a block character here, whatever its description says.
  c.m_bBlockChara = !c.IsPlayer() && info.m_nBlockChara != 0;
  c.m_nHp = info.m_nMaxLife;
  c.m_nSp = info.m_nMaxGauge;
  // Bit 0 latches the vertical axis and bit 1 the horizontal one. In Activate a latched axis
  // counts as in view without overlapping the screen.
  c.m_bLatchV = (info.m_nActivation & 1) != 0;
  c.m_bLatchH = (info.m_nActivation & 2) != 0;
  c.m_nPlacement = -1;  // SetStage gives it the stored item once that is checked
  // The box must be built before placement, because the picture offsets below depend on the box
  // for the character's kind and flying state.
  w.BuildBox(c);
  // The map is padded by 10 cells on each side. For example, cell x = 3 starts at dot (3 + 10) *
  // 32 = 416.
  double cellX = (info.m_nX + 10) * 32.0;
  double cellY = (info.m_nY + 10) * 32.0;
  // Placed by its picture: the box where the picture for its facing holds it.
  c.m_dLeft = cellX + c.GraphicOffX();
  c.m_dTop = cellY + c.m_nOffY;
  c.Recompute();
  // Setting the previous box to the current one means the first sub-step sees no prior movement.
  c.m_PrevBox = c.Box();
  // A start effect runs only for a positive effect number.
  if (info.m_nStartEffect > 0) w.StartCharaEffect(c, info.m_nStartEffect, info.m_nStartEffectMode, info.m_nStartEffectRepeat);
  // A set the project does not have (a description made in code) leaves it still.
  if (!SetAnimeSet(c, info.m_nAnimeSet)) SetAnimeSet(c, 0);
}
}  // namespace

// The player is ticked as if on screen whenever it is alive. Removed, dead or inactive computer
// characters are not ticked at all.
void cStageWorld::AnimateCharas() {
  // A character shown on the screen steps its own animation once a frame; the playbacks
  // of its commands step while its flows run, on the screen or not.
  for (auto& p : m_Players)
    if (!p->m_bDead) TickAnims(*p, true);
  for (auto& c : m_Charas)
    if (!c->m_bRemove && !c->m_bDead && c->m_bActive) TickAnims(*c, c->m_bOnScreen);
}

// Ids come from one counter shared with items and shots, so ids are distinct across kinds within
// one set-up. Only characters enter m_ById, so item and shot ids leave null gaps there.
cComChara* cStageWorld::AddComChara(const sCharaInfo& info) {
  auto c = std::make_unique<cComChara>();
  c->m_nId = m_nNextId++;
  InitChara(*this, *c, info);
  if (m_ById.size() <= static_cast<size_t>(c->m_nId)) m_ById.resize(static_cast<size_t>(c->m_nId) + 1, nullptr);
  m_ById[static_cast<size_t>(c->m_nId)] = c.get();
  cComChara* raw = c.get();
  m_Charas.push_back(std::move(c));
  // The character joins its faction group immediately, so later steps of the same phase find it.
  // InitChara has already clamped the faction, so the index is in range.
  m_Groups[static_cast<size_t>(raw->m_nFaction)].push_back(raw);
  return raw;
}

cItem* cStageWorld::AddItem(const sItemInfo& info) {
  auto it = std::make_unique<cItem>();
  it->m_nId = m_nNextId++;
  it->m_Info = info;
  // The item box is 1..32 dots and centred in its cell with integer division. For example, width
  // 20 gives left = cell + 6 and right = left + 19, while width 21 gives an offset of 5.
  it->m_nWidth = Clamp(m_Desc.itemW, 1, 32);
  it->m_nHeight = Clamp(m_Desc.itemH, 1, 32);
  it->m_dLeft = (info.m_nX + 10) * 32.0 + (32 - it->m_nWidth) / 2;
  it->m_dTop = (info.m_nY + 10) * 32.0 + (32 - it->m_nHeight) / 2;
  it->m_dRight = it->m_dLeft + it->m_nWidth - 1;
  it->m_dBottom = it->m_dTop + it->m_nHeight - 1;
  cItem* raw = it.get();
  m_Items.push_back(std::move(it));
  return raw;
}

// Only the id is set here; the caller fills in the shot's position, velocity and flags.
cShot* cStageWorld::AddShot() {
  auto s = std::make_unique<cShot>();
  s->m_nId = m_nNextId++;
  cShot* raw = s.get();
  m_Shots.push_back(std::move(s));
  return raw;
}

// Only marks the character; its memory is freed by the next Compact, so raw pointers taken earlier
// in the phase stay valid. The id slot is cleared only if it still points at this object.
void cStageWorld::DeleteChara(cChara& c) {
  c.m_bRemove = true;
  if (c.m_nId > 0 && static_cast<size_t>(c.m_nId) < m_ById.size() && m_ById[static_cast<size_t>(c.m_nId)] == &c)
    m_ById[static_cast<size_t>(c.m_nId)] = nullptr;
}

// Groups are rebuilt in list order, players first. A computer character's faction is masked to
// 0..7 so the array index stays in range.
void cStageWorld::RebuildGroups() {
  for (auto& g : m_Groups) g.clear();
  for (auto& p : m_Players)
    if (!p->m_bRemove) m_Groups[static_cast<size_t>(p->m_nFaction)].push_back(p.get());
  for (auto& c : m_Charas)
    if (!c->m_bRemove) m_Groups[static_cast<size_t>(c->m_nFaction & 7)].push_back(c.get());
}

// Groups hold raw character pointers, so they are rebuilt whenever characters were erased;
// otherwise they would point at freed objects. Items and shots have no such side table here.
void cStageWorld::Compact() {
  size_t before = m_Charas.size();
  m_Charas.erase(std::remove_if(m_Charas.begin(), m_Charas.end(), [](const auto& c) { return c->m_bRemove; }),
                 m_Charas.end());
  if (m_Charas.size() != before) RebuildGroups();
  m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(), [](const auto& i) { return i->m_bRemove; }),
                m_Items.end());
  m_Shots.erase(std::remove_if(m_Shots.begin(), m_Shots.end(), [](const auto& s) { return s->m_bRemove; }),
                m_Shots.end());
}

bool cStageWorld::SetStage(const sStageDesc& desc) {
  Log("In SetStage");
  for (auto& g : m_Groups) g.clear();
  m_Shots.clear();
  m_Charas.clear();
  m_Items.clear();
  m_Players.clear();
  // Slot 0 stays null so that id 0 never resolves. Ids restart at 1, so the player created below
  // gets id 1.
  m_ById.assign(1, nullptr);
  m_nNextId = 1;
  // Overlays of an earlier attempt go, and handles to its characters stop resolving.
  m_Overlays.Clear();
  ++m_nSetupSerial;
  m_Desc = desc;
  m_BackShown.clear();
  for (const sBackgroundInfo& b : m_Desc.backgrounds) m_BackShown.push_back(b.shown != 0 ? 1 : 0);
  // A NaN or infinite gravity would poison every velocity, so it is replaced by 0 before the
  // sub-steps are derived.
  if (!std::isfinite(m_Desc.gravity)) {
    WriteReport("Stage gravity is not a number; 0 is used");
    m_Desc.gravity = 0;
  }
  // This only reports the problem; DeriveSubSteps applies the same clamp to the level.
  if (m_Desc.hitLevel < 1 || m_Desc.hitLevel > kMaxHitLevel)
    WriteReport("Hit-check level %d is outside 1..%d; %d sub-steps are used", m_Desc.hitLevel, kMaxHitLevel,
                Clamp(m_Desc.hitLevel, 1, kMaxHitLevel));

  m_nScore = 0;
  // The screen effect and colour belong to the stage: a retry starts without them.
  m_ScreenEffect = sEffectRun{};
  m_ScreenColour = sScreenColour{};
  m_Sub = DeriveSubSteps(m_Desc.hitLevel, m_Desc.gravity);
  const int S = m_Sub.S;
  // The negated comparison catches both zero and negative gravity.
  if (!(m_Sub.g > 0.0)) WriteReport("Stage gravity %g: jumps have no start velocity", m_Desc.gravity);

  const int W = m_Desc.width, H = m_Desc.height;
  m_Camera[0].Layout(0, W, m_Desc.widthDots, m_Desc.limitOn[0], m_Desc.limit[0], m_Desc.limitOn[1],
                     m_Desc.limit[1], m_Desc.autoScrollOn[0], m_Desc.autoScrollSpeed[0], S);
  m_Camera[1].Layout(1, H, m_Desc.heightDots, m_Desc.limitOn[2], m_Desc.limit[2], m_Desc.limitOn[3],
                     m_Desc.limit[3], m_Desc.autoScrollOn[1], m_Desc.autoScrollSpeed[1], S);
  // For example, a map 20 blocks wide has its far edge at 960 and a padded width of 1280 dots.
  m_nMapRight = (W + 10) * 32;
  m_nMapBottom = (H + 10) * 32;
  m_nPaddedW = (W + 20) * 32;
  m_nPaddedH = (H + 20) * 32;

  // The grid is allocated before any object is created, so a failure returns false with no objects
  // in the world.
  if (W < 1 || H < 1 || W > 1000000 || H > 1000000 || !m_Grid.Allocate(W, H)) {
    WriteReport("Map of %d x %d blocks: no grid", W, H);
    ErrorBox(kGridMemoryMessage);
    PostCloseRequest();
    return false;
  }
  for (const sBlockInfo& b : m_Desc.blocks)
    if (!m_Grid.Place(b)) WriteReport("Placed block at (%d, %d) lies outside the %d x %d map: skipped", b.m_nX, b.m_nY, W, H);

  // A stage without a player is refused before any character is created.
  int pi = m_Desc.FindPlayer();
  if (pi < 0) {
    ErrorBox("主人公が配置されていないのでプレイできません！");
    PostCloseRequest();
    return false;
  }
  Log("A");
  {
    auto p = std::make_unique<cPlayerChara>();
    p->m_nId = m_nNextId++;
    const sCharaInfo& info = m_Desc.charas[static_cast<size_t>(pi)];
    InitChara(*this, *p, info);
    m_ById.resize(static_cast<size_t>(p->m_nId) + 1, nullptr);
    m_ById[static_cast<size_t>(p->m_nId)] = p.get();
    m_Players.push_back(std::move(p));
  }
  Log("B");
  cPlayerChara& player = *m_Players[0];
  // Centres the 640 x 480 screen on the player. For example, left 416 and width 32 give a position
  // of 416 - 320 + 16 = 112, which Clamp then keeps within the scroll limits.
  m_Camera[0].m_dPos = player.m_dLeft - 320 + player.m_nWidth / 2;
  m_Camera[1].m_dPos = player.m_dTop - 240 + player.m_nHeight / 2;
  m_Camera[0].Clamp();
  m_Camera[1].Clamp();

  Log("10");
  // Marks the items that a character carries, so those items are not also placed on the map.
  std::vector<uint8_t> carried(m_Desc.items.size(), 0);
  for (size_t i = 0; i < m_Desc.charas.size(); ++i) {
    const sCharaInfo& info = m_Desc.charas[i];
    // Only entries with side 1 become computer characters here; the player was created above from
    // FindPlayer's entry.
    if (info.m_nSide != 1) continue;
    if (info.m_nX < 0 || info.m_nY < 0 || info.m_nX >= W || info.m_nY >= H) {
      WriteReport("Placed character at (%d, %d) lies outside the %d x %d map: skipped", info.m_nX, info.m_nY, W, H);
      continue;
    }
    cComChara* c = AddComChara(info);
    // A placement index outside the item list is ignored. The character then carries nothing, and
    // no item is held back from the map.
    if (info.m_nPlacement >= 0 && static_cast<size_t>(info.m_nPlacement) < carried.size()) {
      c->m_nPlacement = info.m_nPlacement;
      carried[static_cast<size_t>(info.m_nPlacement)] = 1;
    }
  }
  Log("11");
  for (size_t i = 0; i < m_Desc.items.size(); ++i) {
    if (carried[i]) continue;
    const sItemInfo& info = m_Desc.items[i];
    if (info.m_nX < 0 || info.m_nY < 0 || info.m_nX >= W || info.m_nY >= H) {
      WriteReport("Placed item at (%d, %d) lies outside the %d x %d map: skipped", info.m_nX, info.m_nY, W, H);
      continue;
    }
    AddItem(info);
  }
  Log("12");
  Log("C");
  Log("D");
  // Clears the groups filled by AddComChara and refills them with the player included.
  RebuildGroups();

  // The table has one entry per sub-step. Example: S = 5 with 2 passes gives step 2.5, marking
  // entries 0 and 2. S = 3 with 5 passes marks entries 0, 0, 1, 1, 2, so all three are on. A count
  // of 0 or less turns every entry on.
  m_ShotHitTable.assign(static_cast<size_t>(S), 0);
  int n = m_Desc.shotHitPasses;
  if (n <= 0) {
    std::fill(m_ShotHitTable.begin(), m_ShotHitTable.end(), 1);
  } else {
    // Entries floor(k * step) below S are on; with more checks than sub-steps that is
    // every entry.
    double step = static_cast<double>(S) / n;
    int set = 0;
    for (int k = 0; k < n; ++k) {
      int idx = static_cast<int>(std::floor(k * step));
      if (idx >= S) break;
      if (!m_ShotHitTable[static_cast<size_t>(idx)]) ++set;
      m_ShotHitTable[static_cast<size_t>(idx)] = 1;
    }
    // When floor rounding merged passes, fewer entries than passes were set, and the last sub-step
    // is then also marked.
    if (set < n) m_ShotHitTable[static_cast<size_t>(S - 1)] = 1;
  }

  if (m_Desc.timeLimitOn) {
    // The displayed limit is 0..999. Without a time limit the timer shows 999 and does not count
    // down.
    m_nTimer = Clamp(m_Desc.timeLimit, 0, 999);
    m_bTimerActive = true;
  } else {
    m_nTimer = 999;
    m_bTimerActive = false;
  }
  m_nPlayFrames = 0;
  m_nPlayHundredths = 0;
  m_nResult = 0;
  m_Clear = sStageClear{};
  m_nWaitFrames = 0;
  m_nFrame = 0;
  m_nSubStep = 0;
  m_bPlayerDeathStarted = false;
  m_bShotCapReported = false;
  m_nSummonWindow = -1;
  m_nSummonedInWindow = 0;
  m_bSummonCapReported = false;
  m_BlockHeld.assign(m_Desc.blocks.size(), 1);
  m_BlockHeldOnce.assign(m_Desc.blocks.size(), 0);
  m_LastDeath.clear();
  m_Signals.fill(false);
  // A negative variable count gives an empty list.
  m_StageVars.assign(static_cast<size_t>(std::max(0, m_Desc.stageVarCount)), 0);

  // Objects are activated before the start triggers so the flows see current active and on-screen
  // flags.
  Activate();
  m_pHooks->StageStarting(*this);
  // "Before stage start" on the player and on every active character.
  m_pHooks->RaiseTrigger(*this, player, 21, nullptr);
  // By index over the placed characters: what their flows summon is no placed character
  // and may grow the list under the walk.
  const size_t placed = m_Charas.size();
  for (size_t i = 0; i < placed; ++i)
    if (!m_Charas[i]->m_bRemove && m_Charas[i]->m_bActive) m_pHooks->RaiseTrigger(*this, *m_Charas[i], 21, nullptr);
  // The size is re-read on each pass, so summoned characters are checked too. Any character whose
  // life is 0 or less after the start triggers is defeated and removed before the first frame.
  for (size_t i = 0; i < m_Charas.size(); ++i) {
    cChara& c = *m_Charas[i];
    if (c.m_bRemove) continue;
    if (c.m_nHp <= 0) {
      DefeatChara(c);
      DeleteChara(c);
    }
  }
  // The triggers may have moved, summoned or removed objects, so the lists are compacted and the
  // flags recomputed.
  Compact();
  Activate();
  m_bShowStatus = m_Desc.showStatus;
  Log("Out SetStage");
  return true;
}

// Without conditions the character always appears. With the once switch, a success is remembered
// and the hooks are not asked again.
bool cStageWorld::Appears(cChara& c) {
  if (!c.m_Info.hasConditions) return true;
  if (c.m_Info.m_nCondOnce && c.m_bCondHeldOnce) return true;
  bool held = m_pHooks->CharaConditions(*this, c);
  if (held && c.m_Info.m_nCondOnce) c.m_bCondHeldOnce = true;
  return held;
}

// Runs each sub-step and at set-up. The player is always active and on screen.
void cStageWorld::Activate() {
  if (cPlayerChara* p = Player()) {
    p->m_bActive = true;
    p->m_bOnScreen = true;
  }
  // Signals are rebuilt from scratch. The first pass raises them and the second reads them, so a
  // signal raised by any character reaches characters earlier in the list.
  m_Signals.fill(false);
  // Block conditions are evaluated first because Solidity and BlockShown read m_BlockHeld.
  EvaluateBlockConditions();
  const double cx = m_Camera[0].m_dPos, cy = m_Camera[1].m_dPos;
  for (auto& up : m_Charas) {
    cChara& c = *up;
    if (c.m_bRemove) continue;
    if (c.m_bDead) {
      c.m_bActive = c.m_bOnScreen = c.m_bInView = false;
      continue;
    }
    c.m_bActive = Appears(c);
    if (!c.m_bActive) {
      c.m_bOnScreen = c.m_bInView = false;
      continue;
    }
    bool ox = Overlaps(c.m_dLeft, c.m_dRight, cx, cx + 640);
    bool oy = Overlaps(c.m_dTop, c.m_dBottom, cy, cy + 480);
    c.m_bOnScreen = ox && oy;
    // A latched axis counts as in view even without overlapping the screen on that axis.
    c.m_bInView = (c.m_bLatchH || ox) && (c.m_bLatchV || oy);
    if (c.m_bInView && c.m_Info.m_nSignalOn)
      m_Signals[static_cast<size_t>(Clamp(c.m_Info.m_nSignal, 0, kSignalCount - 1))] = true;
  }
  for (auto& up : m_Charas) {
    cChara& c = *up;
    if (c.m_bRemove) continue;
    if (!c.m_bActive) {
      c.m_bMoving = false;
      continue;
    }
    // A character moves when it is in view or its signal is raised. A standing character also
    // keeps moving mid-jump, or while airborne once it has moved, so it can finish a fall off
    // screen.
    bool moving = c.m_bInView ||
                  (c.m_Info.m_nSignalOn && m_Signals[static_cast<size_t>(Clamp(c.m_Info.m_nSignal, 0, kSignalCount - 1))]);
    if (!moving && !c.Flying()) moving = c.m_bJumping || (c.m_bAirborne && c.m_bHasMoved);
    c.m_bMoving = moving;
    if (moving) {
      c.m_bHasMoved = true;
      // Keep-moving mode 1 latches both axes, so after its first move the character stays in view
      // from then on.
      if (c.m_Info.m_nKeepMoving == 1) c.m_bLatchH = c.m_bLatchV = true;
    }
  }
  for (auto& it : m_Items) {
    if (it->m_bRemove) continue;
    if (it->m_Info.hasConditions) {
      // Items whose once switch already held skip the hook.
      bool held = (it->m_bCondHeldOnce) || m_pHooks->ItemConditions(*this, *it);
      // Conditions that held once with the once switch set are not asked again.
      if (held && it->m_Info.m_nCondOnce) it->m_bCondHeldOnce = true;
      it->m_bActive = held;
    } else {
      it->m_bActive = true;
    }
    it->m_bOnScreen = it->m_bActive && Overlaps(it->m_dLeft, it->m_dRight, cx, cx + 640) &&
                      Overlaps(it->m_dTop, it->m_dBottom, cy, cy + 480);
  }
  for (auto& s : m_Shots)
    s->m_bOnScreen = Overlaps(s->m_dLeft, s->m_dRight, cx, cx + 640) && Overlaps(s->m_dTop, s->m_dBottom, cy, cy + 480);
}

// A negative lifetime means no limit. Lifetime 3 counts down to 2, 1, 0 and -1, so the object is
// removed on the fourth call; lifetime 0 is removed on the first.
void cStageWorld::CountDownLifetimes() {
  for (auto& c : m_Charas) {
    if (c->m_bRemove || c->m_nLifetime < 0) continue;
    if (--c->m_nLifetime < 0) DeleteChara(*c);
  }
  for (auto& it : m_Items) {
    if (it->m_bRemove || it->m_nLifetime < 0) continue;
    if (--it->m_nLifetime < 0) it->m_bRemove = true;
  }
}

// Invincibility and attacker entries count sub-steps, not frames. Contact flags are cleared so
// this sub-step's collisions set them anew, and the previous box is taken before any move.
void cStageWorld::SubStepBookkeeping() {
  auto one = [](cChara& c) {
    if (c.m_nInvincible > 0) --c.m_nInvincible;
    if (!c.m_Attackers.empty()) {
      for (sAttacker& a : c.m_Attackers) --a.remaining;
      c.m_Attackers.erase(std::remove_if(c.m_Attackers.begin(), c.m_Attackers.end(),
                                         [](const sAttacker& a) { return a.remaining <= 0; }),
                          c.m_Attackers.end());
    }
    c.m_bLeft = c.m_bRight = c.m_bUp = c.m_bDown = false;
    c.m_PrevBox = c.Box();
  };
  for (auto& c : m_Charas)
    if (!c->m_bRemove) one(*c);
  for (auto& p : m_Players) one(*p);
}

namespace {
// Velocity reset at the start of a character's step: it only moves while a movement
// command sets its velocity.
void ResetVelocity(cStageWorld& w, cChara& c) {
  // Characters synced to auto-scroll start each step with the camera's step, so they ride along
  // with the screen. Only flying characters have their vertical velocity reset, so standing ones
  // keep falling under gravity.
  double base = c.m_Info.m_nAutoScrollSync ? w.m_Camera[0].SyncStep() : 0.0;
  c.m_dVx = base;
  if (c.Flying()) c.m_dVy = c.m_Info.m_nAutoScrollSync ? w.m_Camera[1].SyncStep() : 0.0;
}
}  // namespace

// A removal result skips the remaining moves. Otherwise the results combine by maximum, so deadly
// (1) wins over OK (0). Always returns 0.
int cStageWorld::StepBlockCharas() {
  // Characters summoned during the walk join from the next phase.
  const size_t n = m_Charas.size();
  for (size_t i = 0; i < n; ++i) {
    cChara& c = *m_Charas[i];
    if (!c.m_bBlockChara || c.m_bRemove || !c.m_bActive || !c.m_bMoving || c.m_bDead) continue;
    m_pHooks->RaiseTrigger(*this, c, 0, nullptr);
    ResetVelocity(*this, c);
    if (m_pHooks->Behaviour(*this, c)) {
      DefeatChara(c);
      continue;
    }
    // Behaviour may have deleted the character through its commands.
    if (c.m_bRemove) continue;
    int r = MoveHorizontal(c);
    if (r != MOVE_REMOVE) r = std::max(r, CollideWalls(c));
    if (r != MOVE_REMOVE) {
      ApplyGravity(c);
      int v = MoveVertical(c);
      r = v == MOVE_REMOVE ? v : std::max(r, v);
    }
    if (r != MOVE_REMOVE) r = std::max(r, CollideFloorCeiling(c));
    if (r == MOVE_DEADLY) {
      DefeatChara(c);
    } else if (r == MOVE_REMOVE) {
      DeleteChara(c);
    } else {
      DecayKnockBack(c);
    }
  }
  return 0;
}

// Each death check carries a distinct label in m_LastDeath. The player is clamped to the map after
// the horizontal move and again after wall pushes, and vertically after the move and after floor
// or ceiling pushes.
int cStageWorld::PlayerMoves(cPlayerChara& p) {
  Carry(p);
  ApplyBlockUnderFeet(p);
  MoveHorizontal(p);
  ClampPlayerX(p);
  // The comma expression logs the label, then returns MOVE_DEADLY.
  if (CollideWalls(p) == MOVE_DEADLY) return DeadLine("Dead 1"), MOVE_DEADLY;
  ClampPlayerX(p);
  ApplyGravity(p);
  if (MoveVertical(p) == MOVE_DEADLY) return DeadLine("Dead 2"), MOVE_DEADLY;
  if (ClampPlayerY(p) == MOVE_DEADLY) return DeadLine("Dead 3"), MOVE_DEADLY;
  if (CollideFloorCeiling(p) == MOVE_DEADLY) return DeadLine("Dead 4"), MOVE_DEADLY;
  if (ClampPlayerY(p) == MOVE_DEADLY) return DeadLine("Dead 5"), MOVE_DEADLY;
  // Right after switching between standing and flying the boxes change size; nothing
  // counts as crushing for two sub-steps.
  bool crushable = p.m_nFlyChangeAge >= 2;
  auto lrud = [&] {
    WriteReport("Player[P1].LRUD = %d,%d,%d,%d", p.m_bLeft ? 1 : 0, p.m_bRight ? 1 : 0, p.m_bUp ? 1 : 0,
                p.m_bDown ? 1 : 0);
  };
  // Being pushed from both sides of one axis in the same sub-step counts as crushing.
  if (crushable && ((p.m_bLeft && p.m_bRight) || (p.m_bUp && p.m_bDown))) {
    lrud();
    DeadLine("Dead SP");
    return MOVE_DEADLY;
  }
  if (ContactBlockCharas(p) == MOVE_DEADLY && crushable) return DeadLine("Dead 6"), MOVE_DEADLY;
  FollowPlayer();
  // Walls are tested again only if a block character pushed the player sideways, since that push
  // may have moved it into a wall.
  if (p.m_bLeft || p.m_bRight) {
    if (CollideWalls(p) == MOVE_DEADLY && crushable) return DeadLine("Dead 7"), MOVE_DEADLY;
  }
  if (p.m_bUp || p.m_bDown) {
    if (CollideFloorCeiling(p, true) == MOVE_DEADLY && crushable) return DeadLine("Dead 8"), MOVE_DEADLY;
  }
  if (crushable && ((p.m_bLeft && p.m_bRight) || (p.m_bUp && p.m_bDown))) {
    lrud();
    DeadLine("Dead 9");
    return MOVE_DEADLY;
  }
  DecayKnockBack(p);
  return MOVE_OK;
}

// Returns 0 to go on, 1 when the stage is cleared, and 2 when the player dies. A command run in
// Behaviour can set m_nResult, which is checked before moving.
int cStageWorld::StepPlayer() {
  cPlayerChara* pp = Player();
  if (!pp || pp->m_bDead) return 0;
  cPlayerChara& p = *pp;
  // Capped at 1000 so the counter cannot overflow; PlayerMoves only needs to know whether it is at
  // least 2.
  if (p.m_nFlyChangeAge < 1000) ++p.m_nFlyChangeAge;
  if (p.m_nCmdCooldown > 0) --p.m_nCmdCooldown;
  m_pHooks->RaiseTrigger(*this, p, 0, nullptr);
  ResetVelocity(*this, p);
  if (m_pHooks->Behaviour(*this, p)) return 2;
  if (m_nResult == 1) return 1;
  if (m_nResult == 2) return 2;
  return PlayerMoves(p) == MOVE_DEADLY ? 2 : 0;
}

// Like PlayerMoves but without map clamps, with a removal result returned at once, and with only
// vertical squeezing or being bumped while riding counted as deadly.
int cStageWorld::ComMoves(cChara& c) {
  Carry(c);
  int r = MoveHorizontal(c);
  if (r == MOVE_REMOVE) return r;
  r = std::max(r, CollideWalls(c));
  ApplyGravity(c);
  int v = MoveVertical(c);
  if (v == MOVE_REMOVE) return v;
  r = std::max(r, v);
  r = std::max(r, CollideFloorCeiling(c));
  r = std::max(r, ContactBlockCharas(c));
  if (c.m_bLeft || c.m_bRight) r = std::max(r, CollideWalls(c));
  if (c.m_bUp || c.m_bDown) r = std::max(r, CollideFloorCeiling(c, true));
  if ((c.m_bUp && c.m_bDown) || (c.m_bBumped && c.m_bRiding)) r = MOVE_DEADLY;
  return r;
}

// Block characters were already stepped in StepBlockCharas, so they are skipped here.
void cStageWorld::StepComCharas() {
  // Characters summoned during the walk join from the next phase.
  const size_t n = m_Charas.size();
  for (size_t i = 0; i < n; ++i) {
    cChara& c = *m_Charas[i];
    if (c.m_bBlockChara || c.m_bRemove || !c.m_bActive || !c.m_bMoving || c.m_bDead) continue;
    m_pHooks->RaiseTrigger(*this, c, 0, nullptr);
    ResetVelocity(*this, c);
    if (m_pHooks->Behaviour(*this, c)) {
      DefeatChara(c);
      continue;
    }
    if (c.m_bRemove) continue;
    int r = ComMoves(c);
    if (r == MOVE_DEADLY) {
      DefeatChara(c);
    } else if (r == MOVE_REMOVE) {
      DeleteChara(c);
    } else {
      DecayKnockBack(c);
    }
  }
}

// A shot whose ShotMoveStep fails is removed. Velocity is clamped to the sub-step cap on each axis
// before it is added to the position.
void cStageWorld::StepShots() {
  // Shots fired while shots move (none today) join from the next sub-step.
  const size_t n = m_Shots.size();
  for (size_t i = 0; i < n; ++i) {
    cShot& s = *m_Shots[i];
    if (s.m_bRemove) continue;
    if (!ShotMoveStep(*this, s)) {
      s.m_bRemove = true;
      continue;
    }
    if (s.m_bSword) continue;  // placed by its user, not moved
    if (!s.m_bNoGravity) s.m_dVy += m_Sub.g;
    s.m_dLeft += std::clamp(s.m_dVx, -m_Sub.vmax, m_Sub.vmax);
    s.m_dTop += std::clamp(s.m_dVy, -m_Sub.vmax, m_Sub.vmax);
    s.Recompute();
    // The deletion-area test runs only in the first sub-step. Area 3 applies to side 0 shots and
    // area 4 to the others.
    if (m_nSubStep == 1 && s.m_bDeleteArea && OutsideArea(s.m_nSide == 0 ? 3 : 4, s.Box(), s.m_bOnScreen)) {
      s.m_bRemove = true;
      continue;
    }
    if (s.m_bPassBlocks) continue;
    // Cells under the box: every 32 dots across a large box, else its corners.
    bool hit = false;
    auto solidAt = [&](double x, double y) {
      const cMapCell& cell = m_Grid.AtDot(x, y);
      return cell.solid != 0 && cell.passFaction != s.m_nFaction && BlockShown(cell);
    };
    for (double y = s.m_dTop;; y += 32) {
      double yy = y > s.m_dBottom ? s.m_dBottom : y;
      for (double x = s.m_dLeft;; x += 32) {
        double xx = x > s.m_dRight ? s.m_dRight : x;
        if (solidAt(xx, yy)) hit = true;
        if (xx >= s.m_dRight || hit) break;
      }
      if (yy >= s.m_dBottom || hit) break;
    }
    if (hit) s.m_bRemove = true;
  }
}

// An object on screen is never outside. A box touching dot 0 or beyond the padded map is outside
// whatever the area's switches say. Example: camera x 1000 with a left distance of 2 blocks
// deletes boxes whose right edge is below 936.
bool cStageWorld::OutsideArea(int area, const sBox& b, bool onScreen) const {
  if (onScreen) return false;
  if (b.left <= 0 || b.right > m_nPaddedW - 1 || b.top <= 0 || b.bottom > m_nPaddedH - 1) return true;
  const sDeleteArea& a = m_Desc.deleteAreas[static_cast<size_t>(area)];
  const double cx = m_Camera[0].m_dPos, cy = m_Camera[1].m_dPos;
  if (a.on[0] && b.right < cx - a.dist[0] * 32.0) return true;
  if (a.on[1] && b.left >= cx + 640 + a.dist[1] * 32.0) return true;
  if (a.on[2] && b.bottom < cy - a.dist[2] * 32.0) return true;
  if (a.on[3] && b.top >= cy + 480 + a.dist[3] * 32.0) return true;
  return false;
}

// Block characters use area 1, other characters area 0, and items area 2. Each area applies only
// when it is armed.
void cStageWorld::DeleteOutsideAreas() {
  const bool charaArea = m_Desc.deleteAreas[0].Armed(), blockArea = m_Desc.deleteAreas[1].Armed(),
             itemArea = m_Desc.deleteAreas[2].Armed();
  for (auto& c : m_Charas) {
    if (c->m_bRemove) continue;
    int area = c->m_bBlockChara ? 1 : 0;
    if (!(area == 1 ? blockArea : charaArea)) continue;
    if (OutsideArea(area, c->Box(), c->m_bOnScreen)) DeleteChara(*c);
  }
  if (itemArea)
    for (auto& it : m_Items)
      if (!it->m_bRemove && OutsideArea(2, it->Box(), it->m_bOnScreen)) it->m_bRemove = true;
}

// Returns early if the player is already dead, so the sound and effect start only once per death.
void cStageWorld::StartDeath() {
  cPlayerChara* p = Player();
  if (!p || p->m_bDead) return;
  m_pHooks->PlaySound(*this, kSoundPlayerDeath);
  p->m_bDead = true;
  m_bPlayerDeathStarted = true;
  // Without a defeat effect a repeating effect must not hold the player's death for ever.
  if (p->m_Info.m_nDefeatEffect > 0) StartCharaEffect(*p, p->m_Info.m_nDefeatEffect, p->m_Info.m_nDefeatEffectMode, 0);
  else p->m_Effect = sEffectRun{};
}

int cStageWorld::PlayFrame(const sFrameInput& in) {
  // A game wait: the frozen stage is drawn and nothing advances, the input histories
  // (updated by the frame start) included, so a key held through the wait still counts
  // as one run when play goes on.
  if (m_nWaitFrames > 0) {
    --m_nWaitFrames;
    m_pHooks->Draw(*this);
    return 0;
  }
  ++m_nFrame;
  m_nInputDir = in.dir;
  m_nInputButtons = in.buttons;
  ++m_nPlayFrames;
  // Example: 90 frames give 9000 / 60 = 150 hundredths, capped at 599999.
  m_nPlayHundredths = static_cast<int>(std::min<int64_t>(m_nPlayFrames * 100 / 60, 599999));
  cPlayerChara* player = Player();
  if (!player) return 0;

  // m_nFrame counts only frames that are not waits, so the timer drops by one every 60 played
  // frames.
  if (m_bTimerActive && m_nFrame % 60 == 0) {
    m_nTimer = Clamp(m_nTimer - 1, 0, 999);
    if (m_nTimer > 0 && m_nTimer <= m_Desc.timeWarning) m_pHooks->PlaySound(*this, kSoundTimeWarning);
    // At time 0 the death starts and the frame is drawn without running any sub-step.
    if (m_nTimer == 0 && !player->m_bDead) {
      StartDeath();
      m_pHooks->Draw(*this);
      return 2;
    }
  }
  m_pHooks->FrameStart(*this);

  int outcome = 0;
  const int S = m_Sub.S;
  for (int n = 1; n <= S; ++n) {
    m_nSubStep = n;
    ++m_nSubStepCount;
    // Whether the player is alive is taken before Activate; lifetimes stop counting down once the
    // player has died.
    const bool alive = !player->m_bDead;
    Activate();
    if (alive) CountDownLifetimes();
    SubStepBookkeeping();
    m_Camera[0].AutoStep();
    m_Camera[1].AutoStep();
    // Compacting between phases frees removed objects before the next walk and keeps the groups
    // current.
    Compact();
    StepBlockCharas();
    Compact();
    // The block-character index is built after block characters have moved and before the player
    // and the others test contacts against them.
    BuildBlockCharaIndex();
    int r = StepPlayer();
    if (r == 1) {
      outcome = 1;
      break;
    }
    if (r == 2) {
      outcome = 2;
      break;
    }
    StepComCharas();
    Compact();
    StepShots();
    if (n == 1 && !player->m_bDead) DeleteOutsideAreas();
    Compact();
    if (!player->m_bDead) {
      // The hit phase runs only when the block command neither cleared the stage nor killed the
      // player.
      int res = RunBlockCommand();
      if (res == 0 && !player->m_bDead) res = RunHitPhase();
      Compact();
      if (res == 1 || m_nResult == 1) {
        outcome = 1;
        break;
      }
      if (res == 2 || m_nResult == 2 || player->m_bDead) {
        outcome = 2;
        break;
      }
    }
    if (!player->m_bDead) {
      int res = RunItemPhase();
      Compact();
      if (res == 1 || m_nResult == 1) {
        outcome = 1;
        break;
      }
      if (res == 2 || m_nResult == 2 || player->m_bDead) {
        outcome = 2;
        break;
      }
    }
  }
  // The death starts and the result is set once, after the loop. Effects and animation advance
  // once per frame, after any break as well.
  if (outcome == 2) StartDeath();
  if (outcome == 1) m_nResult = 1;
  AdvanceEffects();
  AnimateCharas();
  m_pHooks->Draw(*this);
  return outcome;
}
