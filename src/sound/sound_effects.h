#pragma once
// Sound effects: the sound list loaded into the mixer's buffers, several copies of each
// so that an effect overlaps itself, played round-robin. Without a mixer (no device)
// every operation does nothing and the game runs silent.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

class cMixer;

// Attenuation by the option's sound-effect level 0..10, in hundredths of a decibel.
constexpr std::array<int, 11> SE_VOLUME_TABLE = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};

// More copies of one sound than can ever be heard at once.
constexpr int kMaxSoundCopies = 64;

// One entry of the sound list: a project path (Shift-JIS), its copy count and volume.
struct sSoundEntry {
  std::string file;
  int count = 1;
  int volume = 0;
};

struct SESLOT {
  std::string name;
  std::vector<int> buffers;  // the mixer's buffer numbers; empty until loaded
  int count = 0;
  int next = 0;
  std::vector<int> volumes;  // per buffer, hundredths of a decibel
};

class cSoundEffects {
 public:
  // `mixer` may be null: no device.
  explicit cSoundEffects(cMixer* mixer) : m_pMixer(mixer) {}

  // Loads every slot not loaded yet. `volume` 0 keeps each sound's own volume; any other
  // value is set on every buffer instead.
  void LoadSoundList(const std::filesystem::path& root, const std::vector<sSoundEntry>& list, int volume);
  // Plays sound-list entry `number`; a number outside the list is a checked-access error
  // and plays entry 0.
  void PlaySE(int number, bool loop = false);
  // Sets a buffer's volume (relative: added to its current one), clamped to -10000..0;
  // returns the volume set (0 when the slot has no such buffer).
  int SetSEVolume(int slot, int buffer, int volume, bool relative);
  void StopAll();

  const std::vector<SESLOT>& Slots() const { return m_Slots; }

 private:
  cMixer* m_pMixer;
  std::vector<SESLOT> m_Slots;
};

// The sound list of a project: the 17 system sounds of the system data, then database
// sounds 1 and up (database sound 0 stands for no sound).
std::vector<sSoundEntry> BuildSoundList(const std::vector<std::string>& systemSounds,
                                        const std::vector<std::string>& databaseSounds);
