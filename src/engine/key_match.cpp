/*
 * Matches a sequence of key steps against each key position's history of runs, newest run first,
 * walking back in time from the present. MatchKeySteps tests the last step at the present. It then
 * moves one shared set of cursors back by the length each matched step reported and tests the step
 * before it. Up to `gap` extra frames back are allowed, and one frame of lateness in place of
 * them. TestStep judges a step at the cursors, and Back and Forward move the cursors.
 */
#include "engine/key_match.h"

#include <algorithm>

void SetKeyStates(sKeyStep& out, const std::vector<uint8_t>& stored) {
  out.keys.fill(0);
  size_t n = std::min(stored.size(), out.keys.size());
  // Values above 2 are read as 0, so an unknown state is ignored rather than tested.
  for (size_t i = 0; i < n; ++i) out.keys[i] = stored[i] <= 2 ? stored[i] : 0;
}

namespace {

const InputRunList& RunsOf(const cInput& in, int pos) {
  if (pos < kDirRunLists) return in.m_DirRuns[static_cast<size_t>(pos)];
  return in.m_ButtonRuns[static_cast<size_t>(pos - kDirRunLists)];
}

// One cursor per key position, all moved together.
struct sCursors {
  // Index of the run the cursor is in, 0 being the current run.
  std::array<int, kKeyPositions> run{};
  // Frames from the start of that run up to the cursor; at the present this is the whole length of
  // run 0.
  std::array<int64_t, kKeyPositions> elapsed{};
};

int64_t RunLength(const InputRunList& l, int i) {
  int32_t f = l[static_cast<size_t>(i)].frames;
  return f < 0 ? 0 : f;
}

void AtPresent(sCursors& c, const cInput& in) {
  for (int k = 0; k < kKeyPositions; ++k) {
    c.run[k] = 0;
    c.elapsed[k] = RunLength(RunsOf(in, k), 0);
  }
}

void Back(sCursors& c, const cInput& in, int64_t n) {
  for (int k = 0; k < kKeyPositions; ++k) {
    const InputRunList& l = RunsOf(in, k);
    int64_t e = c.elapsed[k] - n;
    int r = c.run[k];
    // Steps into older runs until the remainder fits; e.g. run lengths 3 then 5, elapsed 3 and n 4
    // give e -1, then r 1 and e 4.
    while (e < 0 && r < kRunListLength - 1) {
      ++r;
      e += RunLength(l, r);
    }
    if (e < 0) e = 0;
    // Landing exactly on a run's start puts the cursor in the older run, which then counts its
    // full length; the oldest run stops at 0.
    if (e == 0) {
      if (r < kRunListLength - 1) {
        ++r;
        e = RunLength(l, r);
      } else {
        e = 0;
      }
    }
    c.run[k] = r;
    c.elapsed[k] = e;
  }
}

void Forward(sCursors& c, const cInput& in, int64_t n) {
  for (int k = 0; k < kKeyPositions; ++k) {
    const InputRunList& l = RunsOf(in, k);
    int64_t e = c.elapsed[k] + n;
    int r = c.run[k];
    // Crosses into newer runs while the frames exceed the current run's length; run 0 keeps any
    // excess.
    while (r > 0 && e > RunLength(l, r)) {
      e -= RunLength(l, r);
      --r;
    }
    c.run[k] = r;
    c.elapsed[k] = e;
  }
}

// Swaps positions 1 and 2, 5 and 7, and 6 and 8, and leaves the rest, so applying it twice gives
// the position back.
int Mirrored(int pos) {
  switch (pos) {
    case 1: return 2;
    case 2: return 1;
    case 5: return 7;
    case 7: return 5;
    case 6: return 8;
    case 8: return 6;
    default: return pos;
  }
}

// Tests one step at the cursors; on a pass `len` is the step's length.
bool TestStep(const sKeyStep& s, const sCursors& c, const cInput& in, bool facingLeft, int64_t& len) {
  bool mirror = s.mirror && facingLeft;
  int passed = 0;
  bool failed = false;
  int64_t minLen = INT64_MAX, maxLen = 0, lastLen = 0;
  for (int k = 0; k < kKeyPositions; ++k) {
    uint8_t want = s.keys[static_cast<size_t>(k)];
    if (want == 0) continue;
    int pos = mirror ? Mirrored(k) : k;
    const sInputRun& run = RunsOf(in, pos)[static_cast<size_t>(c.run[pos])];
    int64_t e = c.elapsed[pos];
    bool ok;
    // A pressed key passes while on and held at least one frame, or within minHold..maxHold; a
    // released key passes while off for at least one frame.
    if (want == 1) ok = run.on != 0 && (s.anyHold ? e >= 1 : (e >= s.minHold && e <= s.maxHold));
    else ok = run.on == 0 && e >= 1;
    if (!ok) {
      failed = true;
      continue;
    }
    ++passed;
    minLen = std::min(minLen, e);
    maxLen = std::max(maxLen, e);
    lastLen = e;
  }
  // Mode 0 needs every listed key and reports the shortest time (0 when no key is listed); mode 1
  // needs one and reports the longest; mode 2 needs exactly one and reports its time.
  switch (s.mode) {
    case 0:
      if (failed) return false;
      len = passed ? minLen : 0;
      return true;
    case 1:
      if (passed == 0) return false;
      len = maxLen;
      return true;
    case 2:
      if (passed != 1) return false;
      len = lastLen;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MatchKeySteps(const sKeyStep* steps, int count, int gap, const cInput& input, bool facingLeft,
                   const sKeyMatchOptions& opt) {
  if (count <= 0) return true;
  sCursors c;
  AtPresent(c, input);
  int64_t len = 0;
  if (!TestStep(steps[count - 1], c, input, facingLeft, len)) return false;
  for (int i = count - 2; i >= 0; --i) {
    const sKeyStep& s = steps[i];
    // Moves back past the frames the later step used, so this step is tested where it would have
    // ended.
    Back(c, input, len);
    int64_t l = 0;
    if (TestStep(s, c, input, facingLeft, l)) {
      len = l;
      continue;
    }
    if (gap <= 0) return false;
    bool found = false;
    int moved = 0;
    // Tries up to `gap` frames further back, one frame at a time.
    while (moved < gap) {
      Back(c, input, 1);
      ++moved;
      if (TestStep(s, c, input, facingLeft, l)) {
        found = true;
        break;
      }
    }
    if (found) {
      len = l;
      continue;
    }
    // Nothing found: returns to the spot before the search and one frame later, and accepts the
    // step there only if the next step does not also hold, unless the option is set or this is the
    // first step.
    Forward(c, input, moved);
    Forward(c, input, 1);
    if (!TestStep(s, c, input, facingLeft, l)) return false;
    int64_t dummy = 0;
    bool nextAlso = TestStep(steps[i + 1], c, input, facingLeft, dummy);
    if (!(opt.lateStepAlways || i == 0 || !nextAlso)) return false;
    len = l;
  }
  return true;
}
