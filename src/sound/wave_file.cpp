/*
 * Reads RIFF WAVE images into a format record plus the raw bytes of their data chunk, and converts
 * those bytes into interleaved stereo 16-bit samples at the mix rate. LoadWave resolves and reads
 * the file, then hands it to ParseWave, and it writes only a non-empty refusal text to the report.
 * WaveToPcm works only from the format and bytes that ParseWave produced. Offsets are 64-bit, and
 * each chunk end is clamped to the RIFF limit, so sizes larger than the file shorten what is read.
 */
#include "sound/wave_file.h"

#include <algorithm>

#include "base/report.h"
#include "base/text_codec.h"
#include "data/paths.h"

namespace {
// Little-endian read; the caller must make sure four bytes exist at `at` (two for Le16). Each byte
// passes through uint8_t first, so a negative char cannot sign-extend into the high bits.
uint32_t Le32(std::string_view b, uint64_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, uint64_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

struct sChunk {
  uint64_t body = 0;  // offset of the chunk's data
  uint64_t size = 0;  // as stored
  uint64_t end = 0;   // where the next chunk starts (pad byte included), never past `limit`
};

// Finds chunk `id` among the chunks from `from` to `limit`. Offsets are 64-bit so a
// stored size near 4 GiB cannot wrap around.
bool FindChunk(std::string_view b, uint64_t from, uint64_t limit, std::string_view id, sChunk& out) {
  uint64_t at = from;
  while (at + 8 <= limit) {
    sChunk c;
    c.body = at + 8;
    c.size = Le32(b, at + 4);
    // An odd-sized body is followed by one pad byte: size 5 at body 20 gives end 26.
    c.end = c.body + c.size + (c.size & 1);
    if (c.end > limit) c.end = limit;
    if (b.substr(static_cast<size_t>(at), 4) == id) {
      out = c;
      return true;
    }
    // Skipped chunks advance by their clamped end, so a chunk cut off at `limit` ends the walk.
    at = c.end;
  }
  return false;
}

std::string Text(std::string_view name, const char* tail) { return SjisToUtf8(name) + tail; }
}  // namespace

bool ParseWave(std::string_view b, std::string_view name, sWaveFormat& f, std::string& data, std::string* report) {
  auto refuse = [&](const char* tail) {
    // A null tail is a silent refusal: the report becomes empty, and LoadWave then writes nothing.
    if (report) *report = tail ? Text(name, tail) : std::string();
    return false;
  };
  const uint64_t size = b.size();
  if (size < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE")
    return refuse(" の読み込みに失敗しました…\n不正なファイルです。");
  // The RIFF size counts from byte 8; a value reaching past the file is cut to the file's size.
  uint64_t riffEnd = 8 + static_cast<uint64_t>(Le32(b, 4));
  if (riffEnd > size) riffEnd = size;
  sChunk fmt;
  if (!FindChunk(b, 12, riffEnd, "fmt ", fmt)) return refuse(nullptr);
  const char* kBadFormat =
      " の読み込みに失敗しました…\n対応していない形式か、不正なwavファイルです。\n本ソフトではPCM形式のみ再生できます。";
  // Bytes of the fmt body that lie before the clamped end; fewer than the stored size means the
  // chunk is cut short.
  const uint64_t present = fmt.end - fmt.body;
  if (fmt.size >= 19 || present < fmt.size || fmt.size < 16) return refuse(kBadFormat);
  f.formatTag = Le16(b, fmt.body);
  f.channels = Le16(b, fmt.body + 2);
  f.rate = static_cast<int>(Le32(b, fmt.body + 4) & 0x7FFFFFFF);
  f.blockAlign = Le16(b, fmt.body + 12);
  f.bits = Le16(b, fmt.body + 14);
  if (f.formatTag != 1)
    return refuse(" の読み込みに失敗しました…\nPCM形式以外の形式です。\n本ソフトではPCM形式のみ再生できます。");
  if (f.channels == 0 || f.rate == 0 || (f.bits != 8 && f.bits != 16) || f.blockAlign != f.channels * f.bits / 8)
    return refuse(kBadFormat);
  sChunk dc;
  if (!FindChunk(b, fmt.end, riffEnd, "data", dc)) return refuse(nullptr);
  uint64_t n = dc.size;
  // Keeps only the bytes before the RIFF limit, then only whole frames: 10 bytes with blockAlign 4
  // keep 8.
  if (dc.body + n > riffEnd) n = riffEnd > dc.body ? riffEnd - dc.body : 0;
  n -= n % static_cast<uint64_t>(f.blockAlign);
  data.assign(b.substr(static_cast<size_t>(dc.body), static_cast<size_t>(n)));
  if (report) report->clear();
  return true;
}

bool LoadWave(const std::filesystem::path& root, std::string_view sjisPath, sWaveFormat& format, std::string& data) {
  std::string bytes;
  auto path = ResolveProjectPath(root, sjisPath);
  if (!path || !ReadMediaFile(*path, kMaxWaveBytes, bytes)) return false;
  std::string report;
  bool ok = ParseWave(bytes, sjisPath, format, data, &report);
  if (!ok && !report.empty()) WriteReportText(report);
  return ok;
}

sPcm WaveToPcm(const sWaveFormat& f, std::string_view data) {
  sPcm pcm;
  if (f.channels <= 0 || f.blockAlign <= 0 || f.rate <= 0) return pcm;
  size_t frames = data.size() / static_cast<size_t>(f.blockAlign);
  if (frames > kMaxWaveOutFrames) frames = static_cast<size_t>(kMaxWaveOutFrames);
  auto sample = [&](size_t frame, int ch) -> int32_t {
    const size_t at = frame * static_cast<size_t>(f.blockAlign) + static_cast<size_t>(ch) * (f.bits / 8);
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    if (f.bits == 8) return (static_cast<int32_t>(static_cast<uint8_t>(data[at])) - 128) * 256;
    return static_cast<int16_t>(Le16(data, at));
  };
  // A mono source feeds channel 0 to both output channels.
  const int right = f.channels > 1 ? 1 : 0;
  if (f.rate == kMixRate) {
    pcm.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      pcm.samples[2 * i] = static_cast<int16_t>(sample(i, 0));
      pcm.samples[2 * i + 1] = static_cast<int16_t>(sample(i, right));
    }
    return pcm;
  }
  // Linear interpolation in 32.32 fixed point: the same samples on every machine.
  if (frames == 0) return pcm;
  // Source frames advanced per output frame, in 32.32: a source at half the mix rate gives 2^31,
  // which is half a frame.
  const uint64_t step = (static_cast<uint64_t>(f.rate) << 32) / kMixRate;
  const uint64_t outFrames =
      std::min(kMaxWaveOutFrames, ((static_cast<uint64_t>(frames) << 32) + step - 1) / step);
  pcm.samples.resize(static_cast<size_t>(outFrames) * 2);
  uint64_t pos = 0;
  for (uint64_t o = 0; o < outFrames; ++o, pos += step) {
    const size_t i = static_cast<size_t>(pos >> 32);
    // The upper 16 of the 32 fraction bits weight the next frame; the last frame interpolates with
    // itself.
    const int64_t frac = static_cast<int64_t>((pos >> 16) & 0xFFFF);
    const size_t j = i + 1 < frames ? i + 1 : i;
    for (int ch = 0; ch < 2; ++ch) {
      const int c = ch == 0 ? 0 : right;
      const int64_t a = sample(i, c), b2 = sample(j, c);
      pcm.samples[static_cast<size_t>(o) * 2 + static_cast<size_t>(ch)] =
          static_cast<int16_t>(a + (((b2 - a) * frac) >> 16));
    }
  }
  return pcm;
}
