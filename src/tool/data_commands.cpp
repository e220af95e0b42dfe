// vessorin-tool commands over project data files: new, unpack, pack, info, seed-corpus.
// The JSON form is {"kind": ..., "version": ..., "data": {...}}: data holds the members
// in the current layout with their names, texts as UTF-8 (bytes that are not valid
// Shift-JIS are kept as private-use characters, so nothing is lost). A file of the
// current version comes back byte for byte through unpack and pack.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/report.h"
#include "tool/file_kinds.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

struct Args {
  std::vector<std::string> positional;
  std::string out, kind;
  bool ok = true;
};

Args ParseArgs(const std::vector<std::string>& args) {
  Args a;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--kind") && i + 1 < args.size()) {
      (args[i] == "-o" ? a.out : a.kind) = args[i + 1];
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      std::fprintf(stderr, "vessorin-tool: unknown option %s\n", args[i].c_str());
      a.ok = false;
    } else {
      a.positional.push_back(args[i]);
    }
  }
  return a;
}

std::string KindNames() {
  std::string s;
  for (const auto& k : FileKinds()) s += (s.empty() ? "" : ", ") + k.name;
  return s;
}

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
  if (kind.load ? !kind.load(*rec, file, st, message) : !rec->LoadFile(file, &st)) {
    if (message.empty()) message = Format(kind.loadFailFormat.c_str(), file.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fprintf(stderr, "  %s\n", st.message.c_str());
    return nullptr;
  }
  return rec;
}

int RunNew(const std::vector<std::string>& args) {
  Args a = ParseArgs(args);
  if (!a.ok || a.positional.size() != 1 || a.out.empty()) {
    std::fprintf(stderr, "usage: vessorin-tool new KIND -o FILE   (kinds: %s)\n", KindNames().c_str());
    return 2;
  }
  const cFileKind* k = FindFileKind(a.positional[0]);
  if (!k) {
    std::fprintf(stderr, "vessorin-tool: unknown kind %s (%s)\n", a.positional[0].c_str(), KindNames().c_str());
    return 2;
  }
  if (!k->make()->SaveFile(a.out)) {
    std::fprintf(stderr, "vessorin-tool: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return 0;
}

int RunUnpack(const std::vector<std::string>& args) {
  Args a = ParseArgs(args);
  if (!a.ok || a.positional.size() != 1) {
    std::fprintf(stderr, "usage: vessorin-tool unpack FILE [--kind KIND]\n");
    return 2;
  }
  fs::path file = a.positional[0];
  const cFileKind* k = KindFor(a, file);
  if (!k) return 2;
  cLoadStatus st;
  auto rec = LoadAs(*k, file, st);
  if (!rec) return 1;
  Json j;
  j["kind"] = k->name;
  j["version"] = st.version;
  rec->ToJson(j["data"]);
  std::string text = j.dump(1) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunPack(const std::vector<std::string>& args) {
  Args a = ParseArgs(args);
  if (!a.ok || a.positional.size() != 1 || a.out.empty()) {
    std::fprintf(stderr, "usage: vessorin-tool pack FILE.json -o FILE\n");
    return 2;
  }
  std::ifstream in(a.positional[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vessorin-tool: cannot read %s\n", a.positional[0].c_str());
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Json j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("kind") || !j["kind"].is_string() || !j.contains("data")) {
    std::fprintf(stderr, "vessorin-tool: %s is not an unpacked project file (kind and data expected)\n",
                 a.positional[0].c_str());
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
    std::fprintf(stderr, "vessorin-tool: %s: data.%s\n", a.positional[0].c_str(), err.c_str());
    return 1;
  }
  if (!rec->SaveFile(a.out)) {
    std::fprintf(stderr, "vessorin-tool: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return 0;
}

int RunInfo(const std::vector<std::string>& args) {
  Args a = ParseArgs(args);
  if (!a.ok || a.positional.size() != 1) {
    std::fprintf(stderr, "usage: vessorin-tool info FILE [--kind KIND]\n");
    return 2;
  }
  fs::path file = a.positional[0];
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

bool WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int RunSeedCorpus(const std::vector<std::string>& args) {
  Args a = ParseArgs(args);
  if (!a.ok || a.positional.size() != 1) {
    std::fprintf(stderr, "usage: vessorin-tool seed-corpus DIR\n");
    return 2;
  }
  fs::path root = a.positional[0];
  int written = 0;
  for (const auto& k : FileKinds()) {
    if (k.fuzzTarget.empty()) continue;
    fs::path dir = root / k.fuzzTarget;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<std::string> files{k.make()->SaveBytes()};
    if (k.seeds)
      for (auto& s : k.seeds()) files.push_back(std::move(s));
    for (size_t i = 0; i < files.size(); ++i) {
      fs::path p = dir / (k.name + "-" + std::to_string(i) + ".bin");
      if (!WriteBytes(p, k.fuzzPrefix + files[i])) {
        std::fprintf(stderr, "vessorin-tool: cannot write %s\n", p.c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d seed files in %s\n", written, root.c_str());
  return 0;
}

const bool kReg = RegisterToolCommand("new", "new KIND -o FILE: write a fresh default project file", RunNew) &&
                  RegisterToolCommand("unpack", "unpack FILE [--kind K]: print a project file as JSON", RunUnpack) &&
                  RegisterToolCommand("pack", "pack FILE.json -o FILE: write an unpacked file back", RunPack) &&
                  RegisterToolCommand("info", "info FILE [--kind K]: kind, version and counts of a file", RunInfo) &&
                  RegisterToolCommand("seed-corpus", "seed-corpus DIR: write fuzzing seed files", RunSeedCorpus);
}  // namespace
