#pragma once
// The stage-play scene (scene 4): runs the stage state machine once per frame with
// player 1's input word, and keeps the input histories.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenes/scene.h"
#include "scenes/stage_draw.h"
#include "scenes/stage_play.h"
#include "scenes/player_pacing.h"
#include "scenes/name_entry.h"
#include "scenes/ranking_result.h"

// Where the input word of a frame comes from instead of the devices (the headless
// harness's script). Returns false to use the devices. `playFrame` counts the play frames
// of this attempt already run (0 for the first); `waitFrame` is -1 unless the stage is
// waiting on a message, picture or effect, when it counts the attempt's frames spent
// waiting before this one (play frames stand still meanwhile); `endFrame` counts the
// frames since the stage ended (the result screen, the name entry and the table after
// it; -1 before the end).
using StageInputSource = std::function<bool(int64_t playFrame, int64_t waitFrame, int64_t endFrame, uint16_t& dir,
                                            uint16_t& buttons)>;

class cStageScene : public cScene {
 public:
  cStageScene(cSceneManager& manager, int sceneNumber);
  ~cStageScene() override;
  int Frame() override;
  int Enter() override { return 0; }
  int Leave() override { return 0; }

  // Null until a stage has been given (SetStageToPlay).
  cStagePlay* Play() { return m_pPlay.get(); }
  cStageDrawer& Drawer() { return m_Drawer; }

 private:
  void DrawPauseMenu();
  // Replays: what follows the end of playback (again from the start, or the run stops),
  // F1/F2 saving while recording, and the note of a save that failed.
  int ReplayFrameEnd(int state);
  void SaveKeysFrame();
  void DrawReplayNote();
  // Replay mode only, over the picture: the progress bar and the input of the frame.
  void DrawReplayOverlay();
  bool m_bReplay = false, m_bRecording = false, m_bReplayStopped = false;
  bool m_bReplayBanner = false;
  // Frames this attempt has spent waiting, for the input source.
  int64_t m_nWaitFrames = 0;
  int m_nWaitAttempt = 0;
  sPacingSettings m_SavedPacing;  // the player's own, given back when a replay ends
  // Rankings at the stage's end: the places, F3 or automatic registration by the option's
  // registration mode, the run summary.
  void RankingFrame(int state);
  // Registration: the name by the option's mode (typed in the entry in the two input
  // modes, then kept as the play state's name asked last), the entry, the run entered.
  void StartRegistration();
  void FinishRegistration(const std::string& name);
  int NameEntryFrame(uint16_t buttons);
  void DrawResult(int state);
  cNameEntry m_NameEntry;
  int64_t m_nEndFrames = -1;
  cStageRanking m_Ranking;
  bool m_bRankingBegun = false;
  int m_nLastState = STAGE_UNINIT;
  // The table shown after a registration (-1 closed), over the frozen stage, until
  // button 1; button 8 switches the kind.
  void OpenRankingView();
  int RankingViewFrame(uint16_t buttons);
  int m_nRankingView = -1;
  uint16_t m_nViewPrevButtons = 0;
  std::vector<uint8_t> m_RankingKinds;

 public:
  const cStageRanking& Ranking() const { return m_Ranking; }
  const cNameEntry& NameEntry() const { return m_NameEntry; }
  bool RankingViewOpen() const { return m_nRankingView >= 0; }
  // Whether the last frame showed the replay banner (a replay's start-banner frames).
  bool ReplayBannerShown() const { return m_bReplayBanner; }
  // The "F3 registers" hint of the stage's end: a place was found, the run is not
  // registered yet and the registration is by F3.
  bool F3Hint() const;
  std::unique_ptr<cStagePlay> m_pPlay;
  cStageDrawer m_Drawer;
  // The scene fades in over its first frames (play goes on meanwhile) and fades out
  // before it leaves.
  bool m_bFadedIn = false;
  bool m_bFadingOut = false;
};

// The stage the next stage-play scene plays, whether its seed is fixed, and whether it
// is a test play (a stage given at start-up, as the editor starts one).
void SetStageToPlay(std::shared_ptr<const sStageDesc> desc, bool fixedSeed = false, bool testPlay = false);
void SetStageInputSource(StageInputSource source);
// Where the scene loads its pictures from, and whether pictures the project lacks may be
// left empty (headless runs of projects made without pictures).
void SetStagePictureSource(std::string projectDir, bool missingAllowed);
// Makes the scene manager build cStageScene for SCENE_STAGE.
void RegisterStageScene(cSceneManager& manager);
