#pragma once
// Ogg Vorbis music decoded from memory (the file is read whole on the game thread, so
// the rendering thread never touches a file). Looping is gapless: the decoder seeks
// back inside the same block. A file whose comments give LOOPSTART (and LOOPLENGTH), in
// samples, loops back to LOOPSTART instead of the beginning.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/mixer.h"

// Larger files are refused.
constexpr size_t kMaxOggBytes = 64u << 20;

class cOggSource : public IMusicSource {
 public:
  // Takes the file's bytes; Ok() is false when they are not Ogg Vorbis.
  cOggSource(std::string bytes, bool loop);
  ~cOggSource() override;
  bool Ok() const { return m_bOpen; }
  void Render(int16_t* out, int frames) override;
  int64_t LoopStart() const { return m_nLoopStart; }
  int64_t LoopEnd() const { return m_nLoopEnd; }
  int Rate() const { return m_nRate; }

 private:
  struct sImpl;
  // Decodes up to `frames` frames at the file's rate; 0 at the end.
  int Decode(int16_t* out, int frames);
  std::unique_ptr<sImpl> m_p;
  std::string m_Bytes;
  size_t m_nRead = 0;
  bool m_bOpen = false, m_bLoop = false, m_bEnded = false;
  int m_nRate = 44100, m_nChannels = 2;
  int64_t m_nLoopStart = 0, m_nLoopEnd = -1;  // -1: the end of the file
  int64_t m_nDecoded = 0;                     // frames decoded since the start
  // Resampling state (files not at 44,100 Hz).
  std::vector<int16_t> m_Src;
  uint64_t m_nStep = 0, m_nFrac = 0;
  int16_t m_Prev[2] = {0, 0}, m_Cur[2] = {0, 0};
  bool m_bHaveCur = false;
};
