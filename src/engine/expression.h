#pragma once
// The authors' code of the code command: a line such as "C3 = my.hp * 2 + rand(1, 6)".
//
// A text is read once into a cCodeProgram and kept: groups "( )" and rand calls are
// worked first, left to right; then the words of the flat text are read (every operand
// takes its value before anything is assigned) and reduced, "* / %" before "+ -"
// before "=", always the leftmost operator of a level first. Because all reads come
// first, the order of the reductions depends only on where the operators stand, so it
// is worked out once when the text is read and an evaluation only reads the operands
// and replays it.
//
// Arithmetic is done in 64 bits and brought back to 32 (wrap-around for + - * / %, as
// authors' numbers have always wrapped); nothing is undefined for any input. Any error
// stops the whole evaluation at once, inside a group as well: what earlier statements
// assigned stays, nothing later is done.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cStageWorld;
class cFlowEngine;
class cChara;

struct sCodeText;

// A code text read once. Immutable after reading, so characters running the same text
// share one.
class cCodeProgram {
 public:
  explicit cCodeProgram(std::string_view text);
  ~cCodeProgram();
  cCodeProgram(const cCodeProgram&) = delete;
  cCodeProgram& operator=(const cCodeProgram&) = delete;

  const std::string& Text() const { return m_Text; }
  const sCodeText& Root() const { return *m_pRoot; }

 private:
  std::string m_Text;  // Shift-JIS, as stored
  std::unique_ptr<sCodeText> m_pRoot;
};

// Where an evaluation reads and writes, and who runs it.
struct sCodeContext {
  cStageWorld* world = nullptr;
  cFlowEngine* engine = nullptr;
  cChara* self = nullptr;
  // System-data member 47: a reduction keeps its right operand in the list.
  bool compat = false;
  // eval-code: every token, reduction, assignment and message as a line (UTF-8).
  std::vector<std::string>* trace = nullptr;
};

// Runs the program for ctx.self. False when an error stopped it. Characters other than
// the runner whose life it brought to 0 are defeated after the evaluation.
bool RunCodeProgram(const cCodeProgram& program, sCodeContext& ctx);
// Evaluates and returns the text's value (the last operation's result, or the last
// operand read when there is no operator); `ok` false when an error stopped it.
int32_t EvaluateCode(const cCodeProgram& program, sCodeContext& ctx, bool& ok);

// Groups nested deeper than this stop the code (with a report line).
constexpr int kCodeMaxDepth = 32;

// atoi with saturation: optional blanks, an optional sign, then digits; 0 when the text
// does not begin with a number; values beyond 32 bits give the nearer limit.
int32_t CodeAtoi(std::string_view s);
