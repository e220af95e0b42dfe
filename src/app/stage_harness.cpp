#include "app/stage_harness.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "scenes/scene_manager.h"
#include "base/report.h"
#include "app/input_script.h"
#include "engine/stage_dump.h"
#include "scenes/stage_scene.h"
#include "engine/stage_setup.h"

bool BeginStageRun(cSceneManager& manager, const PlayerOptions& o) {
  auto desc = std::make_shared<sStageDesc>();
  std::string error;
  if (!LoadStageDesc(o.projectDir, o.playFile, *desc, error)) {
    std::fprintf(stderr, "vessorin: %s\n", error.c_str());
    return false;
  }
  auto script = std::make_shared<cInputScript>();
  if (!o.inputScript.empty() && !script->Load(o.inputScript, error)) {
    std::fprintf(stderr, "vessorin: %s\n", error.c_str());
    return false;
  }
  // The seed given on the command line holds for every attempt, so runs repeat. A stage
  // given on the command line is a test play.
  SetStageToPlay(desc, true, true);
  SetStagePictureSource(o.projectDir, o.headless);
  if (!o.inputScript.empty()) {
    SetStageInputSource([script](int64_t frame, uint16_t& dir, uint16_t& buttons) {
      script->At(frame, dir, buttons);
      return true;
    });
  }
  RegisterStageScene(manager);
  manager.m_nScene = SCENE_STAGE;
  manager.m_nNextScene = SCENE_STAGE;
  manager.m_nPlayMode = PLAY_FREE;
  return true;
}

int EndStageRun(cSceneManager& manager, const PlayerOptions& o) {
  auto* scene = dynamic_cast<cStageScene*>(manager.CurrentStageScene());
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
  std::printf("state hash: %s\n", HashHex(hash).c_str());
  std::fflush(stdout);
  SetStageInputSource(nullptr);
  SetStageToPlay(nullptr);
  return 0;
}
