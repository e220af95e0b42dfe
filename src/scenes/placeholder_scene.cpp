/*
 * Drives a scene that only fades: Enter brightens it each frame and then sets phase 1, where Idle
 * does nothing. RequestScene sets phase 2, and Leave darkens it and then hands the manager the
 * next scene.
 */
#include "scenes/placeholder_scene.h"

#include "scenes/scene_manager.h"

cPlaceholderScene::cPlaceholderScene(cSceneManager& manager, int sceneNumber) : cScene(manager, sceneNumber) {
  m_Phases.push_back([this] { return Idle(); });
}

int cPlaceholderScene::Enter() {
  // The manager's fade speed, or 10 when it is zero or less. At 10, full brightness takes 26
  // frames.
  m_nBrightness += m_Manager.m_nFadeSpeed > 0 ? m_Manager.m_nFadeSpeed : 10;
  if (m_nBrightness >= 255) {
    m_nBrightness = 255;
    m_nPhase = 1;
  }
  return 0;
}

int cPlaceholderScene::Idle() { return 0; }

void cPlaceholderScene::RequestScene(int next) {
  m_Manager.m_nNextScene = next;
  m_nPhase = 2;
}

int cPlaceholderScene::Leave() {
  m_nBrightness -= m_Manager.m_nFadeSpeed > 0 ? m_Manager.m_nFadeSpeed : 10;
  if (m_nBrightness <= 0) {
    m_nBrightness = 0;
    m_Manager.m_nPrevScene = m_nSceneNumber;
    m_Manager.m_nScene = m_Manager.m_nNextScene;
    m_bLeft = true;
  }
  return 0;
}
