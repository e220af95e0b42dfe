#include "app/player_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "base/report.h"

namespace {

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

}  // namespace

PlayerConfig ParsePlayerConfig(std::string_view text, const std::filesystem::path& baseDir,
                               std::vector<std::string>* problems) {
  PlayerConfig cfg;
  auto problem = [&](int line, const std::string& what) {
    if (problems) problems->push_back("line " + std::to_string(line) + ": " + what);
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Keys before any section count as the player's too: a file of one "Font=" line works.
  bool inPlayer = true;
  int lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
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
      inPlayer = Lower(Trim(line.substr(1, close - 1))) == "player";
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem(lineNo, "no '=' in the line");
      continue;
    }
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!inPlayer) continue;
    if (key == "font" || key == "soundfont") {
      std::string& target = key == "font" ? cfg.fontFile : cfg.soundFont;
      if (value.empty()) {
        target.clear();
      } else {
        std::filesystem::path p{std::string(value)};
        if (p.is_relative()) p = baseDir / p;
        target = p.string();
      }
    } else {
      problem(lineNo, "unknown setting " + std::string(Trim(line.substr(0, eq))));
    }
  }
  return cfg;
}

PlayerConfig LoadPlayerConfig(const std::filesystem::path& projectDir) {
  const std::filesystem::path dir = projectDir / "user_data";
  const std::filesystem::path file = dir / kPlayerConfigName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  const uintmax_t size = std::filesystem::file_size(file, ec);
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
  PlayerConfig cfg = ParsePlayerConfig(text, dir, &problems);
  for (const std::string& p : problems) WriteReportText("user_data/" + std::string(kPlayerConfigName) + ", " + p);
  return cfg;
}
