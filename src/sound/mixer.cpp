/*
 * Mixes sound-effect buffers over one music source, with the game thread and the rendering thread
 * joined only by a request queue. Game-thread calls append requests to m_Pending, and Commit moves
 * that batch under the lock into m_Committed. Render takes the committed batches with try_lock,
 * applies them in order, then sums music and active voices in 32 bits and clamps to 16. Replaced
 * music sources pass back through m_RetiredLocal and m_Retired, so they are destroyed in Commit on
 * the game thread.
 */
#include "sound/mixer.h"

#include <algorithm>

cMixer::cMixer() {
  m_Voices.reserve(1024);
  m_Active.reserve(1024);
}

cMixer::~cMixer() = default;

int cMixer::AddBuffer(std::shared_ptr<const sPcm> pcm, int volume) {
  sRequest r;
  r.kind = sRequest::ADD;
  // The id is handed out before the render side sees the ADD. A later Play or SetVolume in the
  // same batch can name it, since requests apply in order.
  r.buffer = m_nBuffers++;
  r.value = volume;
  r.pcm = std::move(pcm);
  m_Pending.push_back(std::move(r));
  return m_nBuffers - 1;
}

void cMixer::Play(int buffer, bool loop) {
  sRequest r;
  r.kind = sRequest::PLAY;
  r.buffer = buffer;
  r.flag = loop;
  m_Pending.push_back(std::move(r));
}

void cMixer::Stop(int buffer) {
  sRequest r;
  r.kind = sRequest::STOP;
  r.buffer = buffer;
  m_Pending.push_back(std::move(r));
}

void cMixer::SetVolume(int buffer, int volume) {
  sRequest r;
  r.kind = sRequest::VOLUME;
  r.buffer = buffer;
  r.value = volume;
  m_Pending.push_back(std::move(r));
}

void cMixer::SetMusic(std::shared_ptr<IMusicSource> source) {
  sRequest r;
  r.kind = sRequest::MUSIC;
  r.music = std::move(source);
  ++m_nMusicChanges;
  m_Pending.push_back(std::move(r));
}

void cMixer::PauseMusic(bool paused) {
  sRequest r;
  r.kind = sRequest::PAUSE;
  r.flag = paused;
  m_Pending.push_back(std::move(r));
}

void cMixer::Commit() {
  std::vector<std::shared_ptr<IMusicSource>> retired;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Pending.empty()) m_Committed.push_back(std::move(m_Pending));
    retired.swap(m_Retired);
  }
  // The moved-from vector is cleared to leave it in a known empty state.
  m_Pending.clear();
  // Freed here, on the game thread, after the rendering side has let go.
}

void cMixer::Apply(sRequest& r) {
  if (r.kind == sRequest::MUSIC) {
    if (m_pMusic) {
      m_pMusic->Silence();
      m_RetiredLocal.push_back(std::move(m_pMusic));
    }
    m_pMusic = std::move(r.music);
    m_bMusicPaused = false;
    return;
  }
  if (r.kind == sRequest::PAUSE) {
    if (r.flag && !m_bMusicPaused && m_pMusic) m_pMusic->Silence();
    m_bMusicPaused = r.flag;
    return;
  }
  if (r.kind == sRequest::ADD) {
    // The voice list grows to hold the id.
    if (static_cast<size_t>(r.buffer) >= m_Voices.size()) m_Voices.resize(static_cast<size_t>(r.buffer) + 1);
    sVoice& v = m_Voices[static_cast<size_t>(r.buffer)];
    v.pcm = std::move(r.pcm);
    v.gain = GainFromHundredthsDb(r.value);
    return;
  }
  // Ids outside the list are ignored.
  if (r.buffer < 0 || static_cast<size_t>(r.buffer) >= m_Voices.size()) return;
  sVoice& v = m_Voices[static_cast<size_t>(r.buffer)];
  switch (r.kind) {
    case sRequest::PLAY:
      v.position = 0;
      v.loop = r.flag;
      // A PLAY of an empty buffer only rewinds it. The listed flag keeps each voice in m_Active at
      // most once.
      if (v.pcm && v.pcm->Frames() > 0) {
        v.playing = true;
        if (!v.listed) m_Active.push_back(r.buffer);
        v.listed = true;
      }
      break;
    case sRequest::STOP:
      // STOP only clears the flag; the voice leaves m_Active on the next render.
      v.playing = false;
      break;
    case sRequest::VOLUME:
      v.gain = GainFromHundredthsDb(r.value);
      break;
    default:
      break;
  }
}

void cMixer::Render(int16_t* out, int frames) {
  if (frames <= 0) return;
  // Never waits: a batch committed while the lock is busy is taken by the next render.
  if (m_Mutex.try_lock()) {
    m_Taking.swap(m_Committed);
    // Retired music sources move to the shared list under the lock, for Commit to free.
    for (auto& s : m_RetiredLocal) m_Retired.push_back(std::move(s));
    m_RetiredLocal.clear();
    m_Mutex.unlock();
    for (auto& batch : m_Taking)
      for (sRequest& r : batch) Apply(r);
    m_Taking.clear();
  }
  const size_t n = static_cast<size_t>(frames) * 2;
  const eOutput output = Output();
  // Frozen: music and voices do not advance at all.
  if (output == kOutputFrozen) {
    std::fill(out, out + n, static_cast<int16_t>(0));
    return;
  }
  if (m_Acc.size() < n) m_Acc.resize(n);
  int32_t* acc = m_Acc.data();
  if (m_pMusic && !m_bMusicPaused) {
    if (m_MusicBuf.size() < n) m_MusicBuf.resize(n);
    m_pMusic->Render(m_MusicBuf.data(), frames);
    const int16_t* m = m_MusicBuf.data();
    for (size_t i = 0; i < n; ++i) acc[i] = m[i];
  } else {
    std::fill(acc, acc + n, 0);
  }
  size_t kept = 0;
  for (size_t a = 0; a < m_Active.size(); ++a) {
    sVoice& v = m_Voices[static_cast<size_t>(m_Active[a])];
    if (!v.playing) {
      v.listed = false;
      continue;
    }
    const int16_t* src = v.pcm->samples.data();
    const size_t total = v.pcm->Frames();
    const int32_t g = v.gain;
    size_t done = 0;
    while (done < static_cast<size_t>(frames) && v.playing) {
      // A run ends at the buffer's end. A looping voice wraps to 0 and goes on in the same block.
      const size_t run = std::min(static_cast<size_t>(frames) - done, total - v.position);
      const int16_t* s = src + v.position * 2;
      int32_t* d = acc + done * 2;
      if (g == 32768) {
        for (size_t i = 0; i < run * 2; ++i) d[i] += s[i];
      } else if (g != 0) {
        // The gain is in 1/32768, hence the shift by 15. Example: a gain of 16384 turns a sample
        // of 1000 into 500.
        for (size_t i = 0; i < run * 2; ++i) d[i] += (s[i] * g) >> 15;
      }
      done += run;
      v.position += run;
      if (v.position >= total) {
        v.position = 0;
        if (!v.loop) v.playing = false;
      }
    }
    // Voices still playing are compacted in place, keeping their order.
    if (v.playing) m_Active[kept++] = m_Active[a];
    else v.listed = false;
  }
  m_Active.resize(kept);
  // Muted: music and voices have still advanced; only the output is zeroed.
  if (output == kOutputMuted) {
    std::fill(out, out + n, static_cast<int16_t>(0));
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = ClampSample(acc[i]);
}

cMixer::sVoiceView cMixer::Voice(int buffer) const {
  sVoiceView view;
  // An unknown id gives a default view.
  if (buffer < 0 || static_cast<size_t>(buffer) >= m_Voices.size()) return view;
  const sVoice& v = m_Voices[static_cast<size_t>(buffer)];
  view.playing = v.playing;
  view.loop = v.loop;
  view.position = v.position;
  view.gain = v.gain;
  return view;
}
