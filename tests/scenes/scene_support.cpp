/*
 * Helpers shared by the scene tests: a log catching system sounds while it lives, the sample stage
 * description taken the way a replay gives it, a plain skin and the game's fonts.
 */
#include "scenes/scene_support.h"

#include <gtest/gtest.h>

#include <string>

#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "data/replay_file.h"
#include "graphics/font.h"
#include "scenes/mode_flow.h"
#include "scenes/replay_session.h"

namespace scene_support {

sSoundLog::sSoundLog() {
  // The player holds this object's address, so the destructor removes it.
  SetSystemSoundPlayer([this](int n) { sounds.push_back(n); });
}

sSoundLog::~sSoundLog() { SetSystemSoundPlayer(nullptr); }

sStageDesc SampleDesc() {
  cReplayFile holder;
  holder.m_Stage = MakeSampleStage().Build();
  sStageDesc d;
  std::string why;
  // A failure is recorded but the description is still returned.
  EXPECT_TRUE(ReplayStageDesc(holder, d, why)) << why;
  return d;
}

bool MakeSkin(DDSURFACEDATA& skin, uint32_t colour) {
  if (!DDCreateSurface(&skin, 640, 480, 0)) return false;
  DDClear(&skin, colour);
  return true;
}

bool InitFontsOverSkin(DDSURFACEDATA* skin) {
  GameFontSetup setup;
  setup.nFaceIndex = 59;
  setup.nCacheSetting = 1;
  setup.lpSkin = skin;
  return InitGameFonts(setup);
}

}  // namespace scene_support
