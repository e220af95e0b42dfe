// Sound: the mixer and the MIDI synthesizer, in seconds of audio per second of work
// ("x_realtime": 200 means two hundred times faster than the audio plays).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "authoring/demo_sound.h"
#include "base/file_util.h"
#include "sound/midi_synth.h"
#include "sound/mixer.h"
#include "sound/ogg_source.h"

namespace {

std::vector<int16_t> Tone(double hz, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    s[2 * static_cast<size_t>(i)] = s[2 * static_cast<size_t>(i) + 1] =
        static_cast<int16_t>(std::lround(std::sin(2 * 3.14159265358979 * hz * i / 44100) * 8000));
  return s;
}

// One second of audio: 32 effect voices at mixed volumes and a looping Ogg track.
void BM_Mix(benchmark::State& state) {
  cMixer mixer;
  std::vector<int> buffers;
  for (int v = 0; v < 32; ++v) {
    auto pcm = std::make_shared<sPcm>();
    pcm->samples = Tone(200 + 20 * v, 44100 + 997 * v);
    buffers.push_back(mixer.AddBuffer(pcm, v % 4 == 0 ? 0 : -300 * (v % 4)));
  }
  for (int b : buffers) mixer.Play(b, true);
  mixer.SetMusic(std::make_shared<cOggSource>(EncodeOggVorbis(Tone(440, 44100 * 3), 44100), true));
  mixer.Commit();
  std::vector<int16_t> out(kSamplesPerGameFrame * 2);
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) mixer.Render(out.data(), kSamplesPerGameFrame);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix)->Unit(benchmark::kMillisecond);

// One second of the densest file of the MIDI suite (every General MIDI sound).
void BM_MidiRender(benchmark::State& state) {
  std::string bytes;
  if (!ReadWholeFile(std::string(VESSORIN_SOURCE_DIR) + "/tests/data/midi/test-all-gm-sounds.mid", bytes)) {
    state.SkipWithError("test-all-gm-sounds.mid missing");
    return;
  }
  auto song = std::make_shared<sMidiSong>();
  if (!ReadMidi(bytes, "gm", *song, nullptr)) {
    state.SkipWithError("not read");
    return;
  }
  auto synth = std::make_shared<cMidiSynth>(kDefaultSoundFont);
  if (!synth->Ok()) {
    state.SkipWithError("no soundfont");
    return;
  }
  synth->Prepare(*song);
  std::vector<int16_t> out(kSamplesPerGameFrame * 2);
  int64_t second = 0;
  for (auto _ : state) {
    // A different second of the song each time, through its dense middle.
    state.PauseTiming();
    cMidiSource source(synth, song, true);
    for (int64_t s = 0; s < second % 8; ++s)
      for (int f = 0; f < 60; ++f) source.Render(out.data(), kSamplesPerGameFrame);
    ++second;
    state.ResumeTiming();
    for (int frame = 0; frame < 60; ++frame) source.Render(out.data(), kSamplesPerGameFrame);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MidiRender)->Unit(benchmark::kMillisecond);

}  // namespace
