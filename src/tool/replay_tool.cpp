// Replays in vessorin-tool: the "replay" file kind, and verify-replays, which plays a
// folder of replays headless and compares what they do with pinned results.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
// Turns on forked parallel jobs in VerifyAll and a process-id-named scratch folder.
#define VSN_HAVE_FORK 1
#endif

#include "app/project_start.h"
#include "authoring/stage_builder.h"
#include "base/file_util.h"
#include "base/report.h"
#include "base/sha256.h"
#include "base/text_codec.h"
#include "data/ranking.h"
#include "data/replay_file.h"
#include "engine/stage_dump.h"
#include "scenes/replay_session.h"
#include "tool/file_kinds.h"
#include "tool/tool.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ------------------------------------------------------------------ the file kind

std::vector<std::string> ReplaySeeds() {
  // A 10 × 6 stage with row 5 filled and the player at (1,4). Over 30 frames, held value 2 covers
  // frames 0–9 and pressed value 1 lands on frames 0, 7, 14, 21 and 28.
  cStageBuilder b(10, 6);
  b.Fill(0, 5, 9, 5, 1);
  b.Player(1, 4);
  cReplayFile r;
  r.m_Stage = b.Build();
  for (int i = 0; i < 30; ++i) r.m_Log.AppendFrame(static_cast<uint16_t>(i < 10 ? 2 : 0), static_cast<uint16_t>(i % 7 == 0));
  r.m_Log.m_nSeed = 12345;
  r.m_State.m_nLivesAtStart = 4;
  return {r.SaveBytes()};
}

bool RegisterReplayKind() {
  cFileKind k;
  k.name = "replay";
  k.make = [] { return std::make_unique<cReplayFile>(); };
  k.detect = [](const fs::path& p) { return IsReplayFileName(p.filename().string()); };
  k.loadFailFormat = "リプレイファイル %s の読み込みに失敗しました！";
  k.load = [](cDataRecord& rec, const fs::path& file, cLoadStatus& st, std::string& message) {
    std::string why;
    std::string bytes;
    // The version is the first 4 bytes copied raw in host byte order, and only when at least 4
    // bytes were read.
    st.opened = ReadWholeFile(file, bytes);
    if (bytes.size() >= 4) std::memcpy(&st.version, bytes.data(), 4);
    // Parsed only if the file opened. st.message then holds either the parser's reason or the open
    // failure.
    auto r = st.opened ? ReadReplayBytes(bytes, why) : nullptr;
    st.ok = r != nullptr;
    st.message = st.opened ? why : "the file cannot be opened";
    if (!r) {
      message = "リプレイファイル " + file.string() + " の読み込みに失敗しました！";
      return false;
    }
    // The parsed fields are copied one by one into the record the registry created with make.
    auto& out = static_cast<cReplayFile&>(rec);
    out.m_Stage = r->m_Stage;
    out.m_Log = r->m_Log;
    out.m_State = r->m_State;
    out.m_bHasState = r->m_bHasState;
    out.m_Carried = r->m_Carried;
    out.m_bHasCarried = r->m_bHasCarried;
    return true;
  };
  k.summary = [](cDataRecord& rec, Json& out) {
    auto& r = static_cast<cReplayFile&>(rec);
    out["stage"] = SjisJson(r.m_Stage.m_Header.m_Name);
    out["seed"] = r.m_Log.m_nSeed;
    out["frames"] = r.m_Log.Frames();
    out["held_values"] = r.m_Log.m_HeldValues.size();
    out["pressed_values"] = r.m_Log.m_PressedValues.size();
    // Without a stored state, the summary says the current play state is used instead.
    out["play_state"] = r.m_bHasState ? "stored" : "none (older than 173: the current play state is used)";
    if (r.m_bHasState) out["lives_at_start"] = r.m_State.m_nLivesAtStart;
  };
  k.fuzzTarget = "fuzz_replay";
  k.seeds = ReplaySeeds;
  return RegisterFileKind(std::move(k));
}
const bool kReplayKind = RegisterReplayKind();

bool RegisterRankingKind() {
  cFileKind k;
  k.name = "ranking";
  k.make = [] { return std::make_unique<cRankingSet>(); };
  k.detect = [](const fs::path& p) {
    const std::string n = p.filename().string();
    // A case-sensitive suffix test on the whole file name; the name must be longer than the three
    // letters.
    return n.size() > 3 && n.compare(n.size() - 3, 3, "rkg") == 0;
  };
  k.summary = [](cDataRecord& rec, Json& out) {
    auto& s = static_cast<cRankingSet&>(rec);
    Json used = Json::array();
    for (const cRankingTable& t : s.m_aTables)
      used.push_back(std::count_if(t.m_aEntries.begin(), t.m_aEntries.end(), [](const cRankingEntry& e) { return e.m_bUsed != 0; }));
    out["tables"] = s.m_aTables.size();
    out["used_places"] = std::move(used);
  };
  k.fuzzTarget = "fuzz_ranking";
  return RegisterFileKind(std::move(k));
}
const bool kRankingKind = RegisterRankingKind();

// ------------------------------------------------------------------ verify-replays

struct sVerifyArgs {
  std::string project, dir, pins;
  bool update = false;
  bool keepScratch = false;
  // Number of replays played at once; values above 1 matter only where fork exists.
  int jobs = 1;
  // Spacing in play frames between state hashes.
  int checkpoint = 0;  // 0: the pins' own, else 600
};

// The project files a replay does not carry, by their path below the project folder:
// everything in "data" (the databases, the system data, the common palette, the world
// map) except the stage files of "data\stg4", which a replay carries whole: editing a
// stage no replay plays is no change for them.
std::map<std::string, std::string> ProjectFileHashes(const fs::path& root) {
  // Maps each path relative to the project root, with '/' separators, to its SHA-256 hex. Only a
  // stg4 folder directly under data is skipped, matched case-insensitively. Files that cannot be
  // read are left out. With no data folder, the map is empty.
  std::map<std::string, std::string> out;
  std::error_code ec;
  const fs::path data = root / "data";
  if (!fs::is_directory(data, ec)) return out;
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // With increment(ec), an iteration error ends the walk instead of throwing.
  for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    if (it.depth() == 0 && it->is_directory(ec) && lower(it->path().filename().string()) == "stg4") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string bytes;
    if (!ReadWholeFile(it->path(), bytes)) continue;
    out[fs::relative(it->path(), root, ec).generic_string()] = Sha256Hex(bytes);
  }
  return out;
}

// Returns either "error" or sha256, frames, end, hash and checkpoints. A replay that fails to
// parse keeps its sha256 alongside the error; an unreadable file has only the error.
json Verify(const fs::path& file, int checkpoint) {
  json r;
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    r["error"] = "the file cannot be opened";
    return r;
  }
  r["sha256"] = Sha256Hex(bytes);
  std::string why;
  std::shared_ptr<cReplayFile> replay = ReadReplayBytes(bytes, why);
  sStageDesc desc;
  // A replay whose stage cannot be described is treated like one that failed to parse, using
  // ReplayStageDesc's reason.
  if (replay && !ReplayStageDesc(*replay, desc, why)) replay.reset();
  if (!replay) {
    r["error"] = why;
    return r;
  }
  sReplayOutcome o = PlayReplayOnce(replay, desc, checkpoint);
  r["frames"] = o.frames;
  r["end"] = o.end;
  r["hash"] = HashHex(o.hash);
  json cps = json::array();
  for (uint64_t h : o.checkpoints) cps.push_back(HashHex(h));
  r["checkpoints"] = std::move(cps);
  return r;
}

// Plays the replays, `jobs` processes at once where the system can fork (each replay
// uses the process's own play state and generator).
std::vector<json> VerifyAll(const std::vector<fs::path>& files, int checkpoint, int jobs, const fs::path& scratch) {
  // Results are kept in the same order as files, whichever process produced them.
  std::vector<json> results(files.size());
#ifdef VSN_HAVE_FORK
  if (jobs > 1 && files.size() > 1) {
    // For example, 10 files and 3 jobs give child 0 indices 0,3,6,9, child 1 indices 1,4,7, and
    // child 2 indices 2,5,8.
    jobs = std::min<int>(jobs, static_cast<int>(files.size()));
    std::vector<pid_t> children;
    // Flushed before forking so buffered output is not written again by every child.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int j = 0; j < jobs; ++j) {
      pid_t pid = fork();
      if (pid == 0) {
        json part = json::object();
        for (size_t i = static_cast<size_t>(j); i < files.size(); i += static_cast<size_t>(jobs))
          part[std::to_string(i)] = Verify(files[i], checkpoint);
        // Each child writes its results keyed by the decimal index into jobN.json. _Exit then
        // leaves without running destructors or flushing stdio.
        std::ofstream(scratch / ("job" + std::to_string(j) + ".json")) << part.dump();
        std::_Exit(0);
      }
      // A failed fork starts no child; that job's replays are picked up in the parent below.
      if (pid > 0) children.push_back(pid);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    for (int j = 0; j < jobs; ++j) {
      std::ifstream in(scratch / ("job" + std::to_string(j) + ".json"));
      // Parsed without exceptions. A missing or broken job file is skipped, leaving nulls.
      json part = json::parse(in, nullptr, false);
      if (!part.is_object()) continue;
      for (auto& [key, value] : part.items()) results[std::stoul(key)] = value;
    }
    // Any index still null, from a failed fork or a child that died, is played in the parent.
    for (size_t i = 0; i < files.size(); ++i)
      if (results[i].is_null()) results[i] = Verify(files[i], checkpoint);
    return results;
  }
#else
  (void)jobs;
  (void)scratch;
#endif
  for (size_t i = 0; i < files.size(); ++i) results[i] = Verify(files[i], checkpoint);
  return results;
}

// What differs between a replay's pin and its result now; empty when nothing does.
std::string Compare(const json& pin, const json& now, int checkpoint) {
  // Checks run in order: play error, missing pin, changed replay file, checkpoint hashes, then the
  // final totals.
  if (now.contains("error")) return "cannot be played: " + now["error"].get<std::string>();
  if (!pin.is_object()) return "not pinned (run with --update to pin it)";
  // A pin without sha256 compares as "" and always reports the file as changed.
  if (pin.value("sha256", "") != now["sha256"].get<std::string>()) return "the replay file changed";
  const json& a = pin.contains("checkpoints") ? pin["checkpoints"] : json::array();
  const json& b = now["checkpoints"];
  // Only checkpoints present in both lists are compared. Index i is the hash at frame (i+1)·K.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      // For example, K = 600 with the first mismatch at index 2 reports drift from frame 1201:
      // equal at 1200, different at 1800.
      const int64_t agree = static_cast<int64_t>(i) * checkpoint;
      return "drift from frame " + std::to_string(agree + 1) + " (the same at frame " + std::to_string(agree) +
             ", different at frame " + std::to_string(agree + checkpoint) + ")";
    }
  }
  const int64_t pf = pin.value("frames", int64_t{-1});
  const int64_t nf = now["frames"].get<int64_t>();
  if (pf != nf || pin.value("end", "") != now["end"].get<std::string>() ||
      pin.value("hash", "") != now["hash"].get<std::string>()) {
    // Every compared checkpoint agreed, so drift starts after the last of them. n = 0 reports
    // frame 1.
    const int64_t agree = static_cast<int64_t>(n) * checkpoint;
    return "drift from frame " + std::to_string(agree + 1) + ": pinned " + std::to_string(pf) + " frames ending by " +
           pin.value("end", "?") + " with hash " + pin.value("hash", "?") + ", now " + std::to_string(nf) +
           " frames ending by " + now["end"].get<std::string>() + " with hash " + now["hash"].get<std::string>();
  }
  return {};
}

// Returns 0 when everything matches or pins are written, 2 for a checkpoint spacing that conflicts
// with the pins, and 1 for setup errors or any failure.
int RunVerifyReplays(const sVerifyArgs& a) {
  std::error_code ec;
  const fs::path root(a.project);
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "verify-replays: project folder not found: %s\n", a.project.c_str());
    return 1;
  }
  if (!fs::is_directory(a.dir, ec)) {
    std::fprintf(stderr, "verify-replays: replay folder not found: %s\n", a.dir.c_str());
    return 1;
  }
  json pins = json::object();
  // With --update, a missing pins file is allowed and starts from an empty object.
  if (fs::exists(a.pins, ec)) {
    std::ifstream in(a.pins, std::ios::binary);
    pins = json::parse(in, nullptr, false);
    if (!pins.is_object()) {
      std::fprintf(stderr, "verify-replays: %s is not a pins file\n", a.pins.c_str());
      return 1;
    }
  } else if (!a.update) {
    std::fprintf(stderr, "verify-replays: no pins file %s (--update writes one)\n", a.pins.c_str());
    return 1;
  }
  // Hashes taken at another spacing than the pins' cannot be compared: only --update may
  // change it.
  const int pinned = pins.value("checkpoint", 0);
  // A conflict exists only when both spacings are given and they differ. A pins file without
  // "checkpoint" accepts any --checkpoint.
  if (!a.update && a.checkpoint > 0 && pinned > 0 && a.checkpoint != pinned) {
    std::fprintf(stderr, "verify-replays: the pins were taken every %d frames; --checkpoint %d needs --update\n",
                 pinned, a.checkpoint);
    return 2;
  }
  // Taken from the option first, then from the pins, then 600.
  const int checkpoint = a.checkpoint > 0 ? a.checkpoint : (pinned > 0 ? pinned : 600);
  // Nothing goes into the project: the game's report and this run's results go to a
  // scratch folder.
  const fs::path scratch = fs::temp_directory_path(ec) / ("vessorin-verify-" + std::to_string(
#ifdef VSN_HAVE_FORK
                                                                                 getpid()
#else
                                                                                 0
#endif
                                                                                     ));
  // Errors from the temp folder and from creating the scratch folder are ignored here.
  fs::create_directories(scratch, ec);
  InitReport(scratch.string());
  // The scratch folder goes when the command ends, unless asked to keep it or it holds
  // the only account of why the project could not be loaded.
  struct sScratchGuard {
    fs::path path;
    bool keep;
    // Runs on every return after this point, including the error returns below.
    ~sScratchGuard() {
      std::error_code rm;
      if (!keep) fs::remove_all(path, rm);
    }
  } guard{scratch, a.keepScratch};
  // Hashed before LoadProjectData runs.
  const std::map<std::string, std::string> projectNow = ProjectFileHashes(root);
  if (!LoadProjectData(root, nullptr, false)) {
    // Kept so the report explaining the failure stays readable after the command ends.
    guard.keep = true;
    std::fprintf(stderr, "verify-replays: the project's data cannot be loaded (see %s)\n",
                 (scratch / kReportFileName).string().c_str());
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(a.dir, ec))
    if (e.is_regular_file() && IsReplayFileName(e.path().filename().string())) files.push_back(e.path());
  // Sorted so the split across jobs and the printed order do not depend on directory order.
  std::sort(files.begin(), files.end());
  const std::vector<json> results = VerifyAll(files, checkpoint, std::max(1, a.jobs), scratch);

  std::string report;
  int failures = 0;
  auto line = [&](const std::string& s) {
    std::printf("%s\n", s.c_str());
    report += s + "\n";
  };
  if (!a.update) {
    // The files a replay relies on without carrying them.
    std::vector<std::string> changed;
    const json& pinned = pins.contains("project") ? pins["project"] : json::object();
    for (const auto& [path, sha] : projectNow)
      if (!pinned.contains(path) || pinned[path] != sha) changed.push_back(path);
    for (const auto& [path, sha] : pinned.items())
      if (!projectNow.count(path)) changed.push_back(path + " (gone)");
    if (!changed.empty()) {
      ++failures;
      std::string s = "FAIL project changed:";
      for (const auto& c : changed) s += " " + c;
      line(s);
    }
    const json& pinnedReplays = pins.contains("replays") ? pins["replays"] : json::object();
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string name = files[i].filename().string();
      // A replay with no pin gets a null, which Compare reports as not pinned.
      const json pin = pinnedReplays.contains(name) ? pinnedReplays[name] : json();
      const std::string why = Compare(pin, results[i], checkpoint);
      if (why.empty()) {
        // An empty reason from Compare means no error, so frames and end exist in this result.
        line("ok   " + name + " (" + std::to_string(results[i]["frames"].get<int64_t>()) + " frames, " +
             results[i]["end"].get<std::string>() + ")");
      } else {
        ++failures;
        line("FAIL " + name + ": " + why);
      }
    }
    // A pin whose replay is no longer in the folder also counts as a failure.
    for (const auto& item : pinnedReplays.items()) {
      const std::string name = item.key();
      if (std::none_of(files.begin(), files.end(), [&](const fs::path& f) { return f.filename().string() == name; })) {
        ++failures;
        line("FAIL " + name + ": pinned but not in the folder");
      }
    }
    line(std::to_string(files.size()) + " replays, " + std::to_string(failures) + " failed");
  } else {
    // The new pins hold the spacing, the project hashes and every playable replay's result.
    // Unplayable replays are left out and counted as failures, so the command returns 1 even
    // though the pins were written.
    json out = json::object();
    out["checkpoint"] = checkpoint;
    out["project"] = json(projectNow);
    json reps = json::object();
    for (size_t i = 0; i < files.size(); ++i) {
      if (results[i].contains("error")) {
        ++failures;
        line("FAIL " + files[i].filename().string() + ": cannot be played: " + results[i]["error"].get<std::string>());
        continue;
      }
      reps[files[i].filename().string()] = results[i];
    }
    out["replays"] = std::move(reps);
    if (!WriteFileAtomically(a.pins, out.dump(2) + "\n")) {
      std::fprintf(stderr, "verify-replays: cannot write %s\n", a.pins.c_str());
      return 1;
    }
    // failures counts only unplayable replays here, so this is the number actually pinned.
    line("pinned " + std::to_string(files.size() - static_cast<size_t>(failures)) + " replays in " + a.pins);
  }
  // Written whatever the outcome and its result ignored. The guard removes it afterwards unless
  // --keep-scratch was given.
  WriteFileAtomically(scratch / "verify-report.txt", report);
  if (a.keepScratch) std::printf("scratch folder kept: %s\n", scratch.string().c_str());
  return failures ? 1 : 0;
}

std::function<int()> SetUpVerifyReplays(CLI::App& cmd) {
  auto a = std::make_shared<sVerifyArgs>();
  cmd.add_option("PROJECT", a->project, "the project folder the replays were recorded in")->required();
  cmd.add_option("DIR", a->dir, "the folder of replays (*.rpl4_*)")->required();
  cmd.add_option("--pins", a->pins, "the pinned results (JSON)")->required();
  cmd.add_flag("--update", a->update, "write the results as the new pins instead of comparing");
  cmd.add_flag("--keep-scratch", a->keepScratch,
               "keep the scratch folder (the game's report and verify-report.txt) instead of removing it");
  // CLI::Range bounds the value before RunVerifyReplays sees it; it also clamps jobs to at least
  // 1.
  cmd.add_option("--jobs", a->jobs, "replays played at once (default 1)")->check(CLI::Range(1, 256));
  cmd.add_option("--checkpoint", a->checkpoint, "a state hash every K play frames (default: the pins', else 600)")
      ->check(CLI::Range(1, 1 << 30));
  return [a] { return RunVerifyReplays(*a); };
}

const bool kReg = RegisterToolCommand(
    "verify-replays", "play a folder of replays headless and compare them with pinned results", SetUpVerifyReplays);

}  // namespace
