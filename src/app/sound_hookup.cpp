#include "app/sound_hookup.h"

#include <cstdio>
#include <vector>

#include "app/player_config.h"
#include "base/file_util.h"
#include "base/report.h"
#include "data/database.h"
#include "data/paths.h"
#include "data/player_files.h"
#include "data/system_data.h"
#include "platform/platform.h"
#include "sound/sound_system.h"

namespace {
template <class T>
std::vector<std::string> FileNames(const std::filesystem::path& root, int list, const std::vector<T>& fallback) {
  std::vector<std::string> names;
  cRecordListFile<T> file;
  auto path = ResolveProjectPath(root, DatabasePath(list));
  const std::vector<T>& entries = path && file.LoadFile(*path) ? file.m_List : fallback;
  for (const T& e : entries) names.push_back(e.m_File);
  return names;
}
}  // namespace

cGameSoundRun::cGameSoundRun(IPlatform& platform, const PlayerOptions& o, bool headless) :
    m_Platform(platform), m_Options(o) {
  const std::filesystem::path root = o.projectDir;
  sSoundSetup setup;
  setup.projectDir = root;
  // A headless run has no sound card: it renders only when its audio is written out.
  m_bCapture = headless && !o.audioOut.empty();
  setup.device = !headless || m_bCapture;
  setup.soundFont = ChooseSoundFont(o.soundFont, LoadPlayerConfig(root, false).soundFont);
  setup.soundLog = o.soundLog;
  // The player's options (read before the sound starts): effect volume and music switch.
  setup.seLevel = OptionData().m_nVolume;
  setup.musicOn = OptionData().m_nMusic != 0;
  // The system sounds' names, from the project's system data.
  std::vector<std::string> systemSounds = SystemData().m_SoundFiles;
  if (auto path = ResolveProjectPath(root, "data\\System.dat")) {
    cSystemData sys;
    if (sys.LoadFile(*path)) systemSounds = sys.m_SoundFiles;
  }
  const std::vector<sSoundEntry> list =
      BuildSoundList(systemSounds, FileNames(root, DB_SOUND, Database().m_Sounds));
  m_pSound = std::make_unique<cSoundSystem>(&platform, setup, list);
  m_pSound->SetMusicFiles(FileNames(root, DB_BGM, Database().m_Bgms));
  SetGameSound(m_pSound.get());
  // Start-up starts the title music ("bgm\Title.ogg", falling back to the .mid) before
  // any stage: a stage played directly replaces it only when its own music differs, so
  // a stage with music 0 keeps it.
  m_pSound->PlaySystemMusic(0);
}

cGameSoundRun::~cGameSoundRun() {
  SetGameSound(nullptr);
  m_pSound.reset();
}

void cGameSoundRun::AfterFrame() {
  if (!m_bCapture) return;
  auto* headless = dynamic_cast<cHeadlessPlatform*>(&m_Platform);
  if (!headless) return;
  const std::vector<int16_t> block = headless->PullAudio(kSamplesPerGameFrame);
  m_Captured.insert(m_Captured.end(), block.begin(), block.end());
}

bool cGameSoundRun::Finish() {
  if (!m_bCapture) return true;
  if (!WriteFileAtomically(m_Options.audioOut, MakeWaveImage(m_Captured))) {
    std::fprintf(stderr, "vessorin: cannot write %s\n", m_Options.audioOut.c_str());
    return false;
  }
  return true;
}
