/*
 * Runs the title, world-map, option and challenge menus. Each is a cMenuScene whose numbered
 * phases (m_Phases, phase 1 first) read player 0's menu input once a frame, and the scene then
 * redraws the back buffer. A phase hands over to another by setting m_nPhase. LeaveTo names the
 * next scene and moves the phase one past the list; Leave fades out and then gives m_nNextScene to
 * the manager. Play state, system data and save slots are shared through PlayState(), SystemData()
 * and the slot helpers. RegisterGameScenes ties each scene number to its class.
 */
#include "scenes/menu_scenes.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/report.h"
#include "base/text_codec.h"
#include "data/paths.h"
#include "data/project.h"
#include "data/player_files.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/system_images.h"
#include "input/input.h"
#include "platform/platform.h"
#include "data/key_config.h"
#include "scenes/key_settings.h"
#include "scenes/mode_flow.h"
#include "scenes/ranking_result.h"
#include "scenes/replay_session.h"
#include "scenes/scene_fade.h"
#include "scenes/scene_manager.h"
#include "scenes/stage_scene.h"

namespace {
// Null until DirectDraw is set up, so every drawing helper below then draws nothing.
DDSURFACEDATA* Back() { return DDIsInitialised() ? DDGetBackBuffer() : nullptr; }

// A system picture counts only once it is loaded; callers fall back to plain drawing otherwise.
bool Has(int image) { return DDIsInitialised() && SystemSurface(image).Valid(); }

// Gives the project's own label for item i when it has one. Otherwise it gives the built-in UTF-8
// default converted to Shift-JIS, the encoding every drawn text here uses.
std::string Label(const std::vector<cMenuItemRecord>& items, int i, const char* fallbackUtf8) {
  if (i >= 0 && static_cast<size_t>(i) < items.size() && !items[static_cast<size_t>(i)].m_Label.empty())
    return items[static_cast<size_t>(i)].m_Label;
  return Utf8ToSjis(fallbackUtf8);
}

// Built-in title labels, indexed by the title item numbers 0..6 that MainPhase switches on.
const char* const kTitleDefaults[7] = {"はじめから", "つづきから", "チャレンジ", "フリー", "リプレイ", "オプション", "しゅうりょう"};

void DrawText(int font, int x, int y, const std::string& sjis) {
  Font* f = GameFont(font);
  if (f && Back()) DrawString(*f, Back(), x, y, sjis);
}

// Centres by the measured width, e.g. a 100-dot text at cx 320 starts at x 270.
void DrawCentred(int font, int cx, int y, const std::string& sjis) {
  Font* f = GameFont(font);
  if (!f || !Back()) return;
  DrawString(*f, Back(), cx - MeasureString(*f, sjis).width / 2, y, sjis);
}

void WindowBox(int x, int y, int w, int h) {
  if (Back()) DrawWindowFrame(Back(), x, y, w, h, &SystemSurface(SI_WINDOW), 0, 0);
}

// The accessory picture's top-left 32x32 cell is the cursor. Without that picture an arrow is
// drawn 8 dots in.
void Cursor(int x, int y) {
  if (Has(SI_ACCESSORY)) {
    DDBlt(Back(), x, y, 32, 32, &SystemSurface(SI_ACCESSORY), 0, 0, 1);
  } else {
    DrawText(FONT_16, x + 8, y + 8, Utf8ToSjis("→"));
  }
}
}  // namespace

// --- cMenuScene ---

int cMenuScene::Enter() {
  // Brightness rises by four times the fade speed each frame, at least 4 (speed 8 gives steps of
  // 32). Phase 1 begins once SceneFadeIn reports the fade done.
  m_nBrightness = std::min(255, m_nBrightness + std::max(1, m_Manager.m_nFadeSpeed) * 4);
  Draw();
  if (SceneFadeIn(m_Manager.m_nFadeSpeed)) {
    m_nBrightness = 255;
    m_nPhase = 1;
  }
  return 0;
}

int cMenuScene::Leave() {
  // Mirror of Enter. When the fade ends, the screen is cleared to colour 16, this scene becomes
  // the previous one and the manager switches to m_nNextScene.
  m_nBrightness = std::max(0, m_nBrightness - std::max(1, m_Manager.m_nFadeSpeed) * 4);
  Draw();
  if (SceneFadeOut(m_Manager.m_nFadeSpeed)) {
    m_nBrightness = 0;
    if (Back()) DDFillRect(Back(), 0, 0, kScreenWidth, kScreenHeight, 16);
    m_Manager.m_nPrevScene = m_nSceneNumber;
    m_Manager.m_nScene = m_Manager.m_nNextScene;
    m_bLeft = true;
  }
  return 0;
}

// A phase one past the list marks the scene as leaving, and the derived Frame methods then stop
// drawing.
void cMenuScene::LeaveTo(int next) {
  m_Manager.m_nNextScene = next;
  m_nPhase = static_cast<int>(m_Phases.size()) + 1;
}

// Menus read only player 0's input.
uint16_t cMenuScene::Dir() const { return PlayerInput(0).m_nDirBits; }
uint16_t cMenuScene::Buttons() const { return PlayerInput(0).m_nButtonBits; }

// --- Title ---

cTitleScene::cTitleScene(cSceneManager& manager, int sceneNumber) : cMenuScene(manager, sceneNumber) {
  // Phase 1 is the item list, phase 2 the free-stage or replay file list, phase 3 the save slots.
  m_Phases.push_back([this] { return MainPhase(); });
  m_Phases.push_back([this] { return FreeListPhase(); });
  m_Phases.push_back([this] { return ContinuePhase(); });
}

// Keeps the cursor inside a 10-row view. Cursor 12 with top 0 moves top to 3; cursor 2 with top 3
// moves top to 2.
void ScrollSlots(int cursor, int& top) {
  constexpr int kRows = 10;
  if (cursor < top) top = cursor;
  if (cursor >= top + kRows) top = cursor - kRows + 1;
}

// Draws up to ten rows of the slot list from `top`. Each row has a one-dot rule above it (except
// the first), the slot number from 1, the saved time or a damaged note, and the arrow on the
// cursor row.
void DrawSaveSlots(int x, int y, const std::vector<sSlotInfo>& slots, int cursor, int top) {
  DDSURFACEDATA* back = Back();
  if (!back) return;
  constexpr int kRows = 10;
  WindowBox(x - 16, y - 16, 320 + 32, kRows * 16 + 32);
  for (int r = 0; r < kRows; ++r) {
    const int i = top + r;
    if (i < 0 || i >= static_cast<int>(slots.size())) break;
    const int ry = y + r * 16;
    if (r > 0) DDFillRect(back, x, ry, 320, 1, 240);
    DrawText(FONT_16, x + 16, ry, std::to_string(i + 1));
    const sSlotInfo& s = slots[static_cast<size_t>(i)];
    if (s.exists) {
      char date[40];
      std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", s.time[0], s.time[1], s.time[3], s.time[4], s.time[5]);
      DrawText(FONT_16, x + 64, ry, date);
    } else if (s.damaged) {
      DrawText(FONT_16, x + 64, ry, Utf8ToSjis("（こわれています）"));
    }
    if (i == cursor) DrawText(FONT_16, x, ry, Utf8ToSjis("→"));
  }
}

int cTitleScene::ContinuePhase() {
  // The slot cursor wraps over all kSaveSlots slots, empty ones included.
  if (Dir() & kDirUp) m_nSlotCursor = (m_nSlotCursor + kSaveSlots - 1) % kSaveSlots;
  if (Dir() & kDirDown) m_nSlotCursor = (m_nSlotCursor + 1) % kSaveSlots;
  ScrollSlots(m_nSlotCursor, m_nSlotTop);
  if (Buttons() & 2) {
    PlaySystemSound(2);
    m_nPhase = 1;
    return 0;
  }
  if (Buttons() & 1) {
    // An empty slot or a failed load keeps the list open and plays refusal sound 3.
    if (!m_Slots[static_cast<size_t>(m_nSlotCursor)].exists || !LoadFromSlot(m_nSlotCursor)) {
      PlaySystemSound(3);
      return 0;
    }
    PlaySystemSound(1);
    m_Manager.m_nPlayMode = PLAY_CONTINUE;
    LeaveTo(SCENE_WORLD_MAP);
  }
  return 0;
}

void cTitleScene::Init() {
  // Only visible items among the first seven are offered, in number order. m_Items maps a cursor
  // row to an item number.
  LoadMenuPictures(kImagesTitle);
  const auto& items = SystemData().m_TitleItems;
  for (int i = 0; i < 7; ++i) {
    if (static_cast<size_t>(i) < items.size() && items[static_cast<size_t>(i)].m_nVisible) m_Items.push_back(i);
  }
  // A title that hides everything still offers a new story.
  if (m_Items.empty()) m_Items.push_back(0);
  // The cursor starts on the item whose number equals the last play mode. Coming back from the
  // options (play mode 5) therefore lands on the options row; with no match it starts at the top.
  auto it = std::find(m_Items.begin(), m_Items.end(), m_Manager.m_nPlayMode);
  m_nCursor = it == m_Items.end() ? 0 : static_cast<int>(it - m_Items.begin());
}

int cTitleScene::CursorItem() const { return m_Items[static_cast<size_t>(m_nCursor)]; }

// Draws only while a listed phase runs; Enter and Leave draw for themselves during the fades.
int cTitleScene::Frame() {
  const int rc = cScene::Frame();
  if (m_nPhase >= 1 && m_nPhase <= static_cast<int>(m_Phases.size())) Draw();
  return rc;
}

int cTitleScene::MainPhase() {
  const int n = static_cast<int>(m_Items.size());
  if (Dir() & kDirUp) m_nCursor = (m_nCursor + n - 1) % n;
  if (Dir() & kDirDown) m_nCursor = (m_nCursor + 1) % n;
  if (!(Buttons() & 1)) return 0;
  const int item = CursorItem();
  const cSystemData& sys = SystemData();
  // A mode beyond the ranking list counts as ranking off.
  auto rankingOf = [&](int mode) {
    return static_cast<size_t>(mode) < sys.m_Rankings.size() ? sys.m_Rankings[static_cast<size_t>(mode)].m_nOn : 0;
  };
  switch (item) {
    case 0:
      PlaySystemSound(1);
      m_Manager.m_nPlayMode = PLAY_NEW;
      m_Manager.m_nModeIndex = MODE_STORY;
      m_Manager.m_bRankingOn = rankingOf(MODE_STORY);
      // A new story resets the whole play state before the map starts.
      ResetForNewStory(PlayState());
      LeaveTo(SCENE_WORLD_MAP);
      break;
    case 1:
      PlaySystemSound(1);
      m_Manager.m_nModeIndex = MODE_STORY;
      m_Manager.m_bRankingOn = rankingOf(MODE_STORY);
      // Continue rescans the save folder and opens the slot list (phase 3). The play mode is set
      // only once a slot loads.
      m_Slots = ScanSaveSlots(SaveFolder());
      m_nSlotCursor = m_nSlotTop = 0;
      m_nPhase = 3;
      break;
    case 4: {
      // The player's replays, newest name last; none: the choice is refused.
      m_ReplayPaths = ReplayFilesIn(SaveFolder() / "rpl4");
      m_FreeFiles.clear();
      // Shown names are the file names in Shift-JIS, and m_ReplayPaths keeps the matching path at
      // the same index.
      for (const auto& p : m_ReplayPaths) m_FreeFiles.push_back(Utf8ToSjis(p.filename().string()));
      if (m_FreeFiles.empty()) {
        PlaySystemSound(3);
        break;
      }
      PlaySystemSound(1);
      m_bReplayList = true;
      m_nFreeCursor = m_nFreeTop = 0;
      m_nPhase = 2;
      break;
    }
    case 3:
      // Free play reuses phase 2 with m_bReplayList false.
      m_bReplayList = false;
      m_FreeFiles = FreeStageFiles(GameProject());
      if (m_FreeFiles.empty()) {
        PlaySystemSound(3);
        break;
      }
      PlaySystemSound(1);
      m_nFreeCursor = m_nFreeTop = 0;
      m_nPhase = 2;
      break;
    case 2:
      PlaySystemSound(1);
      m_Manager.m_nPlayMode = PLAY_CHALLENGE;
      m_Manager.m_nModeIndex = MODE_CHALLENGE;
      m_Manager.m_bRankingOn = rankingOf(MODE_CHALLENGE);
      // Without saved challenge progress, the run starts from a fresh story state and fresh
      // progress.
      if (!LoadChallengeProgress()) {
        ResetForNewStory(PlayState());
        StartChallengeProgressAfresh();
      }
      LeaveTo(SCENE_CHALLENGE);
      break;
    case 5:
      PlaySystemSound(1);
      m_Manager.m_nPlayMode = 5;  // the title's cursor comes back to the options
      LeaveTo(SCENE_OPTION);
      break;
    case 6:
      PlaySystemSound(1);
      PostCloseRequest();
      break;
    // Item numbers 0..6 are the only ones Init offers, so the default case takes none of them.
    default:
      // Screens this player does not offer yet refuse the choice.
      PlaySystemSound(3);
      break;
  }
  return 0;
}

int cTitleScene::FreeListPhase() {
  // Shared by the replay and free-stage lists. n is never zero here, because MainPhase refuses an
  // empty list. Both lists scroll a 10-row view like the save slots.
  const int n = static_cast<int>(m_FreeFiles.size());
  constexpr int kRows = 10;
  if (Dir() & kDirUp) m_nFreeCursor = (m_nFreeCursor + n - 1) % n;
  if (Dir() & kDirDown) m_nFreeCursor = (m_nFreeCursor + 1) % n;
  if (m_nFreeCursor < m_nFreeTop) m_nFreeTop = m_nFreeCursor;
  if (m_nFreeCursor >= m_nFreeTop + kRows) m_nFreeTop = m_nFreeCursor - kRows + 1;
  if (Buttons() & 2) {
    PlaySystemSound(2);
    m_nPhase = 1;
    return 0;
  }
  if ((Buttons() & 1) && m_bReplayList) {
    const size_t i = static_cast<size_t>(m_nFreeCursor);
    std::string error;
    // A replay that cannot be read is refused here; the title stays as it is.
    if (i < m_ReplayPaths.size() &&
        LoadReplayForPlay(m_ReplayPaths[i], "user_data\\rpl4\\" + m_FreeFiles[i], true, error)) {
      const cSystemData& sys = SystemData();
      m_Manager.m_nPlayMode = PLAY_REPLAY;
      m_Manager.m_nModeIndex = MODE_REPLAY;
      m_Manager.m_bRankingOn =
          static_cast<size_t>(MODE_REPLAY) < sys.m_Rankings.size() ? sys.m_Rankings[MODE_REPLAY].m_nOn : 0;
      PlaySystemSound(1);
      LeaveTo(SCENE_STAGE);
    } else {
      PlaySystemSound(3);
      // The player is told why; the list stays as it is.
      if (!error.empty()) ShowMessageBox(error, "エラー");
    }
    return 0;
  }
  if (Buttons() & 1) {
    // The mode and ranking are set before StartFreeStage, even when that stage is then refused.
    m_Manager.m_nPlayMode = PLAY_FREE;
    m_Manager.m_nModeIndex = MODE_FREE;
    const cSystemData& sys = SystemData();
    m_Manager.m_bRankingOn =
        static_cast<size_t>(MODE_FREE) < sys.m_Rankings.size() ? sys.m_Rankings[MODE_FREE].m_nOn : 0;
    // A stage that cannot be played keeps the list open (the refusal sound and the
    // message come from the loader).
    if (StartFreeStage(m_FreeFiles[static_cast<size_t>(m_nFreeCursor)], false, false)) {
      PlaySystemSound(1);
      LeaveTo(SCENE_STAGE);
    }
  }
  return 0;
}

// With the title's mode picture on, each item is row `item` of that picture, 32 dots tall, centred
// on x 288. Otherwise the labels are drawn in a window sized to the widest label.
void cTitleScene::Draw() {
  if (!Back()) return;
  if (Has(SI_TITLE)) DDBlt(Back(), 0, 0, 640, 480, &SystemSurface(SI_TITLE), 0, 0, 0);
  else DDClear(Back(), 0);
  const int rows = static_cast<int>(m_Items.size());
  const int top = 240;
  const bool image = SystemData().m_nTitleImage != 0 && Has(SI_GAME_MODE);
  if (image) {
    const int w = SystemSurface(SI_GAME_MODE).nWidth;
    // Example: a 256-dot wide mode picture gives left 160, the items at x 192 and the cursor at x
    // 160.
    const int left = 288 - w / 2;
    for (int i = 0; i < rows; ++i)
      DDBlt(Back(), left + 32, top + i * 32, w, 32, &SystemSurface(SI_GAME_MODE), 0, m_Items[static_cast<size_t>(i)] * 32, 1);
    Cursor(left, top + m_nCursor * 32);
  } else {
    const int left = 192;
    int width = 0;
    Font* f = GameFont(FONT_32);
    for (int i = 0; i < rows; ++i) {
      const int item = m_Items[static_cast<size_t>(i)];
      const std::string label = Label(SystemData().m_TitleItems, item, kTitleDefaults[item]);
      if (f) width = std::max(width, MeasureString(*f, label).width);
    }
    // The window adds 64 dots to the widest label: the labels start 32 dots in, after the cursor.
    WindowBox(left, top - 8, width + 64, rows * 32 + 18);
    for (int i = 0; i < rows; ++i) {
      const int item = m_Items[static_cast<size_t>(i)];
      DrawText(FONT_32, left + 32, top + i * 32, Label(SystemData().m_TitleItems, item, kTitleDefaults[item]));
    }
    Cursor(left, top + m_nCursor * 32);
  }
  // Phase 2 lays the file list over the title, showing each name without its folder.
  if (m_nPhase == 2) {
    constexpr int kRows = 10;
    const int x = 160, y = 160, w = 320;
    WindowBox(x - 16, y - 16, w + 32, kRows * 16 + 32);
    for (int r = 0; r < kRows; ++r) {
      const int i = m_nFreeTop + r;
      if (i >= static_cast<int>(m_FreeFiles.size())) break;
      DrawText(FONT_16, x + 16, y + r * 16, StripFolder(m_FreeFiles[static_cast<size_t>(i)]));
      if (i == m_nFreeCursor) DrawText(FONT_16, x, y + r * 16, Utf8ToSjis("→"));
    }
  }
  if (m_nPhase == 3) DrawSaveSlots(160, 160, m_Slots, m_nSlotCursor, m_nSlotTop);
}

// --- World map ---

int CurrentStageEntry(int event) {
  // Finds the first stage entry of the event whose conditions all hold: the required stage is
  // cleared, the variable comparison is true, and the best total reaches the required score.
  // Entries are tried in list order, so an earlier entry wins. The result is -1 when there is no
  // such event or no entry qualifies.
  const cWorldMap& map = WorldMap();
  if (event < 0 || static_cast<size_t>(event) >= map.m_Events.size()) return -1;
  const cPlayState& s = PlayState();
  const auto& stages = map.m_Events[static_cast<size_t>(event)].m_Stages;
  for (size_t i = 0; i < stages.size(); ++i) {
    const cWorldStageRecord& e = stages[i];
    // Zero means no required stage, and likewise zero below means no variable test.
    if (e.m_nRequiredStage != 0) {
      // A required stage outside the cleared list can never be cleared.
      if (e.m_nRequiredStage < 0 || e.m_nRequiredStage >= cPlayState::kStageSwitches) continue;
      if (!s.m_Cleared[static_cast<size_t>(e.m_nRequiredStage)]) continue;
    }
    if (e.m_nVariable != 0) {
      if (e.m_nVariable < 0 || e.m_nVariable >= cPlayState::kValues) continue;
      if (!CompareWorldValue(s.m_Values[static_cast<size_t>(e.m_nVariable)], e.m_nOperator, e.m_nCompare)) continue;
    }
    if (s.m_nBestTotalSum < e.m_nRequiredScore) continue;
    return static_cast<int>(i);
  }
  return -1;
}

namespace {
// Null for any out-of-range pair, including the -1 that CurrentStageEntry gives.
const cWorldStageRecord* EntryOf(int event, int entry) {
  const cWorldMap& map = WorldMap();
  if (event < 0 || entry < 0 || static_cast<size_t>(event) >= map.m_Events.size()) return nullptr;
  const auto& stages = map.m_Events[static_cast<size_t>(event)].m_Stages;
  return static_cast<size_t>(entry) < stages.size() ? &stages[static_cast<size_t>(entry)] : nullptr;
}

// A stage number outside the cleared list never counts as cleared.
bool EntryCleared(const cWorldStageRecord& e) {
  const int n = e.m_nStageNumber;
  return n >= 0 && n < cPlayState::kStageSwitches && PlayState().m_Cleared[static_cast<size_t>(n)] != 0;
}

// The first event on the cell, or -1 when there is none.
int EventIndexAt(int x, int y) {
  const cWorldMap& map = WorldMap();
  for (size_t i = 0; i < map.m_Events.size(); ++i) {
    if (map.m_Events[i].m_nX == x && map.m_Events[i].m_nY == y) return static_cast<int>(i);
  }
  return -1;
}
}  // namespace

// A missing entry counts as done, so nothing starts by itself there. A confirm-only entry counts
// as done even when not cleared.
bool WorldEntryDone(int event, int entry) {
  const cWorldStageRecord* e = EntryOf(event, entry);
  if (!e) return true;
  return EntryCleared(*e) || e->m_nConfirmOnly != 0;
}

cWorldMapScene::cWorldMapScene(cSceneManager& manager, int sceneNumber) : cMenuScene(manager, sceneNumber) {
  // Phase 1 is the map and phase 2 the stage question; phases 3..8 are the map menu and its
  // questions, as numbered.
  m_Phases.push_back([this] { return MapPhase(); });
  m_Phases.push_back([this] { return ConfirmPhase(); });
  m_Phases.push_back([this] { return MenuPhase(); });      // 3
  m_Phases.push_back([this] { return SlotPhase(); });      // 4
  m_Phases.push_back([this] { return SaveAskPhase(); });   // 5
  m_Phases.push_back([this] { return AutoSavePhase(); });  // 6
  m_Phases.push_back([this] { return ToTitlePhase(); });   // 7
  m_Phases.push_back([this] { return NoticePhase(); });    // 8
}

namespace {
const char* const kMapMenuDefaults[4] = {"セーブ", "オートセーブ", "もどる", "タイトルへ"};
std::string Text(int n, const char* fallbackUtf8) {
  const std::string& t = SystemData().Message(n);
  return t.empty() ? Utf8ToSjis(fallbackUtf8) : t;
}
}  // namespace

int cWorldMapScene::MenuPhase() {
  // m_MenuItems holds item numbers (0 save, 1 auto-save, 2 back, 3 to title), filled when the menu
  // opens.
  const int n = static_cast<int>(m_MenuItems.size());
  if (n == 0) {
    m_nPhase = 1;
    return 0;
  }
  if (Dir() & kDirUp) m_nMenuCursor = (m_nMenuCursor + n - 1) % n;
  if (Dir() & kDirDown) m_nMenuCursor = (m_nMenuCursor + 1) % n;
  if (Buttons() & 2) {
    PlaySystemSound(2);
    m_nPhase = 1;
    return 0;
  }
  if (!(Buttons() & 1)) return 0;
  PlaySystemSound(1);
  const cPlayState& s = PlayState();
  switch (m_MenuItems[static_cast<size_t>(m_nMenuCursor)]) {
    case 0:
      m_Slots = ScanSaveSlots(SaveFolder());
      // The slot list opens on the slot last saved to, or on slot 0 when there is none.
      m_nSlotCursor = std::clamp<int>(s.m_nSaveSlot, 0, kSaveSlots - 1);
      m_nSlotTop = 0;
      ScrollSlots(m_nSlotCursor, m_nSlotTop);
      m_nPhase = 4;
      break;
    case 1:
      // With no slot chosen yet, auto-save cannot be set, and notice phase 8 asks for a save
      // first.
      if (s.m_nSaveSlot < 0) {
        m_nPhase = 8;
      } else {
        // The question opens on the current setting: the ON row when auto-save is on.
        m_nChoice = s.m_nAutoSave ? 0 : 1;
        m_nPhase = 6;
      }
      break;
    case 2:
      m_nPhase = 1;
      break;
    default:
      m_nChoice = 1;
      m_nPhase = 7;
      break;
  }
  return 0;
}

int cWorldMapScene::SlotPhase() {
  if (Dir() & kDirUp) m_nSlotCursor = (m_nSlotCursor + kSaveSlots - 1) % kSaveSlots;
  if (Dir() & kDirDown) m_nSlotCursor = (m_nSlotCursor + 1) % kSaveSlots;
  ScrollSlots(m_nSlotCursor, m_nSlotTop);
  if (Buttons() & 2) {
    PlaySystemSound(2);
    m_nPhase = 3;
  } else if (Buttons() & 1) {
    PlaySystemSound(1);
    // Picking a slot asks in phase 5, with yes preselected.
    m_nChoice = 0;
    m_nPhase = 5;
  }
  return 0;
}

// The map menu's yes/no questions: up and down switch the answer, button 2 goes back to
// phase `back`. The answer given with button 1 (0 yes, 1 no), or -1 while still asking.
int cWorldMapScene::TwoChoice(int back) {
  if (Dir() & (kDirUp | kDirDown)) m_nChoice ^= 1;
  if (Buttons() & 2) {
    PlaySystemSound(2);
    m_nPhase = back;
    return -1;
  }
  return (Buttons() & 1) ? m_nChoice : -1;
}

int cWorldMapScene::SaveAskPhase() {
  const int answer = TwoChoice(4);
  if (answer < 0) return 0;
  if (answer == 0) {
    PlaySystemSound(5);
    SaveToSlot(m_nSlotCursor);  // a failure has shown its message; the list stays
    // Rescanned so the list shows the new save time.
    m_Slots = ScanSaveSlots(SaveFolder());
  } else {
    PlaySystemSound(1);
  }
  m_nPhase = 4;
  return 0;
}

int cWorldMapScene::AutoSavePhase() {
  const int answer = TwoChoice(3);
  if (answer < 0) return 0;
  PlaySystemSound(1);
  cPlayState& s = PlayState();
  // Turning auto-save on saves to the current slot at once; if that save fails, the previous
  // setting comes back.
  if (answer == 0) {
    const int32_t before = s.m_nAutoSave;
    s.m_nAutoSave = 1;
    if (!SaveToSlot(s.m_nSaveSlot)) s.m_nAutoSave = before;
  } else {
    s.m_nAutoSave = 0;
  }
  m_nPhase = 3;
  return 0;
}

int cWorldMapScene::ToTitlePhase() {
  const int answer = TwoChoice(3);
  if (answer < 0) return 0;
  PlaySystemSound(1);
  if (answer == 0) LeaveTo(SCENE_TITLE);
  else m_nPhase = 3;
  return 0;
}

int cWorldMapScene::NoticePhase() {
  // Either button closes the notice and returns to the menu.
  if (Buttons() & 3) m_nPhase = 3;
  return 0;
}

void cWorldMapScene::Init() {
  LoadMenuPictures(kImagesWorldMap);
  const cWorldMap& map = WorldMap();
  // The background is loaded only when the map asks for a picture and the file resolves in the
  // project. An unreadable file is reported and the map is drawn without it.
  if (!map.m_BackFile.empty() && map.m_nBackPicture && DDIsInitialised()) {
    if (ResolveProjectPath(GameProject(), map.m_BackFile)) {
      DDSURFACEDATA& s = SystemSurface(SI_WORLD_BACK);
      DDReleaseSurface(&s);
      if (DDCreateSurfaceFromFile(&s, map.m_BackFile, 0, DDGetBpp()) != 0)
        WriteReportText("world-map background cannot be read: " + SjisToUtf8(map.m_BackFile));
    }
  }
  cPlayState& s = PlayState();
  int badChips = 0;
  // Cells naming no chip are only counted for the report; Draw skips them.
  for (int32_t c : map.m_Cells) badChips += (c < 0 || static_cast<size_t>(c) >= map.m_Chips.size()) ? 1 : 0;
  if (badChips > 0) WriteReport("world map: %d cells name no chip of the list; they are left empty and passable", badChips);
  // A cursor saved on a map that has since shrunk is brought back inside it.
  const int x = std::clamp(s.Map().m_nX, 0, std::max(0, map.m_nWidth - 1));
  const int y = std::clamp(s.Map().m_nY, 0, std::max(0, map.m_nHeight - 1));
  if (x != s.Map().m_nX || y != s.Map().m_nY) WriteReport("world map: cursor (%d, %d) outside the map, moved to (%d, %d)", s.Map().m_nX, s.Map().m_nY, x, y);
  m_nX = s.Map().m_nX = x;
  m_nY = s.Map().m_nY = y;
  // The previous cursor and the facing are clamped the same way, the facing to 0..3 for Draw's
  // facing table.
  m_nPrevX = std::clamp(s.Map().m_nPrevX, 0, std::max(0, map.m_nWidth - 1));
  m_nPrevY = std::clamp(s.Map().m_nPrevY, 0, std::max(0, map.m_nHeight - 1));
  m_nFacing = std::clamp(s.Map().m_nFacing, 0, 3);
  Select();
  // Coming back from a stage with auto-save on and a slot chosen saves to that slot.
  if (s.m_nAutoSave && s.m_nSaveSlot >= 0 && m_Manager.m_nPrevScene == SCENE_STAGE) SaveToSlot(s.m_nSaveSlot);
}

int cWorldMapScene::Frame() {
  // EnterPhase runs once, on the first frame of phase 1 after the fade-in.
  if (m_nPhase == 1 && !m_bEntered) {
    m_bEntered = true;
    EnterPhase();
  }
  const int rc = cScene::Frame();
  if (m_nPhase >= 1 && m_nPhase <= static_cast<int>(m_Phases.size())) Draw();
  return rc;
}

// Finds the event and entry under the cursor and copies that stage's path and naming into the play
// state. It also loads the stage's ranking when rankings are on. A cell with no entry leaves the
// play state as it was.
void cWorldMapScene::Select() {
  m_nEvent = EventIndexAt(m_nX, m_nY);
  m_nEntry = CurrentStageEntry(m_nEvent);
  if (const cWorldStageRecord* e = EntryOf(m_nEvent, m_nEntry)) {
    cPlayState& s = PlayState();
    s.m_StagePath = e->m_Path;
    std::copy(std::begin(e->m_aNaming), std::end(e->m_aNaming), s.m_aNaming);
    if (m_Manager.m_bRankingOn) LoadMenuRanking(m_Manager.m_nModeIndex, s.m_StagePath, s.m_aNaming, m_Ranking);
  }
}

// Button 8 toggles the ranking display, and forces it off when this mode has no ranking kind.
// Button 0x80 steps to the next ranking kind when there are two or more.
void cWorldMapScene::RankingKeys() {
  const cWorldStageRecord* here = EntryOf(m_nEvent, m_nEntry);
  if (!here) return;
  const int mode = m_Manager.m_nModeIndex;
  const bool enabled = m_Manager.m_bRankingOn && CountRankingKinds(mode) > 0;
  cPlayState& s = PlayState();
  if (Buttons() & 8) {
    if (enabled) {
      PlaySystemSound(6);
      s.m_nRankingShown = s.m_nRankingShown ? 0 : 1;
    } else {
      s.m_nRankingShown = 0;
    }
  }
  if ((Buttons() & 0x80) && enabled && CountRankingKinds(mode) > 1) {
    PlaySystemSound(6);
    SelectRankingKind(ModeRankingKinds(mode), s.m_nRankingKind, 1);
  }
}

// Handles three cases on entering. Coming back from a stage that was not cleared steps the cursor
// back to its previous cell. Coming from the world menu does nothing. Standing on an undone normal
// stage starts it at once.
int cWorldMapScene::EnterPhase() {
  cPlayState& s = PlayState();
  const cWorldStageRecord* e = EntryOf(m_nEvent, m_nEntry);
  if (!e) return 0;
  if (s.m_nReturnedToMap) {
    s.m_nReturnedToMap = 0;
    if (!EntryCleared(*e)) {
      // Back where the player stood before stepping on the stage, so it does not start again.
      m_nX = s.Map().m_nX = std::clamp(s.Map().m_nPrevX, 0, std::max(0, WorldMap().m_nWidth - 1));
      m_nY = s.Map().m_nY = std::clamp(s.Map().m_nPrevY, 0, std::max(0, WorldMap().m_nHeight - 1));
      Select();
    }
    return 0;
  }
  if (m_Manager.m_nPrevScene == SCENE_WORLD_MENU) return 0;
  if (e->m_nKind != 0 || WorldEntryDone(m_nEvent, m_nEntry)) return 0;
  // Standing on a stage not yet done starts it at once.
  std::string played;
  // If the stage cannot be loaded, the player stays on the map.
  if (LoadStageForPlay(e->m_Path, true, &played)) {
    PlayState().m_StagePath = played;
    m_nPrevX = m_nX;
    m_nPrevY = m_nY;
    StartStage();
  }
  return 0;
}

// The stage is loaded before the question, so the start can be refused later if the load failed.
// The cursor starts on the stop row.
void cWorldMapScene::OpenConfirm() {
  const cWorldStageRecord* e = EntryOf(m_nEvent, m_nEntry);
  if (!e) return;
  PlaySystemSound(1);
  std::string played;
  m_bConfirmLoaded = LoadStageForPlay(e->m_Path, true, &played);
  if (m_bConfirmLoaded) PlayState().m_StagePath = played;
  m_nConfirmCursor = 1;
  m_nPhase = 2;
}

// Records where the run started and which entry it is, sets the starting lives, then leaves for
// the stage scene.
void cWorldMapScene::StartStage() {
  const cWorldStageRecord* e = EntryOf(m_nEvent, m_nEntry);
  if (!e) return;
  cPlayState& s = PlayState();
  s.Map().m_nFacing = m_nFacing;
  s.m_nEntryAfterClear = e->m_nAfterClear;
  s.m_nEntryStageNumber = e->m_nStageNumber;
  s.m_nWorld = e->m_nStageNumber;
  s.m_nStage = 1;
  s.m_Stored.valid = false;
  // Lives: the spare lives carry into the stage when the project says so.
  if (SystemData().m_nCarryLives) {
    // The spare lives plus the one in play, e.g. 2 spare gives 3 at start, and unlimited stays
    // unlimited. Without carrying, the story mode's configured lives are used, or 5 when none are
    // configured.
    s.m_nLivesAtStart = s.m_nSpareLives >= cPlayState::kUnlimited ? cPlayState::kUnlimited : s.m_nSpareLives + 1;
  } else {
    s.m_nLivesAtStart = static_cast<size_t>(MODE_STORY) < SystemData().m_Lives.size() ? SystemData().m_Lives[MODE_STORY] : 5;
  }
  // The cursor before the step is where a failure brings the player back.
  s.Map().m_nX = m_nX;
  s.Map().m_nY = m_nY;
  s.Map().m_nPrevX = m_nPrevX;
  s.Map().m_nPrevY = m_nPrevY;
  std::copy(std::begin(e->m_aNaming), std::end(e->m_aNaming), PlayState().m_aNaming);
  // Only continue is kept; any other play mode becomes a new story.
  m_Manager.m_nPlayMode = m_Manager.m_nPlayMode == PLAY_CONTINUE ? PLAY_CONTINUE : PLAY_NEW;
  LeaveTo(SCENE_STAGE);
}

int cWorldMapScene::MapPhase() {
  const cWorldMap& map = WorldMap();
  cPlayState& s = PlayState();
  // m_nAnim counts 1..80, and Draw shows the second walking cell in the upper half.
  ++m_nAnim;
  if (m_nAnim > 80) m_nAnim = 1;
  const uint16_t d = Dir();
  int nx = m_nX, ny = m_nY, facing = m_nFacing;
  // One step per frame: left, then right, then up, then down wins when several are held.
  if (d & kDirLeft) { --nx; facing = 2; }
  else if (d & kDirRight) { ++nx; facing = 3; }
  else if (d & kDirUp) { --ny; facing = 1; }
  else if (d & kDirDown) { ++ny; facing = 0; }
  if ((nx != m_nX || ny != m_nY) && map.Inside(nx, ny)) {
    m_nFacing = facing;
    const int ev = EventIndexAt(nx, ny);
    const int entry = CurrentStageEntry(ev);
    const cWorldStageRecord* e = EntryOf(ev, entry);
    const int chip = map.ChipAt(nx, ny);
    const bool impassable = chip >= 0 && static_cast<size_t>(chip) < map.m_Chips.size() &&
                            map.m_Chips[static_cast<size_t>(chip)].m_nImpassable != 0;
    // An impassable chip blocks only cells without a stage entry. A kind 2 entry always blocks.
    // Anything else is walked onto.
    if ((!e && impassable) || (e && e->m_nKind == 2)) {
      // The cursor stays; only the facing turns.
    } else {
      m_nPrevX = m_nX;
      m_nPrevY = m_nY;
      m_nX = nx;
      m_nY = ny;
      s.Map().m_nX = nx;
      s.Map().m_nY = ny;
      s.Map().m_nFacing = m_nFacing;
      Select();
      // Stepping onto an undone normal stage asks whether to start it.
      if (e && e->m_nKind == 0 && !WorldEntryDone(m_nEvent, m_nEntry)) {
        OpenConfirm();
        return 0;
      }
    }
  } else if (nx != m_nX || ny != m_nY) {
    // A step off the map only turns the facing.
    m_nFacing = facing;
  }
  const cWorldStageRecord* here = EntryOf(m_nEvent, m_nEntry);
  RankingKeys();
  // Button 1 reopens the question on a normal stage that may be replayed or is not yet cleared.
  if ((Buttons() & 1) && here && here->m_nKind == 0 && (here->m_nRepeatable || !EntryCleared(*here))) {
    OpenConfirm();
    return 0;
  }
  if (Buttons() & 2) {
    PlaySystemSound(4);
    m_MenuItems.clear();
    const auto& items = SystemData().m_MapMenuItems;
    for (int i = 0; i < 4; ++i)
      if (static_cast<size_t>(i) >= items.size() || items[static_cast<size_t>(i)].m_nVisible) m_MenuItems.push_back(i);
    m_nMenuCursor = 0;
    m_nPhase = 3;
  }
  return 0;
}

int cWorldMapScene::ConfirmPhase() {
  // Cursor 0 is the start row and 1 the stop row; up and down both flip it.
  if (Dir() & (kDirUp | kDirDown)) m_nConfirmCursor ^= 1;
  RankingKeys();
  const bool decide = (Buttons() & 1) != 0, cancel = (Buttons() & 2) != 0;
  if (decide && m_nConfirmCursor == 0) {
    // Starting a stage that failed to load is refused with sound 3, and the question stays open.
    if (m_bConfirmLoaded) {
      PlaySystemSound(1);
      StartStage();
    } else {
      PlaySystemSound(3);
    }
    return 0;
  }
  if (cancel || decide) {
    PlaySystemSound(cancel ? 2 : 1);
    // Declining an undone stage steps the cursor back, so standing on it does not ask again at
    // once.
    if (!WorldEntryDone(m_nEvent, m_nEntry)) {
      m_nX = m_nPrevX;
      m_nY = m_nPrevY;
      PlayState().Map().m_nX = m_nX;
      PlayState().Map().m_nY = m_nY;
      Select();
    }
    m_nPhase = 1;
  }
  return 0;
}

void cWorldMapScene::Draw() {
  DDSURFACEDATA* back = Back();
  if (!back) return;
  const cWorldMap& map = WorldMap();
  const cPlayState& s = PlayState();
  // The view is 20 by 15 cells with the cursor at column 9, row 7, which is pixel (288, 224).
  const int vx = m_nX - 9, vy = m_nY - 7;
  DDFillRect(back, 0, 0, 640, 480, static_cast<uint32_t>(std::clamp(map.m_nBackColour, 0, 255)));
  // The background scrolls with the view; its source offset is the view's top-left cell times 32.
  if (map.m_nBackPicture && Has(SI_WORLD_BACK)) DDBlt(back, 0, 0, 640, 480, &SystemSurface(SI_WORLD_BACK), vx * 32, vy * 32, 0);
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 20; ++c) {
      const int chip = map.ChipAt(vx + c, vy + r);
      if (chip < 0 || static_cast<size_t>(chip) >= map.m_Chips.size() || !Has(SI_WORLD_MAP_CHIP)) continue;
      // The chip sheet is five cells wide, so chip 7 comes from column 2, row 1.
      DDBlt(back, c * 32, r * 32, 32, 32, &SystemSurface(SI_WORLD_MAP_CHIP), (chip % 5) * 32, (chip / 5) * 32, 1);
    }
  }
  for (size_t i = 0; i < map.m_Events.size(); ++i) {
    const cWorldEventRecord& ev = map.m_Events[i];
    const int c = ev.m_nX - vx, r = ev.m_nY - vy;
    if (c < 0 || r < 0 || c >= 20 || r >= 15) continue;
    const cWorldStageRecord* e = EntryOf(static_cast<int>(i), CurrentStageEntry(static_cast<int>(i)));
    if (!e || !Has(SI_WORLD_EVENT)) continue;
    // Event pictures use column 0 when uncleared and the next 32 dots when cleared, on the entry's
    // picture row.
    DDBlt(back, c * 32, r * 32, 32, 32, &SystemSurface(SI_WORLD_EVENT), EntryCleared(*e) ? 32 : 0,
          std::max(0, e->m_nPictureRow) * 32, 1);
  }
  // Source cells for facing 0 down, 1 up, 2 left and 3 right, as MapPhase sets them. The second
  // walking cell is 32 dots further right.
  static const int kFacingSrc[4][2] = {{0, 64}, {64, 64}, {64, 96}, {0, 96}};
  const int second = m_nAnim > 40 ? 32 : 0;
  if (Has(SI_ACCESSORY)) {
    DDBlt(back, 288, 224, 32, 32, &SystemSurface(SI_ACCESSORY), kFacingSrc[m_nFacing][0] + second, kFacingSrc[m_nFacing][1], 1);
  } else {
    DDFillRect(back, 296, 232, 16, 16, 15);
  }
  if (SystemData().m_nShowLives) {
    const bool unlimited = s.m_nSpareLives >= cPlayState::kUnlimited;
    const std::string text = unlimited ? Utf8ToSjis("∞") : std::to_string(std::max(0, s.m_nSpareLives));
    const int digits = unlimited ? 1 : static_cast<int>(text.size());
    // The lives box is right-aligned: 3 digits put the text at x 557.
    const int x = 605 - 16 * digits;
    WindowBox(x - 24, 17, 16 * digits + 32, 20);
    if (Has(SI_ACCESSORY)) DDBlt(back, x - 20, 19, 16, 16, &SystemSurface(SI_ACCESSORY), 0, 48, 1);
    DrawText(FONT_16, x, 19, text);
  }
  if (const cWorldStageRecord* e = EntryOf(m_nEvent, m_nEntry); e && e->m_nKind == 0) {
    if (m_Manager.m_bRankingOn && s.m_nRankingShown && CountRankingKinds(m_Manager.m_nModeIndex) > 0)
      DrawMenuRanking(m_Ranking, m_Manager.m_nModeIndex, 367, 64);
    // No best score is recorded, so the name stands alone.
    const bool showBest = false;
    DrawCentred(FONT_16, 304, showBest ? 184 : 204, e->m_Name);
  }
  if (m_nPhase == 2) {
    // The start and stop labels come from messages 10 and 11 when the project gives them.
    const std::string yes = SystemData().Message(10).empty() ? Utf8ToSjis("ステージに挑む") : SystemData().Message(10);
    const std::string no = SystemData().Message(11).empty() ? Utf8ToSjis("やっぱりやめる") : SystemData().Message(11);
    WindowBox(304 - 96, 252, 192, 48);
    DrawCentred(FONT_16, 304, 260, yes);
    DrawCentred(FONT_16, 304, 276, no);
    DrawText(FONT_16, 304 - 88, 260 + m_nConfirmCursor * 16, Utf8ToSjis("→"));
  }
  if (m_nPhase >= 3) {
    // The menu window stays under every later phase's question.
    const int rows = static_cast<int>(m_MenuItems.size());
    WindowBox(248, 176, 160, rows * 16 + 32);
    for (int i = 0; i < rows; ++i) {
      const int item = m_MenuItems[static_cast<size_t>(i)];
      DrawText(FONT_16, 264 + 16, 192 + i * 16, Label(SystemData().m_MapMenuItems, item, kMapMenuDefaults[item]));
      if (i == m_nMenuCursor) DrawText(FONT_16, 264, 192 + i * 16, Utf8ToSjis("→"));
    }
  }
  auto twoChoices = [&](const std::string& a, const std::string& b) {
    WindowBox(320 - 112, 320, 224, 48);
    DrawCentred(FONT_16, 320, 328, a);
    DrawCentred(FONT_16, 320, 344, b);
    DrawText(FONT_16, 320 - 104, 328 + m_nChoice * 16, Utf8ToSjis("→"));
  };
  // Phases 4 and 5 show the slot list; the questions of phases 5..7 and the notice of phase 8 are
  // laid over it.
  if (m_nPhase == 4 || m_nPhase == 5) DrawSaveSlots(160, 96, m_Slots, m_nSlotCursor, m_nSlotTop);
  if (m_nPhase == 5) twoChoices(Text(12, "セーブする"), Text(13, "やっぱりやめる"));
  if (m_nPhase == 6) twoChoices(Text(14, "オートセーブＯＮ"), Text(15, "オートセーブＯＦＦ"));
  if (m_nPhase == 7) twoChoices(Text(17, "タイトルへ戻る"), Text(18, "やっぱりやめる"));
  if (m_nPhase == 8) {
    const std::string t = Text(16, "保存先が不明です！一度は「セーブ」して下さい！");
    WindowBox(40, 320, 560, 32);
    DrawCentred(FONT_16, 320, 328, t);
  }
}

// --- Options ---

namespace {
const char* const kOptionDefaults[6] = {"カラートーン", "BGM", "ボリューム", "ランキング登録", "ランキング名", "もどる"};
// Items 0..3 have a number to edit. Every other item has none, and ListPhase treats it by kind.
int32_t* OptionValue(int item) {
  cOptionData& o = OptionData();
  switch (item) {
    case 0: return &o.m_nTone;
    case 1: return &o.m_nMusic;
    case 2: return &o.m_nVolume;
    case 3: return &o.m_nRankingMode;
    default: return nullptr;
  }
}
int OptionMax(int item) {
  // The upper end of each value, starting at 0; the music switch is 0 or 1.
  static const int kMax[4] = {cOptionData::kToneMax, 1, cOptionData::kVolumeMax, cOptionData::kRankingModeMax};
  return item >= 0 && item < 4 ? kMax[item] : 0;
}
}  // namespace

namespace {
// When set, the option scene opens straight on the key settings, and closing them posts a close
// request.
bool g_KeySettingsOnly = false;
}

void SetKeySettingsOnly(bool on) { g_KeySettingsOnly = on; }

cOptionScene::cOptionScene(cSceneManager& manager, int sceneNumber) : cMenuScene(manager, sceneNumber) {
  // Phase 1 is the list, phase 2 editing a value, phase 3 the key settings.
  m_Phases.push_back([this] { return ListPhase(); });
  m_Phases.push_back([this] { return EditPhase(); });
  m_Phases.push_back([this] { return KeysPhase(); });
}

cOptionScene::~cOptionScene() = default;

void cOptionScene::Init() {
  LoadMenuPictures(kImagesOption);
  const auto& items = SystemData().m_OptionItems;
  for (int i = 0; i < 6; ++i)
    if (static_cast<size_t>(i) >= items.size() || items[static_cast<size_t>(i)].m_nVisible) m_Items.push_back(i);
  // A game that hides every row, "back" included, still needs a way out.
  if (m_Items.empty()) m_Items.push_back(5);
  // The key settings are this player's own: offered always, just above "back".
  auto back = std::find(m_Items.begin(), m_Items.end(), 5);
  // Inserted before "back" when it is shown, otherwise at the end of the list.
  m_Items.insert(back, kOptionItemKeys);
}

void cOptionScene::OpenKeys() {
  // Starts from the mapping the game uses now; nothing reaches the game until it is saved.
  m_pKeys = std::make_unique<cKeySettings>(GameInput().config);
  m_KeyMessage.clear();
  m_nPhase = 3;
}

void cOptionScene::CloseKeys() {
  m_pKeys.reset();
  m_nPhase = 1;
  if (g_KeySettingsOnly) PostCloseRequest();
}

int cOptionScene::KeysPhase() {
  if (!m_pKeys) {
    m_nPhase = 1;
    return 0;
  }
  const auto save = [](const KEYCONFIGDATA& c) { return SaveKeyConfig(GameProject(), c); };
  // The menu input passes through; during a wait, cKeySettings reads the devices itself.
  switch (m_pKeys->Frame(Dir(), Buttons(), m_Manager.Platform(), save)) {
    case cKeySettings::kBound:
      PlaySystemSound(1);
      m_KeyMessage.clear();
      break;
    case cKeySettings::kRefused:
      PlaySystemSound(3);
      break;
    case cKeySettings::kSaved:
      PlaySystemSound(1);
      // The game reads the new keys from the next frame on.
      GameInput().config = m_pKeys->Config();
      CloseKeys();
      break;
    case cKeySettings::kSaveFailed:
      // The old file stays as it was (the new one is written beside it and renamed).
      PlaySystemSound(3);
      WriteReportText("KeyConfig.dat could not be written: " + KeyConfigFile(GameProject()).string());
      m_KeyMessage = "キー設定を保存できませんでした。前の設定のままです。";
      break;
    case cKeySettings::kWaitCancelled:
      // Only the wait is given up: the screen and its unsaved bindings stay.
      PlaySystemSound(2);
      break;
    case cKeySettings::kBack:
      PlaySystemSound(2);
      CloseKeys();
      break;
    default:
      break;
  }
  return 0;
}

void cOptionScene::DrawKeys() {
  DDSURFACEDATA* back = Back();
  if (!back || !m_pKeys) return;
  DDClear(back, 0);
  WindowBox(16, 16, 608, 448);
  DrawCentred(FONT_16, 320, 32, Utf8ToSjis("キー設定"));
  const KEYCONFIGDATA& c = m_pKeys->Config();
  for (int r = 0; r < cKeySettings::kRows; ++r) {
    // The two exit rows sit 12 dots lower to set them apart from the inputs.
    const int y = 72 + r * 20 + (r >= cKeySettings::kRowSave ? 12 : 0);
    DrawText(FONT_16, 80, y, Utf8ToSjis(cKeySettings::InputName(r)));
    if (r < cKeySettings::kInputs) {
      const bool waiting = m_pKeys->Waiting() && r == m_pKeys->Cursor();
      DrawText(FONT_16, 240, y, Utf8ToSjis(waiting ? "キーかボタンを押して下さい" : cKeySettings::AssignName(c.assign[r])));
    }
    if (r == m_pKeys->Cursor()) DrawText(FONT_16, 56, y, Utf8ToSjis(m_pKeys->Waiting() ? "◆" : "→"));
  }
  DrawText(FONT_16, 56, 400,
           Utf8ToSjis(m_pKeys->Waiting() ? "BACKSPACE: やめる" : "ボタン1: 選ぶ  ボタン2: 戻る"));
  if (!m_KeyMessage.empty()) DrawText(FONT_16, 56, 420, Utf8ToSjis(m_KeyMessage));
}

int cOptionScene::Frame() {
  const int rc = cScene::Frame();
  if (m_nPhase >= 1 && m_nPhase <= static_cast<int>(m_Phases.size())) Draw();
  // The options are kept as the fade-out begins, so a close during it loses nothing.
  if (m_nPhase > static_cast<int>(m_Phases.size())) Leaving();
  return rc;
}

void cOptionScene::Leaving() {
  // m_bSaved makes the save happen once, though Frame calls this on every leaving frame.
  if (m_bSaved) return;
  m_bSaved = true;
  if (!OptionData().Save(SaveFolder())) {
    WriteReportText("Option.dat could not be written");
    PlaySystemSound(3);
    ShowMessageBox("オプションを保存できませんでした。\n保存先に書き込めません。", "エラー");
  }
}

int cOptionScene::ListPhase() {
  // In key-settings-only mode the list itself is never shown.
  if (g_KeySettingsOnly) {
    OpenKeys();
    return 0;
  }
  const int n = static_cast<int>(m_Items.size());
  if (Dir() & kDirUp) m_nCursor = (m_nCursor + n - 1) % n;
  if (Dir() & kDirDown) m_nCursor = (m_nCursor + 1) % n;
  if (Buttons() & 2) {
    PlaySystemSound(2);
    LeaveTo(SCENE_TITLE);
    return 0;
  }
  if (!(Buttons() & 1)) return 0;
  const int item = CursorItem();
  if (int32_t* v = OptionValue(item)) {
    PlaySystemSound(1);
    // The value before editing is kept so that button 2 can restore it.
    m_nBefore = *v;
    m_nPhase = 2;
  } else if (item == kOptionItemKeys) {
    PlaySystemSound(1);
    OpenKeys();
  } else if (item == 5) {
    PlaySystemSound(1);
    LeaveTo(SCENE_TITLE);
  } else {
    // The name entry is not offered by this player.
    PlaySystemSound(3);
  }
  return 0;
}

int cOptionScene::EditPhase() {
  const int item = CursorItem();
  int32_t* v = OptionValue(item);
  if (!v) {
    m_nPhase = 1;
    return 0;
  }
  const int max = OptionMax(item);
  // Up raises the value and wraps past the maximum to 0; down lowers it and wraps below 0 to the
  // maximum (volume at its maximum goes to 0 on up). Each change is applied at once.
  if (Dir() & kDirUp) {
    *v = *v >= max ? 0 : *v + 1;
    ApplyOptions();
  }
  if (Dir() & kDirDown) {
    *v = *v <= 0 ? max : *v - 1;
    ApplyOptions();
  }
  if (Buttons() & 1) {
    PlaySystemSound(1);
    m_nPhase = 1;
  } else if (Buttons() & 2) {
    PlaySystemSound(2);
    *v = m_nBefore;
    ApplyOptions();
    m_nPhase = 1;
  }
  return 0;
}

void cOptionScene::Draw() {
  if (m_nPhase == 3) {
    DrawKeys();
    return;
  }
  DDSURFACEDATA* back = Back();
  if (!back) return;
  DDClear(back, 0);
  WindowBox(16, 16, 608, 448);
  // The heading is the title's options label.
  DrawCentred(FONT_16, 320, 32, Label(SystemData().m_TitleItems, 5, kTitleDefaults[5]));
  const cOptionData& o = OptionData();
  // m_nCursor is a row of m_Items, not an item number.
  for (size_t r = 0; r < m_Items.size(); ++r) {
    const int item = m_Items[r];
    const int y = 96 + static_cast<int>(r) * 16;
    DrawText(FONT_16, 64, y,
             item == kOptionItemKeys ? Utf8ToSjis("キー設定")
                                     : Label(SystemData().m_OptionItems, item, kOptionDefaults[item]));
    std::string value;
    switch (item) {
      case 0: value = std::to_string(o.m_nTone); break;
      case 1: value = o.m_nMusic ? "ON" : "OFF"; break;
      case 2: value = std::to_string(o.m_nVolume); break;
      case 3: {
        const auto& names = SystemData().m_RankingModeNames;
        value = static_cast<size_t>(o.m_nRankingMode) < names.size() ? names[static_cast<size_t>(o.m_nRankingMode)]
                                                                       : std::to_string(o.m_nRankingMode);
        break;
      }
      case 4: value = o.m_Name; break;
      default: break;
    }
    DrawText(FONT_16, 208, y, value);
    if (static_cast<int>(r) == m_nCursor) DrawText(FONT_16, 48, y, Utf8ToSjis(m_nPhase == 2 ? "◆" : "→"));
  }
}

// --- Challenge list ---

cChallengeScene::cChallengeScene(cSceneManager& manager, int sceneNumber) : cMenuScene(manager, sceneNumber) {
  m_Phases.push_back([this] { return ListPhase(); });
}

void cChallengeScene::Init() {
  LoadMenuPictures(kImagesChallenge);
  m_nCount = ChallengeCount();
  // Cursor and scroll come back from the manager, so returning from a stage keeps the place in the
  // list.
  m_nCursor = std::clamp(m_Manager.m_nChallengeCursor, 0, m_nCount - 1);
  m_nTop = std::clamp(m_Manager.m_nChallengeScroll, 0, std::max(0, m_nCount - 1));
  ScrollSlots(m_nCursor, m_nTop);
  SelectChallenge();
}

void cChallengeScene::SelectChallenge() {
  // The challenge under the cursor is the stage whose ranking shows.
  cPlayState& s = PlayState();
  // Challenges are numbered from 1, one more than the cursor row.
  s.m_StagePath = ChallengeStagePath(m_nCursor + 1);
  if (m_Manager.m_bRankingOn) LoadMenuRanking(m_Manager.m_nModeIndex, s.m_StagePath, s.m_aNaming, m_Ranking);
}

int cChallengeScene::Frame() {
  const int rc = cScene::Frame();
  if (m_nPhase >= 1 && m_nPhase <= static_cast<int>(m_Phases.size())) Draw();
  return rc;
}

int cChallengeScene::ListPhase() {
  if (Dir() & kDirUp) m_nCursor = (m_nCursor + m_nCount - 1) % m_nCount;
  if (Dir() & kDirDown) m_nCursor = (m_nCursor + 1) % m_nCount;
  ScrollSlots(m_nCursor, m_nTop);
  // Any direction reloads the ranking, even when the cursor did not move.
  if (Dir()) SelectChallenge();
  const int mode = m_Manager.m_nModeIndex;
  const bool rankingOn = m_Manager.m_bRankingOn && CountRankingKinds(mode) > 0;
  cPlayState& ps = PlayState();
  if (Buttons() & 8) {
    if (rankingOn) {
      PlaySystemSound(6);
      ps.m_nRankingShown = ps.m_nRankingShown ? 0 : 1;
    } else {
      ps.m_nRankingShown = 0;
    }
  }
  if ((Buttons() & 0x80) && rankingOn && CountRankingKinds(mode) > 1) {
    PlaySystemSound(6);
    SelectRankingKind(ModeRankingKinds(mode), ps.m_nRankingKind, 1);
  }
  if (Buttons() & 2) {
    PlaySystemSound(2);
    LeaveTo(SCENE_TITLE);
    return 0;
  }
  if (!(Buttons() & 1)) return 0;
  std::string played;
  // A challenge that cannot be played keeps the list (the loader refused it aloud).
  if (!LoadStageForPlay(ChallengeStagePath(m_nCursor + 1), true, &played)) return 0;
  PlaySystemSound(1);
  cPlayState& s = PlayState();
  s.m_StagePath = played;
  s.m_nStage = 1;
  s.m_nWorld = m_nCursor + 1;
  s.m_nRunTotal = 0;
  const cSystemData& sys = SystemData();
  // Unlimited lives count only when the challenge mode is within the project's list.
  const bool unlimited = static_cast<size_t>(MODE_CHALLENGE) < sys.m_UnlimitedLives.size() && sys.m_UnlimitedLives[MODE_CHALLENGE];
  // Lives are clamped to 1..999998, or 5 when unset. One life is in play, so 3 lives leave 2
  // spare.
  const int lives = static_cast<size_t>(MODE_CHALLENGE) < sys.m_Lives.size() ? std::clamp(sys.m_Lives[MODE_CHALLENGE], 1, 999998) : 5;
  s.m_nLivesAtStart = unlimited ? cPlayState::kUnlimited : lives;
  s.m_nSpareLives = unlimited ? cPlayState::kUnlimited : lives - 1;
  s.m_nChallengeOn = 1;
  // The place in the list is kept in the manager for the return from the stage.
  m_Manager.m_nChallengeCursor = m_nCursor;
  m_Manager.m_nChallengeScroll = m_nTop;
  LeaveTo(SCENE_STAGE);
  return 0;
}

void cChallengeScene::Draw() {
  DDSURFACEDATA* back = Back();
  if (!back) return;
  const cSystemData& sys = SystemData();
  const cPlayState& s = PlayState();
  DDClear(back, 0);
  WindowBox(16, 16, 608, 448);
  DrawCentred(FONT_16, 320, 32, Label(sys.m_TitleItems, 2, kTitleDefaults[2]));
  // The best total shows only when the project lists totals and there is one above zero.
  if (sys.m_nListTotal && s.m_nBestTotalSum > 0) DrawCentred(FONT_16, 320, 88, sys.Message(4) + std::to_string(s.m_nBestTotalSum));
  const bool showRanking =
      s.m_nRankingShown && m_Manager.m_bRankingOn && CountRankingKinds(m_Manager.m_nModeIndex) > 0;
  if (!s.m_nRankingShown && sys.m_nListBest) DrawText(FONT_16, 32, 128, "         " + sys.Message(3));
  const std::string& head = sys.Message(0);
  // Counts the heading's characters, a Shift-JIS lead byte and its trail byte as one, to place the
  // cleared mark and the best column after it. A 3-character heading puts the mark at x 224.
  int chars = 0;
  for (size_t i = 0; i < head.size(); ++i, ++chars)
    if (IsSjisLead(static_cast<unsigned char>(head[i]))) ++i;
  for (int r = 0; r < 10; ++r) {
    const int i = m_nTop + r;
    if (i >= m_nCount) break;
    const int y = 160 + r * 32;
    DrawText(FONT_16, 64, y, head + std::to_string(i + 1));
    const cChallengeEntryRecord* e =
        static_cast<size_t>(i) < s.m_Challenges.size() ? &s.m_Challenges[static_cast<size_t>(i)] : nullptr;
    if (e && e->m_nCleared && Has(SI_ACCESSORY)) DDBlt(back, (chars + 4) * 32, y, 32, 32, &SystemSurface(SI_ACCESSORY), 96, 0, 1);
    if (sys.m_nListBest && e) DrawText(FONT_16, chars * 32 + 192, y, std::to_string(e->m_nBestTotal));
    // ::Cursor is the file-scope arrow helper, not a member.
    if (i == m_nCursor) ::Cursor(32, y - 8);
  }
  if (showRanking) DrawMenuRanking(m_Ranking, m_Manager.m_nModeIndex, 292, 108);
}

void RegisterGameScenes(cSceneManager& manager) {
  manager.SetSceneFactory(SCENE_CHALLENGE, [](cSceneManager& m, int n) { return std::make_unique<cChallengeScene>(m, n); });
  manager.SetSceneFactory(SCENE_OPTION, [](cSceneManager& m, int n) { return std::make_unique<cOptionScene>(m, n); });
  manager.SetSceneFactory(SCENE_TITLE, [](cSceneManager& m, int n) { return std::make_unique<cTitleScene>(m, n); });
  manager.SetSceneFactory(SCENE_WORLD_MAP, [](cSceneManager& m, int n) { return std::make_unique<cWorldMapScene>(m, n); });
  // The stage scene registers itself.
  RegisterStageScene(manager);
}
