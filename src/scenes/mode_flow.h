#pragma once
// The play state and what follows each stage: how the title, the world map and the
// challenge list hand a stage to the stage-play scene, and where play goes when the
// stage is left (cleared or failed), by play mode.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/play_state.h"

class cSceneManager;
class cStagePlay;

cPlayState& PlayState();

// The project the modes load stages from, and whether pictures it lacks may stay empty.
void SetGameProject(std::filesystem::path root, bool headless);
const std::filesystem::path& GameProject();
// Loads a group of system pictures for a menu scene. A picture the project lacks is left
// empty (with a report line) and the menus draw without it; one that is there but cannot
// be read ends the program with its message.
bool LoadMenuPictures(const std::vector<int>& entries);

// System sounds of the menus (1 decide, 2 cancel, 3 refused, 4 map menu, 5 saved, 6
// ranking). A no-op until the sound output installs its player.
void SetSystemSoundPlayer(std::function<void(int)> player);
void PlaySystemSound(int number);

// The new-story reset: a fresh play state with the story's lives and the world map's
// start position.
void ResetForNewStory(cPlayState& s);

// Loads a stage file for the next stage-play scene. With `search`, the newest revision
// (a file "<path as .stg4>_NNN") is played; the path played is returned in `played`
// (the caller makes it the play state's stage path, so that path changes only with a
// stage that loaded). A stage that cannot be played shows
// "ステージファイル %s が読み込めません！", plays sound 3 and returns false: the caller
// stays where it is.
bool LoadStageForPlay(const std::string& path, bool search, std::string* played = nullptr);

// A free stage: the new-story reset, then the stage; lives by the free mode's rules
// (unlimited when `fromOutside`, a stage given on the command line).
bool StartFreeStage(const std::string& path, bool search, bool fromOutside);

// What the stage names to follow it when cleared: empty when nothing follows.
// The stage-clear command's choice (the world's m_Clear): 0 the next number, 1 a number,
// 2 a path, 3 the world is cleared. Stage numbers are the "-N" before the extension of the stage's
// file name ("c01-1.stg4" -> "c01-2.stg4"); a file name without one names no number.
struct sClearRequest {
  int mode = 3;
  int number = 0;
  std::string path;
};
std::string FollowingStagePath(const std::string& current, const sClearRequest& request);

// Decides the scene after the stage-play scene is left, with the play state updated:
// `cleared` after a stage clear, otherwise after a failure (game over, the continue
// menu's leave) or the pause menu's choice `pauseChoice` (-1 none, 1 map, 2 title).
int SceneAfterStage(cSceneManager& manager, const cStagePlay& play, bool cleared, int pauseChoice);

// The status switches of a stage: taken over as its set-up ends, stored as it is cleared.
void TakeOverStatus(cStagePlay& play);
void StoreStatus(const cStagePlay& play);

// Where a changed option takes effect (the volume of the sounds, the colour tone); a
// no-op until the sound and picture outputs install theirs.
void SetOptionApplier(std::function<void()> apply);
void ApplyOptions();

// Story saves in the player's folder. SaveToSlot stamps the local date and time and
// writes the play state whole or not at all; a failed write plays sound 3, shows a
// message and changes nothing. LoadFromSlot replaces the play state only with a save
// that reads whole, then applies the lives rule of the story.
void SetSaveFolder(std::filesystem::path userDataDir);
const std::filesystem::path& SaveFolder();
bool SaveToSlot(int slot);
bool LoadFromSlot(int slot);

// The challenge progress ("challenge/Challenge.dat" of the player's folder). Loading
// replaces the play state only with a whole file (then the challenge mode's lives rule
// applies); without one the challenge part starts afresh with one entry per challenge.
bool LoadChallengeProgress();
void StartChallengeProgressAfresh();
bool SaveChallengeProgress();
// The number of challenges the list shows.
int ChallengeCount();

// Files of the free-stage list: every "*.stg4_*" of "data\stg4", as project paths,
// sorted by name.
std::vector<std::string> FreeStageFiles(const std::filesystem::path& root);
