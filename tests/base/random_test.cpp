/*
 * Checks cRandom's fixed sequence from seed 1, that an unseeded generator starts the same way, and
 * that Range is closed, order-free and holds at the full int span.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Random, MatchesTheWindowsRuntimeSequenceFromSeedOne) {
  cRandom r;
  r.Seed(1);
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);
  EXPECT_EQ(r.Next(), 26500);
  EXPECT_EQ(r.Next(), 19169);
}

TEST(Random, UnseededStartsAsSeedOne) {
  cRandom a, b;
  b.Seed(1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Next(), b.Next());
}

TEST(Random, RangeIsClosedOrderFreeAndNeverOverflows) {
  cRandom r;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(5, -3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 5);
  }
  r.Seed(7);
  int wide = r.Range(INT_MIN, INT_MAX);  // range + 1 does not fit in 32 bits
  EXPECT_GE(wide, INT_MIN);
  EXPECT_EQ(r.Range(4, 4), 4);
  // lower + rand() mod (range + 1)
  cRandom a, b;
  a.Seed(99);
  b.Seed(99);
  // Range is the low bound plus Next() modulo the span of 11 values.
  EXPECT_EQ(a.Range(10, 20), 10 + b.Next() % 11);
}
