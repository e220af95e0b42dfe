// Any byte string as authors' code, in both readings, against a scratch stage: the
// reader and the evaluator stay inside their data, whatever the nesting or the numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/random.h"
#include "engine/expression.h"
#include "engine/flow_runtime.h"
#include "engine/stage_world.h"
#include "tool/code_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One scratch stage for the run: its variables and statuses carry over, as in a game.
  static cCodeScratch* scratch = new cCodeScratch;
  if (size < 1) return 0;
  const bool compat = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  GameRandom().Seed(data[0]);
  cCodeProgram program(text);
  sCodeContext ctx;
  ctx.world = &scratch->World();
  ctx.engine = &scratch->Engine();
  ctx.self = &scratch->Runner();
  ctx.compat = compat;
  bool ok = false;
  EvaluateCode(program, ctx, ok);
  // A defeated target comes back, so later inputs still reach every object.
  if (scratch->Target().m_bRemove || scratch->World().Player()->m_nHp <= 0) {
    delete scratch;
    scratch = new cCodeScratch;
  }
  return 0;
}
