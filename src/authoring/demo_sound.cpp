/*
 * Builds the demo's audio as file images held in memory. Glide, Tone and Thump synthesise mono
 * samples at 22050 Hz by appending to a caller's vector, so an effect is several calls in a row,
 * and MakeWaveBytes wraps the result as WAV. Line assembles MIDI events into raw track strings,
 * and MakeMidiBytes frames those tracks as a Standard MIDI File. The title loop is synthesised at
 * 44100 Hz stereo and passed through EncodeOggVorbis to libvorbis. Nothing is random: the noise
 * uses a fixed seed, so every call returns identical bytes.
 */
#include "authoring/demo_sound.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace {
// Little-endian, as RIFF fields are.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
// Big-endian, as MIDI chunk fields are.
void PutBe32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;

// A square wave gliding from f0 to f1 with a linear fade, `seconds` long.
void Glide(std::vector<int16_t>& out, double f0, double f1, double seconds, double amp) {
  const int n = static_cast<int>(seconds * kRate);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    // Phase accumulates the current frequency, so the pitch slides without jumps; fmod below keeps
    // the high half of each cycle.
    phase += (f0 + (f1 - f0) * t) / kRate;
    const double sq = std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0;
    // The amplitude falls linearly from amp to zero over the sound.
    out.push_back(static_cast<int16_t>(sq * amp * (1.0 - t) * 32767));
  }
}

void Tone(std::vector<int16_t>& out, double f, double seconds, double amp) {
  const int n = static_cast<int>(seconds * kRate);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    // With a fixed frequency the phase can be computed from i directly; the same linear fade
    // applies.
    out.push_back(static_cast<int16_t>(std::sin(2 * kPi * f * i / kRate) * amp * (1.0 - t) * 32767));
  }
}

// A falling thump with a little noise from a fixed sequence (the same bytes every time).
void Thump(std::vector<int16_t>& out) {
  // Fixed seed, so the noise is the same on every call.
  uint32_t x = 12345;
  const int n = kRate / 6;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    // Linear congruential step; bits 16 to 30 give 0 to 32767, mapped below to about -1 to 1.
    x = x * 1103515245u + 12345u;
    const double noise = static_cast<double>((x >> 16) & 0x7FFF) / 16384.0 - 1.0;
    phase += (180.0 - 120.0 * t) / kRate;
    const double v = 0.7 * std::sin(2 * kPi * phase) + 0.3 * noise * (1.0 - t);
    // Pitch falls from 180 to 60 Hz over a sixth of a second while the noise share and the overall
    // level fade.
    out.push_back(static_cast<int16_t>(v * (1.0 - t) * 0.8 * 32767));
  }
}

std::string Delta(int delta) {
  std::string s;
  uint32_t v = static_cast<uint32_t>(delta);
  char buf[5];  // a 32-bit value takes at most five 7-bit groups
  int k = 0;
  // MIDI variable-length quantity: 7 bits per byte, low group first into buf, and every group but
  // the last written gets the continuation bit; for example, 240 becomes 0x81 0x70.
  buf[k++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) buf[k++] = static_cast<char>(0x80 | (v & 0x7F));
  while (k > 0) s.push_back(buf[--k]);
  return s;
}
std::string NoteOn(int delta, int ch, int note, int vel) {
  std::string s = Delta(delta);
  s.push_back(static_cast<char>(0x90 | ch));
  s.push_back(static_cast<char>(note));
  s.push_back(static_cast<char>(vel));
  return s;
}
// A line of notes (0 = rest), each `len` ticks, on channel `ch`.
std::string Line(int ch, const std::vector<int>& notes, int len, int vel) {
  std::string s;
  int wait = 0;
  for (int n : notes) {
    if (n == 0) {
      // Rests only lengthen the wait before the next note-on.
      wait += len;
      continue;
    }
    s += NoteOn(wait, ch, n, vel);
    // The note-off comes len - 10 ticks after the note-on, and the next event waits 10, so every
    // note spans exactly len ticks.
    s += Delta(len - 10) + static_cast<char>(0x80 | ch) + static_cast<char>(n) + static_cast<char>(0);
    wait = 10;
  }
  if (wait) s += Delta(wait) + std::string("\xFF\x01\x00", 3);  // a silent text event keeps the rest
  return s;
}
}  // namespace

std::string MakeWaveBytes(const std::vector<int16_t>& mono, int rate, int bits) {
  const int bytesPer = bits == 8 ? 1 : 2;
  const uint32_t dataBytes = static_cast<uint32_t>(mono.size()) * static_cast<uint32_t>(bytesPer);
  std::string s = "RIFF";
  // RIFF size counts everything after its first 8 bytes, including a pad byte when the data length
  // is odd.
  Put32(s, 36 + dataBytes + (dataBytes & 1));
  s += "WAVEfmt ";
  Put32(s, 16);
  // Format tag 1 (PCM), then 1 channel.
  Put16(s, 1);
  Put16(s, 1);
  Put32(s, static_cast<uint32_t>(rate));
  // Byte rate and block align are rate * bytesPer and bytesPer, because the data is mono.
  Put32(s, static_cast<uint32_t>(rate * bytesPer));
  Put16(s, static_cast<uint16_t>(bytesPer));
  Put16(s, static_cast<uint16_t>(bits));
  s += "data";
  Put32(s, dataBytes);
  for (int16_t v : mono) {
    // 8-bit WAV is unsigned, so the top byte is offset by 128.
    if (bits == 8) s.push_back(static_cast<char>((v >> 8) + 128));
    else Put16(s, static_cast<uint16_t>(v));
  }
  if (dataBytes & 1) s.push_back('\0');
  return s;
}

const char* DemoSoundPath(int sound) {
  static const char* const kPaths[DEMO_SOUND_COUNT] = {"wave\\jump.wav", "wave\\stomp.wav", "wave\\coin.wav",
                                                       "wave\\clear.wav"};
  // Numbers outside the list give an empty path.
  return sound >= 0 && sound < DEMO_SOUND_COUNT ? kPaths[sound] : "";
}

std::string DemoSoundBytes(int sound) {
  std::vector<int16_t> s;
  switch (sound) {
    case DEMO_SOUND_JUMP:
      Glide(s, 300, 900, 0.18, 0.35);
      break;
    case DEMO_SOUND_STOMP:
      Thump(s);
      break;
    case DEMO_SOUND_COIN:
      Tone(s, 988, 0.07, 0.5);
      Tone(s, 1319, 0.25, 0.5);
      break;
    // DEMO_SOUND_CLEAR and any other number get the rising fanfare.
    default:
      for (double f : {523.25, 659.25, 783.99, 1046.5}) Tone(s, f, 0.15, 0.5);
      Tone(s, 1046.5, 0.6, 0.5);
      break;
  }
  return MakeWaveBytes(s, kRate);
}

std::string DemoTitleOggBytes() {
  // Four chords of eight arpeggiated eighths at 120 bpm: eight seconds, looping cleanly.
  const double chords[4][3] = {{261.63, 329.63, 392.0}, {220.0, 261.63, 329.63},
                               {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}};
  // kStep is 11025 frames, a quarter second, so 32 notes last eight seconds.
  constexpr int kOggRate = 44100, kStep = kOggRate / 4;
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(kStep) * 32 * 2);
  for (int bar = 0; bar < 4; ++bar)
    for (int n = 0; n < 8; ++n) {
      // Notes 3 to 5 of each bar rise an octave over the chord's three tones.
      const double f = chords[bar][n % 3] * (n >= 3 && n < 6 ? 2.0 : 1.0);
      double phase = 0;
      for (int i = 0; i < kStep; ++i) {
        phase += f / kOggRate;
        const double env = 1.0 - 0.7 * i / kStep;
        const double v = (std::fmod(phase, 1.0) < 0.5 ? 0.18 : -0.18) * env;
        const int16_t s = static_cast<int16_t>(v * 32767);
        // Each sample is pushed twice, giving interleaved stereo with equal channels.
        out.push_back(s);
        out.push_back(s);
      }
    }
  return EncodeOggVorbis(out, kOggRate);
}

std::string MakeMidiBytes(int format, int division, const std::vector<std::string>& tracks) {
  std::string s = "MThd";
  PutBe32(s, 6);
  s.push_back(0);
  s.push_back(static_cast<char>(format));
  s.push_back(static_cast<char>((tracks.size() >> 8) & 0xFF));
  s.push_back(static_cast<char>(tracks.size() & 0xFF));
  s.push_back(static_cast<char>((division >> 8) & 0xFF));
  s.push_back(static_cast<char>(division & 0xFF));
  for (const std::string& t : tracks) {
    // Each track ends with a zero delta and the end-of-track meta event.
    const std::string body = t + std::string("\x00\xFF\x2F\x00", 4);
    s += "MTrk";
    PutBe32(s, static_cast<uint32_t>(body.size()));
    s += body;
  }
  return s;
}

std::string DemoTuneBytes() {
  constexpr int q = 240;  // ticks per quarter note
  // Tempo 140 bpm: 428571 microseconds a quarter note.
  std::string tempo = std::string("\x00\xFF\x51\x03", 4) + static_cast<char>(0x06) + static_cast<char>(0x89) +
                      static_cast<char>(0x1B);
  std::string melody = std::string("\x00\xC0\x50", 3);  // square lead
  melody += Line(0, {72, 76, 79, 76, 77, 74, 72, 0, 72, 76, 79, 84, 83, 79, 77, 0,
                     76, 77, 79, 81, 79, 77, 76, 74, 72, 74, 76, 72, 67, 0, 72, 0},
                 q / 2 * 2, 96);
  std::string bass = std::string("\x00\xC1\x26", 3);  // synth bass
  bass += Line(1, {48, 48, 55, 55, 53, 53, 55, 55, 48, 48, 55, 55, 53, 55, 48, 0}, q * 2, 100);
  std::string drums;
  std::vector<int> beat;
  for (int bar = 0; bar < 8; ++bar)
    for (int n : {36, 42, 38, 42}) beat.push_back(n);
  drums += Line(9, beat, q, 90);
  return MakeMidiBytes(1, q, {tempo, melody, bass, drums});
}

std::string EncodeOggVorbis(const std::vector<int16_t>& stereo, int rate, const std::vector<std::string>& comments) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Returns an empty string when libvorbis rejects the rate or quality.
  if (vorbis_encode_init_vbr(&vi, 2, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "vessorin");
  for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  auto flush = [&](bool force) {
    ogg_page og;
    while ((force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) != 0) {
      out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
      out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    }
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  // The three header packets are forced out before any audio, so audio pages start after them.
  flush(true);
  // Samples are interleaved left and right; an odd final sample is dropped.
  const size_t frames = stereo.size() / 2;
  size_t at = 0;
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flush(false);
      }
    }
  };
  while (at < frames) {
    const size_t n = std::min<size_t>(4096, frames - at);
    float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
      // Samples are scaled from 16-bit to floats in [-1, 1).
      buf[0][i] = stereo[2 * (at + i)] / 32768.0f;
      buf[1][i] = stereo[2 * (at + i) + 1] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
    at += n;
  }
  // Writing zero samples marks the end of the stream, so the last drain yields the final packets
  // and the forced flush emits the last partial page.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  flush(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}
