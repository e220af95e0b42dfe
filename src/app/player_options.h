#pragma once
// Command line of the player.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PlayerOptions {
  std::string projectDir;       // the project folder (the game's current folder)
  std::string playFile;         // a stage or replay file to play directly
  bool headless = false;        // --headless (also chosen when no display exists)
  bool fullscreen = false;      // --fullscreen
  bool window = false;          // --window
  bool integerScale = false;    // --integer-scale: whole multiples of 640x480 only
  bool smooth = false;          // --smooth: smooth filtering when scaling
  int64_t frames = -1;          // --frames N: stop after N frames (-1: run until closed)
  uint32_t seed = 1;            // --seed S
  std::string inputScript;      // --input SCRIPT
  std::string dumpState;        // --dump-state OUT.json
  std::string recordReplay;     // --record-replay OUT: the replay of the last run
  std::vector<int64_t> screenshotAt;  // --screenshot-at F[,F...]
  std::string screenshotDir;    // --screenshot-dir DIR
  std::string fontFile;         // --font FILE
  std::string soundFont;        // --soundfont FILE
  std::string soundLog;         // --sound-log FILE
  std::string audioOut;         // --audio-out FILE.wav
  std::string userData;         // --user-data DIR
  bool configureKeys = false;   // --configure-keys: the key settings screen only
  bool help = false;
  bool version = false;         // --version
};

// The program's version, as the build names it.
const char* PlayerVersion();

// Parses argv (without the program name); on error returns nullopt and writes the message,
// ending in a line break, to `error`. --help (-h) returns options with only `help` set.
std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error);
// The help text: usage line, arguments and flags.
std::string PlayerUsage();
