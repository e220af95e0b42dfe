#include "app/player_options.h"

#include <charconv>

namespace {
bool ParseInt(const std::string& s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string PlayerUsage() {
  return "usage: vessorin [options] PROJECT_DIR [STAGE_OR_REPLAY_FILE]\n"
         "  --headless              no window and no sound; a virtual clock (also when no display exists)\n"
         "  --fullscreen            start full screen (Alt+Enter switches)\n"
         "  --window                start in a window (System.ini's WindowMode=0 asks for full screen)\n"
         "  --integer-scale         scale the picture by whole multiples only\n"
         "  --frames N              stop after N frames\n"
         "  --stage FILE            play this stage file directly (a project path)\n"
         "  --seed S                seed of the game's random generator (default 1)\n"
         "  --input SCRIPT          feed player 1's input from a script file\n"
         "  --dump-state OUT.json   write the stage state at the end of the run\n"
         "  --screenshot-at F[,F]   write a PNG screenshot at these frames\n"
         "  --screenshot-dir DIR    where screenshots go (default: user_data)\n"
         "  --font FILE             use this font file for all three fonts\n"
         "  --help                  this text\n";
}

std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error) {
  PlayerOptions o;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "missing value for " + a;
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
      o.window = false;
    } else if (a == "--window") {
      o.window = true;
      o.fullscreen = false;
    } else if (a == "--integer-scale") {
      o.integerScale = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, o.frames) || o.frames < 0) {
        error = "--frames needs a whole number of frames: " + v;
        return std::nullopt;
      }
    } else if (a == "--seed") {
      int64_t s = 0;
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, s) || s < 0 || s > 0xFFFFFFFFll) {
        error = "--seed needs a number from 0 to 4294967295: " + v;
        return std::nullopt;
      }
      o.seed = static_cast<uint32_t>(s);
    } else if (a == "--stage") {
      if (!value(o.playFile)) return std::nullopt;
    } else if (a == "--input") {
      if (!value(o.inputScript)) return std::nullopt;
    } else if (a == "--dump-state") {
      if (!value(o.dumpState)) return std::nullopt;
    } else if (a == "--screenshot-dir") {
      if (!value(o.screenshotDir)) return std::nullopt;
    } else if (a == "--font") {
      if (!value(o.fontFile)) return std::nullopt;
    } else if (a == "--screenshot-at") {
      if (!value(v)) return std::nullopt;
      size_t start = 0;
      while (start <= v.size()) {
        size_t comma = v.find(',', start);
        std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int64_t f = 0;
        if (!ParseInt(part, f) || f < 0) {
          error = "--screenshot-at needs frame numbers separated by commas: " + v;
          return std::nullopt;
        }
        o.screenshotAt.push_back(f);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option: " + a;
      return std::nullopt;
    } else {
      positional.push_back(a);
    }
  }
  if (o.help) return o;
  if (positional.empty()) {
    error = "no project folder given";
    return std::nullopt;
  }
  if (positional.size() > 2) {
    error = "too many arguments: " + positional[2];
    return std::nullopt;
  }
  o.projectDir = positional[0];
  if (positional.size() == 2) {
    if (!o.playFile.empty()) {
      error = "a file to play was given twice";
      return std::nullopt;
    }
    o.playFile = positional[1];
  }
  return o;
}
