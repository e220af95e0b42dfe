#pragma once
// The mixer: effect buffers and one music channel, rendered on request into 16-bit
// stereo at 44,100 Hz. It knows no device: the platform's audio callback (or a headless
// run, one game frame of samples after each frame) asks it for samples.
//
// Threads: the game thread queues requests (play, stop, volume, music change) and
// commits them once a frame; the rendering thread takes committed batches at the start
// of a render, without ever waiting for the game thread. Music sources that leave the
// channel go back to the game thread to be freed, so nothing is freed while it renders
// and no file is touched while rendering.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/mix_format.h"

// A music source renders stereo samples; it owns whatever it decodes from (in memory).
class IMusicSource {
 public:
  virtual ~IMusicSource() = default;
  // Writes `frames` stereo frames (silence once it has ended).
  virtual void Render(int16_t* out, int frames) = 0;
  // Called on the rendering thread when the source leaves the channel or is paused:
  // hanging notes fall silent.
  virtual void Silence() {}
};

class cMixer {
 public:
  cMixer();
  ~cMixer();
  cMixer(const cMixer&) = delete;
  cMixer& operator=(const cMixer&) = delete;

  // --- Game thread ---
  // A buffer holding the samples (shared by the copies of one sound); its number.
  int AddBuffer(std::shared_ptr<const sPcm> pcm, int volume);
  // Stops the buffer, rewinds it and plays it.
  void Play(int buffer, bool loop);
  void Stop(int buffer);
  void SetVolume(int buffer, int volume);  // hundredths of a decibel, -10000..0
  // Replaces the music channel's source (null: silence). The old one is silenced.
  void SetMusic(std::shared_ptr<IMusicSource> source);
  void PauseMusic(bool paused);
  // The player's own hold on the output, outside the game's requests: kOutputMuted
  // mixes as usual and sends silence (fast-forward), kOutputFrozen sends silence and
  // advances nothing, so music resumes where it stood (the player's pause). Any thread.
  enum eOutput { kOutputNormal = 0, kOutputMuted = 1, kOutputFrozen = 2 };
  void SetOutput(eOutput mode) { m_nOutput.store(mode, std::memory_order_relaxed); }
  eOutput Output() const { return static_cast<eOutput>(m_nOutput.load(std::memory_order_relaxed)); }
  // Hands the frame's requests to the rendering side and frees the music sources it
  // gave back.
  void Commit();

  // --- Rendering thread ---
  // Applies the committed batches, then mixes `frames` stereo frames into `out`.
  void Render(int16_t* out, int frames);

  // Rendering side's view, for tests (call only while nothing renders).
  struct sVoiceView {
    bool playing = false, loop = false;
    size_t position = 0;
    int32_t gain = 0;
  };
  sVoiceView Voice(int buffer) const;
  bool HasMusic() const { return m_pMusic != nullptr; }
  // Game thread: how many times the music channel was given a source (or silence).
  int MusicChanges() const { return m_nMusicChanges; }

 private:
  struct sRequest {
    enum Kind : uint8_t { ADD, PLAY, STOP, VOLUME, MUSIC, PAUSE } kind = PLAY;
    int buffer = 0;
    int value = 0;
    bool flag = false;
    std::shared_ptr<const sPcm> pcm;
    std::shared_ptr<IMusicSource> music;
  };
  struct sVoice {
    std::shared_ptr<const sPcm> pcm;
    size_t position = 0;
    int32_t gain = 32768;
    bool playing = false, loop = false;
    bool listed = false;  // in m_Active
  };
  void Apply(sRequest& r);

  // Game thread.
  std::vector<sRequest> m_Pending;
  int m_nBuffers = 0;
  int m_nMusicChanges = 0;
  // Shared, under m_Mutex (the rendering side only tries it).
  std::mutex m_Mutex;
  std::vector<std::vector<sRequest>> m_Committed;
  std::vector<std::shared_ptr<IMusicSource>> m_Retired;
  std::atomic<int> m_nOutput{kOutputNormal};
  // Rendering thread.
  std::vector<sVoice> m_Voices;
  std::vector<int> m_Active;
  std::shared_ptr<IMusicSource> m_pMusic;
  bool m_bMusicPaused = false;
  std::vector<std::vector<sRequest>> m_Taking;
  std::vector<std::shared_ptr<IMusicSource>> m_RetiredLocal;
  std::vector<int32_t> m_Acc;
  std::vector<int16_t> m_MusicBuf;
};
