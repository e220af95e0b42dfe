/*
 * Decodes Ogg Vorbis from a byte string held by the source and renders it as 44,100 Hz stereo for
 * the mixer. The constructor opens libvorbisfile over m_Bytes through in-memory read, seek and
 * tell callbacks that share the offset m_nRead, then reads the rate, the channel count and the
 * LOOPSTART/LOOPLENGTH comments. Render passes Decode's frames straight through at 44,100 Hz, or
 * resamples them one output frame at a time by linear interpolation. Decode handles looping, the
 * loop end and stream errors; once it sets m_bEnded, every later render is silence.
 */
#include "sound/ogg_source.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct cOggSource::sImpl {
  OggVorbis_File vf{};
};

namespace {
// Copies at most what remains after the offset and returns whole items; a zero item size returns
// 0.
size_t ReadCb(void* dst, size_t size, size_t count, void* user) {
  auto* self = static_cast<std::pair<const std::string*, size_t*>*>(user);
  const std::string& b = *self->first;
  size_t& at = *self->second;
  const size_t want = size * count;
  const size_t n = std::min(want, b.size() - at);
  std::memcpy(dst, b.data() + at, n);
  at += n;
  return size ? n / size : 0;
}
// A target outside 0..size is refused with -1 and leaves the offset where it was.
int SeekCb(void* user, ogg_int64_t offset, int whence) {
  auto* self = static_cast<std::pair<const std::string*, size_t*>*>(user);
  const int64_t size = static_cast<int64_t>(self->first->size());
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(*self->second) : size;
  int64_t to = base + offset;
  if (to < 0 || to > size) return -1;
  *self->second = static_cast<size_t>(to);
  return 0;
}
long TellCb(void* user) {
  auto* self = static_cast<std::pair<const std::string*, size_t*>*>(user);
  return static_cast<long>(*self->second);
}
// Gives -1 for a missing, empty, non-numeric or negative tag: "44100" gives 44100, "abc" gives -1.
int64_t CommentNumber(vorbis_comment* vc, const char* tag) {
  if (!vc) return -1;
  char* v = vorbis_comment_query(vc, tag, 0);
  if (!v || !*v) return -1;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  if (end == v || n < 0) return -1;
  return n;
}
}  // namespace


cOggSource::cOggSource(std::string bytes, bool loop) : m_p(std::make_unique<sImpl>()), m_Bytes(std::move(bytes)), m_bLoop(loop) {
  // The pair points at this object's own members, so the callbacks read m_Bytes and advance
  // m_nRead.
  auto* handle = new std::pair<const std::string*, size_t*>(&m_Bytes, &m_nRead);
  ov_callbacks cb{ReadCb, SeekCb, [](void* u) -> int {
                    delete static_cast<std::pair<const std::string*, size_t*>*>(u);
                    return 0;
                  },
                  TellCb};
  if (ov_open_callbacks(handle, &m_p->vf, nullptr, 0, cb) != 0) {
    delete handle;
    return;
  }
  vorbis_info* info = ov_info(&m_p->vf, -1);
  // An unusable header is cleared and m_bOpen stays false, so Ok() is false and Render gives
  // silence.
  if (!info || info->channels < 1 || info->rate < 1) {
    ov_clear(&m_p->vf);
    return;
  }
  m_bOpen = true;
  m_nRate = static_cast<int>(info->rate);
  m_nChannels = info->channels;
  const int64_t total = ov_pcm_total(&m_p->vf, -1);
  vorbis_comment* vc = ov_comment(&m_p->vf, -1);
  const int64_t start = CommentNumber(vc, "LOOPSTART");
  const int64_t length = CommentNumber(vc, "LOOPLENGTH");
  // Example: total 1000, start 200, length 500 gives loop end 700; a length of 900 leaves the end
  // at -1, looping from 200 at the file's end.
  if (start >= 0 && total > 0 && start < total) {
    m_nLoopStart = start;
    if (length > 0 && start + length <= total) m_nLoopEnd = start + length;
  }
  // Source frames per output frame in 32.32 fixed point: 22,050 Hz gives 2^31, half a source frame
  // per output frame.
  m_nStep = (static_cast<uint64_t>(m_nRate) << 32) / 44100u;
}

cOggSource::~cOggSource() {
  if (m_bOpen) ov_clear(&m_p->vf);
}

int cOggSource::Decode(int16_t* out, int frames) {
  int done = 0;
  int restarts = 0, errors = 0;
  while (done < frames && !m_bEnded) {
    int want = frames - done;
    // A loop's end bounds only a looping play; played once, the file runs to its end.
    if (m_bLoop && m_nLoopEnd >= 0 && m_nDecoded + want > m_nLoopEnd) want = static_cast<int>(std::max<int64_t>(0, m_nLoopEnd - m_nDecoded));
    float** pcm = nullptr;
    int section = 0;
    // A want of 0 at the loop end is treated like the stream's end.
    long got = want > 0 ? ov_read_float(&m_p->vf, &pcm, want, &section) : 0;
    if (got < 0) {
      // A hole in the stream: decoding goes on after it; a stream that only gives
      // errors has ended.
      if (++errors > 16) m_bEnded = true;
      continue;
    }
    errors = 0;
    if (got == 0) {
      // The end (or the loop's end): back to the loop start without a gap.
      if (!m_bLoop || ++restarts > 1 || ov_pcm_seek(&m_p->vf, m_nLoopStart) != 0) {
        m_bEnded = true;
        break;
      }
      // The loop-end check counts again from the loop start.
      m_nDecoded = m_nLoopStart;
      continue;
    }
    restarts = 0;
    // A mono file feeds channel 0 to both sides; beyond two channels only the first two are used.
    const int right = m_nChannels > 1 ? 1 : 0;
    for (long i = 0; i < got; ++i) {
      out[2 * (done + i)] = FloatToSample(pcm[0][i]);
      out[2 * (done + i) + 1] = FloatToSample(pcm[right][i]);
    }
    done += static_cast<int>(got);
    m_nDecoded += got;
  }
  return done;
}

void cOggSource::Render(int16_t* out, int frames) {
  if (!m_bOpen) {
    std::fill(out, out + static_cast<ptrdiff_t>(frames) * 2, 0);
    return;
  }
  if (m_nRate == 44100) {
    // No resampling is needed; once the stream ends, the rest of the buffer is zero-filled.
    const int got = Decode(out, frames);
    std::fill(out + static_cast<ptrdiff_t>(got) * 2, out + static_cast<ptrdiff_t>(frames) * 2, 0);
    return;
  }
  // Other rates: linear interpolation between decoded frames, 32.32 fixed point.
  for (int o = 0; o < frames; ++o) {
    // Advances source frames until less than one frame of fraction remains; the first pass primes
    // Prev and Cur with the same frame without consuming any fraction.
    while (!m_bHaveCur || m_nFrac >= (1ull << 32)) {
      int16_t f[2] = {0, 0};
      // At the end the frame stays zero, so the output slides linearly down to silence.
      if (Decode(f, 1) == 0) {
        f[0] = f[1] = 0;
      }
      m_Prev[0] = m_bHaveCur ? m_Cur[0] : f[0];
      m_Prev[1] = m_bHaveCur ? m_Cur[1] : f[1];
      m_Cur[0] = f[0];
      m_Cur[1] = f[1];
      if (m_bHaveCur) m_nFrac -= (1ull << 32);
      m_bHaveCur = true;
    }
    // The top 16 bits of the fraction weight Cur: a fraction of 2^31 gives t 32768, halfway
    // between Prev and Cur.
    const int64_t t = static_cast<int64_t>(m_nFrac >> 16);
    for (int c = 0; c < 2; ++c)
      out[2 * o + c] = static_cast<int16_t>(m_Prev[c] + (((m_Cur[c] - m_Prev[c]) * t) >> 16));
    m_nFrac += m_nStep;
  }
}
