// Stage files: any input loads or is refused cleanly; a stage that loads comes back
// unchanged through write/read and through the JSON form, and the later steps of
// loading for play (normalising, the player search, the sub-step settings) hold on it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/stage_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cStageLoadOptions tool;
  tool.requirePlayer = false;
  cStage s;
  if (!LoadStageBytes(bytes, "fuzz", s, tool).ok()) return 0;
  const std::string once = s.SaveBytes();
  cStage again;
  if (!LoadStageBytes(once, "fuzz", again, tool).ok() || again.SaveBytes() != once) std::abort();
  Json j;
  again.ToJson(j);
  cStage fromJson;
  std::string err;
  if (!fromJson.FromJson(Json::parse(j.dump()), err) || fromJson.SaveBytes() != once) std::abort();

  cDefLimits limits;
  limits.animeSets = 2;
  limits.charaEffects = 3;
  limits.effects = 2;
  limits.sounds = 4;
  limits.charaBmps = 1;
  limits.commonBlocks = limits.commonCharas = limits.commonItems = 2;
  s.Normalise(limits);
  (void)s.FindPlayer();
  cHitCheck h = HitCheckFromLevel(s.m_Header.m_nHitCheckLevel);
  if (h.subSteps < 1 || h.subSteps > 10) std::abort();
  return 0;
}
