#pragma once
// The stage-play state machine around the running stage: set-up, the start banners,
// the play frame, pausing, and what follows the player's death. The stage-play scene
// drives one of these each frame; tests and the headless harness drive it directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/stage_world.h"

class cFlowEngine;

enum StageState : int {
  STAGE_UNINIT = -1,
  STAGE_LOADING = 0,
  STAGE_BANNER = 1,
  STAGE_PLAY = 2,
  STAGE_PAUSE = 3,
  STAGE_END = 4,
  STAGE_CONTINUE = 5,
  STAGE_GAME_OVER = 6,
  STAGE_LEAVE = 7,
};

class cStagePlay {
 public:
  // The stage runs with the flow engine as its hooks: characters act by the flows of
  // their definitions in the stage file.
  explicit cStagePlay(sStageDesc desc);
  ~cStagePlay();
  cStagePlay(const cStagePlay&) = delete;
  cStagePlay& operator=(const cStagePlay&) = delete;
  // One frame of the scene. Returns the state after the frame.
  int Frame(const sFrameInput& in);
  // Set up (again) from the pristine description; false when set-up failed.
  bool Restart();
  // The end screens take every button as held until it is let go: a press that closed
  // something shown over them (the ranking table) does not act on them too.
  void HoldButtons() { m_nPrevButtons = 0xFFFF; }

  cFlowEngine& Engine() { return *m_pEngine; }

  // Declared before the world, so the world never outlives the hooks it points to.
  std::unique_ptr<cFlowEngine> m_pEngine;
  cStageWorld m_World;
  sStageDesc m_Desc;
  int m_nState = STAGE_UNINIT;
  int m_nStep = 0;
  int m_nSavedState = STAGE_PLAY, m_nSavedStep = 0;
  bool m_bHeldButtons = false;
  // Seeding on every (re)start: from the clock, unless a seed was fixed (replays, the harness).
  bool m_bFixedSeed = false;
  // Whether each run takes a new seed from the clock. Without the replay switch nothing is
  // recorded and the seed is not renewed: a retry plays from the seed the scene holds,
  // which its first run took from the clock.
  bool m_bRenewSeed = true;
  uint32_t m_nSeed = 0;
  int m_nAttempts = 0;
  // The last set-up failed (the stage could not be set up; state 7 follows).
  bool m_bSetUpFailed = false;
  int64_t m_nSceneFrames = 0;
  // The input word the last play frame used, after the ignore switches and the held-buttons
  // rule; the input histories are updated with it.
  uint16_t m_nUsedDir = 0, m_nUsedButtons = 0;

  // What follows the end of the death animation, as the mode flow sets it: the lives left
  // (a life is taken; none left is game over; 999999 never runs out) and whether the
  // continue menu is offered.
  int m_nLives = 999999;
  bool m_bContinueMenu = false;
  int m_nContinueCursor = 0;  // 0 play again, 1 leave
  // The pause menu: its entries in shown order, the cursor, and the entry that left the
  // stage through it (-1 none). The mode flow says whether "back to the map" is offered.
  enum ePauseEntry { PAUSE_CONTINUE = 0, PAUSE_RETRY = 1, PAUSE_MAP = 2, PAUSE_TITLE = 3 };
  bool m_bPauseOffersMap = false;
  std::vector<int> m_PauseEntries;
  int m_nPauseCursor = 0;
  int m_nPauseChoice = -1;
  // The stage was left after its clear (not through a failure or the pause menu).
  bool m_bCleared = false;
  // Seconds left on the stage timer when stages ended, for the run's totals.
  int64_t m_nTimeBonus = 0;
  // Told of every change of state, for what later work draws and decides: the clear
  // picture and the result (state 4, its step the fade counter), the continue menu,
  // the game-over picture, the status stored for the next stage, the scene to leave to.
  std::function<void(cStagePlay&, int from, int to)> m_OnState;
  // Called at every run start once the generator is seeded: recording keeps the seed,
  // playback puts the replay's seed in its place.
  std::function<void(cStagePlay&)> m_OnRunStart;
  // Told of each play frame's input word as soon as it is final for the frame (after the
  // ignore switches and the held-buttons rule, or as a replay gave it), before the frame
  // runs. Recording and the input histories take the word here: a death, a retry or the
  // continue menu later in the same call may already start the next run, and the word
  // belongs to the run it was played in.
  std::function<void(cStagePlay&, uint16_t dir, uint16_t buttons)> m_OnFrameInput;
  // The game's common variables (the play state's list, kept across stages and in the
  // saves), or none. Every run works on its own copy, taken at its start after
  // m_OnRunStart (which may have put a replay's play state in place) and given back when
  // the stage ends or the next run starts, so the run-start snapshot holds what the run
  // starts from.
  std::vector<int32_t>* m_pGameVars = nullptr;
  // In a replay, where each play frame's input word comes from (false: the log has
  // ended). The word is used as given: the ignore switches and the held-buttons rule
  // were applied when it was recorded.
  std::function<bool(uint16_t& dir, uint16_t& buttons)> m_ReplayInput;
  bool m_bReplayKeyDown = false;  // the progress key a replay gives its waits
  // How a replay ended: its log ran out, or the player's death animation finished.
  enum eReplayEnd { REPLAY_RUNNING = 0, REPLAY_END_LOG = 1, REPLAY_END_DEATH = 2 };
  int m_nReplayEnd = REPLAY_RUNNING;

  // Step counter of state 4 at which the clear picture is shown in full and the result
  // may follow.
  static constexpr int kEndShown = 200;

 private:
  void Enter(int state);
  void DeathOver();
  void GiveBackCommonVars();
  // One frame of the stage's pending wait (the stage frozen); false when none is pending.
  bool WaitFrame(const sFrameInput& input);
  bool m_bVarsTaken = false;
  // The end screens react to a press, not to a button still held from play.
  uint16_t m_nPrevDir = 0, m_nPrevButtons = 0;
};
