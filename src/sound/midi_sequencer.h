#pragma once
// The sequencer: a merged song's events at exact sample positions at 44,100 Hz (the
// tempo map applied in integers), played in blocks, looping at the end back to the start
// with all notes off.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound/midi_file.h"

class IMidiOut {
 public:
  virtual ~IMidiOut() = default;
  virtual void Event(const sMidiSong& song, const sMidiEvent& e) = 0;
  virtual void AllNotesOff() = 0;
  // Renders `frames` frames of what the events so far made.
  virtual void Run(int frames) = 0;
};

class cMidiSequencer {
 public:
  cMidiSequencer(std::shared_ptr<const sMidiSong> song, bool loop);
  // Plays `frames` frames: events fall between runs at their sample positions.
  void Play(IMidiOut& out, int frames);
  void Rewind() {
    m_nPos = 0;
    m_nNext = 0;
    m_bEnded = false;
  }
  bool Ended() const { return m_bEnded; }
  // The sample position of event i (for tests and the golden lists).
  uint64_t SampleOf(size_t i) const { return m_Samples[i]; }
  const sMidiSong& Song() const { return *m_pSong; }
  uint64_t Position() const { return m_nPos; }
  int Loops() const { return m_nLoops; }

 private:
  std::shared_ptr<const sMidiSong> m_pSong;
  std::vector<uint64_t> m_Samples;
  bool m_bLoop;
  bool m_bEnded = false;
  uint64_t m_nPos = 0;
  size_t m_nNext = 0;
  int m_nLoops = 0;
};
