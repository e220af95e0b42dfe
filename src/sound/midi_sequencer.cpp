#include "sound/midi_sequencer.h"

#include "sound/mix_format.h"

cMidiSequencer::cMidiSequencer(std::shared_ptr<const sMidiSong> song, bool loop) :
    m_pSong(std::move(song)), m_bLoop(loop) {
  const sMidiSong& s = *m_pSong;
  m_Samples.reserve(s.events.size());
  // Time in microseconds x division, summed exactly; one division at the end.
  unsigned __int128 acc = 0;
  uint64_t segTick = 0;
  uint32_t tempo = kDefaultTempo;
  const unsigned __int128 denom = static_cast<unsigned __int128>(s.division > 0 ? s.division : 1) * 1000000u;
  for (const sMidiEvent& e : s.events) {
    const unsigned __int128 t = acc + static_cast<unsigned __int128>(e.tick - segTick) * tempo;
    m_Samples.push_back(static_cast<uint64_t>(t * kMixRate / denom));
    if (uint32_t nt = s.Tempo(e)) {
      acc = t;
      segTick = e.tick;
      tempo = nt;
    }
  }
}

void cMidiSequencer::Play(IMidiOut& out, int frames) {
  const sMidiSong& s = *m_pSong;
  bool restarted = false;
  if (m_bLoop && m_nNext >= s.events.size()) {
    // An empty song held back at the end of the last block starts again here.
    restarted = true;
    m_nPos = 0;
    m_nNext = 0;
  }
  while (frames > 0) {
    if (!m_bEnded) {
      while (m_nNext < s.events.size() && m_Samples[m_nNext] <= m_nPos) {
        const sMidiEvent& e = s.events[m_nNext++];
        if (!s.IsEnd(e)) {
          out.Event(s, e);
          continue;
        }
        out.AllNotesOff();
        // An empty song would restart forever within one block: once a block at most.
        if (m_bLoop && !(restarted && m_Samples.back() == 0)) {
          restarted = true;
          ++m_nLoops;
          m_nPos = 0;
          m_nNext = 0;
        } else {
          m_bEnded = !m_bLoop;
          if (m_bLoop) break;
        }
      }
    }
    int run = frames;
    if (!m_bEnded && m_nNext < s.events.size()) {
      const uint64_t gap = m_Samples[m_nNext] - m_nPos;
      if (gap < static_cast<uint64_t>(run)) run = static_cast<int>(gap);
    }
    out.Run(run);
    m_nPos += static_cast<uint64_t>(run);
    frames -= run;
  }
}
