#pragma once
#include <functional>

#include "app/player_options.h"

// Runs the player with parsed options; returns the process exit code.
int RunPlayer(const PlayerOptions& options);

// Started with no arguments at all (the desktop entry opened without a folder): where a
// display is, a message box says how to start a game and the result is 0; without one,
// -1 (the command line's own error applies).
int ExplainHowToStart();
extern const char* const kHowToStartText;

class cHeadlessPlatform;
// Tests: called with the headless platform of a headless run before its first frame
// (to script timed key events, say); null to stop.
void SetHeadlessStartHook(std::function<void(cHeadlessPlatform&)> hook);
