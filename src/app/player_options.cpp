/*
 * Defines the player's command line with CLI11 and turns it into a PlayerOptions.
 * cPlayerCommandLine binds each positional argument and option to a field, mostly of its own
 * PlayerOptions, with validators that reject bad numbers before any value is kept.
 * ParsePlayerOptions runs the parse, maps help and version requests to options with only that flag
 * set, and turns other parse errors into a message. Only after a successful parse does Finish
 * settle the fullscreen and window order, narrow the seed and split the screenshot lists.
 */
#include "app/player_options.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace {

// The whole string must be a number: from_chars accepts no '+' or blanks, so "+5", " 5" and "5x"
// fail, as does a value outside int64_t.
bool ParseInt(const std::string& s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "F[,F...]": frame numbers, none of them empty or negative.
bool ParseFrameList(const std::string& v, std::vector<int64_t>& out) {
  // "10,20" gives 10 then 20; an empty part, as in "10," or an empty string, fails, and frames
  // read before the failure stay in out.
  size_t start = 0;
  while (true) {
    const size_t comma = v.find(',', start);
    const std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int64_t f = 0;
    if (!ParseInt(part, f) || f < 0) return false;
    out.push_back(f);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The player's command line, bound to one PlayerOptions. Options given twice keep the
// last value, as a wrapper script that appends to a command line expects.
struct cPlayerCommandLine {
  CLI::App app{"Plays a game project.", "vessorin"};
  PlayerOptions o;
  // Kept wide so the Range check can reject values above 4294967295 before Finish narrows it to
  // uint32_t.
  int64_t seed = 1;
  // Raw "F[,F...]" texts, split only in Finish.
  std::vector<std::string> shotLists;
  // Kept so that Finish can find, in parse_order, which of the two flags came last.
  CLI::Option* fullscreen = nullptr;
  CLI::Option* window = nullptr;

  cPlayerCommandLine() {
    // Every option added after this line keeps its last value when given more than once.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("PROJECT_DIR", o.projectDir, "the project folder (the game's current folder)")->required();
    // Shares o.playFile with --stage, whose excludes makes giving both an error.
    CLI::Option* file =
        app.add_option("STAGE_OR_REPLAY_FILE", o.playFile, "a stage or replay file to play directly (a project path)");
    app.add_flag("--headless", o.headless, "no window and no sound card (see --audio-out); a virtual clock (also when no display exists)");
    fullscreen = app.add_flag("--fullscreen", o.fullscreen, "start full screen (Alt+Enter switches)");
    window = app.add_flag("--window", o.window, "start in a window (System.ini's WindowMode=0 asks for full screen)");
    app.add_flag("--integer-scale", o.integerScale, "scale the picture by whole multiples only");
    app.add_flag("--smooth", o.smooth, "scale the picture with smooth filtering (default: hard pixel edges)");
    app.add_flag("--configure-keys", o.configureKeys,
                 "open the key settings screen (writes user_data/KeyConfig.dat); leaving it ends the program");
    app.set_version_flag("--version", std::string("vessorin ") + PlayerVersion());
    app.add_option("--frames", o.frames, "stop after N frames")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& v) {
              int64_t n = 0;
              // An empty string from a check means the value passed; any other text is the error
              // message.
              return ParseInt(v, n) && n >= 0 ? std::string() : "a whole number of frames expected: " + v;
            },
            ""));
    app.add_option("--stage", o.playFile, "play this stage file directly (a project path)")
        ->type_name("FILE")
        ->excludes(file);
    app.add_option("--seed", seed, "seed of the game's random generator (default 1)")
        ->type_name("S")
        ->check(CLI::Range(int64_t{0}, int64_t{0xFFFFFFFF}));
    app.add_option("--input", o.inputScript, "feed player 1's input from a script file")->type_name("SCRIPT");
    app.add_option("--record-replay", o.recordReplay, "write the replay of the stage's last run at the end")
        ->type_name("OUT");
    app.add_option("--dump-state", o.dumpState, "write the stage state at the end of the run")
        ->type_name("OUT.json");
    // TakeAll replaces the TakeLast default so repeated --screenshot-at options add up, and each
    // occurrence takes one value.
    app.add_option("--screenshot-at", shotLists, "write a PNG screenshot at these frames")
        ->type_name("F[,F...]")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::Validator(
            [](std::string& v) {
              std::vector<int64_t> frames;
              return ParseFrameList(v, frames) ? std::string() : "frame numbers separated by commas expected: " + v;
            },
            ""));
    app.add_option("--screenshot-dir", o.screenshotDir, "where screenshots go (default: user_data)")
        ->type_name("DIR");
    app.add_option("--user-data", o.userData,
                   "where the player's files go (default: user_data of the project, or a folder under "
                   "the XDG data home when the project cannot be written)")
        ->type_name("DIR");
    app.add_option("--font", o.fontFile, "use this font file for all three fonts")->type_name("FILE");
    app.add_option("--soundfont", o.soundFont, "play MIDI music with this soundfont")->type_name("FILE");
    app.add_option("--sound-log", o.soundLog, "write every sound and music request, by frame, to a file")
        ->type_name("FILE");
    app.add_option("--audio-out", o.audioOut, "headless: render the run's audio into a WAV file")
        ->type_name("FILE.wav");
  }

  // After parsing: the choices that depend on the order or need converting.
  void Finish() {
    // Of --fullscreen and --window, the later one wins.
    for (const CLI::Option* opt : app.parse_order()) {
      // Each flag also sets its own field while parsing, so without this loop both could be true;
      // for "--window --fullscreen" the last match leaves fullscreen true and window false.
      if (opt == fullscreen) o.fullscreen = true, o.window = false;
      if (opt == window) o.window = true, o.fullscreen = false;
    }
    o.seed = static_cast<uint32_t>(seed);
    // The lists have already passed their check, so this cannot fail; "--screenshot-at 10,20
    // --screenshot-at 5" gives 10, 20, 5 in that order, unsorted.
    for (const std::string& list : shotLists) ParseFrameList(list, o.screenshotAt);
  }
};

}  // namespace

#ifndef VSN_VERSION
#define VSN_VERSION "0.0.0"
#endif
const char* PlayerVersion() { return VSN_VERSION; }

// A fresh command line is built only for its help text.
std::string PlayerUsage() { return cPlayerCommandLine().app.help(); }

std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error) {
  cPlayerCommandLine cl;
  try {
    // CLI11's vector overload takes the arguments in reverse order, so they are reversed here.
    cl.app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::CallForHelp&) {
    PlayerOptions o;
    o.help = true;
    return o;
  } catch (const CLI::CallForVersion&) {
    PlayerOptions o;
    o.version = true;
    return o;
  } catch (const CLI::ParseError& e) {
    error = CLI::FailureMessage::simple(&cl.app, e);
    return std::nullopt;
  }
  cl.Finish();
  return cl.o;
}
