#include "sound/sound_effects.h"

#include <algorithm>
#include <memory>

#include "base/report.h"
#include "base/safe_at.h"
#include "base/text_codec.h"
#include "sound/mixer.h"
#include "sound/wave_file.h"

std::vector<sSoundEntry> BuildSoundList(const std::vector<std::string>& systemSounds,
                                        const std::vector<std::string>& databaseSounds) {
  std::vector<sSoundEntry> list(17);
  for (size_t i = 0; i < list.size() && i < systemSounds.size(); ++i) list[i].file = systemSounds[i];
  for (size_t i = 1; i < databaseSounds.size(); ++i) list.push_back({databaseSounds[i], 1, 0});
  return list;
}

void cSoundEffects::LoadSoundList(const std::filesystem::path& root, const std::vector<sSoundEntry>& list,
                                  int volume) {
  if (m_Slots.size() < list.size()) m_Slots.resize(list.size());
  if (!m_pMixer) return;
  for (size_t i = 0; i < list.size(); ++i) {
    SESLOT& slot = m_Slots[i];
    if (!slot.buffers.empty()) continue;
    const sSoundEntry& e = list[i];
    // An unnamed entry is a sound the game does not have: silent, not an error.
    if (e.file.empty()) continue;
    sWaveFormat format;
    std::string data;
    if (!LoadWave(root, e.file, format, data)) {
      WriteReportText(SjisToUtf8(e.file) + " の読み込みに失敗しました！");
      continue;
    }
    auto pcm = std::make_shared<const sPcm>(WaveToPcm(format, data));
    // Copy counts of 0 or less would leave a slot that can never play.
    // A count from the database past any sensible number of overlapping copies is cut.
    const int count = std::clamp(e.count, 1, kMaxSoundCopies);
    const int v = std::clamp(volume != 0 ? volume : e.volume, -10000, 0);
    slot.name = e.file;
    slot.count = count;
    slot.next = 0;
    for (int c = 0; c < count; ++c) {
      slot.buffers.push_back(m_pMixer->AddBuffer(pcm, v));
      slot.volumes.push_back(v);
    }
  }
}

void cSoundEffects::PlaySE(int number, bool loop) {
  // The number is checked with or without a device, so whether a run has sound never
  // changes how it ends.
  if (m_Slots.empty()) return;
  SESLOT& slot = SafeAt(m_Slots, number);
  if (!m_pMixer || slot.buffers.empty()) return;
  if (slot.next < 0 || slot.next >= static_cast<int>(slot.buffers.size())) slot.next = 0;
  m_pMixer->Play(slot.buffers[static_cast<size_t>(slot.next)], loop);
  slot.next = (slot.next + 1) % static_cast<int>(slot.buffers.size());
}

int cSoundEffects::SetSEVolume(int slotNumber, int buffer, int volume, bool relative) {
  if (!m_pMixer || slotNumber < 0 || static_cast<size_t>(slotNumber) >= m_Slots.size()) return 0;
  SESLOT& slot = m_Slots[static_cast<size_t>(slotNumber)];
  if (buffer < 0 || static_cast<size_t>(buffer) >= slot.buffers.size()) return 0;
  int& current = slot.volumes[static_cast<size_t>(buffer)];
  const long long want = relative ? static_cast<long long>(current) + volume : volume;
  current = static_cast<int>(std::clamp<long long>(want, -10000, 0));
  m_pMixer->SetVolume(slot.buffers[static_cast<size_t>(buffer)], current);
  return current;
}

void cSoundEffects::StopAll() {
  if (!m_pMixer) return;
  for (const SESLOT& s : m_Slots)
    for (int b : s.buffers) m_pMixer->Stop(b);
}
