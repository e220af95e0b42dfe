/*
 * Tests ParseWave on hand-built RIFF images and WaveToPcm's conversion to 16-bit stereo. A table
 * of cases checks which files are refused and, for most refusals, that the report starts with the
 * file name and holds a given phrase. Further tests cover walking the chunks (odd padding, sizes
 * past the file's end), data cut short by the file, and sample conversion, including a cap on the
 * output length.
 */
#include <gtest/gtest.h>

#include "sound/wave_file.h"
#include "sound_fixtures.h"

namespace {

// One table row: a label for failure output, the file's bytes, the expected result of ParseWave,
// and a phrase the report must contain.
struct sWaveCase {
  const char* what;
  std::string bytes;
  bool ok;
  const char* reportPart;  // nullptr: no report expected
};

TEST(WaveFile, RefusalsAndTheirTexts) {
  // Eight bytes, which is two whole frames of 16-bit stereo.
  const std::string data16 = Chunk("data", std::string(8, '\x01'));
  // Shared by every refusal that expects this phrase.
  const char* kFormat = "対応していない形式か";
  // The "no fmt" and "no data" rows are refused with an empty report.
  const std::vector<sWaveCase> cases = {
      {"plain 16-bit stereo", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + data16), true, nullptr},
      {"18-byte fmt (with cbSize)", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16, -1, 2)) + data16), true, nullptr},
      {"not RIFF", "RIFX" + std::string(40, '\0'), false, "不正なファイルです。"},
      {"RIFF but not WAVE", "RIFF\x04\x00\x00\x00AVI ", false, "不正なファイルです。"},
      {"20-byte fmt", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16, -1, 4)) + data16), false, kFormat},
      {"fmt shorter than 16", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16).substr(0, 14)) + data16), false, kFormat},
      {"ADPCM", Riff(Chunk("fmt ", FmtBody(2, 1, 22050, 4, 256)) + data16), false, "PCM形式以外の形式です"},
      {"zero channels", Riff(Chunk("fmt ", FmtBody(1, 0, 44100, 16, 4)) + data16), false, kFormat},
      {"zero rate", Riff(Chunk("fmt ", FmtBody(1, 2, 0, 16)) + data16), false, kFormat},
      {"12 bits", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 12, 2)) + data16), false, kFormat},
      {"block alignment off", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 3)) + data16), false, kFormat},
      {"fmt cut by the file's end", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16))).substr(0, 30), false, kFormat},
      {"no fmt", Riff(data16), false, nullptr},
      {"no data", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16))), false, nullptr},
  };
  for (const sWaveCase& c : cases) {
    sWaveFormat f;
    std::string data, report;
    // The report pointer is given in every case, so an empty report means ParseWave wrote nothing
    // to it.
    EXPECT_EQ(ParseWave(c.bytes, "wave\\x.wav", f, data, &report), c.ok) << c.what;
    if (c.reportPart) {
      EXPECT_NE(report.find(c.reportPart), std::string::npos) << c.what << ": " << report;
      // rfind with position 0 only matches at the start, so this checks the report begins with the
      // file name and its lead-in text.
      EXPECT_EQ(report.rfind("wave\\x.wav の読み込みに失敗しました…", 0), 0u) << c.what;
    } else {
      EXPECT_TRUE(report.empty()) << c.what << ": " << report;
    }
  }
}

TEST(WaveFile, ChunksAreWalkedSafely) {
  // An odd-sized chunk before fmt is padded; a chunk claiming 4 GiB ends at the file.
  std::string odd = Chunk("LIST", "abc");
  // LIST's 3-byte body is padded to 4; a walker ignoring the pad would read "fmt " one byte off
  // and miss it.
  std::string w = Riff(odd + Chunk("fmt ", FmtBody(1, 1, 44100, 16)) + Chunk("data", std::string(6, '\x02')));
  sWaveFormat f;
  std::string data;
  ASSERT_TRUE(ParseWave(w, "a", f, data, nullptr));
  EXPECT_EQ(data.size(), 6u);
  // The junk chunk declares 0xFFFFFFFF bytes with none present, and the trailing "data" has no
  // size field, so no data chunk can be found and the file is refused.
  std::string huge = Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16)) + Chunk("junk", "", 0xFFFFFFFFu) + "data");
  EXPECT_FALSE(ParseWave(huge, "a", f, data, nullptr));
}

TEST(WaveFile, DataLongerThanTheFilePlaysWhatExists) {
  // 16-bit stereo claims 4000 bytes, holds 10: two whole frames (8 bytes) are kept.
  std::string w = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + "data" + std::string("\xA0\x0F\x00\x00", 4) +
                       std::string(10, '\x03'));
  sWaveFormat f;
  std::string data;
  ASSERT_TRUE(ParseWave(w, "a", f, data, nullptr));
  EXPECT_EQ(data.size(), 8u);
}

TEST(WaveFile, ConversionToTheMixFormat) {
  // 8-bit silence (128) is 0; mono is doubled; 22,050 Hz doubles the frame count.
  sWaveFormat f{1, 1, 22050, 8, 1};
  sPcm pcm = WaveToPcm(f, std::string(100, '\x80'));
  ASSERT_EQ(pcm.Frames(), 200u);
  for (int16_t v : pcm.samples) ASSERT_EQ(v, 0);
  sWaveFormat g{1, 1, 44100, 16, 2};
  std::string d;
  // -1000 masked to 16 bits (0xFC18), stored little-endian.
  PutLe(d, static_cast<uint32_t>(-1000) & 0xFFFF, 2);
  PutLe(d, 2000, 2);
  sPcm p = WaveToPcm(g, d);
  ASSERT_EQ(p.samples, (std::vector<int16_t>{-1000, -1000, 2000, 2000}));
  // 8-bit extremes.
  sPcm e = WaveToPcm(sWaveFormat{1, 1, 44100, 8, 1}, std::string("\x00\xFF", 2));
  // Each byte has 128 subtracted and is scaled by 256: 0x00 becomes -32768 and 0xFF becomes 127 ×
  // 256 = 32512.
  EXPECT_EQ(e.samples, (std::vector<int16_t>{-32768, -32768, 32512, 32512}));
}

TEST(WaveFile, AHostileRateCannotBlowUpTheConversion) {
  // At 1 Hz each byte would become 44,100 frames: 1 MB would be gigabytes of samples.
  sPcm pcm = WaveToPcm(sWaveFormat{1, 1, 1, 8, 1}, std::string(1 << 20, '\x80'));
  EXPECT_EQ(pcm.Frames(), kMaxWaveOutFrames);
}

}  // namespace
