#pragma once
// Shared set-ups for the scenes' tests: the system sounds a screen asks for, the sample
// stage as play receives it, and the game's fonts over a plain skin.
#include <cstdint>
#include <vector>

#include "engine/stage_desc.h"
#include "graphics/surface.h"

namespace scene_support {

// Takes the system sounds the screens play (by number) for as long as it lives.
struct sSoundLog {
  std::vector<int> sounds;
  sSoundLog();
  ~sSoundLog();
  sSoundLog(const sSoundLog&) = delete;
  sSoundLog& operator=(const sSoundLog&) = delete;
};

// The sample stage as a stage file loaded for play would give it.
sStageDesc SampleDesc();

// A 640 x 480 skin for the message windows, all of common palette colour `colour`.
bool MakeSkin(DDSURFACEDATA& skin, uint32_t colour);
// The game's three fonts as the screens use them (face 59, cached) with `skin` behind
// their windows; false where no Japanese font is installed.
bool InitFontsOverSkin(DDSURFACEDATA* skin);

}  // namespace scene_support
