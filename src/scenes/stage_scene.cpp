#include "scenes/stage_scene.h"

#include <algorithm>

#include "scenes/scene_manager.h"
#include "scenes/mode_flow.h"
#include "scenes/stage_pictures.h"
#include "scenes/scene_fade.h"
#include "graphics/image_effects.h"
#include "data/system_data.h"
#include "graphics/font.h"
#include "graphics/system_images.h"
#include "base/text_codec.h"
#include "base/report.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/platform.h"
#include "scenes/replay_session.h"
#include "data/player_files.h"
#include "data/stage_file.h"

namespace fs = std::filesystem;

namespace {
std::shared_ptr<const sStageDesc> g_StageToPlay;
bool g_FixedSeed = false;
bool g_TestPlay = false;
StageInputSource g_InputSource;
std::string g_PictureDir;
bool g_MissingPicturesAllowed = false;
}  // namespace

void SetStagePictureSource(std::string projectDir, bool missingAllowed) {
  g_PictureDir = std::move(projectDir);
  g_MissingPicturesAllowed = missingAllowed;
}

void SetStageToPlay(std::shared_ptr<const sStageDesc> desc, bool fixedSeed, bool testPlay) {
  g_StageToPlay = std::move(desc);
  g_FixedSeed = fixedSeed;
  g_TestPlay = testPlay;
}

void SetStageInputSource(StageInputSource source) { g_InputSource = std::move(source); }

void RegisterStageScene(cSceneManager& manager) {
  manager.SetSceneFactory(SCENE_STAGE, [](cSceneManager& m, int n) { return std::make_unique<cStageScene>(m, n); });
}

cStageScene::cStageScene(cSceneManager& manager, int sceneNumber) : cScene(manager, sceneNumber) {
  if (g_StageToPlay) {
    m_pPlay = std::make_unique<cStagePlay>(*g_StageToPlay);
    m_pPlay->m_bFixedSeed = g_FixedSeed;
    const cPlayState& state = PlayState();
    m_pPlay->m_nLives = g_TestPlay ? cPlayState::kUnlimited : state.m_nLivesAtStart;
    m_pPlay->m_pGameVars = &PlayState().m_Values;
    m_pPlay->m_bPauseOffersMap = manager.m_nPlayMode == PLAY_NEW || manager.m_nPlayMode == PLAY_CONTINUE;
    m_pPlay->m_OnState = [](cStagePlay& play, int, int to) {
      if (to == STAGE_BANNER) TakeOverStatus(play);
      if (to == STAGE_END) StoreStatus(play);
    };
    // The scene's pictures: a picture that cannot be loaded has asked the program to close.
    LoadStagePictures(*g_StageToPlay, g_PictureDir, g_MissingPicturesAllowed);
    StagePictures().Begin(g_StageToPlay->scripts.get(), g_PictureDir, g_MissingPicturesAllowed);
    m_Drawer.Configure(*g_StageToPlay);
    // Gauges turn "low" at the thresholds of the life and second-gauge status items.
    const auto& items = SystemData().m_StatusItems;
    for (size_t k = 0; k < 2; ++k)
      if (k + 2 < items.size())
        m_Drawer.m_GaugeLow[k] = {items[k + 2].m_nThreshold, items[k + 2].m_nPercent != 0};
    // A new stage scene resets the replay recording (a replay records nothing anyway).
    Replays().ResetRecording();
    // A replay plays from its log; live play is recorded when the system data says so.
    m_bReplay = manager.m_nPlayMode == PLAY_REPLAY && Replays().Playback();
    if (m_bReplay) {
      // Watching a replay, the fast-forward keys run it four and eight times over.
      m_SavedPacing = manager.Pacing().Settings();
      manager.Pacing().SetSettings({4, 8});
    }
    m_bRecording = !m_bReplay && (SystemData().m_nReplayOn != 0 || Replays().m_bForceRecording);
    m_pPlay->m_bRenewSeed = m_bRecording;
    if (m_bReplay) Replays().AttachPlayback(*m_pPlay);
    else if (m_bRecording) {
      const bool story = manager.m_nPlayMode == PLAY_NEW || manager.m_nPlayMode == PLAY_CONTINUE;
      m_pPlay->m_OnRunStart = [story](cStagePlay& play) { Replays().BeginRecordedRun(play, story); };
    }
    // A play frame's word, once final: the histories record it, and so does the run's log.
    m_pPlay->m_OnFrameInput = [recording = m_bRecording](cStagePlay&, uint16_t dir, uint16_t buttons) {
      cInput& input = PlayerInput(0);
      input.m_nDirBits = dir;
      input.m_nButtonBits = buttons;
      input.m_nDirNum = DirNumFromBits(dir);
      UpdateInputHistory(input);
      if (recording) Replays().RecordFrame(dir, buttons);
    };
  }
  m_Drawer.m_Status.modeCaption = ModeCaption(manager.m_nPlayMode, g_TestPlay);
}

cStageScene::~cStageScene() {
  m_NameEntry.Close();
  StagePictures().Clear();
  if (m_bReplay) m_Manager.Pacing().SetSettings(m_SavedPacing);
}

namespace {
// The stage screen's notes and hints are centred by character count, 8 dots a half,
// as the 16-dot font lays them out.
void DrawScreenCentred(const std::string& sjis, int y) {
  Font* font = GameFont(FONT_16);
  if (!font || !DDIsInitialised()) return;
  DrawString(*font, DDGetBackBuffer(), 320 - static_cast<int>(SjisCharCount(sjis)) * 8, y, sjis);
}
}  // namespace

int cStageScene::Frame() {
  if (!m_pPlay) {
    WriteReport("Stage scene without a stage");
    m_Manager.m_nScene = SCENE_TITLE;
    m_bLeft = true;
    return 0;
  }
  cInput& input = PlayerInput(0);
  sFrameInput in;
  in.dir = input.m_nDirBits;
  in.buttons = input.m_nButtonBits;
  if (m_bReplayStopped) return 0;
  if (m_nEndFrames >= 0) ++m_nEndFrames;
  else if (m_pPlay->m_nState == STAGE_END) m_nEndFrames = 0;
  if (m_nWaitAttempt != m_pPlay->m_nAttempts) {
    m_nWaitAttempt = m_pPlay->m_nAttempts;
    m_nWaitFrames = 0;
  }
  // This frame is one of a wait's when the stage plays (or is about to: a wait asked for
  // before the stage starts) and a wait is pending.
  const int stateBefore = m_pPlay->m_nState;
  const bool waiting = (stateBefore == STAGE_PLAY || stateBefore == STAGE_BANNER) && m_pPlay->m_World.m_Overlays.Waiting();
  const int64_t waitFrame = waiting ? m_nWaitFrames++ : -1;
  if (!m_bReplay && g_InputSource &&
      g_InputSource(m_pPlay->m_World.m_nFrame, waitFrame, m_nEndFrames, in.dir, in.buttons)) {
    input.m_nDirBits = in.dir;
    input.m_nButtonBits = in.buttons;
    input.m_nDirNum = DirNumFromBits(in.dir);
  } else if (IPlatform* platform = CurrentPlatform()) {
    in.space = ReadDirectKeys(*platform).space;
  }
  // The name entry and then the table stand over the frozen stage; play waits for them.
  if (m_NameEntry.IsOpen()) return NameEntryFrame(in.buttons);
  if (m_nRankingView >= 0) return RankingViewFrame(in.buttons);
  int state = m_pPlay->Frame(in);
  RankingFrame(state);
  if (m_nRankingView >= 0 || m_NameEntry.IsOpen()) return 0;  // the table first; leaving waits for it
  if (m_bReplay) state = ReplayFrameEnd(state);
  else if (m_bRecording && state >= STAGE_BANNER) SaveKeysFrame();
  Replays().CountNote();
  // Drawing runs every frame, headless too: the drawer's cycles belong to the stage's state.
  if (state >= STAGE_BANNER) m_Drawer.Draw(m_pPlay->m_World, DDIsInitialised() ? DDGetBackBuffer() : nullptr);
  // In a replay the start banner's frames show the replay banner instead; a wait before
  // the stage starts comes before them.
  m_bReplayBanner = m_bReplay && state == STAGE_BANNER && !waiting;
  if (m_bReplayBanner && DDIsInitialised()) DrawReplayBanner(DDGetBackBuffer(), m_Drawer.m_Status.modeCaption);
  if (state == STAGE_PAUSE) DrawPauseMenu();
  if (m_bReplayStopped) return 0;
  DrawReplayNote();
  if (m_bReplay) DrawReplayOverlay();
  DrawResult(state);
  if (!m_bFadedIn && state != STAGE_LEAVE) m_bFadedIn = SceneFadeIn(m_Manager.m_nFadeSpeed);
  if (state == STAGE_LEAVE && !g_TestPlay) {
    // The stage shown once more fades out before the next scene.
    if (!m_bFadingOut) {
      m_bFadingOut = true;
      // A fade-in cut short ends at once, so the fade-out starts from the full picture.
      if (!m_bFadedIn) DDResetFades();
      m_bFadedIn = true;
    }
    if (!SceneFadeOut(m_Manager.m_nFadeSpeed)) return 0;
    if (DDIsInitialised()) DDFillRect(DDGetBackBuffer(), 0, 0, kScreenWidth, kScreenHeight, 16);
  }
  if (state == STAGE_LEAVE) {
    const int choice = m_pPlay->m_nPauseChoice;
    if (g_TestPlay && choice == cStagePlay::PAUSE_TITLE) {
      // A stage started from outside has no title to go back to.
      PostCloseRequest();
      return 0;
    }
    const int pause = choice == cStagePlay::PAUSE_MAP ? 1 : (choice == cStagePlay::PAUSE_TITLE ? 2 : -1);
    m_Manager.m_nNextScene = SceneAfterStage(m_Manager, *m_pPlay, m_pPlay->m_bCleared, pause);
    m_Manager.m_nPrevScene = SCENE_STAGE;
    m_Manager.m_nScene = m_Manager.m_nNextScene;
    // Leaving the stage always brings the frame rate back to 60.
    m_Manager.m_nFrameRate = FRAME_RATE;
    m_bLeft = true;
  }
  return 0;
}

void cStageScene::DrawResult(int state) {
  if (!m_bRankingBegun || state != STAGE_END) return;
  if (!m_pPlay->m_Desc.noResult) {
    if (m_pPlay->m_nStep >= cStagePlay::kEndShown) m_Ranking.DrawSummary(336, 224);
    // In the manual modes a run that found a place asks for F3 until it is registered,
    // from the first frame of the stage's end (the key works from then on too).
    if (F3Hint() && !m_NameEntry.IsOpen()) DrawScreenCentred(SystemData().Message(28), 456);
  }
  if (!m_Ranking.Note().empty()) DrawScreenCentred(m_Ranking.Note(), 24);
}

void cStageScene::OpenRankingView() {
  const cSystemData& sys = SystemData();
  const size_t mode = static_cast<size_t>(std::max(0, m_Manager.m_nModeIndex));
  m_RankingKinds = mode < sys.m_Rankings.size() ? sys.m_Rankings[mode].m_Kinds : std::vector<uint8_t>{};
  SelectRankingKind(m_RankingKinds, PlayState().m_nRankingKind, 0);
  m_nRankingView = 0;
  m_nViewPrevButtons = 0xffff;  // the key that registered does not close the view
}

int cStageScene::RankingViewFrame(uint16_t buttons) {
  const uint16_t pressed = static_cast<uint16_t>(buttons & ~m_nViewPrevButtons);
  m_nViewPrevButtons = buttons;
  int kindsOn = 0;
  for (uint8_t k : m_RankingKinds) kindsOn += k != 0;
  if ((pressed & 0x80) && kindsOn > 1) {
    PlaySystemSound(6);
    SelectRankingKind(m_RankingKinds, PlayState().m_nRankingKind, 1);
  }
  const int kind = std::clamp(PlayState().m_nRankingKind, 0, kRankingKinds - 1);
  if (DDIsInitialised()) {
    m_Drawer.Draw(m_pPlay->m_World, DDGetBackBuffer());
    DrawRankingTable(m_Ranking.Set().m_aTables[static_cast<size_t>(kind)], 184, 64, kind, m_Ranking.Place(kind), kindsOn);
    // A ranking that could not be written says so here too: in the automatic modes this
    // table is all the player sees of the registration.
    if (!m_Ranking.Note().empty()) DrawScreenCentred(m_Ranking.Note(), 24);
  }
  if (pressed & 1) {
    PlaySystemSound(1);
    m_nRankingView = -1;
    // The play frames stood still while the table was shown: the press that closed it is
    // not a new press of the result screen's button 1.
    m_pPlay->HoldButtons();
  }
  return 0;
}

int cStageScene::NameEntryFrame(uint16_t buttons) {
  const bool confirmed = m_NameEntry.Frame(buttons);
  if (DDIsInitialised()) {
    m_Drawer.Draw(m_pPlay->m_World, DDGetBackBuffer());
    DrawResult(STAGE_END);
    m_NameEntry.Draw(240, 220);
  }
  if (confirmed) {
    // The name typed is the one offered next time.
    PlayState().m_RankingName = m_NameEntry.Name();
    FinishRegistration(m_NameEntry.Name());
  }
  return 0;
}

void cStageScene::StartRegistration() {
  if (!m_bRankingBegun || m_Ranking.Registered() || !m_Ranking.NewRecord()) return;
  const cOptionData& opt = OptionData();
  const int regMode = opt.m_nRankingMode;
  if (regMode == 1 || regMode == 3) {
    FinishRegistration(opt.m_Name);
    return;
  }
  m_NameEntry.Open(CurrentPlatform(), PlayState().m_RankingName);
}

void cStageScene::FinishRegistration(const std::string& name) {
  // A ranking that could not be written is still shown: the run stays entered in memory.
  if (m_Ranking.Register(name) || m_Ranking.Registered()) OpenRankingView();
}

bool cStageScene::F3Hint() const {
  const int regMode = OptionData().m_nRankingMode;
  return m_Manager.m_bRankingOn && (regMode == 0 || regMode == 1) && m_Ranking.NewRecord() && !m_Ranking.Registered();
}

void cStageScene::RankingFrame(int state) {
  const int before = m_nLastState;
  m_nLastState = state;
  const int regMode = OptionData().m_nRankingMode;
  const bool autoMode = regMode == 2 || regMode == 3;
  // Button 1 leaving the result screen: the automatic modes register a run that found a
  // place; every other way out says "decided".
  if (state == STAGE_LEAVE && before == STAGE_END && !m_pPlay->m_Desc.noResult) {
    if (m_Manager.m_bRankingOn && m_bRankingBegun && autoMode && m_Ranking.NewRecord() && !m_Ranking.Registered())
      StartRegistration();
    else
      PlaySystemSound(1);
    return;
  }
  if (state == STAGE_END && before != STAGE_END && m_pPlay->m_bCleared) {
    // The places and the run summary belong to every stage end with a result, the mode's
    // ranking switch or not, a replay too: the switch decides only whether the ranking
    // file is read and whether the run can be registered. A kind is shown when the stage
    // takes part in it and the mode shows it, or the stage was given at start-up.
    const cSystemData& sys = SystemData();
    const cPlayState& ps = PlayState();
    const size_t mode = static_cast<size_t>(std::max(0, m_Manager.m_nModeIndex));
    std::vector<uint8_t> kinds = mode < sys.m_Rankings.size() ? sys.m_Rankings[mode].m_Kinds : std::vector<uint8_t>{};
    const std::vector<int32_t> flags =
        m_pPlay->m_Desc.model ? m_pPlay->m_Desc.model->m_RankingFlags : std::vector<int32_t>(kRankingKinds, 1);
    const fs::path file = m_Manager.m_bRankingOn
                              ? RankingFilePath(SaveFolder(), m_Manager.m_nModeIndex, ps.m_StagePath, ps.m_aNaming)
                              : fs::path{};
    m_Ranking.Begin(file, *m_pPlay, kinds, flags, g_TestPlay);
    m_bRankingBegun = true;
  }
  if (!m_bRankingBegun || m_pPlay->m_Desc.noResult || !m_Manager.m_bRankingOn) return;
  // F3, read from the keyboard itself, registers in the two manual modes.
  if (state == STAGE_END && !autoMode) {
    IPlatform* platform = CurrentPlatform();
    if (platform && ReadDirectKeys(*platform).f3) StartRegistration();
  }
}

int cStageScene::ReplayFrameEnd(int state) {
  const bool ended = m_pPlay->m_nReplayEnd != cStagePlay::REPLAY_RUNNING;
  if (!Replays().Loops()) {
    // Played once (headless checks): the run stops where the replay ends, is cleared or
    // fails, with the state as the last frame left it.
    if (ended || state == STAGE_END || state == STAGE_GAME_OVER) {
      m_bReplayStopped = true;
      PostCloseRequest();
    }
    return state;
  }
  // The player plays it again from the start (a clear goes through its result screen).
  if (ended) m_pPlay->Restart();
  return m_pPlay->m_nState;
}

void cStageScene::SaveKeysFrame() {
  IPlatform* platform = CurrentPlatform();
  const int which = platform ? ReplaySaveKeyRequest(ReadDirectKeys(*platform)) : -1;
  Replays().SaveFrame(which, SaveFolder() / "rpl4");
}

void cStageScene::DrawReplayNote() {
  if (Replays().NoteFrames() > 0) DrawScreenCentred(Replays().Note(), 8);
}

void cStageScene::DrawReplayOverlay() {
  const auto& replay = Replays().Playback();
  if (!replay || !DDIsInitialised() || !m_pPlay) return;
  DDSURFACEDATA* back = DDGetBackBuffer();
  constexpr uint32_t kDim = 240, kLit = 15;
  // A thin bar along the bottom edge: how far the replay has played.
  const int64_t total = replay->m_Log.Frames();
  const int64_t played = std::min(replay->m_Log.Played(), total);
  DDFillRect(back, 0, 478, 640, 2, kDim);
  if (total > 0) DDFillRect(back, 0, 478, static_cast<int>(played * 640 / total), 2, kLit);
  // The input word of the last frame above it, at the left edge: the four directions as
  // a cross (left, right, up, down), then buttons 1 to 8.
  const uint16_t dir = m_pPlay->m_nUsedDir, buttons = m_pPlay->m_nUsedButtons;
  const int bx = 4, by = 460;
  DDFillRect(back, bx, by + 5, 5, 5, (dir & 1) ? kLit : kDim);
  DDFillRect(back, bx + 12, by + 5, 5, 5, (dir & 2) ? kLit : kDim);
  DDFillRect(back, bx + 6, by - 1, 5, 5, (dir & 4) ? kLit : kDim);
  DDFillRect(back, bx + 6, by + 11, 5, 5, (dir & 8) ? kLit : kDim);
  for (int j = 0; j < 8; ++j) DDFillRect(back, bx + 24 + j * 8, by + 5, 6, 6, (buttons >> j) & 1 ? kLit : kDim);
}

void cStageScene::DrawPauseMenu() {
  Font* font = GameFont(FONT_16);
  if (!font || !DDIsInitialised()) return;
  // Continue, retry, back to the map, to the title. The map entry's own text (22) is empty
  // by default: the failure choice's "back to the map" (24) stands in for it.
  static const int kTexts[] = {20, 21, 22, 19};
  const auto& entries = m_pPlay->m_PauseEntries;
  const int rows = static_cast<int>(entries.size());
  const int w = 192, h = rows * 16 + 32;
  const int x = 320 - w / 2, y = 240 - h / 2;
  DrawWindowFrame(DDGetBackBuffer(), x, y, w, h, &SystemSurface(SI_WINDOW), 0, 0);
  for (int i = 0; i < rows; ++i) {
    const int entry = entries[static_cast<size_t>(i)];
    std::string label = SystemData().Message(kTexts[entry]);
    if (label.empty() && entry == cStagePlay::PAUSE_MAP) label = SystemData().Message(24);
    if (label.empty()) label = Utf8ToSjis(entry == cStagePlay::PAUSE_MAP ? "マップへ戻る" : "しゅうりょう");
    const int ty = y + 16 + i * 16;
    if (i == m_pPlay->m_nPauseCursor) DrawString(*font, DDGetBackBuffer(), x + 16, ty, Utf8ToSjis("→"));
    DrawString(*font, DDGetBackBuffer(), x + 40, ty, label);
  }
}
