#pragma once
#include <functional>

#include "app/player_options.h"

// Runs the player with parsed options; returns the process exit code.
int RunPlayer(const PlayerOptions& options);

class cHeadlessPlatform;
// Tests: called with the headless platform of a headless run before its first frame
// (to script timed key events, say); null to stop.
void SetHeadlessStartHook(std::function<void(cHeadlessPlatform&)> hook);
