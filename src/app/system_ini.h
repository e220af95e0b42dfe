#pragma once
// The environment settings of System.ini, and the choice of window mode, vertical sync and
// colour depth that start-up makes from them.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

struct cEnvSettings {
  int nDirect3D = 2;      // 0 DirectDraw, 1 Direct3D, 2 or more: ask; negative counts as on
  int nWindowMode = 0;    // 0 full screen, 1 window, 2 resizable window (Direct3D only)
  int nBpp = 0;           // 0 automatic, 8, 16, 32
  int nVSync = 2;         // 0 off, 1 on, 2 automatic
  int nD3DFontCache = 0;
  int nDDFontCache = 1;
  int nDDVideoStretch = 0;
  int nShowFps = 1;
  std::string szFreeStage;  // Shift-JIS path
  int nEnglish = 0;
};

// Name and default of one setting; the table comes from the system data, whose
// constructor gives the values below. The position in the table decides the setting.
struct EnvKey {
  std::string name;
  int def = 0;
};
using EnvKeyTable = std::array<EnvKey, 10>;
EnvKeyTable DefaultEnvKeys();

// Settings from the key table's defaults (English always starts at 0).
void SetEnvDefaults(cEnvSettings& env, const EnvKeyTable& keys);
// Parses the bytes of a System.ini over `env`. False when the text does not end properly
// (no "Exit" line or NUL before the end): the caller then goes back to the defaults.
bool ParseSystemIni(std::string_view bytes, cEnvSettings& env, const EnvKeyTable& keys);
// Defaults, then the file; on failure reports "System.ini の読み込みに失敗しました！" and
// returns the defaults (false).
bool LoadSystemIni(const std::filesystem::path& file, cEnvSettings& env, const EnvKeyTable& keys);

// What the machine and the project say besides System.ini.
struct VideoModeInputs {
  bool direct3D = false;
  int colourMode = 0;       // system data: 0 palette images, 1 full-colour images
  int desktopBpp = 32;
  int osMajorVersion = 6;
  int d3dDepthPref = 0;     // system data: 0 -> 32, 1 -> 16, other -> 32
  int ddDepthPref = 2;      // 0 -> 32, 1 -> 16, 2 -> 8 (palette) / 32 (full colour), other -> 32
};
struct VideoMode {
  bool ok = false;
  bool windowMode = false;
  bool resizable = false;
  bool vsync = false;
  int bpp = 0;
  std::string error;  // the error box text when !ok
};
// Applies the rules; writes the chosen depth back into env.nBpp and the vsync decision
// into env.nVSync.
VideoMode ChooseVideoMode(cEnvSettings& env, const VideoModeInputs& in);
