// The newest-revision search lists the folder once; it must find exactly what resolving
// every candidate from _999 down finds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/paths.h"
#include "base/text_codec.h"
#include "test_support.h"

using testing_support::HeadlessEnv;
using testing_support::ScratchDir;

namespace {
// The slow reference search. It replaces the extension of path with ext, then appends "_999",
// "_998" and so on down to "_000", and returns the first candidate that ResolveProjectPath
// accepts. On failure out keeps the value it had on entry.
bool ReferenceSearch(const std::filesystem::path& root, std::string& out, std::string_view path,
                     std::string_view ext) {
  std::string base = ReplaceExtension(path, ext);
  char suffix[8];
  for (int rev = 999; rev >= 0; --rev) {
    // "%03d" pads to three digits, so rev 7 gives "_007". The longest suffix, "_999", needs five
    // bytes including the terminator, so eight bytes are enough.
    std::snprintf(suffix, sizeof suffix, "_%03d", rev);
    std::string candidate = base + suffix;
    // A candidate that escapes the project ends the whole search with false, before any other
    // revision is tried; "..\\s.stg4" therefore leaves out untouched.
    if (PathEscapesProject(candidate)) return false;
    if (ResolveProjectPath(root, candidate)) {
      out = candidate;
      return true;
    }
  }
  return false;
}
}  // namespace

TEST(PathHelpers, NewestRevisionSearchMatchesResolvingEachCandidate) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write("data/stg4/s.stg4_005", "");
  root.Write("data/stg4/S.STG4_007", "");
  root.Write("data/stg4/other.stg4_900", "");
  root.Write("data/stg4/表示.stg4_012", "");
  root.Write("data/stg4/.stg4_001", "");
  // A directory that only matches as a revision: the last assertion expects the search for "d.txt"
  // to return it.
  std::filesystem::create_directories(root.path() / "data" / "stg4" / "d.stg4_020");
  // A name stored on disk as raw Shift-JIS bytes.
  std::string rawName = Utf8ToSjis("表示2") + ".stg4_033";
  std::ofstream(root.path() / "data" / "stg4" / rawName) << "";

  const std::string cases[] = {
      "DATA\\STG4\\s.stg4_000",
      "data\\stg4\\s",
      Utf8ToSjis("data\\stg4\\表示.stg4"),
      Utf8ToSjis("data\\stg4\\表示2.stg4"),
      "data\\stg4\\",
      "data\\stg4\\d.txt",
      "data\\x\\..\\stg4\\s.stg4",
      "data\\stg4\\none.stg4",
      "nodir\\s.stg4",
      "..\\s.stg4",
      "C:\\s.stg4",
      "s.stg4",
  };
  for (const std::string& c : cases) {
    // Both outputs start with the same sentinel, so a search that writes out on failure while the
    // other does not also makes the test fail.
    std::string fast = "unchanged", slow = "unchanged";
    bool a = FindNewestRevision(root.path(), fast, c, "stg4");
    bool b = ReferenceSearch(root.path(), slow, c, "stg4");
    EXPECT_EQ(a, b) << SjisToUtf8(c);
    EXPECT_EQ(fast, slow) << SjisToUtf8(c);
  }
  std::string out;
  // The file on disk is "S.STG4_007", yet the result keeps the caller's "DATA\\STG4\\s.stg4"
  // spelling. It also wins over "_005", so both casings are compared by revision number.
  ASSERT_TRUE(FindNewestRevision(root.path(), out, "DATA\\STG4\\s.stg4_000", "stg4"));
  EXPECT_EQ(out, "DATA\\STG4\\s.stg4_007");
  ASSERT_TRUE(FindNewestRevision(root.path(), out, Utf8ToSjis("data\\stg4\\表示2.stg4"), "stg4"));
  EXPECT_EQ(out, Utf8ToSjis("data\\stg4\\表示2.stg4_033"));
  ASSERT_TRUE(FindNewestRevision(root.path(), out, "data\\stg4\\d.txt", "stg4"));
  EXPECT_EQ(out, "data\\stg4\\d.stg4_020");
}
