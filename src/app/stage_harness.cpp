#include "app/stage_harness.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "scenes/scene_manager.h"
#include "base/report.h"
#include "app/input_script.h"
#include "engine/stage_dump.h"
#include "scenes/stage_scene.h"
#include "engine/stage_setup.h"
#include "app/project_start.h"
#include "scenes/menu_scenes.h"
#include "scenes/mode_flow.h"
#include "scenes/replay_session.h"
#include "data/replay_file.h"
#include "data/paths.h"
#include "data/system_data.h"
#include "base/text_codec.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {
// A replay named on the command line. A project path whose first folder is "user_data"
// names the player's folder (SaveFolder(): the project's "user_data", or where
// --user-data puts it), never the project's own copy; any other project path is the
// project's. Neither reaches outside its folder. Otherwise the path is taken as the shell
// names it (absolute, or from the current folder): the player's own choice of file, as
// headless recording writes one.
std::optional<fs::path> ResolveReplayPath(const std::string& projectDir, const std::string& path) {
  const std::string sjis = Utf8ToSjis(path);
  std::vector<std::string> parts = SplitSjisPath(sjis);
  while (!parts.empty() && parts.front() == ".") parts.erase(parts.begin());
  std::string first = parts.empty() ? std::string() : parts.front();
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::error_code ec;
  const bool rooted = fs::path(path).is_absolute() || (!path.empty() && (path[0] == '/' || path[0] == '\\'));
  if (first == "user_data" && !rooted) {
    std::string rest;
    for (size_t i = 1; i < parts.size(); ++i) rest += (i > 1 ? "\\" : "") + parts[i];
    auto p = rest.empty() ? std::nullopt : ResolveProjectPath(SaveFolder(), rest);
    if (p && fs::is_regular_file(*p, ec)) return p;
    return std::nullopt;
  }
  if (auto p = ResolveProjectPath(projectDir, sjis); p && fs::is_regular_file(*p, ec)) return p;
  if (fs::is_regular_file(fs::path(path), ec)) return fs::path(path);
  return std::nullopt;
}

bool BeginReplayRun(cSceneManager& manager, const PlayerOptions& o) {
  std::optional<fs::path> file = ResolveReplayPath(o.projectDir, o.playFile);
  if (!file) {
    std::fprintf(stderr, "vessorin: replay file not found: %s\n", o.playFile.c_str());
    return false;
  }
  ResetForNewStory(PlayState());
  std::string error;
  // The player loops a replay; a headless run plays it once and stops where it ends.
  if (!LoadReplayForPlay(*file, Utf8ToSjis(o.playFile), !o.headless, error)) {
    std::fprintf(stderr, "vessorin: %s\n", error.c_str());
    // Started from a file manager there is no terminal to read it in.
    ShowMessageBox(error, "エラー");
    return false;
  }
  SetGameProject(o.projectDir, o.headless);
  RegisterGameScenes(manager);
  manager.m_nScene = SCENE_STAGE;
  manager.m_nPrevScene = SCENE_TITLE;
  manager.m_nModeIndex = MODE_REPLAY;
  // As the title's replay item: the replay mode's own ranking switch.
  const cSystemData& sys = SystemData();
  manager.m_bRankingOn = static_cast<size_t>(MODE_REPLAY) < sys.m_Rankings.size() ? sys.m_Rankings[MODE_REPLAY].m_nOn : 0;
  manager.m_nNextScene = SCENE_STAGE;
  manager.m_nPlayMode = PLAY_REPLAY;
  return true;
}
}  // namespace

bool IsReplayPlayFile(const std::string& playFile) { return IsReplayFileName(playFile); }

bool BeginStageRun(cSceneManager& manager, const PlayerOptions& o) {
  Replays().m_bForceRecording = !o.recordReplay.empty();
  if (IsReplayFileName(o.playFile)) return BeginReplayRun(manager, o);
  auto desc = std::make_shared<sStageDesc>();
  std::string error;
  // The newest saved revision of the named stage is played, and its path is the one the
  // run goes by from here on.
  std::string path = ResolveDirectPlayPath(o.projectDir, o.playFile);
  if (path.empty()) {
    WriteReport("「%s」の読み込みに失敗しました！", o.playFile.c_str());
    std::fprintf(stderr, "vessorin: stage file not found in the project: %s\n", o.playFile.c_str());
    return false;
  }
  if (!LoadStageDesc(o.projectDir, path, *desc, error)) {
    std::fprintf(stderr, "vessorin: %s\n", error.c_str());
    return false;
  }
  cPlayState& state = PlayState();
  ResetForNewStory(state);
  state.m_StagePath = path;
  state.m_nLivesAtStart = state.m_nSpareLives = cPlayState::kUnlimited;
  auto script = std::make_shared<cInputScript>();
  if (!o.inputScript.empty() && !script->Load(o.inputScript, error)) {
    std::fprintf(stderr, "vessorin: %s\n", error.c_str());
    return false;
  }
  // The seed given on the command line holds for every attempt, so runs repeat. A stage
  // given on the command line is a test play.
  SetStageToPlay(desc, true, true);
  SetGameProject(o.projectDir, o.headless);
  if (!o.inputScript.empty()) {
    // The script's keys and typing go to the headless platform as its frames come.
    auto typing = std::make_shared<cScriptTyping>();
    SetStageInputSource([script, typing](int64_t playFrame, int64_t waitFrame, int64_t endFrame, uint16_t& dir,
                                         uint16_t& buttons) {
      if (waitFrame >= 0 && script->HasWaitLines()) {
        script->WaitAt(waitFrame, dir, buttons);
        return true;
      }
      const int64_t frame = script->StageFrame(playFrame, endFrame);
      script->At(frame, dir, buttons);
      typing->Apply(*script, frame, CurrentPlatform());
      return true;
    });
  }
  RegisterGameScenes(manager);
  manager.m_nScene = SCENE_STAGE;
  manager.m_nPrevScene = SCENE_TITLE;
  manager.m_nModeIndex = 2;
  manager.m_bRankingOn = 1;
  manager.m_nNextScene = SCENE_STAGE;
  manager.m_nPlayMode = PLAY_FREE;
  return true;
}

int EndStageRun(cSceneManager& manager, const PlayerOptions& o, bool stageRequired) {
  auto* scene = dynamic_cast<cStageScene*>(manager.CurrentStageScene());
  if (!stageRequired && (!scene || !scene->Play())) return 0;
  if (!scene || !scene->Play()) {
    std::fprintf(stderr, "vessorin: the stage did not start\n");
    return 1;
  }
  const cStageWorld& w = scene->Play()->m_World;
  uint64_t hash = HashStageState(w);
  if (!o.dumpState.empty()) {
    nlohmann::json j = DumpStageState(w);
    j["state"] = scene->Play()->m_nState;
    j["attempts"] = scene->Play()->m_nAttempts;
    j["hash"] = HashHex(hash);
    std::ofstream out(o.dumpState, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << "\n";
    if (!out) {
      std::fprintf(stderr, "vessorin: cannot write %s\n", o.dumpState.c_str());
      return 1;
    }
  }
  if (!o.recordReplay.empty()) {
    cReplayFile replay;
    if (!Replays().MakeFile(Replays().Current(), replay)) {
      std::fprintf(stderr, "vessorin: no play frame was recorded; no replay written\n");
      return 1;
    }
    if (!WriteReplayFile(o.recordReplay, replay)) {
      std::fprintf(stderr, "vessorin: cannot write %s\n", o.recordReplay.c_str());
      return 1;
    }
    std::printf("replay: %lld frames\n", static_cast<long long>(replay.m_Log.Frames()));
  }
  std::printf("state hash: %s\n", HashHex(hash).c_str());
  std::fflush(stdout);
  SetStageInputSource(nullptr);
  SetStageToPlay(nullptr);
  return 0;
}
