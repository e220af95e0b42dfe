#pragma once
// The sizes of a database's lists, as stored indexes are repaired against them. The
// common palette's sizes are not the database's and stay unknown here.
#include "data/database.h"
#include "data/flow_records.h"

inline cDefLimits DatabaseLimits(const cDatabase& db) {
  cDefLimits limits;
  limits.animeSets = static_cast<int>(db.m_AnimeSets.size());
  limits.charaEffects = static_cast<int>(db.m_CharaEffects.size());
  limits.effects = static_cast<int>(db.m_Effects.size());
  limits.sounds = static_cast<int>(db.m_Sounds.size());
  limits.charaBmps = static_cast<int>(db.m_CharaBmps.size());
  return limits;
}
