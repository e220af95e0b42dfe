#pragma once
// The harness's input script: one line per run of frames, a frame count and the inputs
// held during it joined by "+" (left, right, up, down, b1..b8), or "-" for nothing;
// "#" starts a comment. Example: "30 -", "120 right", "1 right+b1".
#include <cstdint>
#include <string>
#include <vector>

struct sScriptRun {
  int64_t frames = 0;
  uint16_t dir = 0;
  uint16_t buttons = 0;
};

class cInputScript {
 public:
  // False on a malformed line; `error` names the line.
  bool Parse(const std::string& text, std::string& error);
  bool Load(const std::string& path, std::string& error);
  // Input of frame f (0-based); nothing held after the script ends.
  void At(int64_t f, uint16_t& dir, uint16_t& buttons) const;
  const std::vector<sScriptRun>& Runs() const { return m_Runs; }

 private:
  std::vector<sScriptRun> m_Runs;
  std::vector<int64_t> m_Ends;
};
