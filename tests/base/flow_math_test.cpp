/*
 * Tests flowmath's comparison, rounding percentage, clamped arithmetic and random range helpers
 * against fixed cases, including the 32-bit limits where plain int arithmetic would overflow.
 */
#include "base/flow_math.h"

#include <gtest/gtest.h>

#include <climits>

using namespace flowmath;

TEST(FlowMath, ComparisonOperators) {
  struct Case {
    int op;
    int64_t a, b;
    bool want;
  } cases[] = {
      {0, 5, 5, true},   {0, 5, 6, false},  {1, 5, 6, true},   {1, 5, 5, false},
      {2, 5, 5, true},   {2, 4, 5, false},  {3, 5, 5, true},   {3, 6, 5, false},
      {4, 6, 5, true},   {4, 5, 5, false},  {5, 4, 5, true},   {5, 5, 5, false},
      // Multiples: operand 0 counts as "is a multiple"; negative values by magnitude.
      {6, 7, 0, true},   {7, 7, 0, false},  {6, -6, 3, true},  {7, -6, 3, false},
      {6, -7, 3, false}, {7, -7, 3, true},  {6, 6, -3, true},  {6, INT32_MIN, -1, true},
      {6, INT32_MIN, 2, true}, {7, 0, 5, false}, {8, 1, 1, false}, {-1, 1, 1, false},
  };
  // Ops 0 to 5 are ==, !=, >=, <=, >, <; 6 tests "is a multiple" and 7 its negation; unknown ops
  // such as 8 and -1 give false.
  for (const Case& c : cases) EXPECT_EQ(Compare(c.op, c.a, c.b), c.want) << c.op << " " << c.a << " " << c.b;
}

TEST(FlowMath, PercentRoundsHalvesAwayFromZero) {
  EXPECT_EQ(PercentOf(25, 200), 50);
  EXPECT_EQ(PercentOf(1, 50), 1);    // 0.5 -> 1
  EXPECT_EQ(PercentOf(-1, 50), -1);  // -0.5 -> -1
  EXPECT_EQ(PercentOf(1, 49), 0);
  // INT32_MAX squared needs 64 bits, and the result is returned unclamped.
  EXPECT_EQ(PercentOf(INT32_MAX, INT32_MAX), (int64_t{INT32_MAX} * INT32_MAX + 50) / 100);
}

TEST(FlowMath, OperationsStayDefinedAndClamped) {
  // INT_MIN / -1 and INT_MIN % -1 are the mathematical values, then clamped.
  EXPECT_EQ(Operate(4, INT32_MIN, -1, INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(Operate(5, INT32_MIN, -1, -10, 10), 0);
  // Division and remainder by zero leave the value.
  EXPECT_EQ(Operate(4, 7, 0, -100, 100), 7);
  EXPECT_EQ(Operate(5, 7, 0, -100, 100), 7);
  // A product beyond the range lands on the bound of its sign.
  EXPECT_EQ(Operate(3, 100000, 100000, -640, 640), 640);
  EXPECT_EQ(Operate(3, -100000, 100000, -640, 640), -640);
  EXPECT_EQ(Operate(3, INT32_MAX, INT32_MAX, -999999, 999999), 999999);
  EXPECT_EQ(Operate(6, 3, 50, -10, 10), 2);  // 1.5 -> 2
  EXPECT_EQ(Operate(0, 3, 500, 0, 255), 255);
  // The result falls below INT32_MIN before clamping, so it lands on the lower bound instead of
  // wrapping.
  EXPECT_EQ(Operate(2, -5, INT32_MAX, INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(FlowMath, RandomRangeSwapsBoundsAndCoversWholeInts) {
  for (int r = 0; r < 20; ++r) {
    int64_t v = RandomIn(5, 1, r);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 5);
  }
  // The bounds arrive swapped; the raw value is taken modulo the span from the low bound, so 0
  // gives 1 and 4 gives 5.
  EXPECT_EQ(RandomIn(5, 1, 0), 1);
  EXPECT_EQ(RandomIn(5, 1, 4), 5);
  // The span of all 32-bit ints is 2^32, wider than the raw value, so 32767 is added unchanged to
  // INT32_MIN.
  EXPECT_EQ(RandomIn(INT32_MIN, INT32_MAX, 32767), int64_t{INT32_MIN} + 32767);
}
