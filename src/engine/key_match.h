#pragma once
// Key conditions: a sequence of key steps matched against the run histories of the
// player's input (ten direction slots, nine button slots), for command inputs such as
// down, down-forward, forward plus a button.
#include <array>
#include <cstdint>
#include <vector>

#include "input/input.h"

constexpr int kKeyPositions = 19;  // 10 direction slots, then 9 button slots

// A key step as the matcher reads it. Built once from the stored step; positions the
// stored step does not have are "--" (ignored), whatever the file held.
struct sKeyStep {
  bool mirror = false;
  int minHold = 0, maxHold = 0;
  bool anyHold = false;
  int mode = 0;  // 0 all, 1 at least one, 2 exactly one
  std::array<uint8_t, kKeyPositions> keys{};  // 0 "--", 1 "押", 2 "離"
};

// Fills `out` from stored key states; missing positions stay 0, extra ones are ignored.
void SetKeyStates(sKeyStep& out, const std::vector<uint8_t>& stored);

struct sKeyMatchOptions {
  // System-data switch: a step found one update later than its place is accepted even
  // when the following step also holds there.
  bool lateStepAlways = false;
};

// True when the steps match the history ending at the present. `facingLeft` selects the
// mirrored positions of steps that mirror. Allocates nothing.
bool MatchKeySteps(const sKeyStep* steps, int count, int gap, const cInput& input, bool facingLeft,
                   const sKeyMatchOptions& opt);
