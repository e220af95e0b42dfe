#include "app/input_script.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool InputBit(const std::string& name, uint16_t& dir, uint16_t& buttons) {
  if (name == "left") return dir |= 1, true;
  if (name == "right") return dir |= 2, true;
  if (name == "up") return dir |= 4, true;
  if (name == "down") return dir |= 8, true;
  if (name.size() == 2 && name[0] == 'b' && name[1] >= '1' && name[1] <= '8') {
    buttons |= static_cast<uint16_t>(1u << (name[1] - '1'));
    return true;
  }
  return false;
}
}  // namespace

bool cInputScript::Parse(const std::string& text, std::string& error) {
  m_Runs.clear();
  m_Ends.clear();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int64_t total = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string countText, inputs, extra;
    ls >> countText >> inputs >> extra;
    auto fail = [&](const std::string& why) {
      error = "input script line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (countText.empty() || countText.size() > 10 ||
        !std::all_of(countText.begin(), countText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail("a frame count (1 to 9999999999) comes first");
    if (inputs.empty()) return fail("inputs are missing (use \"-\" for nothing)");
    if (!extra.empty()) return fail("unexpected text after the inputs");
    sScriptRun run;
    run.frames = std::stoll(countText);
    if (run.frames <= 0) return fail("the frame count must be at least 1");
    if (inputs != "-") {
      size_t from = 0;
      for (;;) {
        size_t plus = inputs.find('+', from);
        std::string name = inputs.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (!InputBit(name, run.dir, run.buttons)) return fail("unknown input \"" + name + "\"");
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
    }
    total += run.frames;
    m_Runs.push_back(run);
    m_Ends.push_back(total);
  }
  return true;
}

bool cInputScript::Load(const std::string& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the input script " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Parse(ss.str(), error);
}

void cInputScript::At(int64_t f, uint16_t& dir, uint16_t& buttons) const {
  dir = buttons = 0;
  auto it = std::upper_bound(m_Ends.begin(), m_Ends.end(), f);
  if (it == m_Ends.end()) return;
  const sScriptRun& r = m_Runs[static_cast<size_t>(it - m_Ends.begin())];
  dir = r.dir;
  buttons = r.buttons;
}
