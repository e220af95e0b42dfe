#include "scenes/stage_play.h"

#include <algorithm>

#include "base/random.h"
#include "data/system_data.h"
#include "base/report.h"
#include "engine/flow_runtime.h"
#include "scenes/presentation_commands.h"
#include "platform/platform.h"
#include "sound/sound_system.h"

namespace {
constexpr int kBannerFrames = 80;
constexpr int kSoundPause = 4;
}  // namespace

cStagePlay::cStagePlay(sStageDesc desc) : m_pEngine(std::make_unique<cPresentFlowEngine>()), m_Desc(std::move(desc)) {
  m_World.SetHooks(m_pEngine.get());
  m_World.m_Overlays.m_Measure = MeasureMessage;
  m_World.m_SoundSink = [](int number) {
    if (cSoundSystem* sound = GameSound()) sound->PlaySound(number);
  };
}

cStagePlay::~cStagePlay() { m_World.SetHooks(nullptr); }

bool cStagePlay::Restart() {
  if (!m_bFixedSeed) {
    if (m_bRenewSeed || m_nAttempts == 0) {
      IPlatform* platform = CurrentPlatform();
      m_nSeed = platform ? platform->NowMs() : 1u;
    }
    GameRandom().Seed(m_nSeed);
  }
  m_nReplayEnd = REPLAY_RUNNING;
  // What the attempt before left in the game's variables is the game's now (a retry
  // starts from it, and its snapshot says so).
  GiveBackCommonVars();
  if (m_OnRunStart) m_OnRunStart(*this);
  if (m_pGameVars) {
    std::vector<int32_t>& vars = m_World.m_CommonVars;
    vars.assign(m_pGameVars->begin(), m_pGameVars->end());
    vars.resize(kCommonVarCount, 0);
    m_bVarsTaken = true;
  }
  ++m_nAttempts;
  m_pEngine->m_Opt = FlowOptionsFrom(SystemData());
  m_pEngine->m_nLives = m_nLives;
  m_pEngine->UseScripts(m_Desc.scripts);
  m_bSetUpFailed = !m_World.SetStage(m_Desc);
  if (m_bSetUpFailed) {
    Enter(STAGE_LEAVE);
    return false;
  }
  // The progress key counts only when pressed after the stage has begun.
  m_World.m_Overlays.m_nPrevButtons = 0xFFFF;
  // The stage's music, unless it is the music playing now.
  if (cSoundSystem* sound = GameSound()) {
    if (StageStartsMusic(m_Desc.music, m_Desc.musicKeep, false, sound->StageMusic()))
      sound->ChangeMusic(4, m_Desc.music, m_Desc.musicOption != 0);  // the option: 0 plays once
  }
  Enter(STAGE_BANNER);
  return true;
}

void cStagePlay::GiveBackCommonVars() {
  if (!m_pGameVars || !m_bVarsTaken) return;
  const std::vector<int32_t>& vars = m_World.m_CommonVars;
  m_pGameVars->resize(std::max(m_pGameVars->size(), vars.size()), 0);
  std::copy(vars.begin(), vars.end(), m_pGameVars->begin());
}

void cStagePlay::Enter(int state) {
  const int from = m_nState;
  // The run is over (or waits on the player): the world map, the saves and the next
  // stage see the variables as it left them.
  if (state == STAGE_END || state == STAGE_CONTINUE || state == STAGE_GAME_OVER || state == STAGE_LEAVE)
    GiveBackCommonVars();
  m_nState = state;
  m_nStep = 0;
  if (m_OnState) m_OnState(*this, from, state);
}

void cStagePlay::DeathOver() {
  // A replay ends with the death; no life is taken.
  if (m_ReplayInput) {
    m_nReplayEnd = REPLAY_END_DEATH;
    return;
  }
  // Commands may have changed the lives during play.
  m_nLives = m_pEngine->m_nLives;
  if (m_nLives < 999999) --m_nLives;
  if (m_nLives <= 0) {
    m_nLives = 0;
    Enter(STAGE_GAME_OVER);
  } else if (m_bContinueMenu) {
    m_nContinueCursor = 0;
    Enter(STAGE_CONTINUE);
  } else {
    Restart();
  }
}

bool cStagePlay::WaitFrame(const sFrameInput& input) {
  if (!m_World.m_Overlays.Waiting()) return false;
  bool keyEnded = false;
  // A replay's log holds play frames only: its waits end by themselves, the progress key
  // pressed and released by turns.
  uint16_t buttons = input.buttons;
  if (m_ReplayInput) buttons = (m_bReplayKeyDown = !m_bReplayKeyDown) ? 1 : 0;
  m_World.m_Overlays.WaitFrame(m_World, buttons, keyEnded);
  if (keyEnded) m_bHeldButtons = true;
  return true;
}

int cStagePlay::Frame(const sFrameInput& input) {
  ++m_nSceneFrames;
  sFrameInput in = input;
  const uint16_t pressed = static_cast<uint16_t>(input.buttons & ~m_nPrevButtons);
  const uint16_t dirPressed = static_cast<uint16_t>(input.dir & ~m_nPrevDir);
  m_nPrevButtons = input.buttons;
  m_nPrevDir = input.dir;
  switch (m_nState) {
    case STAGE_UNINIT:
    case STAGE_LOADING:
      m_nState = STAGE_LOADING;
      Restart();
      // What the stage-start flows showed is drawn with this frame; a button held now
      // is not a press of the progress key later.
      m_World.m_Overlays.AfterPlayFrame(m_World, input.buttons);
      return m_nState;
    case STAGE_BANNER: {
      // A wait asked for before the stage starts runs inside the set-up, so it is over
      // before the banner's first frame.
      if (WaitFrame(input)) return m_nState;
      int frames = (m_Desc.banner ? kBannerFrames : 0) + (m_Desc.banner2 ? kBannerFrames : 0);
      if (frames > 0 && ++m_nStep < frames) return m_nState;
      m_nState = STAGE_PLAY;
      m_nStep = 0;
      if (frames > 0) return m_nState;
      // No banner: play starts in this frame.
      break;
    }
    case STAGE_PAUSE: {
      const int n = static_cast<int>(m_PauseEntries.size());
      if (n > 0 && (dirPressed & kDirUp)) m_nPauseCursor = (m_nPauseCursor + n - 1) % n;
      if (n > 0 && (dirPressed & kDirDown)) m_nPauseCursor = (m_nPauseCursor + 1) % n;
      int chosen = -1;
      if (pressed & 2) chosen = PAUSE_CONTINUE;
      else if ((pressed & 1) && n > 0) chosen = m_PauseEntries[static_cast<size_t>(std::clamp(m_nPauseCursor, 0, n - 1))];
      switch (chosen) {
        case PAUSE_CONTINUE:
          m_nState = m_nSavedState;
          m_nStep = m_nSavedStep;
          // The button that chose does not act in play.
          m_bHeldButtons = true;
          break;
        case PAUSE_RETRY:
          m_bHeldButtons = true;
          Restart();
          break;
        case PAUSE_MAP:
        case PAUSE_TITLE:
          m_nPauseChoice = chosen;
          Enter(STAGE_LEAVE);
          break;
        default:
          break;
      }
      return m_nState;
    }
    case STAGE_PLAY:
      break;
    case STAGE_END:
      // With a clear picture the counter climbs by 4 (the picture fades in below 96);
      // without one it is there at once.
      m_nStep = m_Desc.clearPicture ? std::min(m_nStep + 4, kEndShown) : kEndShown;
      if (m_nStep >= kEndShown && (m_Desc.noResult || (pressed & 1))) Enter(STAGE_LEAVE);
      return m_nState;
    case STAGE_CONTINUE:
      if (dirPressed & (kDirUp | kDirDown)) m_nContinueCursor ^= 1;
      if (pressed & 1) {
        if (m_nContinueCursor == 0) {
          Restart();
        } else {
          Enter(STAGE_LEAVE);
        }
      }
      return m_nState;
    case STAGE_GAME_OVER:
      if (pressed) Enter(STAGE_LEAVE);
      return m_nState;
    default:
      return m_nState;
  }
  if (m_World.m_bQuit) {
    PostCloseRequest();
    return m_nState;
  }
  // A wait on a message (or picture, or effect): the stage stands frozen and is drawn
  // until the progress key or the time ends it. The key that ended it does not act in play.
  if (WaitFrame(input)) return m_nState;
  // A game wait runs outside the stage frame: it takes nothing from a replay's log and
  // records nothing, so a replay plays its waits as the run did.
  if (m_World.m_nWaitFrames > 0) {
    m_World.PlayFrame(sFrameInput{});
    m_World.m_Overlays.AfterPlayFrame(m_World, input.buttons, false);
    return m_nState;
  }
  if (in.space) {
    m_World.Hooks().PlaySound(m_World, kSoundPause);
    m_nSavedState = m_nState;
    m_nSavedStep = m_nStep;
    m_PauseEntries = {PAUSE_CONTINUE, PAUSE_RETRY};
    if (m_bPauseOffersMap) m_PauseEntries.push_back(PAUSE_MAP);
    m_PauseEntries.push_back(PAUSE_TITLE);
    m_nPauseCursor = 0;
    m_nState = STAGE_PAUSE;
    return m_nState;
  }
  if (m_ReplayInput) {
    if (m_nReplayEnd != REPLAY_RUNNING) return m_nState;
    if (!m_ReplayInput(in.dir, in.buttons)) {
      m_nReplayEnd = REPLAY_END_LOG;
      return m_nState;
    }
  } else {
    if (const cPlayerChara* p = m_World.Player()) {
      if (p->m_bIgnoreDirInput) in.dir = 0;
      if (p->m_bIgnoreButtonInput) in.buttons = 0;
    }
    if (m_bHeldButtons) {
      if (in.buttons == 0) m_bHeldButtons = false;
      in.buttons = 0;
    }
  }
  ++m_nStep;
  m_nUsedDir = in.dir;
  m_nUsedButtons = in.buttons;
  if (m_OnFrameInput) m_OnFrameInput(*this, in.dir, in.buttons);
  const int64_t framesBefore = m_World.m_nFrame;
  int outcome = m_World.PlayFrame(in);
  m_World.m_Overlays.AfterPlayFrame(m_World, in.buttons, m_World.m_nFrame != framesBefore);
  if (outcome == 1) {
    m_nLives = m_pEngine->m_nLives;  // as commands left them
    if (m_World.m_bTimerActive) m_nTimeBonus += m_World.m_nTimer;
    // A button held at the clear does not skip the result.
    m_nPrevButtons = 0xffff;
    m_bCleared = true;
    Enter(STAGE_END);
    return m_nState;
  }
  cPlayerChara* p = m_World.Player();
  // The player's death animation is its defeat effect: the death goes on in the frame
  // that effect finishes (its last picture drawn), at once without one.
  if (p && p->m_bDead && !p->m_Effect.Running()) DeathOver();
  return m_nState;
}
