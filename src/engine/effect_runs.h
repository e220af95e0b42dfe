#pragma once
// Character and screen effects as the stage runs them: the kinds with their parameters,
// each database entry prepared forward and backward, and the run that a character (or
// the stage, for the screen) plays in modes 0 to 2 with repeat. The run's progress is
// part of the play state: a defeated character waits for its defeat effect before it
// goes, and so does the player's death. How a kind is drawn belongs to the drawer,
// which reads the values a run shows in the frame (`sEffectRun::m_Shown`).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class cStateVisitor;
struct cCharaEffectRecord;
struct cScrEffectRecord;

// One parameter of a kind as the data editor offers it (label in Shift-JIS as stored
// texts are; empty: the kind has no such parameter).
struct sEffectParamDesc {
  const char* label = nullptr;  // UTF-8
  int min = 0, max = 0, def = 0;
};
struct sEffectKindDesc {
  const char* name = nullptr;  // UTF-8
  std::array<sEffectParamDesc, 5> params{};
};
constexpr int kCharaEffectKinds = 17;  // kind 0 (none) included
constexpr int kScreenEffectKinds = 14;
const sEffectKindDesc& CharaEffectKind(int kind);
const sEffectKindDesc& ScreenEffectKind(int kind);

// An effect entry made ready to run.
struct sPreparedEffect {
  int32_t kind = 0;
  std::array<int32_t, 5> p{};  // P1..P5
  int32_t start = 0, end = 0;
  double current = 0;
  double step = 0;
  double elapsed = 0;
  bool timed = false;           // start = end: the run counts its time instead
  int32_t counter = 0;          // wave phase, blink counter
  int32_t toggle = 0;
  int32_t posX = 0, posY = 0;   // screen kind 1
  double offset = 0;            // screen kinds 2 and 3
  int32_t direction = 0;        // screen kinds 2 and 3: 0 towards +P2, 1 towards -P2
};

// The prepared tables of both databases.
struct sPreparedEffects {
  std::vector<sPreparedEffect> charaForward, charaBackward, screenForward, screenBackward;
};
sPreparedEffect PrepareCharaEffect(int kind, const std::array<int32_t, 5>& p, bool backward);
sPreparedEffect PrepareScreenEffect(int kind, const std::array<int32_t, 5>& p, bool backward);
std::shared_ptr<const sPreparedEffects> PrepareEffects(const std::vector<cCharaEffectRecord>& chara,
                                                       const std::vector<cScrEffectRecord>& screen);

// What the drawer shows of a run in one frame.
struct sEffectShown {
  int32_t kind = 0;  // 0: drawn plainly
  sPreparedEffect e;
};

struct sEffectRun {
  int16_t number = 0;  // 0: none running
  int32_t mode = 0;    // 0 forward, 1 backward, 2 forward then backward
  int32_t repeat = 0;
  int32_t backward = 0;
  bool screen = false;
  sPreparedEffect e;
  sEffectShown m_Shown;  // the values of the frame last advanced
  bool Running() const { return number != 0; }
};

// Starts entry `number` of the table (an entry outside it is reported and entry 0,
// none, is used). Effect number 0 stops the run.
void StartEffectRun(sEffectRun& run, const sPreparedEffects* tables, bool screen, int number, int mode, int repeat);
// One frame: records what this frame shows, then advances. True when the run finished in
// this frame (its number is then 0; the frame still shows its last values).
bool AdvanceEffectRun(sEffectRun& run, const sPreparedEffects* tables);
// The effect's current value, truncated as the drawer uses it.
inline int EffectValue(const sPreparedEffect& e) { return static_cast<int>(e.current); }

void VisitEffectRun(const char* name, const sEffectRun& run, cStateVisitor& v);

// The stage's screen colour: a tint laid over the whole finished frame, set by the
// screen-colour command, with its flash, return and normal modes.
struct sScreenColour {
  uint8_t red = 0, green = 0, blue = 0;
  int32_t strength = 0;  // percent
  int32_t returning = 0;
  int32_t frames = 0;
  int32_t flash = 0;
  int32_t flashCount = 0;
  bool active = false;
  bool setOnce = false;
  int32_t counter = 0;
  int32_t flashesDone = 0;
  int32_t level = 255;  // 255: no tint
  uint8_t prevRed = 0, prevGreen = 0, prevBlue = 0;
  int32_t prevStrength = 0, prevLevel = 255;
  // What the frame last advanced shows: a tint toward (red, green, blue) at `level`
  // (255 = none).
  bool shown = false;
  int32_t shownLevel = 255;
  uint8_t shownRed = 0, shownGreen = 0, shownBlue = 0;
};
// The command's values: R, G, B, strength, return flag, time in tenths of a second, flash
// flag, flash count.
void SetScreenColour(sScreenColour& s, const std::array<int32_t, 8>& p);
void AdvanceScreenColour(sScreenColour& s);
void VisitScreenColour(const char* name, const sScreenColour& s, cStateVisitor& v);
