// vessorin-tool render-music FILE.mid|FILE.ogg -o OUT.wav --seconds N [--loop]: renders
// music through the game's own players (our sequencer and FluidSynth, or the Ogg
// decoder) into a 44,100 Hz 16-bit stereo WAV file, to hear what the game will play.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/file_util.h"
#include "data/paths.h"
#include "sound/midi_file.h"
#include "sound/midi_synth.h"
#include "sound/mix_format.h"
#include "sound/ogg_source.h"
#include "tool/tool.h"

namespace {

// Filled by the options in SetUpRenderMusic. The ten-second default never takes effect because
// --seconds is required and checked to lie in 0 to 3600.
struct sRenderMusicArgs {
  std::string file, out, soundFont;
  double seconds = 10;
  bool loop = false;
};

// The extension picks the decoder: "mid" tries only MIDI, "ogg" tries only Ogg, and any other
// extension tries Ogg first, then MIDI. Returns 0 once the WAV is written and 1 on any failure.
int RunRenderMusic(const sRenderMusicArgs& a) {
  std::string ext = GetExtension(a.file);
  // Lower-cased so that names like SONG.MID still match "mid".
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string bytes;
  // Every extension except "mid" gets the Ogg size cap, including unknown ones that may later be
  // read as MIDI.
  const size_t cap = ext == "mid" ? kMaxMidiBytes : kMaxOggBytes;
  if (!ReadMediaFile(a.file, cap, bytes)) {
    std::fprintf(stderr, "render-music: cannot read %s (missing, or larger than %zu bytes)\n", a.file.c_str(), cap);
    return 1;
  }
  std::shared_ptr<IMusicSource> source;
  if (ext != "mid") {
    auto ogg = std::make_shared<cOggSource>(bytes, a.loop);
    if (ogg->Ok()) source = ogg;
  }
  // Reached only when no Ogg source was made and the extension is not "ogg".
  if (!source && ext != "ogg") {
    auto song = std::make_shared<sMidiSong>();
    std::vector<std::string> lines;
    const bool ok = ReadMidi(bytes, a.file, *song, &lines);
    // ReadMidi's messages are printed whether or not it succeeds, so warnings show up for songs
    // that do play.
    for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
    if (ok) {
      // An empty --soundfont falls back to kDefaultSoundFont.
      auto synth = std::make_shared<cMidiSynth>(a.soundFont.empty() ? kDefaultSoundFont : a.soundFont);
      if (!synth->Ok()) {
        std::fprintf(stderr, "render-music: the soundfont cannot be opened\n");
        return 1;
      }
      synth->Prepare(*song);
      source = std::make_shared<cMidiSource>(synth, song, a.loop);
    }
  }
  if (!source) {
    std::fprintf(stderr, "render-music: %s is neither Ogg Vorbis nor a Standard MIDI File we can play\n",
                 a.file.c_str());
    return 1;
  }
  // A frame is one stereo sample pair. For example, 2.5 s × 44,100 gives 110,250 frames and a
  // buffer of 220,500 int16 values. Zero seconds gives an empty file.
  const size_t frames = static_cast<size_t>(a.seconds * kMixRate);
  std::vector<int16_t> out(frames * 2);
  // Rendered in steps of kSamplesPerGameFrame frames, as the game pulls them. The last step is cut
  // to the frames left. Each step's offset is doubled because channels are interleaved.
  for (size_t at = 0; at < frames; at += kSamplesPerGameFrame) {
    const int n = static_cast<int>(std::min<size_t>(kSamplesPerGameFrame, frames - at));
    source->Render(out.data() + at * 2, n);
  }
  if (!WriteFileAtomically(a.out, MakeWaveImage(out))) {
    std::fprintf(stderr, "render-music: cannot write %s\n", a.out.c_str());
    return 1;
  }
  // The length is recomputed from the truncated frame count, so the printed value can be slightly
  // below --seconds.
  std::printf("%s: %.2f s written\n", a.out.c_str(), static_cast<double>(frames) / kMixRate);
  return 0;
}

std::function<int()> SetUpRenderMusic(CLI::App& cmd) {
  // Shared so the parsed values stay alive in the returned closure, which runs after CLI parsing.
  auto a = std::make_shared<sRenderMusicArgs>();
  cmd.add_option("FILE", a->file, "a .mid or .ogg file (another extension: tried as Ogg, then as MIDI)")->required();
  cmd.add_option("-o,--output", a->out, "the WAV file to write")->required()->type_name("OUT.wav");
  cmd.add_option("--seconds", a->seconds, "how much to render")->required()->check(CLI::Range(0.0, 3600.0));
  cmd.add_flag("--loop", a->loop, "loop the music (at its end, or at the Ogg file's LOOPSTART)");
  cmd.add_option("--soundfont", a->soundFont, "the soundfont for MIDI (default: Debian's General MIDI one)")
      ->type_name("FILE");
  return [a] { return RunRenderMusic(*a); };
}

// Registers the command during static initialisation; the bool only forces that call to run.
const bool kReg = RegisterToolCommand("render-music", "render a MIDI or Ogg file as the game plays it into a WAV file",
                                      SetUpRenderMusic);

}  // namespace
