#include "data/loop_expand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cmd {
  int8_t m_nFamily = 0;
  int8_t m_nType = 0;
  std::vector<int32_t> m_Params;
  char name = '?';
};

Cmd C(char n) { return Cmd{0, 1, {}, n}; }
Cmd Loop(int count, int len) { return Cmd{0, kFlowLoopType, {count, len}, 'L'}; }

std::string Names(const std::vector<Cmd>& v) {
  std::string s;
  for (const Cmd& c : v) s += c.name;
  return s;
}

}  // namespace

TEST(LoopExpansion, RepeatsTheBlockInPlace) {
  struct Case {
    std::vector<Cmd> in;
    std::string want;
  } cases[] = {
      {{Loop(3, 2), C('A'), C('B'), C('C')}, "ABABABC"},
      // The block is cut to what follows the loop.
      {{Loop(2, 10), C('A'), C('B')}, "ABAB"},
      // Counts below 2 insert nothing; the loop command goes either way.
      {{C('X'), Loop(1, 1), C('A')}, "XA"},
      {{Loop(0, 1), C('A')}, "A"},
      {{Loop(-5, 1), C('A')}, "A"},
      {{Loop(3, 0), C('A')}, "A"},
      {{C('A'), Loop(3, 1)}, "A"},
      // Nested: the inner loop is expanded in every copy of the outer block.
      {{Loop(2, 3), C('A'), Loop(2, 1), C('B'), C('C')}, "ABBABBC"},
  };
  for (auto& c : cases) {
    ExpandLoops(c.in);
    EXPECT_EQ(Names(c.in), c.want);
  }
}

TEST(LoopExpansion, ItemListsUseTheirOwnLoopType) {
  std::vector<Cmd> v{Cmd{1, kItemLoopType, {2, 1}, 'L'}, C('A'), Cmd{1, kFlowLoopType, {}, 'T'}};
  ExpandLoops(v);
  EXPECT_EQ(Names(v), "AAT");  // item type 39 is no loop
}

TEST(LoopExpansion, HugeRepeatCountsAreCappedWithAReportLine) {
  std::vector<Cmd> v{Loop(1000000000, 2), C('A'), Loop(1000000000, 1), C('B')};
  EXPECT_FALSE(ExpandLoops(v));
  EXPECT_LE(v.size(), kMaxExpandedCmds);
  for (const Cmd& c : v) EXPECT_FALSE(IsLoopCmd(c));
  // A loop that fits is still expanded.
  std::vector<Cmd> ok{Loop(65535, 1), C('A')};
  EXPECT_TRUE(ExpandLoops(ok));
  EXPECT_EQ(ok.size(), 65535u);
}
