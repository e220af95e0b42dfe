// vessorin-tool commands over project data files: new, unpack, pack, info, seed-corpus.
// The JSON form is {"kind": ..., "version": ..., "data": {...}}: data holds the members
// in the current layout with their names, texts as UTF-8 (bytes that are not valid
// Shift-JIS are kept as private-use characters, so nothing is lost). A file of the
// current version comes back byte for byte through unpack and pack.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "base/report.h"
#include "graphics/png.h"
#include "authoring/demo_sound.h"
#include "tool/file_kinds.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

// The parsed arguments of a command; `file` is the input path, or the seed folder for seed-corpus,
// and `out` is the path that new and pack write.
struct Args {
  std::string file, out, kind;
};

// The arguments of one command, kept alive by the action that uses them.
std::shared_ptr<Args> NewArgs() { return std::make_shared<Args>(); }

// Names of all registered kinds, comma-separated in registration order, for help and error texts;
// empty when nothing is registered.
std::string KindNames() {
  std::string s;
  for (const auto& k : FileKinds()) s += (s.empty() ? "" : ", ") + k.name;
  return s;
}

// An explicit --kind wins over the file name; without it, the first registered kind whose detect
// accepts the name is used. Returns null after printing why, with the list of known kinds.
const cFileKind* KindFor(const Args& a, const fs::path& file) {
  const cFileKind* k = a.kind.empty() ? DetectFileKind(file) : FindFileKind(a.kind);
  if (!k) {
    if (a.kind.empty())
      std::fprintf(stderr, "vessorin-tool: cannot tell the kind of %s; give --kind (%s)\n", file.c_str(),
                   KindNames().c_str());
    else
      std::fprintf(stderr, "vessorin-tool: unknown kind %s (%s)\n", a.kind.c_str(), KindNames().c_str());
  }
  return k;
}

// Loads `file` as `kind`; on failure prints the kind's message and the reason.
std::unique_ptr<cDataRecord> LoadAs(const cFileKind& kind, const fs::path& file, cLoadStatus& st) {
  auto rec = kind.make();
  std::string message;
  // A kind with its own loader may set `message` itself; otherwise the record's LoadFile fills
  // `st`. Either way `st` carries the reason printed below the message.
  if (kind.load ? !kind.load(*rec, file, st, message) : !rec->LoadFile(file, &st)) {
    // Fallback message: the kind's format with %s replaced by the path.
    if (message.empty()) message = Format(kind.loadFailFormat.c_str(), file.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fprintf(stderr, "  %s\n", st.message.c_str());
    return nullptr;
  }
  return rec;
}

// Writes the kind's default record without reading anything; exit 2 for an unknown kind, 1 when
// the file cannot be written, else 0.
int RunNew(const Args& a) {
  const cFileKind* k = FindFileKind(a.kind);
  if (!k) {
    std::fprintf(stderr, "vessorin-tool: unknown kind %s (%s)\n", a.kind.c_str(), KindNames().c_str());
    return 2;
  }
  if (!k->make()->SaveFile(a.out)) {
    std::fprintf(stderr, "vessorin-tool: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return 0;
}

// Loads the file, then prints one JSON object with the kind, the version the load reported and the
// record's own members under data. Exit 2 when no kind is found, 1 on a failed load or a failed
// flush of stdout.
int RunUnpack(const Args& a) {
  fs::path file = a.file;
  const cFileKind* k = KindFor(a, file);
  if (!k) return 2;
  cLoadStatus st;
  auto rec = LoadAs(*k, file, st);
  if (!rec) return 1;
  Json j;
  j["kind"] = k->name;
  j["version"] = st.version;
  rec->ToJson(j["data"]);
  // One space of indent per level; a trailing newline ends the output.
  std::string text = j.dump(1) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Reverses unpack: reads the JSON, picks the kind from its name, fills a fresh record from data
// and saves it. The version field is not read here.
int RunPack(const Args& a) {
  std::ifstream in(a.file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vessorin-tool: cannot read %s\n", a.file.c_str());
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsing without exceptions: a syntax error yields a discarded value, checked next, instead of
  // throwing.
  Json j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("kind") || !j["kind"].is_string() || !j.contains("data")) {
    std::fprintf(stderr, "vessorin-tool: %s is not an unpacked project file (kind and data expected)\n",
                 a.file.c_str());
    return 1;
  }
  const cFileKind* k = FindFileKind(j["kind"].get<std::string>());
  if (!k) {
    std::fprintf(stderr, "vessorin-tool: unknown kind %s\n", j["kind"].get<std::string>().c_str());
    return 1;
  }
  auto rec = k->make();
  std::string err;
  if (!rec->FromJson(j["data"], err)) {
    // err names the offending member path, printed after "data.".
    std::fprintf(stderr, "vessorin-tool: %s: data.%s\n", a.file.c_str(), err.c_str());
    return 1;
  }
  if (!rec->SaveFile(a.out)) {
    std::fprintf(stderr, "vessorin-tool: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return 0;
}

// Prints kind and version, then the kind's summary pairs one per line; string values appear bare
// and any other value as compact JSON, e.g. entries: 12. A load failure exits 1, which is how a
// damaged file shows.
int RunInfo(const Args& a) {
  fs::path file = a.file;
  const cFileKind* k = KindFor(a, file);
  if (!k) return 2;
  cLoadStatus st;
  auto rec = LoadAs(*k, file, st);
  if (!rec) return 1;
  std::printf("kind: %s\nversion: %d\n", k->name.c_str(), st.version);
  if (k->summary) {
    Json s = Json::object();
    k->summary(*rec, s);
    for (auto it = s.begin(); it != s.end(); ++it)
      std::printf("%s: %s\n", it.key().c_str(),
                  it->is_string() ? it->get<std::string>().c_str() : it->dump().c_str());
  }
  return 0;
}

// Writes the bytes in binary mode; the stream state after the write is the result, so a file that
// could not be opened also gives false.
bool WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Fills one folder per fuzz target under the given root and counts the files written; the first
// write failure stops the command with exit 1. Errors from making a folder only show up through
// that later write.
int RunSeedCorpus(const Args& a) {
  fs::path root = a.file;
  int written = 0;
  for (const auto& k : FileKinds()) {
    if (k.fuzzTarget.empty()) continue;
    fs::path dir = root / k.fuzzTarget;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Seed 0 is the kind's default record; the kind's extra seeds follow as 1, 2 and so on, e.g.
    // world-map-0.bin and world-map-1.bin.
    std::vector<std::string> files{k.make()->SaveBytes()};
    if (k.seeds)
      for (auto& s : k.seeds()) files.push_back(std::move(s));
    for (size_t i = 0; i < files.size(); ++i) {
      fs::path p = dir / (k.name + "-" + std::to_string(i) + ".bin");
      // Several kinds can share a target folder; the kind's name in the file name keeps their
      // files apart, and fuzzPrefix, when set, is put before each file's bytes.
      if (!WriteBytes(p, k.fuzzPrefix + files[i])) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  // The PNG reader's target starts from pictures of our own writer.
  {
    fs::path dir = root / "fuzz_png";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Six colours, enough for every size below: 1x1 needs one pixel and each of the others needs
    // six.
    const std::vector<uint32_t> px = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {2, 3}, {6, 1}};
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const std::vector<uint8_t> png = EncodePng(sizes[i].first, sizes[i].second, px.data());
      fs::path p = dir / ("png-" + std::to_string(i) + ".png");
      if (!WriteBytes(p, std::string(png.begin(), png.end()))) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  // Authors' code: a byte for the reading (bit 0: the compatibility switch), then the text.
  {
    fs::path dir = root / "fuzz_code";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const char* const texts[] = {"\0C1 = (2 + 3) * 4 C2 = C1 + 1", "\1C1 = 1 + 2 + 3",
                                 "\0tg.hp = tg.hp - rand(1, (6 * 2)) my.v1 = pl.sp % 7",
                                 "\0score = score + 100 life = life - 1 scrlx = -480 time = 999",
                                 "\0C1 = ((((1)))) / 0", "\0foo.hp = 1 sys.z = 2 C99999 = 1"};
    int n = 0;
    for (const char* t : texts) {
      // A text whose first byte is zero would end at once for strlen, so its length is measured
      // past that byte and one is added: "\0C1 = ((((1)))) / 0" gives 1 + 18 = 19 bytes. Other
      // texts use strlen as they are.
      const std::string bytes(t, t[0] == 0 ? 1 + std::strlen(t + 1) : std::strlen(t));
      fs::path p = dir / ("code-" + std::to_string(n++) + ".txt");
      if (!WriteBytes(p, bytes)) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  // The player's settings file (vessorin.ini): every section and a few bad lines.
  {
    fs::path dir = root / "fuzz_player_config";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const char* const texts[] = {
        "[Player]\nFont = f.ttf\nSoundFont=/s.sf2\nFastForward = 4\nFastForwardToggle = 12\n",
        "[Pad]\nButton1 = B\nButton2 = A + RightShoulder\nButton8 = none\n[Window]\nScale = integer\n"
        "Filter = smooth\n",
        "\xEF\xBB\xBF; comment\r\n[Pad\nButton9 = A\nFastForward = 999\nnonsense\n[Other]\nx=1\n"};
    int n = 0;
    for (const char* t : texts) {
      fs::path p = dir / ("ini-" + std::to_string(n++) + ".txt");
      if (!WriteBytes(p, t)) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  // Message texts with variable fields.
  {
    fs::path dir = root / "fuzz_message_format";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const char* const texts[] = {"#C3_4. #C3_4Z. #C3P #s2_9zp.", "\x82\xa0#C1\x82", "#C1000 #S0 #c99999999999", "##C#S#"};
    int n = 0;
    for (const char* t : texts) {
      fs::path p = dir / ("text-" + std::to_string(n++) + ".txt");
      if (!WriteBytes(p, std::string(t))) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  // The WAV and MIDI readers' targets start from the demo's own sounds and tune.
  {
    // Each folder gets its files in the listed order: sounds and a tune from the demo's own
    // makers, plus small hand-made inputs.
    const std::pair<const char*, std::vector<std::string>> media[] = {
        {"fuzz_wave",
         {DemoSoundBytes(0), DemoSoundBytes(2), MakeWaveBytes({0, 100, -100, 32767, -32768}, 8000, 8)}},
        {"fuzz_midi",
         {DemoTuneBytes(), MakeMidiBytes(0, 96, {std::string("\x00\x90\x3c\x64\x60\x3c\x00\x00\xf0\x02\x7e\xf7", 12)})}},
    };
    // File names drop the folder's first five characters, "fuzz_": fuzz_wave gives wave-0.bin to
    // wave-2.bin.
    for (const auto& [folder, files] : media) {
      fs::path dir = root / folder;
      std::error_code ec;
      fs::create_directories(dir, ec);
      for (size_t i = 0; i < files.size(); ++i) {
        fs::path p = dir / (std::string(folder).substr(5) + "-" + std::to_string(i) + ".bin");
        if (!WriteBytes(p, files[i])) {
          std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("%d seed files in %s\n", written, root.c_str());
  return 0;
}

// Adds the optional --kind that KindFor prefers over name detection.
void KindOption(CLI::App& cmd, Args& a) {
  cmd.add_option("--kind", a.kind, "the file's kind, when its name does not tell (" + KindNames() + ")")
      ->type_name("KIND");
}
// -o is required, so the run never sees an output path left empty by a missing option.
void OutOption(CLI::App& cmd, Args& a, const char* what) {
  cmd.add_option("-o", a.out, what)->type_name("FILE")->required();
}

// Each SetUp binds options to fields of a shared Args and returns an action holding that pointer,
// so the bound fields stay valid between parsing and running.
std::function<int()> SetUpNew(CLI::App& cmd) {
  auto a = NewArgs();
  cmd.add_option("KIND", a->kind, "the kind of file (" + KindNames() + ")")->required();
  OutOption(cmd, *a, "the file to write");
  return [a] { return RunNew(*a); };
}
std::function<int()> SetUpUnpack(CLI::App& cmd) {
  auto a = NewArgs();
  cmd.add_option("FILE", a->file, "a project data file")->required();
  KindOption(cmd, *a);
  return [a] { return RunUnpack(*a); };
}
std::function<int()> SetUpPack(CLI::App& cmd) {
  auto a = NewArgs();
  cmd.add_option("FILE.json", a->file, "a file as unpack printed it")->required();
  OutOption(cmd, *a, "the project data file to write");
  return [a] { return RunPack(*a); };
}
std::function<int()> SetUpInfo(CLI::App& cmd) {
  auto a = NewArgs();
  cmd.add_option("FILE", a->file, "a project data file")->required();
  KindOption(cmd, *a);
  return [a] { return RunInfo(*a); };
}
std::function<int()> SetUpSeedCorpus(CLI::App& cmd) {
  auto a = NewArgs();
  cmd.add_option("DIR", a->file, "where the seeds go, a folder per fuzz target")->required();
  return [a] { return RunSeedCorpus(*a); };
}

// Registration runs during static initialization; with &&, a registration that returns false skips
// the ones after it.
const bool kReg = RegisterToolCommand("new", "write a fresh default project file", SetUpNew) &&
                  RegisterToolCommand("unpack", "print a project file as JSON", SetUpUnpack) &&
                  RegisterToolCommand("pack", "write an unpacked file back", SetUpPack) &&
                  RegisterToolCommand("info", "kind, version and counts of a file; non-zero exit if damaged",
                                      SetUpInfo) &&
                  RegisterToolCommand("seed-corpus", "write fuzzing seed files", SetUpSeedCorpus);
}  // namespace
