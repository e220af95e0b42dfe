/*
 * Reads the player's per-game settings file. LoadPlayerConfig looks for it in the player's folder,
 * then in the project's user_data, refuses it when it is too large or unreadable, and passes the
 * text to ParsePlayerConfig. The parser walks the text line by line, tracks the current section
 * and fills a PlayerConfig that starts from its defaults, so later lines overwrite earlier ones.
 * Each line it cannot use becomes a numbered problem string rather than an error, and the loader
 * writes those to the report only when asked.
 */
#include "app/player_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "base/report.h"
#include "data/paths.h"

namespace {

// Strips spaces, tabs and carriage returns from both ends; the result still points into the
// caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name's index here is its bit in a pad mask, so "leftshoulder" at index 9 is bit value 512.
constexpr const char* kPadButtonNames[kPadButtonCount] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpadup", "dpaddown", "dpadleft", "dpadright"};

// A whole number in [lo, hi], nothing else on the line.
bool ParseInt(std::string_view v, int lo, int hi, int& out) {
  // At most nine digits keep n below 10^9, so n * 10 + digit cannot overflow an int; signs and
  // blanks fail the digit test, and out is written only on success.
  if (v.empty() || v.size() > 9) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

// "A", "A + LeftShoulder" or "none" (also empty): the mask, or false when a name is unknown.
bool ParsePadButtons(std::string_view v, uint32_t& mask, std::string& bad) {
  // Built apart and stored only at the end, so an unknown name leaves the caller's mask unchanged.
  uint32_t m = 0;
  if (Lower(v) == "none" || v.empty()) {
    mask = 0;
    return true;
  }
  while (!v.empty()) {
    // Both '+' and ',' separate names: "A + LeftShoulder" sets bit 0 and bit 9, mask 513. A
    // trailing separator just ends the loop, but an empty name between two separators is unknown
    // and fails with bad set to an empty string.
    const size_t cut = v.find_first_of("+,");
    const std::string_view name = Trim(v.substr(0, cut));
    v.remove_prefix(cut == std::string_view::npos ? v.size() : cut + 1);
    const int b = PadButtonFromName(name);
    if (b < 0) {
      bad = std::string(name);
      return false;
    }
    m |= 1u << b;
  }
  mask = m;
  return true;
}

enum eSection { kSectionPlayer, kSectionPad, kSectionWindow, kSectionOther };

}  // namespace

int PadButtonFromName(std::string_view name) {
  const std::string n = Lower(Trim(name));
  for (int i = 0; i < kPadButtonCount; ++i) {
    if (n == kPadButtonNames[i]) return i;
  }
  return -1;
}

PlayerConfig ParsePlayerConfig(std::string_view text, const std::filesystem::path& baseDir,
                               std::vector<std::string>* problems) {
  PlayerConfig cfg;
  auto problem = [&](int line, const std::string& what) {
    if (problems) problems->push_back("line " + std::to_string(line) + ": " + what);
  };
  // Drops a leading UTF-8 byte order mark so it is not read as part of the first key.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Keys before any section count as the player's too: a file of one "Font=" line works.
  eSection section = kSectionPlayer;
  // Counts every line, blank and comment ones too, so problem numbers match an editor's line
  // numbers.
  int lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    // A comment marker counts only as the first character after trimming; a ';' later in the line
    // stays in the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      problem(lineNo, "contains a NUL byte");
      continue;
    }
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) {
        problem(lineNo, "a section name without ']'");
        continue;
      }
      const std::string name = Lower(Trim(line.substr(1, close - 1)));
      section = name == "player"   ? kSectionPlayer
                : name == "pad"    ? kSectionPad
                : name == "window" ? kSectionWindow
                                   : kSectionOther;
      // Its lines are skipped unread, so the name is the one thing worth a note.
      if (section == kSectionOther) problem(lineNo, "unknown section [" + std::string(Trim(line.substr(1, close - 1))) + "]");
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem(lineNo, "no '=' in the line");
      continue;
    }
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    // One pair of surrounding quotes is removed, so a value of just two quote marks becomes empty;
    // a single quote mark is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (section == kSectionOther) continue;
    if (section == kSectionPad) {
      // Button1 .. Button8
      int n = 0;
      std::string bad;
      // Only "button1" to "button8" pass: "button3" gives n = 3 and fills buttons[2], while
      // "button0", "button9" and "button10" are reported.
      if (key.size() != 7 || key.compare(0, 6, "button") != 0 || !ParseInt(key.substr(6), 1, 8, n)) {
        problem(lineNo, "unknown pad setting " + std::string(Trim(line.substr(0, eq))));
      } else if (!ParsePadButtons(value, cfg.pad.buttons[n - 1], bad)) {
        problem(lineNo, "unknown pad button " + bad);
      }
      continue;
    }
    if (section == kSectionWindow) {
      const std::string v = Lower(value);
      // The value is compared in lower case, so Scale = Integer works; an unknown key and a known
      // key with a bad value get the same report.
      if (key == "scale" && (v == "fit" || v == "integer")) {
        cfg.integerScale = v == "integer";
      } else if (key == "filter" && (v == "nearest" || v == "smooth")) {
        cfg.smooth = v == "smooth";
      } else {
        problem(lineNo, "unknown window setting " + std::string(Trim(line.substr(0, eq))) + " = " + std::string(value));
      }
      continue;
    }
    if (key == "fastforward" || key == "fastforwardtoggle") {
      int& target = key == "fastforward" ? cfg.pacing.holdMultiplier : cfg.pacing.toggleMultiplier;
      // ParseInt writes the target only on success, so a bad multiplier keeps the default or an
      // earlier line's value.
      if (!ParseInt(value, 1, kMaxFastMultiplier, target))
        problem(lineNo, "not a multiplier from 1 to " + std::to_string(kMaxFastMultiplier) + ": " + std::string(value));
    } else if (key == "font" || key == "soundfont") {
      std::string& target = key == "font" ? cfg.fontFile : cfg.soundFont;
      if (value.empty()) {
        target.clear();
      } else {
        std::filesystem::path p{std::string(value)};
        // Relative names are joined to the config's own folder, so the result does not depend on
        // the working directory; absolute paths are kept as written.
        if (p.is_relative()) p = baseDir / p;
        target = p.string();
      }
    } else {
      problem(lineNo, "unknown setting " + std::string(Trim(line.substr(0, eq))));
    }
  }
  return cfg;
}

PlayerConfig LoadPlayerConfig(const std::filesystem::path& projectDir, bool report) {
  // The player's folder first, the project's own user_data after it.
  std::filesystem::path dir = UserDataDir(projectDir);
  std::error_code ec;
  // If the file is not in the player's folder, the project's user_data is tried; with the error
  // code a failed check simply counts as no file.
  if (!std::filesystem::is_regular_file(dir / kPlayerConfigName, ec)) dir = projectDir / "user_data";
  const std::filesystem::path file = dir / kPlayerConfigName;
  // No file means no settings: a default PlayerConfig and nothing reported.
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  const uintmax_t size = std::filesystem::file_size(file, ec);
  // The size is checked before reading, so the buffer below never exceeds kMaxPlayerConfigBytes.
  if (ec || size > kMaxPlayerConfigBytes) {
    WriteReportText("user_data/" + std::string(kPlayerConfigName) + " is not read: larger than 64 KiB");
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    WriteReportText("user_data/" + std::string(kPlayerConfigName) + " cannot be read");
    return {};
  }
  std::vector<std::string> problems;
  // dir is the folder the file was found in, so relative paths resolve against it.
  PlayerConfig cfg = ParsePlayerConfig(text, dir, &problems);
  if (report)
    for (const std::string& p : problems) WriteReportText("user_data/" + std::string(kPlayerConfigName) + ", " + p);
  return cfg;
}
