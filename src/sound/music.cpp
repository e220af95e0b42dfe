/*
 * Maps music numbers to Ogg and MIDI file names and plays one of them on the mixer's single music
 * channel. The constructor seeds the five system numbers with both names and an undecided kind.
 * SetMusicFile later overwrites a number's names and kind by the file's extension. PlayMusic tries
 * Ogg, then MIDI, as the kind allows; each reads the file whole on the game thread and hands a
 * ready source to the mixer through SetMusic. m_nChannelKind, m_nOggChannel and m_bMidiLoaded
 * record which kind holds the channel, so each player silences it only when its own kind is there.
 */
#include "sound/music.h"

#include "base/report.h"
#include "base/text_codec.h"
#include "data/paths.h"
#include "sound/midi_synth.h"
#include "sound/mixer.h"
#include "sound/ogg_source.h"

// System numbers stay undecided with both names, so PlayMusic tries the .ogg first and falls back
// to the .mid of the same index.
const char* const kSystemMusicOgg[kSystemMusicCount] = {"bgm\\Title.ogg", "bgm\\WorldMap.ogg", "bgm\\Challenge.ogg",
                                                        "bgm\\Option.ogg", "bgm\\Stage.ogg"};
const char* const kSystemMusicMidi[kSystemMusicCount] = {"bgm\\Title.mid", "bgm\\WorldMap.mid", "bgm\\Challenge.mid",
                                                         "bgm\\Option.mid", "bgm\\Stage.mid"};

cMusic::cMusic(cMixer* mixer, std::filesystem::path root, std::function<std::shared_ptr<cMidiSynth>()> makeSynth) :
    m_pMixer(mixer), m_Root(std::move(root)), m_MakeSynth(std::move(makeSynth)) {
  for (int i = 0; i < kSystemMusicCount; ++i) {
    m_OggNames.push_back(kSystemMusicOgg[i]);
    m_MidiNames.push_back(kSystemMusicMidi[i]);
    m_Kinds.push_back(MUSIC_UNDECIDED);
  }
}

cMusic::~cMusic() = default;

// Grows all three tables together to n+1 entries, so index n is valid in each; new entries have
// empty names and an undecided kind, and a negative n changes nothing.
void cMusic::EnsureSize(int n) {
  if (n >= 0 && static_cast<size_t>(n) >= m_Kinds.size()) {
    m_OggNames.resize(static_cast<size_t>(n) + 1);
    m_MidiNames.resize(static_cast<size_t>(n) + 1);
    m_Kinds.resize(static_cast<size_t>(n) + 1, MUSIC_UNDECIDED);
  }
}

// A number outside the table reads as undecided instead of failing.
int cMusic::Kind(int n) const {
  return n >= 0 && static_cast<size_t>(n) < m_Kinds.size() ? m_Kinds[static_cast<size_t>(n)] : MUSIC_UNDECIDED;
}

bool cMusic::SetMusicFile(int n, const std::string& path) {
  if (n < 0) return false;
  EnsureSize(n);
  const size_t i = static_cast<size_t>(n);
  // The extension of the file name: a dot in a folder's name does not count.
  const std::string ext = GetExtension(path);
  // With no extension both names are cleared, so a later PlayMusic on n finds no file and ends in
  // StopMusic.
  if (ext.empty()) {
    m_OggNames[i].clear();
    m_MidiNames[i].clear();
    m_Kinds[i] = MUSIC_UNDECIDED;
    return false;
  }
  // PlayMidi accepts only the exact extension "mid", so the MIDI name is passed through
  // ReplaceExtension with that spelling.
  if (ext == "mid" || ext == "MID") {
    m_OggNames[i].clear();
    m_MidiNames[i] = ReplaceExtension(path, "mid");
    m_Kinds[i] = MUSIC_MIDI;
  } else if (ext == "ogg" || ext == "OGG") {
    m_OggNames[i] = path;
    m_MidiNames[i].clear();
    m_Kinds[i] = MUSIC_OGG;
  } else {
    m_OggNames[i] = path;
    m_MidiNames[i] = path;
    m_Kinds[i] = MUSIC_UNDECIDED;
  }
  return true;
}

bool cMusic::PlayOgg(const std::string& name, bool loop) {
  if (name.empty()) return false;
  // The channel is cleared only when Ogg holds it; m_nOggChannel drops to -1 before any failing
  // return, so OggPlaying is true only after a successful call.
  if (m_nOggChannel >= 0 && m_pMixer) m_pMixer->SetMusic(nullptr);
  m_nOggChannel = -1;
  if (!m_pMixer) return false;
  std::string bytes;
  auto path = ResolveProjectPath(m_Root, name);
  // Unlike the MIDI path, an unreadable file fails here without a report line.
  if (!path || !ReadMediaFile(*path, kMaxOggBytes, bytes)) return false;
  auto source = std::make_shared<cOggSource>(std::move(bytes), loop);
  // Bytes that are not Ogg Vorbis fail with the channel already silent.
  if (!source->Ok()) return false;
  m_pMixer->SetMusic(source);
  m_nOggChannel = 0;
  return true;
}

bool cMusic::PlayMidi(const std::string& name, bool loop) {
  // Every MIDI player goes (it was paused or playing).
  if (m_bMidiLoaded && m_nChannelKind == MUSIC_MIDI && m_pMixer) m_pMixer->SetMusic(nullptr);
  m_bMidiLoaded = false;
  const std::string ext = GetExtension(name);
  // Only the lowercase spelling passes; "MID" here returns false.
  if (ext != "mid") return false;
  if (!m_pMixer) return false;
  std::string bytes;
  auto path = ResolveProjectPath(m_Root, name);
  if (!path || !ReadMediaFile(*path, kMaxMidiBytes, bytes)) {
    WriteReportText("Midi " + SjisToUtf8(name) + " Create ファイルが開けません");
    return false;
  }
  auto song = std::make_shared<sMidiSong>();
  std::vector<std::string> lines;
  const bool ok = ReadMidi(bytes, SjisToUtf8(name), *song, &lines);
  for (const std::string& l : lines) WriteReportText(l);
  if (!ok) return false;
  // The synthesizer is made once, on the first MIDI play, and reused for every later song; one
  // that is not Ok stays in m_pSynth and fails each later call.
  if (!m_pSynth && m_MakeSynth) m_pSynth = m_MakeSynth();
  if (!m_pSynth || !m_pSynth->Ok()) return false;
  // The song is prepared on the game thread, so the rendering thread only receives a ready source.
  m_pSynth->Prepare(*song);
  m_pMixer->SetMusic(std::make_shared<cMidiSource>(m_pSynth, std::move(song), loop));
  m_bMidiLoaded = true;
  return true;
}

bool cMusic::PlayMusic(int /*channel*/, int n, bool loop, int stopMode, bool force) {
  if (!m_pMixer) return true;  // no device: nothing sounds, nothing fails
  // Without force the same number keeps playing where it is; a number that failed left m_nCurrent
  // at -1, so it is tried again.
  if (n == m_nCurrent && !force) return true;
  m_nCurrent = n;
  const int kind = Kind(n);
  // Out-of-range numbers give empty names, which make both players fail and end in StopMusic.
  const std::string ogg = n >= 0 && static_cast<size_t>(n) < m_OggNames.size() ? m_OggNames[static_cast<size_t>(n)] : "";
  const std::string midi = n >= 0 && static_cast<size_t>(n) < m_MidiNames.size() ? m_MidiNames[static_cast<size_t>(n)] : "";
  if (kind != MUSIC_MIDI) {
    // On success the Ogg source takes the channel from the MIDI song, which falls
    // silent at once whether it was to stop or pause (a paused song is never resumed:
    // the next MIDI music replaces it).
    (void)stopMode;
    if (PlayOgg(ogg, loop)) {
      m_nChannelKind = MUSIC_OGG;
      // The Ogg source replaced any MIDI song, so the flag is cleared to keep a later PlayMidi
      // from silencing the Ogg channel.
      m_bMidiLoaded = false;
      return true;
    }
  }
  // Reached for MIDI numbers, and for undecided numbers whose Ogg attempt failed.
  if (kind != MUSIC_OGG) {
    // The Ogg channel stops first.
    if (m_nOggChannel >= 0 && m_pMixer) m_pMixer->SetMusic(nullptr);
    m_nOggChannel = -1;
    if (PlayMidi(midi, loop)) {
      m_nChannelKind = MUSIC_MIDI;
      return true;
    }
  }
  // Both attempts failed: m_nCurrent becomes -1 so a repeat request for n is not skipped.
  m_nChannelKind = MUSIC_UNDECIDED;
  m_nCurrent = -1;
  StopMusic();
  return false;
}

void cMusic::StopMusic() {
  if (m_pMixer) m_pMixer->SetMusic(nullptr);
  m_nOggChannel = -1;
  m_bMidiLoaded = false;
  if (m_nChannelKind != MUSIC_UNDECIDED) m_nChannelKind = MUSIC_UNDECIDED;
}
