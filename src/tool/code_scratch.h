#pragma once
// A small stage for trying authors' code outside a game: the player, the character that
// runs the code ("my") and a second computer character in its target slot 1 ("tg",
// "tg1"); slots 2 to 4 are empty. Every character has 300 HP of 300 and 50 SP of 100;
// lives are unlimited and the stage has 10 stage variables and a time limit of 300.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cStageWorld;
class cFlowEngine;
class cChara;

class cCodeScratch {
 public:
  cCodeScratch();
  ~cCodeScratch();

  // "NAME=VALUE" as the code "NAME = VALUE" run by "my" (C1=5, my.hp=10, tg.v2=3, life=3;
  // "lives=N" also sets the remaining lives, which are otherwise unlimited). False, with
  // the reason, when it cannot be done.
  bool Set(const std::string& assignment, std::string& error);

  struct sResult {
    bool ok = false;
    int32_t value = 0;
    std::vector<std::string> trace;  // tokens, reductions, assignments, messages (UTF-8)
  };
  // Runs a code text (UTF-8; converted to Shift-JIS as stored in stages).
  sResult Run(const std::string& utf8Code, bool compat);

  cStageWorld& World();
  cFlowEngine& Engine();
  cChara& Runner();
  cChara& Target();

 private:
  struct sImpl;
  std::unique_ptr<sImpl> m_p;
};
