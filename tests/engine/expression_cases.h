#pragma once
// Cases of authors' code with what they leave behind, run by the engine's test and again
// through vessorin-tool eval-code, which must print the same.
#include <optional>
#include <string>
#include <vector>

namespace code_cases {

struct sCase {
  const char* text;
  std::vector<std::string> sets;  // eval-code --set before the run
  bool compat;
  bool ok;                       // the code ran to its end
  std::optional<int> value;      // the text's value
  std::optional<int> c1, c2;     // common variables 1 and 2 afterwards
  std::optional<int> hp = {};    // the runner's HP afterwards
};

inline const std::vector<sCase>& Cases() {
  static const std::vector<sCase> k = {
      // Precedence: * / % before + - before =, and groups first.
      {"C1 = 2 + 3 * 4", {}, false, true, 14, 14, {}},
      {"C1 = (2 + 3) * 4", {}, false, true, 20, 20, {}},
      {"C1 = (1 + (2 * (3 + 4)))", {}, false, true, 15, 15, {}},
      {"C1 = 10 - 4 - 3", {}, false, true, 3, 3, {}},
      {"C1 = 7 / 2 + 7 % 3", {}, false, true, 4, 4, {}},
      {"C1 = -7 / 2 C2 = -7 % 2", {}, false, true, -1, -3, -1},
      // Every operand is read before anything is assigned.
      {"C1 = 2 C2 = C1 + 1", {"C1=7"}, false, true, 8, 2, 8},
      // One word: reads C1, assigns nothing.
      {"C1=5", {"C1=3"}, false, true, 3, 3, {}},
      {"C2 = -5", {}, false, true, -5, {}, -5},
      {"C2 = 0 - 5", {}, false, true, -5, {}, -5},
      // Division by zero stops the code, inside a group as well: C1 keeps its value.
      {"C1 = 7 / 0", {"C1=9"}, false, false, 0, 9, {}},
      {"C1 = (7 / 0)", {"C1=9"}, false, false, 0, 9, {}},
      {"(C2 = 1) C1 = 5 % 0", {"C1=9"}, false, false, 0, 9, 1},
      // Clamped assignments; arithmetic wraps in 32 bits, literals saturate.
      {"C1 = 5000000", {}, false, true, 999999, 999999, {}},
      {"C1 = 2147483647 + 1", {}, false, true, -999999, -999999, {}},
      {"C1 = -2147483647 - 1 C2 = (-2147483647 - 1) / -1", {}, false, true, -999999, -999999, -999999},
      {"C1 = (-2147483647 - 1) % -1", {"C1=4"}, false, true, 0, 0, {}},
      {"C1 = 99999999999999999999 - 2147483647", {}, false, true, 0, 0, {}},
      {"C1 = 65536 * 65536 + 3", {}, false, true, 3, 3, {}},
      // Statuses keep their ranges.
      {"hp = 999999", {"my.hp=10"}, false, true, 300, {}, {}, 300},
      {"hp = 999999 C1 = hp", {"my.hp=10"}, false, true, 10, 10, {}, 300},
      {"z = 100", {}, false, true, 7, {}, {}},
      {"imp = -100", {}, false, true, -20, {}, {}},
      {"cid = -5", {}, false, true, 0, {}, {}},
      // A lower maximum lowers the life with it, but a life of 0 stays 0.
      {"mhp = 50", {}, false, true, 50, {}, {}, 50},
      {"mhp = 0", {"my.hp=0"}, false, true, 1, {}, {}, 0},
      {"tg.hp = 0 C1 = tg.hp", {}, false, true, 300, 300, {}},
      {"C1 = tg1.v1 + pl.hp", {"tg.v1=4"}, false, true, 304, 304, {}},
      // rand draws one number between its bounds, either order.
      {"C1 = rand(6, 6)", {}, false, true, 6, 6, {}},
      {"C1 = rand(1)", {"C1=2"}, false, false, 0, 2, {}},
      {"C1 = rand(1, 2", {"C1=2"}, false, false, 0, 2, {}},
      // Only an empty argument is left out: spaces read as 0, so this has two arguments.
      {"C1 = rand(0,  )", {}, false, true, 0, 0, {}},
      // An empty target slot stops the code without a word.
      {"tg2.hp = 0", {}, false, false, 0, {}, {}},
      {"C1 = 1 C2 = tg3.hp", {}, false, false, 0, 0, 0},
      {"C1 = 4 tg2. C2 = 1", {}, false, false, 0, 0, 0},
      // Lives: unlimited reads 0 and stays unlimited.
      {"life = 5 C1 = life", {}, false, true, 0, 0, {}},
      {"life = 5 C1 = life", {"lives=3"}, false, true, 3, 3, {}},
      {"life = life + 1 C1 = life", {"lives=3"}, false, true, 3, 3, {}},
      {"score = 500000 * 3", {}, false, true, 999999, {}, {}},
      // The compatibility switch keeps the right operand: 1 + 2 is 3, then 2 + 3 is 5, and
      // the assignment takes the first result.
      {"C1 = 1 + 2 + 3", {}, false, true, 6, 6, {}},
      {"C1 = 1 + 2 + 3", {}, true, true, 3, 3, {}},
      {"1 + 2 + 3", {}, true, true, 5, {}, {}},
      // Refused: nothing written anywhere.
      {"5 = 3", {}, false, false, 0, {}, {}},
      {"C1 = C2 = 3", {"C2=8"}, false, false, 0, 8, 8},
      {"C5000 = 1", {}, false, false, 0, {}, {}},
      {"S10 = 1 C1 = 1", {}, false, false, 0, 0, {}},
      {"sys.hp = 1", {}, false, false, 0, {}, {}},
      {"C1 = + 2", {"C1=6"}, false, false, 0, 6, {}},
      {"C1 = 2 +", {"C1=6"}, false, false, 0, 6, {}},
      {"+", {}, false, false, 0, {}, {}},
      {"foo.hp = 1", {}, false, false, 0, {}, {}},
      // An unknown object after a token is dropped: the operand is the runner's.
      {"C1 = foo.v1", {"v1=12"}, false, true, 12, 12, {}},
      {"C1 = ((2 + 3)", {}, false, false, 0, {}, {}},
      // A name that is no function is a word like any other: read as 0.
      {"C1 = max(2, 3)", {}, false, true, 0, 0, {}},
      {"C1 = 3", {}, false, true, 3, 3, {}},
      {"", {}, false, true, 0, {}, {}},
  };
  return k;
}

}  // namespace code_cases
