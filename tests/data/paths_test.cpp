/*
 * Checks how project-relative names, written with backslashes and possibly in Shift-JIS, are
 * resolved against real files. Matching ignores case, and a Shift-JIS name finds a file stored
 * under its UTF-8 name or under the raw bytes. Paths that would leave the project root are refused
 * for both reading and writing and leave a report line. Write resolution keeps the case of
 * existing folders and files. The string helpers never split a two-byte character, and the
 * revision search picks the highest numbered file.
 */
#include "data/paths.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "test_support.h"

using testing_support::HeadlessEnv;
using testing_support::ScratchDir;

TEST(ProjectPath, ResolvesMixedCaseAndShiftJisNames) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write("bmp/chara.bmp", "x");
  root.Write("背景その1.bmp", "y");
  root.Write("BMP2/表示.BMP", "z");  // 0x5C is the trail byte of 表
  // Folder and file both match ignoring case, and the result carries the case found on disk.
  auto a = ResolveProjectPath(root.path(), "Bmp\\CHARA.BMP");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->filename(), "chara.bmp");
  // The name is passed in Shift-JIS, but the file on disk was written under its UTF-8 name.
  auto b = ResolveProjectPath(root.path(), Utf8ToSjis("背景その1.bmp"));
  ASSERT_TRUE(b);
  auto c = ResolveProjectPath(root.path(), Utf8ToSjis("bmp2\\表示.bmp"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->filename(), "表示.BMP");
  EXPECT_FALSE(ResolveProjectPath(root.path(), "bmp\\missing.bmp"));
}

TEST(ProjectPath, FileNamedInRawShiftJisOnDiskStillMatches) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write(std::string("\x83\x65.bmp"), "raw");  // unpacked without name conversion
  // Only the extension's case differs from the raw Shift-JIS name on disk.
  EXPECT_TRUE(ResolveProjectPath(root.path(), "\x83\x65.BMP"));
}

TEST(ProjectPath, PathsThatEscapeAreRefusedAndReported) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write("data/a.txt", "1");
  // Each of these either climbs above the root with ".." or is rooted by a drive letter or a
  // leading separator of either kind.
  const char* bad[] = {"..\\secret", "data\\..\\..\\x", "C:\\Windows\\win.ini", "\\etc\\passwd", "/etc/passwd",
                       "data/../../x"};
  for (const char* p : bad) {
    EXPECT_TRUE(PathEscapesProject(p)) << p;
    EXPECT_FALSE(ResolveProjectPath(root.path(), p)) << p;
    EXPECT_FALSE(ResolveProjectPathForWrite(root.path(), p)) << p;
  }
  EXPECT_TRUE(ResolveProjectPath(root.path(), "data\\x\\..\\a.txt"));  // ".." is taken lexically, as Windows does
  EXPECT_TRUE(ResolveProjectPath(root.path(), "data\\.\\a.txt"));
  // At least one of the refusals above must have left a "path refused" line in the report.
  EXPECT_NE(env.ReportText().find("path refused"), std::string::npos);
}

TEST(ProjectPath, WritePathsKeepExistingCaseAndNameNewFiles) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write("User_Data/Option.dat", "o");
  auto existing = ResolveProjectPathForWrite(root.path(), "user_data\\option.dat");
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->filename(), "Option.dat");
  // A new file in an existing folder takes that folder's case as found on disk, but a missing
  // folder is not created and is refused.
  auto fresh = ResolveProjectPathForWrite(root.path(), "user_data\\new.dat");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, root.path() / "User_Data" / "new.dat");
  EXPECT_FALSE(ResolveProjectPathForWrite(root.path(), "nofolder\\new.dat"));
}

TEST(PathHelpers, StringOperationsRespectDoubleByteCharacters) {
  EXPECT_EQ(StripFolder("data\\stg4\\a.stg4_001"), "a.stg4_001");
  EXPECT_EQ(StripFolder("\x95\x5c.bmp"), "\x95\x5c.bmp");  // trail 0x5C is no separator
  EXPECT_EQ(FolderOf("bmp\\x.bmp"), "bmp\\");
  // A dot that appears only in the folder part does not make an extension.
  EXPECT_EQ(GetExtension("a.b\\c"), "");
  EXPECT_EQ(GetExtension("x.tar.BMP"), "BMP");
  EXPECT_EQ(StripExtension("stage.stg4_003"), "stage");
  EXPECT_EQ(ReplaceExtension("data\\stg4\\s1.stg4_002", "stg4"), "data\\stg4\\s1.stg4");
  EXPECT_EQ(ReplaceExtension("noext", "rpl4"), "noext.rpl4");
  // The number is padded to two digits and placed after an underscore before the extension.
  EXPECT_EQ(InsertNumberSuffix("user_data\\rpl4\\r.rpl4", 7), "user_data\\rpl4\\r_07.rpl4");
  // The root prefix is compared ignoring case. A path on another drive comes back unchanged.
  EXPECT_EQ(MakeRelativePath("C:\\game\\data\\x.dat", "c:\\GAME"), "data\\x.dat");
  EXPECT_EQ(MakeRelativePath("D:\\y.dat", "C:\\game"), "D:\\y.dat");
  EXPECT_EQ(MakeAbsolutePath("data\\x.dat", "C:\\game"), "C:\\game\\data\\x.dat");
}

TEST(PathHelpers, NewestRevisionPrefersHighestNumber) {
  HeadlessEnv env;
  ScratchDir root;
  root.Write("data/stg4/s.stg4_009", "");
  root.Write("data/stg4/s.stg4_010", "");
  std::string out = "unchanged";
  // The revision number of the given name is ignored; every revision of the same stem is searched
  // and the highest wins, so 010 beats 009 and then 999 beats 010.
  ASSERT_TRUE(FindNewestRevision(root.path(), out, "data\\stg4\\s.stg4_003", "stg4"));
  EXPECT_EQ(out, "data\\stg4\\s.stg4_010");
  root.Write("data/stg4/s.stg4_999", "");
  ASSERT_TRUE(FindNewestRevision(root.path(), out, "data\\stg4\\s.stg4_003", "stg4"));
  EXPECT_EQ(out, "data\\stg4\\s.stg4_999");
  out = "unchanged";
  // When no revision exists the result is false and out is left as it was.
  EXPECT_FALSE(FindNewestRevision(root.path(), out, "data\\stg4\\none.stg4", "stg4"));
  EXPECT_EQ(out, "unchanged");
}
