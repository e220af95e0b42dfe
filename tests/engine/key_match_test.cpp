/*
 * Tests the matching of key-step sequences against an input history. History resets a cInput and
 * then feeds it identical frames through UpdateInputHistory; steps come from Pressed or
 * SetKeyStates, and Match hands them to MatchKeySteps with a gap in frames, the facing and the
 * late-step option. The cases cover single held keys, mirroring, hold lengths, the one-of and
 * exactly-one modes, releases, two-step sequences with pauses, wrong order, stored steps of odd
 * length and long histories.
 */
#include "engine/key_match.h"

#include <gtest/gtest.h>

namespace {

// Positions into sKeyStep::keys, not the direction bits passed to Hold.
constexpr int kDown = 4, kRight = 2, kLeft = 1, kButton1 = 11;

// Feeds frames of input into a fresh history.
struct History {
  cInput in;
  History() { ResetInputHistory(in); }
  // Each frame writes the same bits and updates the history once, so frames counts updates.
  void Hold(uint16_t dir, uint16_t buttons, int frames) {
    for (int i = 0; i < frames; ++i) {
      in.m_nDirBits = dir;
      in.m_nButtonBits = buttons;
      UpdateInputHistory(in);
    }
  }
};

// A key state of 1 marks a press and 2 a release; anyHold makes the hold length irrelevant.
sKeyStep Pressed(std::initializer_list<int> keys, int mode = 0) {
  sKeyStep s;
  s.anyHold = true;
  s.mode = mode;
  for (int k : keys) s.keys[static_cast<size_t>(k)] = 1;
  return s;
}

bool Match(const std::vector<sKeyStep>& steps, int gap, const cInput& in, bool facingLeft = false,
           bool lateAlways = false) {
  sKeyMatchOptions o;
  o.lateStepAlways = lateAlways;
  return MatchKeySteps(steps.data(), static_cast<int>(steps.size()), gap, in, facingLeft, o);
}

}  // namespace

TEST(KeySequence, SingleStepHeldKey) {
  History h;
  h.Hold(0, 0, 5);
  EXPECT_FALSE(Match({Pressed({kRight})}, 0, h.in));
  h.Hold(kDirRight, 0, 3);
  EXPECT_TRUE(Match({Pressed({kRight})}, 0, h.in));
  EXPECT_FALSE(Match({Pressed({kLeft})}, 0, h.in));
  // Mirrored step: right becomes left for a character facing left.
  sKeyStep m = Pressed({kLeft});
  m.mirror = true;
  EXPECT_TRUE(Match({m}, 0, h.in, true));
  EXPECT_FALSE(Match({m}, 0, h.in, false));
}

TEST(KeySequence, HoldLengthsAndModes) {
  History h;
  h.Hold(0, 0, 4);
  // Right and button bit 1 held together for 5 updates, so a hold range of 3..5 matches and 3..4
  // does not.
  h.Hold(kDirRight, 1, 5);
  sKeyStep s = Pressed({kRight});
  s.anyHold = false;
  s.minHold = 3;
  s.maxHold = 5;
  EXPECT_TRUE(Match({s}, 0, h.in));
  s.maxHold = 4;
  EXPECT_FALSE(Match({s}, 0, h.in));
  // Mode 1: one of left / button 1 is enough; mode 2: exactly one.
  EXPECT_TRUE(Match({Pressed({kLeft, kButton1}, 1)}, 0, h.in));
  // Right and button 1 are both held, which is two, not exactly one; left with button 1 gives
  // exactly one.
  EXPECT_FALSE(Match({Pressed({kRight, kButton1}, 2)}, 0, h.in));
  EXPECT_TRUE(Match({Pressed({kLeft, kButton1}, 2)}, 0, h.in));
  // A released key needs at least one update of release.
  sKeyStep rel;
  rel.keys[kLeft] = 2;
  // Left was never held in this history, so it reads as released.
  EXPECT_TRUE(Match({rel}, 0, h.in));
}

TEST(KeySequence, DownThenRightWithGaps) {
  const std::vector<sKeyStep> steps{Pressed({kDown}), Pressed({kRight})};
  for (int pause = 0; pause <= 6; ++pause) {
    History h;
    h.Hold(0, 0, 10);
    h.Hold(kDirDown, 0, 4);
    h.Hold(0, 0, pause);
    h.Hold(kDirRight, 0, 2);
    // With a gap of 4, pauses of 0 to 4 frames still match and 5 or 6 do not; a gap of 0 allows
    // only no pause.
    EXPECT_EQ(Match(steps, 4, h.in), pause <= 4) << "pause " << pause;
    EXPECT_EQ(Match(steps, 0, h.in), pause == 0) << "pause " << pause;
  }
}

TEST(KeySequence, WrongOrderFails) {
  History h;
  h.Hold(0, 0, 10);
  h.Hold(kDirRight, 0, 3);
  h.Hold(kDirDown, 0, 3);
  EXPECT_FALSE(Match({Pressed({kDown}), Pressed({kRight})}, 4, h.in));
  EXPECT_TRUE(Match({Pressed({kRight}), Pressed({kDown})}, 0, h.in));
}

TEST(KeySequence, StoredStepsWithFewerKeysIgnoreTheRest) {
  sKeyStep s;
  // Only the given positions are set; the rest stay 0.
  SetKeyStates(s, {0, 0, 1});  // only three positions stored: right pressed
  EXPECT_EQ(s.keys[2], 1);
  for (size_t i = 3; i < s.keys.size(); ++i) EXPECT_EQ(s.keys[i], 0);
  SetKeyStates(s, std::vector<uint8_t>(40, 2));  // extra positions and odd values
  EXPECT_EQ(s.keys[18], 2);
  // A state of 7 is not kept: position 0 reads 0 afterwards.
  SetKeyStates(s, {7});
  EXPECT_EQ(s.keys[0], 0);
}

TEST(KeySequence, LongHistoriesStayInsideTheRunLists) {
  History h;
  // One hundred one-frame runs alternating right and down, so forty steps reach far back through
  // the history; the expected result is a plain false.
  for (int i = 0; i < 100; ++i) h.Hold(i % 2 ? kDirDown : kDirRight, 0, 1);
  std::vector<sKeyStep> steps(40, Pressed({kDown}));
  EXPECT_FALSE(Match(steps, 100, h.in));
}
