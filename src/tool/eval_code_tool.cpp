// vessorin-tool eval-code TEXT [--set NAME=VALUE ...] [--compat]: runs authors' code in a
// small scratch stage and shows how it was read: the tokens with the values they took,
// each reduction, each assignment, any message, then the value and the variables.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/random.h"
#include "engine/chara.h"
#include "engine/flow_runtime.h"
#include "engine/stage_world.h"
#include "tool/code_scratch.h"
#include "tool/tool.h"

namespace {

// Arguments of eval-code; sets are applied in the order given.
struct sEvalArgs {
  std::string text;
  std::vector<std::string> sets;
  bool compat = false;
  uint32_t seed = 1;
};

int RunEvalCode(const sEvalArgs& a) {
  // Seeding before the scratch stage is made and the code runs lets the same seed repeat the same
  // rand results.
  GameRandom().Seed(a.seed);
  cCodeScratch s;
  for (const std::string& set : a.sets) {
    std::string error;
    // The first assignment that cannot be set stops the command with exit 2 before any code runs.
    if (!s.Set(set, error)) {
      std::fprintf(stderr, "vessorin-tool: %s\n", error.c_str());
      return 2;
    }
  }
  // The trace lines are printed first, then whether the run finished or stopped, and the value it
  // gave.
  const cCodeScratch::sResult r = s.Run(a.text, a.compat);
  for (const std::string& line : r.trace) std::printf("%s\n", line.c_str());
  std::printf("result: %s\n", r.ok ? "ok" : "stopped");
  std::printf("value: %d\n", r.value);
  std::string vars;
  const cStageWorld& w = s.World();
  // Only non-zero variables are listed, e.g. " C1=20 S2=1"; when there are none, (all 0) is
  // printed.
  for (size_t i = 0; i < w.m_CommonVars.size(); ++i)
    if (w.m_CommonVars[i]) vars += " C" + std::to_string(i) + "=" + std::to_string(w.m_CommonVars[i]);
  for (size_t i = 0; i < w.m_StageVars.size(); ++i)
    if (w.m_StageVars[i]) vars += " S" + std::to_string(i) + "=" + std::to_string(w.m_StageVars[i]);
  std::printf("variables:%s\n", vars.empty() ? " (all 0)" : vars.c_str());
  // Prints hp and sp against their maxima and the eight v variables; removed or dead characters
  // are marked defeated.
  auto chara = [](const char* name, const cChara& c) {
    std::printf("%s: hp=%d/%d sp=%d/%d v1..v8=", name, c.m_nHp, c.m_Info.m_nMaxLife, c.m_nSp, c.m_Info.m_nMaxGauge);
    for (size_t i = 0; i < 8; ++i) std::printf("%s%d", i ? "," : "", c.m_Vars[i]);
    std::printf("%s\n", c.m_bRemove || c.m_bDead ? " (defeated)" : "");
  };
  chara("my", s.Runner());
  chara("tg", s.Target());
  // pl is printed only when the stage has a player.
  if (const cPlayerChara* p = s.World().Player()) chara("pl", *p);
  const int lives = s.Engine().m_nLives;
  // Lives at or above 999999 read as unlimited; scrlx and scrly are the auto speeds of cameras 0
  // and 1.
  std::printf("system: time=%d score=%d life=%s scrlx=%d scrly=%d\n", w.m_nTimer, w.m_nScore,
              lives >= 999999 ? "unlimited" : std::to_string(lives).c_str(), w.m_Camera[0].m_nAutoSpeed,
              w.m_Camera[1].m_nAutoSpeed);
  return 0;
}

std::function<int()> SetUpEvalCode(CLI::App& cmd) {
  auto a = std::make_shared<sEvalArgs>();
  cmd.add_option("TEXT", a->text, "the code, as an author writes it (UTF-8)")->required();
  cmd.add_option("--set", a->sets, "NAME=VALUE before the run (C1=5, S2=1, my.hp=10, tg.v1=3, score=100, lives=3)");
  cmd.add_flag("--compat", a->compat, "reduce as with the system data's compatibility switch on");
  cmd.add_option("--seed", a->seed, "seed of the game's random generator (default 1)");
  return [a] { return RunEvalCode(*a); };
}

const bool kReg = RegisterToolCommand("eval-code", "run authors' code in a scratch stage and show how it was read",
                                      SetUpEvalCode);

}  // namespace
