#pragma once
// The scene base: five virtual operations and a phase table. Entry 0 of the table
// calls Enter, the last calls Leave, the entries between are the scene's own menus.
#include <functional>
#include <vector>

class cSceneManager;

enum SceneType : int {
  SCENE_TITLE = 0,
  SCENE_WORLD_MAP = 1,
  SCENE_WORLD_MENU = 2,
  SCENE_CHALLENGE = 3,
  SCENE_STAGE = 4,
  SCENE_OPTION = 5,
  SCENE_COUNT = 6,
};

enum PlayMode : int { PLAY_NEW = 0, PLAY_CONTINUE = 1, PLAY_CHALLENGE = 2, PLAY_FREE = 3, PLAY_REPLAY = 4 };

constexpr int FRAME_RATE = 60;

class cScene {
 public:
  cScene(cSceneManager& manager, int sceneNumber) : m_Manager(manager), m_nSceneNumber(sceneNumber) {}
  virtual ~cScene() = default;
  // One step per frame. The menu scenes share this template; the stage scene has its own.
  virtual int Frame();
  virtual void Init() {}
  virtual int Enter() = 0;
  virtual int Leave() = 0;

  int SceneNumber() const { return m_nSceneNumber; }
  int m_nPhase = -1;
  int m_nStep = 0;
  // Set when the leave phase completes; the next scene switch deletes this object even
  // when the next scene has the same number, so that scene starts anew.
  bool m_bLeft = false;

 protected:
  // Button mask of the latch for this scene (3 or 15).
  virtual int ButtonMask() const { return 3; }
  cSceneManager& m_Manager;
  int m_nSceneNumber;
  std::vector<std::function<int()>> m_Phases;
};
