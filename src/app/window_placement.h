#pragma once
// The window's place between runs: read from and written to the window memory file by
// the front end, which alone knows the window.
#include <filesystem>

#include "platform/platform.h"

// Start-up: puts a window-mode window where the player left it; `withSize` when the
// window may be resized.
void RestoreWindowPlacement(IPlatform& platform, const std::filesystem::path& projectDir, bool withSize);
// Close: remembers the window unless it is minimised or full screen.
void RememberWindowPlacement(IPlatform& platform, const std::filesystem::path& projectDir);
