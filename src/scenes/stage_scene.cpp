#include "scenes/stage_scene.h"

#include "scenes/scene_manager.h"
#include "base/report.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/platform.h"

namespace {
std::shared_ptr<const sStageDesc> g_StageToPlay;
bool g_FixedSeed = false;
bool g_TestPlay = false;
StageInputSource g_InputSource;
std::string g_PictureDir;
bool g_MissingPicturesAllowed = false;
}  // namespace

void SetStagePictureSource(std::string projectDir, bool missingAllowed) {
  g_PictureDir = std::move(projectDir);
  g_MissingPicturesAllowed = missingAllowed;
}

void SetStageToPlay(std::shared_ptr<const sStageDesc> desc, bool fixedSeed, bool testPlay) {
  g_StageToPlay = std::move(desc);
  g_FixedSeed = fixedSeed;
  g_TestPlay = testPlay;
}

void SetStageInputSource(StageInputSource source) { g_InputSource = std::move(source); }

void RegisterStageScene(cSceneManager& manager) {
  manager.SetSceneFactory(SCENE_STAGE, [](cSceneManager& m, int n) { return std::make_unique<cStageScene>(m, n); });
}

cStageScene::cStageScene(cSceneManager& manager, int sceneNumber) : cScene(manager, sceneNumber) {
  if (g_StageToPlay) {
    m_pPlay = std::make_unique<cStagePlay>(*g_StageToPlay);
    m_pPlay->m_bFixedSeed = g_FixedSeed;
    // The scene's pictures: a picture that cannot be loaded has asked the program to close.
    LoadStagePictures(*g_StageToPlay, g_PictureDir, g_MissingPicturesAllowed);
    m_Drawer.Configure(*g_StageToPlay);
  }
  m_Drawer.m_Status.modeCaption = ModeCaption(manager.m_nPlayMode, g_TestPlay);
}

cStageScene::~cStageScene() = default;

int cStageScene::Frame() {
  if (!m_pPlay) {
    WriteReport("Stage scene without a stage");
    m_Manager.m_nScene = SCENE_TITLE;
    m_bLeft = true;
    return 0;
  }
  cInput& input = PlayerInput(0);
  sFrameInput in;
  in.dir = input.m_nDirBits;
  in.buttons = input.m_nButtonBits;
  if (g_InputSource && g_InputSource(m_pPlay->m_World.m_nFrame, in.dir, in.buttons)) {
    input.m_nDirBits = in.dir;
    input.m_nButtonBits = in.buttons;
    input.m_nDirNum = DirNumFromBits(in.dir);
  } else if (IPlatform* platform = CurrentPlatform()) {
    in.space = ReadDirectKeys(*platform).space;
  }
  const int64_t before = m_pPlay->m_World.m_nFrame;
  int state = m_pPlay->Frame(in);
  if (m_pPlay->m_World.m_nFrame != before) {
    // A play frame ran: the histories record the word it used.
    input.m_nDirBits = m_pPlay->m_nUsedDir;
    input.m_nButtonBits = m_pPlay->m_nUsedButtons;
    UpdateInputHistory(input);
  }
  // Drawing runs every frame, headless too: the drawer's cycles belong to the stage's state.
  if (state >= STAGE_BANNER) m_Drawer.Draw(m_pPlay->m_World, DDIsInitialised() ? DDGetBackBuffer() : nullptr);
  if (state == STAGE_LEAVE) {
    m_Manager.m_nScene = SCENE_TITLE;
    m_bLeft = true;
  }
  return 0;
}
