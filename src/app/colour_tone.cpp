#include "app/colour_tone.h"

#include "data/player_files.h"
#include "graphics/image_effects.h"
#include "scenes/mode_flow.h"

bool StartColourTone(const std::string& projectDir) {
  // A tone that fails to load keeps the table shown so far; the next change tries again.
  SetOptionApplier([projectDir] { DDLoadToneTable(OptionData().m_nTone, projectDir); });
  return DDLoadToneTable(OptionData().m_nTone, projectDir);
}

void StopColourTone() { SetOptionApplier(nullptr); }
