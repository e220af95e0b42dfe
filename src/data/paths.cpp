/*
 * Turns Windows-style Shift-JIS paths from game data into real paths below a project root, and
 * supplies Shift-JIS-aware helpers for the folder, file-name and extension parts of such paths.
 * Each resolver first runs CheckedComponents, which splits the path and folds "." and ".." without
 * touching the disk, refusing absolute paths and any climb above the root. MatchEntry then walks
 * one folder per component: it tries the exact UTF-8 name first, then lists the folder for a
 * case-folded UTF-8 or raw Shift-JIS match. The user-data folder is one global that SetUserDataDir
 * overrides.
 */
#include "data/paths.h"

#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "base/report.h"
#include "base/text_codec.h"

namespace fs = std::filesystem;

namespace {
bool IsSep(char c) { return c == '\\' || c == '/'; }

// Position of the last separator that is a real separator (not a trail byte), or npos.
size_t LastSeparator(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size();) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    // The trail byte of a double-byte character may be 0x5C, so both bytes are skipped to keep it
    // from counting as a separator; a lead byte that is the final byte is treated as a single
    // byte.
    if (IsSjisLead(b) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (IsSep(path[i])) last = i;
    ++i;
  }
  return last;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The file-name part of a native path, without copying.
std::string_view NativeFileName(const fs::path& p) {
  // Only '/' is searched, the separator of the narrow native form that this code takes from
  // directory entries.
  std::string_view native = p.native();
  size_t slash = native.rfind('/');
  return slash == std::string_view::npos ? native : native.substr(slash + 1);
}

// `name` equals `lower` (already lower-case) when ASCII letters are folded.
bool EqualsFolded(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only `name` is folded, so "Chara.BMP" matches "chara.bmp"; a `lower` with capitals would
    // never match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Finds the entry of `dir` whose name matches `utf8` or `sjis` (case-insensitive for
// ASCII letters). Exact name first: the common case costs one stat.
std::optional<fs::path> MatchEntry(const fs::path& dir, const std::string& utf8, const std::string& sjis) {
  std::error_code ec;
  fs::path exact = dir / utf8;
  if (fs::exists(exact, ec)) return exact;
  std::string wantUtf8 = AsciiLower(utf8);
  std::string wantSjis = AsciiLower(sjis);
  // A folder that cannot be opened, or an iteration error, ends the scan with nullopt. When names
  // differ only in case, the first entry listed wins.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string_view name = NativeFileName(it->path());
    if (EqualsFolded(name, wantUtf8) || EqualsFolded(name, wantSjis)) return it->path();
  }
  return std::nullopt;
}

bool HasDriveOrRoot(std::string_view p) {
  if (p.empty()) return false;
  if (IsSep(p[0])) return true;
  // A drive letter followed by a colon counts as absolute even with no separator after it, so
  // "C:x" is refused too.
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::optional<std::vector<std::string>> CheckedComponents(std::string_view sjisPath) {
  if (HasDriveOrRoot(sjisPath)) return std::nullopt;
  std::vector<std::string> parts;
  for (std::string& c : SplitSjisPath(sjisPath)) {
    if (c == ".") continue;
    // Climbs are folded lexically, so the folders passed need not exist: "a\..\b" gives {"b"},
    // while "a\..\..\x" pops "a" and then has nothing left to pop, so the whole path is refused.
    if (c == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(c));
  }
  // An empty path, or one of only ".", gives an empty list, which ResolveProjectPath resolves to
  // the root itself.
  return parts;
}

void ReportEscape(std::string_view sjisPath) {
  WriteReportText("path refused (outside the project folder): " + SjisToUtf8(sjisPath));
}
}  // namespace

std::vector<std::string> SplitSjisPath(std::string_view p) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < p.size();) {
    unsigned char b = static_cast<unsigned char>(p[i]);
    if (IsSjisLead(b) && i + 1 < p.size()) {
      cur += p[i];
      cur += p[i + 1];
      i += 2;
      continue;
    }
    if (IsSep(p[i])) {
      // Runs of separators and leading or trailing separators yield no empty components: "bmp//x\"
      // gives {"bmp", "x"}.
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += p[i];
    }
    ++i;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool PathEscapesProject(std::string_view sjisPath) { return !CheckedComponents(sjisPath).has_value(); }

std::optional<fs::path> ResolveProjectPath(const fs::path& root, std::string_view sjisPath) {
  auto parts = CheckedComponents(sjisPath);
  if (!parts) {
    ReportEscape(sjisPath);
    return std::nullopt;
  }
  fs::path cur = root;
  for (const std::string& c : *parts) {
    // Both the converted UTF-8 name and the raw bytes are tried, so files named in raw Shift-JIS
    // on disk still resolve.
    auto next = MatchEntry(cur, SjisToUtf8(c), c);
    if (!next) return std::nullopt;
    cur = *next;
  }
  return cur;
}

std::optional<fs::path> ResolveProjectPathForWrite(const fs::path& root, std::string_view sjisPath) {
  auto parts = CheckedComponents(sjisPath);
  // An empty component list, from "" or ".", has no file name to write to, so it is refused and
  // reported like an escape.
  if (!parts || parts->empty()) {
    ReportEscape(sjisPath);
    return std::nullopt;
  }
  fs::path cur = root;
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    auto next = MatchEntry(cur, SjisToUtf8((*parts)[i]), (*parts)[i]);
    if (!next) return std::nullopt;
    cur = *next;
  }
  const std::string& last = parts->back();
  // An existing file's on-disk spelling is reused, so saving "stage.dat" overwrites "STAGE.dat"
  // instead of creating a second file beside it.
  if (auto existing = MatchEntry(cur, SjisToUtf8(last), last)) return existing;
  return cur / SjisToUtf8(last);
}

std::string StripFolder(std::string_view path) {
  size_t sep = LastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string FolderOf(std::string_view path) {
  size_t sep = LastSeparator(path);
  // A bare name gives "", and the separator is kept: "bmp\Chara.BMP" gives "bmp\".
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

namespace {
// Position of the extension dot within the file part, or npos.
size_t ExtensionDot(std::string_view path) {
  size_t sep = LastSeparator(path);
  size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  size_t dot = std::string_view::npos;
  // The scan starts after the folder part, so "a.b\c" has no extension; the last dot wins, so
  // "x.tar.gz" gives "gz".
  for (size_t i = start; i < path.size();) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    if (IsSjisLead(b) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (path[i] == '.') dot = i;
    ++i;
  }
  return dot;
}
}  // namespace

std::string GetExtension(std::string_view path) {
  size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string StripExtension(std::string_view path) {
  size_t dot = ExtensionDot(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  return StripExtension(path) + "." + std::string(ext);
}

std::string InsertNumberSuffix(std::string_view path, int n) {
  size_t dot = ExtensionDot(path);
  // The double modulo keeps v in 0..99 for negative n: -1 gives (99 + 100) % 100 = 99, so "_99";
  // 105 gives "_05".
  int v = ((n % 100) + 100) % 100;
  char digits[4] = {'_', static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0};
  if (dot == std::string_view::npos) return std::string(path) + digits;
  return std::string(path.substr(0, dot)) + digits + std::string(path.substr(dot));
}

std::string MakeRelativePath(std::string_view path, std::string_view base) {
  std::string b(base);
  // The appended "\" stops base "data" from matching "database\x". The test is strict, so a path
  // equal to the base comes back unchanged; "C:\Game\bmp\a.bmp" against "c:\game" gives
  // "bmp\a.bmp".
  if (!b.empty() && !IsSep(b.back())) b += '\\';
  if (path.size() > b.size() && AsciiLower(path.substr(0, b.size())) == AsciiLower(b))
    return std::string(path.substr(b.size()));
  return std::string(path);
}

std::string MakeAbsolutePath(std::string_view path, std::string_view base) {
  // An empty base returns the path unchanged instead of producing a leading "\".
  if (HasDriveOrRoot(path) || base.empty()) return std::string(path);
  std::string b(base);
  if (!IsSep(b.back())) b += '\\';
  return b + std::string(path);
}

bool FindNewestRevision(const fs::path& root, std::string& out, std::string_view path, std::string_view ext) {
  std::string base = ReplaceExtension(path, ext);
  // The candidates differ only in their last component, so their folder is resolved and
  // listed once, not once per candidate: a thousand misses would otherwise list it a
  // thousand times.
  std::vector<std::string> listedFor;
  bool listed = false, folderFound = false;
  std::unordered_set<std::string> names;  // lower-cased; only looked up, never walked
  char suffix[8];
  // The suffix goes after the new extension: path "stage\st1.stg" with ext "dat" tries
  // "stage\st1.dat_999" first, down to "stage\st1.dat_000".
  for (int rev = 999; rev >= 0; --rev) {
    std::snprintf(suffix, sizeof suffix, "_%d%d%d", rev / 100, (rev / 10) % 10, rev % 10);
    std::string candidate = base + suffix;
    auto parts = CheckedComponents(candidate);
    // The suffix adds no separator, so a refusal holds for every candidate; the search stops at
    // once, without a report line.
    if (!parts) return false;
    if (parts->empty()) continue;
    std::string last = std::move(parts->back());
    parts->pop_back();
    // The folder is resolved and listed again only when the folder components change.
    if (!listed || *parts != listedFor) {
      listed = true;
      listedFor = *parts;
      names.clear();
      folderFound = false;
      fs::path folder = root;
      bool ok = true;
      for (const std::string& c : *parts) {
        auto next = MatchEntry(folder, SjisToUtf8(c), c);
        if (!next) {
          ok = false;
          break;
        }
        folder = *next;
      }
      if (ok) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
          names.insert(AsciiLower(NativeFileName(it->path())));
        folderFound = true;
      }
    }
    // When the folder is missing, no candidate matches and all 1000 candidates are tried without
    // disk access. Both the UTF-8 and the raw Shift-JIS spellings are looked up lower-cased, as
    // MatchEntry does.
    if (folderFound && (names.count(AsciiLower(SjisToUtf8(last))) != 0 || names.count(AsciiLower(last)) != 0)) {
      // `out` receives the project path with its suffix, not the resolved disk path.
      out = candidate;
      return true;
    }
  }
  return false;
}

namespace {
std::filesystem::path g_UserDataDir;
}

void SetUserDataDir(std::filesystem::path dir) { g_UserDataDir = std::move(dir); }

std::filesystem::path UserDataDir(const std::filesystem::path& projectDir) {
  if (!g_UserDataDir.empty()) return g_UserDataDir;
  // With no override, an existing "user_data" folder of any case is used; otherwise the lower-case
  // path is returned even though it does not exist.
  if (auto real = ResolveProjectPath(projectDir, "user_data")) return *real;
  return projectDir / "user_data";
}
