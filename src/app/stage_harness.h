#pragma once
// The headless harness: play a stage from the command line with scripted input, then
// dump the stage state and print its hash.
//   vessorin --headless PROJECT --stage FILE --frames N --input SCRIPT --seed S --dump-state OUT.json
#include <string>

#include "app/player_options.h"

class cSceneManager;

// True when the file given to play is a replay ("*.rpl4_*").
bool IsReplayPlayFile(const std::string& playFile);
// Before the frames: loads the stage and the input script and makes the stage-play
// scene the first scene. False (the reason on stderr) when the run cannot start.
bool BeginStageRun(cSceneManager& manager, const PlayerOptions& options);
// After the frames: writes the dump (when asked) and prints "state hash: " and the hash.
// Returns the exit code. Without `stageRequired` (a run from the title), a run that
// never reached a stage ends quietly with 0.
int EndStageRun(cSceneManager& manager, const PlayerOptions& options, bool stageRequired = true);
