#pragma once
// A scene whose own screens are not built yet: it fades in, waits, and leaves when
// something sets its next scene. It keeps the frame loop and the scene protocol whole.
#include "scenes/scene.h"

class cPlaceholderScene : public cScene {
 public:
  cPlaceholderScene(cSceneManager& manager, int sceneNumber);
  int Enter() override;
  int Leave() override;
  // Asks to switch to `next` (what a menu choice does).
  void RequestScene(int next);
  int Brightness() const { return m_nBrightness; }

 private:
  int Idle();
  int m_nBrightness = 0;
};
