/*
 * Steps the scene fades through one palette buffer shared by both directions.
 */
#include "scenes/scene_fade.h"

#include "graphics/image_effects.h"
#include "graphics/surface.h"

namespace {
DDPALENTRY g_FadePalette[256];
}

bool SceneFadeIn(int speed) {
  // The common palette is passed only once the display is initialised, null before that.
  return DDFadeIn(g_FadePalette, 0, 255, 0, 0, 0, speed, DDIsInitialised() ? DDGetCommonPalette() : nullptr, 0) == 1;
}

bool SceneFadeOut(int speed) {
  return DDFadeOut(g_FadePalette, 0, 255, 0, 0, 0, speed, DDIsInitialised() ? DDGetCommonPalette() : nullptr, 0) == 1;
}
