/*
 * Builds and owns the game's sound: a mixer attached to the platform's audio callback (or none),
 * the effects and music built over that mixer pointer, and a log of requests. Game-thread requests
 * go to cSoundEffects or cMusic, which queue them in the mixer. EndFrame commits them together and
 * counts frames, and the log stamps each line with that count. The constructor commits once
 * itself, so the loaded effect buffers reach the rendering side before the first frame ends.
 */
#include "sound/sound_system.h"

#include "base/report.h"
#include "base/safe_at.h"
#include "platform/platform.h"
#include "sound/midi_synth.h"

namespace {
cSoundSystem* g_Sound = nullptr;
// Null when there is no platform, no device is asked for, or OpenAudio fails; the callback holds a
// raw mixer pointer, which stays valid until the destructor closes audio.
std::unique_ptr<cMixer> MakeMixer(IPlatform* platform, bool device) {
  if (!platform || !device) return nullptr;
  auto mixer = std::make_unique<cMixer>();
  cMixer* m = mixer.get();
  if (!platform->OpenAudio(kMixRate, kMixChannels, [m](int16_t* out, int frames) { m->Render(out, frames); })) {
    WriteReport("DS_Init失敗！");
    return nullptr;
  }
  return mixer;
}
}  // namespace

cSoundSystem* GameSound() { return g_Sound; }
void SetGameSound(cSoundSystem* sound) { g_Sound = sound; }

std::string ChooseSoundFont(const std::string& option, const std::string& setting) {
  if (!option.empty()) return option;
  if (!setting.empty()) return setting;
  return kDefaultSoundFont;
}

// Example: n 3 while 3 plays gives false; a continuing start with keep 0 gives true.
bool StageStartsMusic(int n, int keep, bool continuing, int playing) {
  if (continuing && keep == 0) return true;
  return n != playing;
}

cSoundSystem::cSoundSystem(IPlatform* platform, const sSoundSetup& setup, const std::vector<sSoundEntry>& soundList) :
    m_pPlatform(platform),
    m_pMixer(MakeMixer(platform, setup.device)),
    m_Effects(m_pMixer.get()),
    m_Music(m_pMixer.get(), setup.projectDir,
            [font = ChooseSoundFont(setup.soundFont, "")] { return std::make_shared<cMidiSynth>(font); }),
    m_bMusicOn(setup.musicOn) {
  if (!setup.soundLog.empty()) {
    m_Log.open(setup.soundLog, std::ios::out | std::ios::trunc);
    if (!m_Log) WriteReport("sound log: cannot write %s", setup.soundLog.c_str());
  }
  // The clamped level indexes SE_VOLUME_TABLE: level 5 gives -500, and 15 is cut to 10, which
  // gives 0 and keeps each sound's own volume.
  const int level = setup.seLevel < 0 ? 0 : (setup.seLevel > 10 ? 10 : setup.seLevel);
  m_Effects.LoadSoundList(setup.projectDir, soundList, SE_VOLUME_TABLE[static_cast<size_t>(level)]);
  if (m_pMixer) m_pMixer->Commit();
}

cSoundSystem::~cSoundSystem() {
  // The device stops calling the mixer before anything it renders is freed.
  if (m_pMixer && m_pPlatform) m_pPlatform->CloseAudio();
  if (g_Sound == this) g_Sound = nullptr;
}

void cSoundSystem::Log(const std::string& what) {
  // Each line is the frame number and the request, flushed at once.
  if (m_Log.is_open()) m_Log << m_nFrame << ' ' << what << '\n' << std::flush;
}

void cSoundSystem::PlaySound(int number) {
  Log("sound " + std::to_string(number));
  m_Effects.PlaySE(number);
}

void cSoundSystem::ChangeMusic(int slot, int number, bool loop) {
  // The stage music is remembered even with music switched off.
  if (slot == 4) m_nStageMusic = number;
  if (!m_bMusicOn) return;
  if (number == 0) {
    Log("stop");
    m_Music.StopMusic();
    return;
  }
  Log("music " + std::to_string(number));
  // The database file becomes music number `slot`, overwriting that system number's names; force
  // makes a new file play on the same slot.
  m_Music.SetMusicFile(slot, SafeAt(m_MusicFiles, number));
  m_Music.PlayMusic(0, slot, loop, 0, true);
}

void cSoundSystem::PlaySystemMusic(int slot) {
  if (!m_bMusicOn) return;
  Log("music system " + std::to_string(slot));
  m_Music.PlayMusic(0, slot, true, 0, true);
}

void cSoundSystem::StopMusic() {
  Log("stop");
  m_Music.StopMusic();
}

// Commit comes before the count rises, so requests logged with frame N reach the mixer at the end
// of frame N.
void cSoundSystem::EndFrame() {
  if (m_pMixer) m_pMixer->Commit();
  ++m_nFrame;
}
