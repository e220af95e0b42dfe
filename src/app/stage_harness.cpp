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
#include "base/text_codec.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {
// A replay named on the command line: a path of the project (its own "user_data\rpl4"),
// or, since the player's folder may lie elsewhere, a file as the command line names it.
std::optional<fs::path> ResolveReplayPath(const std::string& projectDir, const std::string& path) {
  if (auto p = ResolveProjectPath(projectDir, Utf8ToSjis(path))) return p;
  std::error_code ec;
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
  manager.m_bRankingOn = 0;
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
    SetStageInputSource([script, typing](int64_t playFrame, int64_t endFrame, uint16_t& dir, uint16_t& buttons) {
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
