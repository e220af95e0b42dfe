// The commands that start a character effect, start the screen effect and set the
// screen colour. What they start is play state (engine/effect_runs.h); the stage
// drawing shows it.
#include "engine/flow_runtime.h"

namespace {
int32_t Param(const std::vector<int32_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }
}  // namespace

void cFlowEngine::EffectCommand(cStageWorld& w, cChara& c, const std::vector<int32_t>& p, int type) {
  switch (type) {
    case 30:
      // A defeated character plays its defeat effect to the end; nothing replaces it.
      // Its death flows run before it is marked dead, so the defeat itself is asked too.
      if (!c.m_bDead && !c.m_bDefeated) w.StartCharaEffect(c, Param(p, 0), Param(p, 1), Param(p, 2));
      break;
    case 31: w.StartScreenEffect(Param(p, 0), Param(p, 1), Param(p, 2)); break;
    case 33: {
      std::array<int32_t, 8> v{};
      for (size_t i = 0; i < v.size(); ++i) v[i] = Param(p, i);
      SetScreenColour(w.m_ScreenColour, v);
      break;
    }
    default: break;
  }
}
