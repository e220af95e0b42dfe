/*
 * Keeps the one play state and the settings the game modes share (project folder, headless flag,
 * sound and option hooks, save folder) and decides what happens around each stage. A stage reaches
 * the stage-play scene through LoadStageForPlay, which changes nothing of the play state itself;
 * StartFreeStage and SceneAfterStage then set the stage path from its `played` output.
 * SceneAfterStage turns the end of a stage into the next scene, carrying lives, the run total and
 * cleared switches, and chains into a following stage named by FollowingStagePath. Story slots and
 * the challenge progress go through the same play-state file functions, each load followed by its
 * mode's lives rule.
 */
#include "scenes/mode_flow.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>

#include "base/report.h"
#include "base/text_codec.h"
#include "data/paths.h"
#include "data/project.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "engine/stage_setup.h"
#include "scenes/scene_manager.h"
#include "scenes/stage_play.h"
#include "scenes/stage_scene.h"
#include "graphics/surface.h"
#include "graphics/system_images.h"

namespace fs = std::filesystem;

namespace {
// The current folder until SetGameProject replaces it.
fs::path g_Project = ".";
bool g_Headless = false;
std::function<void(int)> g_SoundPlayer;

// The unlimited flag wins over the count; a count is clamped to 1..kUnlimited-1 so it can never
// equal the unlimited marker (a configured 0 gives 1), and a mode outside both lists gets 5.
int ModeLives(int mode) {
  const cSystemData& sys = SystemData();
  if (mode >= 0 && static_cast<size_t>(mode) < sys.m_UnlimitedLives.size() &&
      sys.m_UnlimitedLives[static_cast<size_t>(mode)] != 0)
    return cPlayState::kUnlimited;
  if (mode >= 0 && static_cast<size_t>(mode) < sys.m_Lives.size())
    return std::clamp(sys.m_Lives[static_cast<size_t>(mode)], 1, cPlayState::kUnlimited - 1);
  return 5;
}

// One life is in play at each start, so 3 lives give 2 spare; the unlimited marker stays the
// marker in both fields.
void SetLivesFor(cPlayState& s, int mode) {
  const int lives = ModeLives(mode);
  s.m_nLivesAtStart = lives;
  s.m_nSpareLives = lives == cPlayState::kUnlimited ? lives : lives - 1;
}
}  // namespace

// A function-local static, built on first use and shared by every scene.
cPlayState& PlayState() {
  static cPlayState state;
  return state;
}

void SetGameProject(fs::path root, bool headless) {
  g_Project = std::move(root);
  g_Headless = headless;
  // The stage pictures are looked up under the same root and with the same headless rule.
  SetStagePictureSource(g_Project.string(), headless);
}

const fs::path& GameProject() { return g_Project; }

bool LoadMenuPictures(const std::vector<int>& entries) {
  // Without initialised surfaces there is nothing to load into, and it counts as success.
  if (!DDIsInitialised()) return true;
  const std::vector<SURFACEDESC>& descs = SystemImageDescs();
  std::vector<int> load;
  for (int e : entries) {
    const std::string& file = descs[static_cast<size_t>(e)].szFileName;
    // A file name "E" is not looked up in the project and goes to the loader as it is.
    if (file != "E" && !ResolveProjectPath(g_Project, file)) {
      WriteReportText("menu picture not in the project, left empty: " + SjisToUtf8(file));
      // The surface is released so that the menus draw without the picture.
      DDReleaseSurface(&SystemSurface(e));
      continue;
    }
    load.push_back(e);
  }
  return LoadSystemImages(load);
}

void SetSystemSoundPlayer(std::function<void(int)> player) { g_SoundPlayer = std::move(player); }

void PlaySystemSound(int number) {
  if (g_SoundPlayer) g_SoundPlayer(number);
}

// Assigning a fresh state drops everything, the stored status and the challenge records included;
// only stage switch 0 starts cleared.
void ResetForNewStory(cPlayState& s) {
  s = cPlayState{};
  s.m_Worlds.resize(1);
  s.m_Cleared[0] = 1;
  const cWorldMap& map = WorldMap();
  // The upper bound is at least 0, so std::clamp keeps lo <= hi even for a map of width 0 (the
  // position becomes 0).
  s.Map().m_nX = std::clamp(map.m_nStartX, 0, std::max(0, map.m_nWidth - 1));
  s.Map().m_nY = std::clamp(map.m_nStartY, 0, std::max(0, map.m_nHeight - 1));
  SetLivesFor(s, MODE_STORY);
}

bool LoadStageForPlay(const std::string& path, bool search, std::string* played) {
  std::string resolved = path;
  // A failed search may have written into `resolved`, so it is set back to the path as given.
  if (search && !FindNewestRevision(g_Project, resolved, path, kExtStage)) resolved = path;
  auto desc = std::make_shared<sStageDesc>();
  std::string error;
  // The message names the path asked for, not the revision found; the loader's error text is
  // reported only when it gave one.
  if (resolved.empty() || !LoadStageDesc(g_Project.string(), resolved, *desc, error, false)) {
    if (!error.empty()) WriteReportText(error);
    PlaySystemSound(3);
    ShowMessageBox(Format("ステージファイル %s が読み込めません！", SjisToUtf8(path).c_str()), "エラー");
    return false;
  }
  // The stage path changes only with a stage that loaded.
  SetStageToPlay(desc, g_Headless);
  if (played) *played = resolved;
  return true;
}

// The stage is loaded before the reset, so a stage that fails leaves the play state as it was.
bool StartFreeStage(const std::string& path, bool search, bool fromOutside) {
  std::string played;
  if (!LoadStageForPlay(path, search, &played)) return false;
  cPlayState& s = PlayState();
  ResetForNewStory(s);
  s.m_nWorld = 1;
  s.m_nStage = 1;
  if (fromOutside) {
    s.m_nLivesAtStart = s.m_nSpareLives = cPlayState::kUnlimited;
  } else {
    SetLivesFor(s, MODE_FREE);
  }
  s.m_StagePath = played;
  return true;
}

std::string FollowingStagePath(const std::string& current, const sClearRequest& request) {
  // A path is returned unchecked; mode 3 and any unknown mode give the empty string.
  if (request.mode == 2) return request.path;
  if (request.mode != 0 && request.mode != 1) return {};
  // "<folder><name>-N.<ext>": the number after the last '-' of the file part.
  const std::string folder = FolderOf(current);
  const std::string stem = StripExtension(StripFolder(current));
  const size_t dash = stem.rfind('-');
  // No dash, or a dash at the end of the name ("c01-"), means no number.
  if (dash == std::string::npos || dash + 1 >= stem.size()) return {};
  int number = 0;
  for (size_t i = dash + 1; i < stem.size(); ++i) {
    // The check comes before each digit is added, so numbers of up to six digits are taken and a
    // seventh digit gives empty, keeping the int from overflowing.
    if (stem[i] < '0' || stem[i] > '9' || number > 99999) return {};
    number = number * 10 + (stem[i] - '0');
  }
  // Leading zeros are lost: "c01-01" with mode 0 gives "c01-2", and mode 1 with a number below 1
  // gives empty.
  const int next = request.mode == 0 ? number + 1 : request.number;
  if (next < 1) return {};
  return folder + stem.substr(0, dash + 1) + std::to_string(next) + "." + kExtStage;
}

void TakeOverStatus(cStagePlay& play) {
  const cPlayState::sStoredStatus& st = PlayState().m_Stored;
  // Nothing is taken over unless the stage asks for it and a status was stored.
  if (!play.m_Desc.takeOverStatus || !st.valid) return;
  if (cPlayerChara* p = play.m_World.Player()) {
    // HP is raised to at least 1 so the player never starts the stage at zero.
    p->m_nHp = std::max(1, st.hp);
    p->m_nSp = std::max(0, st.sp);
  }
  if (play.m_World.m_bTimerActive) play.m_World.m_nTimer = std::clamp(st.timer, 0, 999);
}

void StoreStatus(const cStagePlay& play) {
  cPlayState::sStoredStatus& st = PlayState().m_Stored;
  // Marking the status invalid keeps a later stage from taking over an older one.
  if (!play.m_Desc.storeStatus) {
    st.valid = false;
    return;
  }
  // Without a player the status stored before stays as it was.
  if (const cPlayerChara* p = play.m_World.Player()) {
    st.valid = true;
    st.hp = p->m_nHp;
    st.sp = p->m_nSp;
    st.timer = play.m_World.m_nTimer;
  }
}

int SceneAfterStage(cSceneManager& manager, const cStagePlay& play, bool cleared, int pauseChoice) {
  cPlayState& s = PlayState();
  const int mode = manager.m_nPlayMode;
  const bool story = mode == PLAY_NEW || mode == PLAY_CONTINUE;
  // The lives left in the stage become the spare lives (one is in play at each start);
  // a game over starts the story's lives afresh on the map.
  if (story && play.m_nLives < cPlayState::kUnlimited) {
    // Example: a story with 5 lives ends in a game over (0 lives left), so the spare lives become
    // 4; 3 lives left give 2 spare.
    s.m_nSpareLives = play.m_nLives > 0 ? play.m_nLives - 1 : std::max(0, ModeLives(MODE_STORY) - 1);
  }
  // The lives above are updated before this, so leaving for the title still keeps them.
  if (pauseChoice == 2) return SCENE_TITLE;
  if (!cleared) {
    s.m_Stored.valid = false;
    if (story) {
      // Marks a return to the map after a failure; a clear sets it back to 0.
      s.m_nReturnedToMap = 1;
      return SCENE_WORLD_MAP;
    }
    if (mode == PLAY_CHALLENGE) return SCENE_CHALLENGE;
    return SCENE_TITLE;
  }
  // The run's total takes the stage's score and the seconds left on its timer.
  s.m_nRunTotal = std::clamp<int64_t>(
      static_cast<int64_t>(s.m_nRunTotal) + play.m_World.m_nScore + play.m_nTimeBonus, 0, 999999);
  // What the stage names to follow it is played at once (the world-map or challenge
  // entry stays the one the run started from).
  const sStageClear& clear = play.m_World.m_Clear;
  sClearRequest request;
  request.mode = clear.next;
  request.number = clear.number;
  request.path = clear.path;
  if (story && clear.setMapPos) {
    const cWorldMap& map = WorldMap();
    s.Map().m_nX = std::clamp(clear.mapX, 0, std::max(0, map.m_nWidth - 1));
    s.Map().m_nY = std::clamp(clear.mapY, 0, std::max(0, map.m_nHeight - 1));
  }
  if (mode == PLAY_CHALLENGE || story) {
    const std::string next = FollowingStagePath(s.m_StagePath, request);
    std::string played, found;
    // A following stage the project does not have simply ends the run here.
    const bool exists = !next.empty() && (FindNewestRevision(g_Project, found, next, kExtStage) ||
                                          ResolveProjectPath(g_Project, next).has_value());
    if (exists && LoadStageForPlay(next, true, &played)) {
      s.m_StagePath = played;
      ++s.m_nStage;
      // The lives the stage ended with go on into the stage that follows it.
      if (play.m_nLives < cPlayState::kUnlimited) {
        s.m_nLivesAtStart = std::max(1, play.m_nLives);
        s.m_nSpareLives = s.m_nLivesAtStart - 1;
      }
      return SCENE_STAGE;
    }
  }
  // A free or replayed stage goes back to the stage-play scene with the stage already set.
  if (mode == PLAY_FREE || mode == PLAY_REPLAY) return SCENE_STAGE;
  if (mode == PLAY_CHALLENGE) {
    // In challenge mode the world number is the challenge number; the record list grows to hold
    // it.
    const int n = std::clamp(s.m_nWorld, 1, 9999);
    if (s.m_Challenges.size() < static_cast<size_t>(n)) s.m_Challenges.resize(static_cast<size_t>(n));
    cChallengeEntryRecord& e = s.m_Challenges[static_cast<size_t>(n - 1)];
    e.m_nCleared = 1;
    // The sum changes by the improvement only, so it stays the sum of the best totals: best 300
    // then a run of 500 adds 200.
    if (s.m_nRunTotal > e.m_nBestTotal) {
      s.m_nBestTotalSum = std::clamp<int64_t>(static_cast<int64_t>(s.m_nBestTotalSum) + s.m_nRunTotal - e.m_nBestTotal, 0, 999999999);
      e.m_nBestTotal = s.m_nRunTotal;
    }
    const int count = std::max(1, SystemData().m_nChallengeCount);
    // Opens the next challenge without ever lowering the unlocked count or going past the
    // challenge count.
    s.m_nChallengesUnlocked = std::clamp(std::max(s.m_nChallengesUnlocked, n + 1), 1, count);
    s.m_nChallengeOn = 0;
    // A failed write shows its message, but the list is returned to all the same.
    SaveChallengeProgress();
    return SCENE_CHALLENGE;
  }
  // Story: the entry's stage counts as done once cleared.
  if (s.m_nEntryStageNumber >= 0 && s.m_nEntryStageNumber < cPlayState::kStageSwitches) {
    s.m_Cleared[static_cast<size_t>(s.m_nEntryStageNumber)] = 1;
  }
  s.m_nReturnedToMap = 0;
  // 1 starts a new playthrough: the counter goes up, every cleared switch (switch 0 too) is
  // cleared and the cursor goes back to the start; 2 returns to the title.
  switch (s.m_nEntryAfterClear) {
    case 1: {
      ++s.Map().m_nPlaythrough;
      std::fill(s.m_Cleared.begin(), s.m_Cleared.end(), 0);
      const cWorldMap& map = WorldMap();
      s.Map().m_nX = std::clamp(map.m_nStartX, 0, std::max(0, map.m_nWidth - 1));
      s.Map().m_nY = std::clamp(map.m_nStartY, 0, std::max(0, map.m_nHeight - 1));
      return SCENE_WORLD_MAP;
    }
    case 2:
      return SCENE_TITLE;
    default:
      return SCENE_WORLD_MAP;
  }
}

namespace {
// A folder relative to the working folder until SetSaveFolder replaces it.
fs::path g_SaveFolder = "user_data";
}

namespace {
std::function<void()> g_OptionApplier;
}

void SetOptionApplier(std::function<void()> apply) { g_OptionApplier = std::move(apply); }

void ApplyOptions() {
  if (g_OptionApplier) g_OptionApplier();
}

void SetSaveFolder(fs::path userDataDir) { g_SaveFolder = std::move(userDataDir); }
const fs::path& SaveFolder() { return g_SaveFolder; }

bool SaveToSlot(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return false;
  cPlayState& s = PlayState();
  // Kept so that a failed write can put the time and slot back and leave the play state unchanged.
  const auto oldTime = s.m_SaveTime;
  const int32_t oldSlot = s.m_nSaveSlot;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The struct tm fields are turned into the calendar year and a month from 1; the weekday sits
  // between month and day and the last field is 0.
  s.m_SaveTime = {static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                  static_cast<int16_t>(local.tm_wday), static_cast<int16_t>(local.tm_mday),
                  static_cast<int16_t>(local.tm_hour), static_cast<int16_t>(local.tm_min),
                  static_cast<int16_t>(local.tm_sec), 0};
  s.m_nSaveSlot = slot;
  if (SavePlayStateFile(SaveSlotPath(g_SaveFolder, slot), s)) return true;
  s.m_SaveTime = oldTime;
  s.m_nSaveSlot = oldSlot;
  WriteReportText("save failed: " + SaveSlotPath(g_SaveFolder, slot).string());
  PlaySystemSound(3);
  ShowMessageBox("セーブに失敗しました！\n保存先に書き込めません。", "エラー");
  return false;
}

bool LoadFromSlot(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return false;
  cPlayState& s = PlayState();
  if (!LoadPlayStateFile(SaveSlotPath(g_SaveFolder, slot), s)) return false;
  const int lives = ModeLives(MODE_STORY);
  // An unlimited story sets both fields to the marker; otherwise a spare count saved as unlimited
  // is replaced by the story's full count.
  if (lives == cPlayState::kUnlimited) {
    s.m_nLivesAtStart = s.m_nSpareLives = cPlayState::kUnlimited;
  } else if (s.m_nSpareLives >= cPlayState::kUnlimited) {
    s.m_nSpareLives = lives;
  }
  s.m_nSpareLives = std::clamp(s.m_nSpareLives, 0, cPlayState::kUnlimited);
  s.m_nSaveSlot = slot;
  return true;
}

int ChallengeCount() {
  const cSystemData& sys = SystemData();
  const int fixed = std::clamp(sys.m_nChallengeCount, 1, cPlayState::kMaxChallenges);
  // A fixed list shows every challenge; otherwise the unlocked count, clamped to 1..count
  // (unlocked 0 shows 1, unlocked 3 of 10 shows 3).
  if (sys.m_nFixedChallenges) return fixed;
  return std::clamp(PlayState().m_nChallengesUnlocked, 1, fixed);
}

bool LoadChallengeProgress() {
  cPlayState& s = PlayState();
  const std::filesystem::path file = g_SaveFolder / "challenge" / "Challenge.dat";
  if (!LoadPlayStateFile(file, s)) {
    // A damaged progress file is put aside before a fresh one is ever written over it.
    std::error_code ec;
    // The error_code overloads never throw, so a failed rename is only reported; a missing file
    // returns false with no report.
    if (std::filesystem::exists(file, ec)) {
      std::filesystem::path aside = file;
      aside += ".bad";
      std::filesystem::rename(file, aside, ec);
      WriteReportText(ec ? "Challenge.dat is damaged and could not be put aside"
                         : "Challenge.dat is damaged: kept as Challenge.dat.bad, the progress starts afresh");
    }
    return false;
  }
  const int lives = ModeLives(MODE_CHALLENGE);
  if (lives == cPlayState::kUnlimited) {
    s.m_nLivesAtStart = s.m_nSpareLives = cPlayState::kUnlimited;
  } else if (s.m_nSpareLives >= cPlayState::kUnlimited) {
    s.m_nSpareLives = lives;
  }
  const size_t count = static_cast<size_t>(std::clamp(SystemData().m_nChallengeCount, 1, cPlayState::kMaxChallenges));
  // The list grows to one record per challenge and is never shrunk.
  if (s.m_Challenges.size() < count) s.m_Challenges.resize(count);
  return true;
}

void StartChallengeProgressAfresh() {
  cPlayState& s = PlayState();
  // Every record is replaced, so the cleared marks and best totals all start from zero.
  s.m_Challenges.assign(static_cast<size_t>(std::clamp(SystemData().m_nChallengeCount, 1, cPlayState::kMaxChallenges)),
                        cChallengeEntryRecord{});
  s.m_nChallengesUnlocked = 1;
  s.m_nBestTotalSum = 0;
}

bool SaveChallengeProgress() {
  if (SavePlayStateFile(g_SaveFolder / "challenge" / "Challenge.dat", PlayState())) return true;
  WriteReportText("Challenge.dat could not be written");
  PlaySystemSound(3);
  ShowMessageBox("チャレンジの記録を保存できませんでした。\n保存先に書き込めません。", "エラー");
  return false;
}

std::vector<std::string> FreeStageFiles(const fs::path& root) {
  std::vector<std::string> files;
  // The folder is looked up as a project path, so the backslash form is used.
  auto folder = ResolveProjectPath(root, "data\\stg4");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return files;
  // The walk stops at the first error and keeps what it found so far.
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Names are kept in Shift-JIS, and the extension check and sort work on those bytes.
    const std::string name = Utf8ToSjis(it->path().filename().string());
    const std::string ext = GetExtension(name);
    if (ext.rfind("stg4_", 0) != 0) continue;
    files.push_back("data\\stg4\\" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}
