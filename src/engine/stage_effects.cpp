// The stage's character effects, screen effect and screen colour as play state.
#include "data/database.h"
#include "engine/stage_world.h"

const sPreparedEffects* cStageWorld::Effects() {
  // The effect tables are built from the database on the first call and cached; later calls return
  // the same table.
  if (!m_pEffects) m_pEffects = PrepareEffects(Database().m_CharaEffects, Database().m_ScrEffects);
  return m_pEffects.get();
}

void cStageWorld::StartCharaEffect(cChara& c, int number, int mode, int repeat) {
  StartEffectRun(c.m_Effect, Effects(), false, number, mode, repeat);
}

void cStageWorld::StartScreenEffect(int number, int mode, int repeat) {
  StartEffectRun(m_ScreenEffect, Effects(), true, number, mode, repeat);
}

void cStageWorld::AdvanceEffects() {
  const sPreparedEffects* t = Effects();
  // Players' effects are advanced but never lead to deletion here.
  for (auto& p : m_Players)
    if (!p->m_bRemove) AdvanceEffectRun(p->m_Effect, t);
  for (auto& c : m_Charas) {
    if (c->m_bRemove) continue;
    const bool finished = AdvanceEffectRun(c->m_Effect, t);
    // A character that is dead and defeated is deleted only on the sub-step its effect run reports
    // finished.
    if (finished && c->m_bDead && c->m_bDefeated) DeleteChara(*c);
  }
  AdvanceEffectRun(m_ScreenEffect, t);
  AdvanceScreenColour(m_ScreenColour);
}
