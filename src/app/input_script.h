#pragma once
// The harness's input script: one line per run of frames, a frame count and the inputs
// held during it joined by "+" (left, right, up, down, b1..b8, and the keys f1, f2, f3,
// backspace, enter), or "-" for nothing; "N type TEXT" types TEXT on the run's first
// frame; a line "@result" starts the part played on the result screen; "#" starts a
// comment. Example: "30 -", "120 right", "1 right+b1", "1 f3", "1 type abc".
//
// A stage script counts play frames, which stand still while the stage waits on a message
// (or a picture or an effect). Lines beginning with "wait" make a second timeline that
// counts only the frames the stage spends waiting: "wait 20 -" then "wait 1 b1" lets the
// first wait show for 20 frames and then presses the progress key. Without wait lines a
// waiting stage gets the input of the play frame it stopped at.
#include <cstdint>
#include <string>
#include <vector>

class IPlatform;

enum eScriptKey : uint8_t { SCRIPT_F1 = 1, SCRIPT_F2 = 2, SCRIPT_F3 = 4, SCRIPT_BACKSPACE = 8, SCRIPT_ENTER = 16 };

struct sScriptRun {
  int64_t frames = 0;
  uint16_t dir = 0;
  uint16_t buttons = 0;
  uint8_t keys = 0;  // eScriptKey bits, held through the run
  std::string text;  // typed on the run's first frame (UTF-8)
};

class cInputScript {
 public:
  // False on a malformed line; `error` names the line.
  bool Parse(const std::string& text, std::string& error);
  bool Load(const std::string& path, std::string& error);
  // Input of frame f (0-based); nothing held after the script ends.
  void At(int64_t f, uint16_t& dir, uint16_t& buttons) const;
  // The run holding frame f and its index, or null after the script ends.
  const sScriptRun* RunAt(int64_t f, size_t* index = nullptr) const;
  // The frame where the "@result" part begins, -1 when the script has none.
  int64_t ResultStart() const { return m_nResultStart; }
  // The frame a stage run reads: play frames while the stage runs; once it has ended,
  // the result part frame by frame (without one, the play frame as before).
  int64_t StageFrame(int64_t playFrame, int64_t endFrame) const {
    return endFrame >= 0 && m_nResultStart >= 0 ? m_nResultStart + endFrame : playFrame;
  }
  // Input of the f-th frame (0-based) spent waiting, from the wait lines.
  void WaitAt(int64_t f, uint16_t& dir, uint16_t& buttons) const;
  bool HasWaitLines() const { return !m_WaitRuns.empty(); }
  const std::vector<sScriptRun>& Runs() const { return m_Runs; }
  const std::vector<sScriptRun>& WaitRuns() const { return m_WaitRuns; }

 private:
  std::vector<sScriptRun> m_Runs, m_WaitRuns;
  std::vector<int64_t> m_Ends, m_WaitEnds;
  int64_t m_nResultStart = -1;
};

// The script's keys and typing on a headless platform: the keys held through their run,
// the text and the editing keys (backspace, enter) once, as their run begins. A frame
// read again (the stage standing still) types nothing twice. Other platforms are left
// alone: a player's own keyboard is not overridden.
class cScriptTyping {
 public:
  void Apply(const cInputScript& script, int64_t frame, IPlatform* platform);

 private:
  int64_t m_nLastRun = -1;
};
