#pragma once
// FluidSynth as the synthesizer only: no audio driver, no thread of its own, one core.
// Our sequencer feeds it events at their sample positions and takes its float output,
// which we convert (so no dither draws from a random generator).
//
// One synthesizer with its soundfont serves every song (the soundfont takes a while to
// open); the music channel plays one song at a time, so songs take turns with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/midi_sequencer.h"
#include "sound/mixer.h"

struct _fluid_synth_t;
struct _fluid_hashtable_t;

// The General MIDI soundfont Debian installs.
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

class cMidiSynth {
 public:
  // Opens the soundfont; Ok() is false (with a report line) when it cannot.
  explicit cMidiSynth(const std::string& soundFont);
  ~cMidiSynth();
  cMidiSynth(const cMidiSynth&) = delete;
  cMidiSynth& operator=(const cMidiSynth&) = delete;
  bool Ok() const { return m_pSynth && m_nFont >= 0; }

  // Game thread: loads the samples of every instrument the song asks for, so that a
  // program change while rendering reads no file.
  void Prepare(const sMidiSong& song);

  // Rendering thread.
  void Event(const sMidiSong& song, const sMidiEvent& e);
  void AllNotesOff();
  void Reset();
  void Render(int16_t* out, int frames);

 private:
  _fluid_hashtable_t* m_pSettings = nullptr;
  _fluid_synth_t* m_pSynth = nullptr;
  int m_nFont = -1;
  std::vector<float> m_Left, m_Right;
};

// A song on the music channel.
class cMidiSource : public IMusicSource, private IMidiOut {
 public:
  cMidiSource(std::shared_ptr<cMidiSynth> synth, std::shared_ptr<const sMidiSong> song, bool loop);
  void Render(int16_t* out, int frames) override;
  void Silence() override;
  const cMidiSequencer& Sequencer() const { return m_Seq; }

 private:
  void Event(const sMidiSong& song, const sMidiEvent& e) override { m_pSynth->Event(song, e); }
  void AllNotesOff() override { m_pSynth->AllNotesOff(); }
  void Run(int frames) override;
  std::shared_ptr<cMidiSynth> m_pSynth;
  cMidiSequencer m_Seq;
  bool m_bStarted = false;
  int16_t* m_pOut = nullptr;
};
