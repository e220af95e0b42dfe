/*
 * Parses the input script into two timelines, play runs and wait runs, and stores with each run
 * the running frame total at which it ends. Lookups by frame binary-search those totals.
 * cScriptTyping uses RunAt to drive a headless platform, remembering the last run index so that
 * text and editing keys fire only once per run.
 */
#include "app/input_script.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {
// Gives an empty string for an all-whitespace line; otherwise it cuts spaces, tabs and line ends
// from both ends.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// ORs the named input's bit into its mask and reports whether the name was known. b1..b8 map to
// bits 0..7, so b3 sets 1<<2.
bool InputBit(const std::string& name, uint16_t& dir, uint16_t& buttons, uint8_t& keys) {
  if (name == "left") return dir |= 1, true;
  if (name == "right") return dir |= 2, true;
  if (name == "up") return dir |= 4, true;
  if (name == "down") return dir |= 8, true;
  if (name == "f1") return keys |= SCRIPT_F1, true;
  if (name == "f2") return keys |= SCRIPT_F2, true;
  if (name == "f3") return keys |= SCRIPT_F3, true;
  if (name == "backspace") return keys |= SCRIPT_BACKSPACE, true;
  if (name == "enter") return keys |= SCRIPT_ENTER, true;
  if (name.size() == 2 && name[0] == 'b' && name[1] >= '1' && name[1] <= '8') {
    buttons |= static_cast<uint16_t>(1u << (name[1] - '1'));
    return true;
  }
  return false;
}
}  // namespace

// Everything is cleared first, so a failed parse keeps only the runs read before the bad line.
// Wait runs never move the play total that @result records.
bool cInputScript::Parse(const std::string& text, std::string& error) {
  m_Runs.clear();
  m_Ends.clear();
  m_nResultStart = -1;
  m_WaitRuns.clear();
  m_WaitEnds.clear();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int64_t total = 0, waitTotal = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "input script line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (line == "@result") {
      if (m_nResultStart >= 0) return fail("a second \"@result\"");
      m_nResultStart = total;
      continue;
    }
    std::istringstream ls(line);
    std::string countText, inputs, extra;
    ls >> countText;
    const bool wait = countText == "wait";
    if (wait) ls >> countText;
    ls >> inputs >> extra;
    std::string typed;
    if (inputs == "type") {
      // The rest of the line is the text, spaces inside it included.
      const size_t at = line.find("type", countText.size());
      typed = Trim(line.substr(at + 4));
      if (typed.empty()) return fail("\"type\" needs the text to type");
      // The word that was read into extra belongs to the typed text, so it is not an error.
      extra.clear();
    }
    // A limit of ten digits keeps stoll within range, since 9999999999 is the largest count.
    if (countText.empty() || countText.size() > 10 ||
        !std::all_of(countText.begin(), countText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail("a frame count (1 to 9999999999) comes first");
    if (inputs.empty()) return fail("inputs are missing (use \"-\" for nothing)");
    if (!extra.empty()) return fail("unexpected text after the inputs");
    sScriptRun run;
    run.frames = std::stoll(countText);
    // A count of all zeros passes the digit check and is refused here.
    if (run.frames <= 0) return fail("the frame count must be at least 1");
    run.text = typed;
    if (inputs != "-" && inputs != "type") {
      size_t from = 0;
      // Names are split on '+': "right+b1" sets dir bit 2 and button bit 1, and an empty piece
      // such as the one in "right++b1" fails as an unknown input.
      for (;;) {
        size_t plus = inputs.find('+', from);
        std::string name = inputs.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (!InputBit(name, run.dir, run.buttons, run.keys)) return fail("unknown input \"" + name + "\"");
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
    }
    if (wait) {
      waitTotal += run.frames;
      m_WaitRuns.push_back(run);
      m_WaitEnds.push_back(waitTotal);
    } else {
      // "30 -" followed by "120 right" gives ends of 30 and 150.
      total += run.frames;
      m_Runs.push_back(run);
      m_Ends.push_back(total);
    }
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

namespace {
// upper_bound finds the first end greater than f. With ends 30 and 150, frame 29 is in run 0,
// frame 30 is in run 1, and frame 150 or later holds nothing. A negative f gives run 0.
void RunOf(const std::vector<sScriptRun>& runs, const std::vector<int64_t>& ends, int64_t f, uint16_t& dir,
           uint16_t& buttons) {
  dir = buttons = 0;
  auto it = std::upper_bound(ends.begin(), ends.end(), f);
  if (it == ends.end()) return;
  const sScriptRun& r = runs[static_cast<size_t>(it - ends.begin())];
  dir = r.dir;
  buttons = r.buttons;
}
}  // namespace

void cInputScript::At(int64_t f, uint16_t& dir, uint16_t& buttons) const { RunOf(m_Runs, m_Ends, f, dir, buttons); }

void cInputScript::WaitAt(int64_t f, uint16_t& dir, uint16_t& buttons) const {
  RunOf(m_WaitRuns, m_WaitEnds, f, dir, buttons);
}

// Unlike At, a negative frame gets no run here.
const sScriptRun* cInputScript::RunAt(int64_t f, size_t* index) const {
  if (f < 0) return nullptr;
  auto it = std::upper_bound(m_Ends.begin(), m_Ends.end(), f);
  if (it == m_Ends.end()) return nullptr;
  const size_t i = static_cast<size_t>(it - m_Ends.begin());
  if (index) *index = i;
  return &m_Runs[i];
}

void cScriptTyping::Apply(const cInputScript& script, int64_t frame, IPlatform* platform) {
  // Only the headless platform is driven; any other platform, or null, returns at once.
  auto* headless = dynamic_cast<cHeadlessPlatform*>(platform);
  if (!headless) return;
  size_t index = 0;
  const sScriptRun* run = script.RunAt(frame, &index);
  const uint8_t keys = run ? run->keys : 0;
  headless->SetKeyDown(vk::F1, keys & SCRIPT_F1);
  headless->SetKeyDown(vk::F2, keys & SCRIPT_F2);
  headless->SetKeyDown(vk::F3, keys & SCRIPT_F3);
  headless->SetKeyDown(vk::Back, keys & SCRIPT_BACKSPACE);
  headless->SetKeyDown(vk::Return, keys & SCRIPT_ENTER);
  // Key states are set on every frame, but text and editing keys are sent only when the run index
  // changes, so a frame that is read again types nothing twice.
  if (!run || static_cast<int64_t>(index) == m_nLastRun) return;
  m_nLastRun = static_cast<int64_t>(index);
  if (!run->text.empty()) headless->TypeText(run->text);
  if (keys & SCRIPT_BACKSPACE) headless->TypeKey(sTextInput::Backspace);
  if (keys & SCRIPT_ENTER) headless->TypeKey(sTextInput::Enter);
}
