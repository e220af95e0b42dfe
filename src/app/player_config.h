#pragma once
// The player's own settings of one game: "vessorin.ini" in the player's folder (the
// project's user_data unless --user-data or a read-only game chose another).
// The game never writes it; a player creates it with any text editor:
//
//   [Player]
//   Font = /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
//
// A missing file means "no settings". Anything the reader does not understand is
// reported and skipped; nothing in the file can stop the game.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "input/input.h"
#include "scenes/player_pacing.h"

struct PlayerConfig {
  std::string fontFile;  // replaces the face of all three fonts; "" = the game's face
  std::string soundFont;  // the MIDI music's soundfont; "" = Debian's General MIDI one
  sPacingSettings pacing;  // FastForward, FastForwardToggle
  sPadMapping pad = DefaultPadMapping();  // the [Pad] section: Button1 = A, ...
  // The [Window] section: Scale = fit | integer, Filter = nearest | smooth.
  bool integerScale = false;
  bool smooth = false;
};

// A pad button's name in the [Pad] section ("A", "LeftShoulder", "DPadUp", ...,
// case ignored); -1 when there is none of that name.
int PadButtonFromName(std::string_view name);

constexpr const char* kPlayerConfigName = "vessorin.ini";
// Larger files are not read (a config is a few lines).
constexpr size_t kMaxPlayerConfigBytes = 64 * 1024;

// Parses the text of a config file. Relative paths are taken from `baseDir` (the
// file's own folder). Lines that are not understood go to `problems`.
PlayerConfig ParsePlayerConfig(std::string_view text, const std::filesystem::path& baseDir,
                               std::vector<std::string>* problems = nullptr);

// Reads vessorin.ini of the player's folder (UserDataDir), else of the project's own
// user_data, reporting problems to the report file.
// `report` false: read again quietly (start-up reads it in several places, and each
// problem is worth one line).
PlayerConfig LoadPlayerConfig(const std::filesystem::path& projectDir, bool report = true);
