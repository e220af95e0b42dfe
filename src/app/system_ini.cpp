/*
 * Reads System.ini into environment settings and picks the video mode from them. LoadSystemIni
 * starts from the key table's defaults, reads the whole file, and parses it. On any failure it
 * goes back to the defaults. Parsing hands each key and value to Apply, which finds the setting by
 * its position in the table. ChooseVideoMode then settles vertical sync and depth from the
 * settings and the machine, and writes both decisions back into the settings.
 */
#include "app/system_ini.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "base/report.h"

namespace {
// Keys and values longer than this are cut to this length; the rest of the characters are read and
// dropped.
constexpr size_t kMaxPart = 2047;
constexpr int kMaxLines = 10000;
constexpr uintmax_t kMaxIniBytes = 16u << 20;

// Reads an optional sign and the digits that follow, stopping at the first non-digit, and clamps
// the value at INT_MAX. For example, "-12abc" gives -12, "abc" gives 0, and "99999999999" gives
// 2147483647.
int LeadingNumber(const std::string& v) {
  size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > INT_MAX) n = INT_MAX;
  }
  return static_cast<int>(neg ? -n : n);
}

// Only the first table entry with this name applies, and an unknown key changes nothing. Every
// setting but FreeStage takes the leading number of the value.
void Apply(cEnvSettings& env, const EnvKeyTable& keys, const std::string& key, const std::string& value) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].name != key) continue;
    const int n = LeadingNumber(value);
    switch (i) {
      case 0: env.nDirect3D = n; break;
      case 1: env.nWindowMode = n; break;
      case 2: env.nBpp = n; break;
      case 3: env.nVSync = n; break;
      case 4: env.nD3DFontCache = n; break;
      case 5: env.nDDFontCache = n; break;
      case 6: env.nDDVideoStretch = n; break;
      case 7: env.nShowFps = n; break;
      case 8:
        // A FreeStage value outside 2 to 259 characters is dropped, and the earlier path is kept.
        if (value.size() >= 2 && value.size() <= 259) env.szFreeStage = value;
        break;
      case 9: env.nEnglish = n; break;
    }
    return;
  }
}
}  // namespace

EnvKeyTable DefaultEnvKeys() {
  return {EnvKey{"Direct3D", 2}, EnvKey{"WindowMode", 0}, EnvKey{"Bpp", 0},         EnvKey{"VSync", 2},
          EnvKey{"D3D_FontCache", 0}, EnvKey{"DD_FontCache", 1}, EnvKey{"DD_VideoStretch", 0},
          EnvKey{"ShowFps", 1}, EnvKey{"FreeStage", 0}, EnvKey{"English", 0}};
}

// English is the only setting that ignores its table default.
void SetEnvDefaults(cEnvSettings& env, const EnvKeyTable& keys) {
  env = cEnvSettings{};
  env.nDirect3D = keys[0].def;
  env.nWindowMode = keys[1].def;
  env.nBpp = keys[2].def;
  env.nVSync = keys[3].def;
  env.nD3DFontCache = keys[4].def;
  env.nDDFontCache = keys[5].def;
  env.nDDVideoStretch = keys[6].def;
  env.nShowFps = keys[7].def;
  env.szFreeStage.clear();
  env.nEnglish = 0;
}

bool ParseSystemIni(std::string_view bytes, cEnvSettings& env, const EnvKeyTable& keys) {
  size_t i = 0;
  int lines = 0;
  const size_t n = bytes.size();
  while (lines < kMaxLines) {
    // Key part.
    std::string key;
    char stop = 0;
    bool eof = true;
    while (i < n) {
      const char c = bytes[i++];
      if (c == '=' || c == '\n' || c == '\0') {
        stop = c;
        eof = false;
        break;
      }
      // Whitespace inside a key is skipped, so "Show Fps" matches "ShowFps".
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (key.size() < kMaxPart) key.push_back(c);
    }
    // Running out of bytes before a terminator counts as a file that does not end properly.
    if (eof) return false;
    if (stop == '\0') return true;
    if (stop == '\n') {
      ++lines;
      if (key == "Exit") return true;
      continue;  // a line without "=" is ignored
    }
    // Value part; whatever follows a space, tab or slash is read as a line of its own.
    std::string value;
    stop = 0;
    eof = true;
    while (i < n) {
      const char c = bytes[i++];
      // With "VSync=1 // note", the value is "1". The key part then reads "//note" up to the
      // newline, finds no "=", and ignores it.
      if (c == ' ' || c == '\t' || c == '/' || c == '\n' || c == '\0') {
        stop = c;
        eof = false;
        break;
      }
      // Carriage returns are dropped here as in the key: a file saved with CR LF lines
      // would otherwise give a stage path ending in CR that names no file.
      if (c == '\r') continue;
      if (value.size() < kMaxPart) value.push_back(c);
    }
    if (eof) return false;
    Apply(env, keys, key, value);
    if (stop == '\0') return true;
    // Lines are counted only at newlines, so 10000 of them without "Exit" or NUL ends in failure.
    if (stop == '\n') ++lines;
  }
  return false;
}

bool LoadSystemIni(const std::filesystem::path& file, cEnvSettings& env, const EnvKeyTable& keys) {
  SetEnvDefaults(env, keys);
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  std::string bytes;
  // A file that cannot be sized, or is larger than 16 MiB, fails without being read.
  bool ok = !ec && size <= kMaxIniBytes;
  if (ok) {
    std::ifstream f(file, std::ios::binary);
    ok = static_cast<bool>(f);
    if (ok) bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (ok) ok = ParseSystemIni(bytes, env, keys);
  if (!ok) {
    WriteReport("System.ini の読み込みに失敗しました！");
    // Reset again so that settings applied before the failure do not remain.
    SetEnvDefaults(env, keys);
  }
  return ok;
}

VideoMode ChooseVideoMode(cEnvSettings& env, const VideoModeInputs& in) {
  VideoMode m;
  m.windowMode = env.nWindowMode != 0;
  int v = env.nVSync;
  if (in.direct3D) {
    // Direct3D turns automatic vsync on. DirectDraw in a window always turns it off. Full-screen
    // DirectDraw uses the OS major version: 5 gives on, 6 gives off.
    if (v >= 2) v = 1;
  } else if (m.windowMode) {
    v = 0;
  } else if (v >= 2) {
    v = in.osMajorVersion < 6 ? 1 : 0;
  }
  env.nVSync = v;
  m.vsync = v != 0;
  int b = env.nBpp;
  // An automatic depth takes the desktop's depth in a window; otherwise it takes the project's
  // preference for the renderer in use.
  if (b == 0) {
    if (m.windowMode) {
      b = in.desktopBpp;
    } else if (in.direct3D) {
      b = in.d3dDepthPref == 1 ? 16 : 32;
    } else {
      switch (in.ddDepthPref) {
        case 0: b = 32; break;
        case 1: b = 16; break;
        case 2: b = in.colourMode == 0 ? 8 : 32; break;
        default: b = 32; break;
      }
    }
  }
  env.nBpp = b;
  m.bpp = b;
  bool allowed;
  if (in.direct3D) allowed = b == 16 || b == 32;
  else if (in.colourMode == 0) allowed = b == 8 || b == 16 || b == 32;
  else allowed = b == 16 || b == 32;
  // A window must use the desktop's depth and never 8, so a window at 16 on a 32-bit desktop is
  // refused.
  if (m.windowMode && (b != in.desktopBpp || b == 8)) allowed = false;
  m.resizable = in.direct3D && env.nWindowMode == 2;
  if (!allowed) {
    if (m.windowMode && (b == 16 || b == 32))
      m.error = "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！";
    else
      m.error = "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！";
    return m;
  }
  m.ok = true;
  return m;
}
