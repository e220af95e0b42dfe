#pragma once
// The one format everything is mixed in: 44,100 frames a second, 16-bit, stereo. A game
// frame (1/60 s) is exactly 735 frames of sound, so what a headless run hears is a
// function of the frames it ran.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
constexpr int kSamplesPerGameFrame = kMixRate / 60;

// Interleaved stereo samples at the mix rate.
struct sPcm {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
};

// Gain in 1/32768 for an attenuation in hundredths of a decibel (-10000..0). -10000
// and below are silence; 0 is exactly unity.
int32_t GainFromHundredthsDb(int volume);

inline int16_t ClampSample(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
// Float (-1..1) to 16-bit, rounded to nearest: no dither, so no random draws.
inline int16_t FloatToSample(float f) {
  float s = f * 32768.0f;
  if (s >= 32767.0f) return 32767;
  if (s <= -32768.0f) return -32768;
  return static_cast<int16_t>(s < 0 ? s - 0.5f : s + 0.5f);
}

// Reads a whole media file, refusing files above `maxBytes` (a sound or music file of
// a game is a few megabytes; a bigger one is not loaded into memory blindly).
bool ReadMediaFile(const std::filesystem::path& path, size_t maxBytes, std::string& out);

// A 16-bit stereo WAVE image of the samples (the --audio-out file, render-music).
std::string MakeWaveImage(const std::vector<int16_t>& stereo, int rate = kMixRate);
