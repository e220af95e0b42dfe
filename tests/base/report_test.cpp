/*
 * Runs the report writer, debug channel, message boxes, SafeAt helpers and system report inside
 * HeadlessEnv, reading back the report file and the messages the fake platform recorded.
 */
#include "base/report.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/safe_at.h"
#include "base/system_report.h"
#include "test_support.h"

using testing_support::HeadlessEnv;

TEST(Report, SecondRunStartsEmptyWithTheVersionLineFirst) {
  HeadlessEnv env;
  WriteReport("App : ver %s", kAppVersion);
  WriteReport("something");
  // InitReport restarts the report file, so only the line written after it remains.
  ASSERT_TRUE(InitReport(env.dir().path().string()));
  WriteReport("App : ver %s", kAppVersion);
  EXPECT_EQ(env.ReportText(), "App : ver 772\n");
}

TEST(Report, PreformattedTextIsWrittenLiterally) {
  HeadlessEnv env;
  WriteReportText("100% %s %d");
  EXPECT_EQ(env.ReportText(), "100% %s %d\n");
}

TEST(Report, DebugChannelIsOffAndBoxesGoThroughThePlatform) {
  HeadlessEnv env;
  SetDebugLog(false);
  DebugLog("hidden");
  DebugBox("hidden");
  EXPECT_FALSE(std::filesystem::exists(env.dir() / kDebugLogFileName));
  // With the debug channel off, neither a debug file nor a box appears.
  EXPECT_TRUE(env.platform().Messages().empty());
  WriteReportBox("bad %d", 3);
  ASSERT_EQ(env.platform().Messages().size(), 1u);
  EXPECT_EQ(env.platform().Messages()[0].text, "bad 3");
  EXPECT_EQ(env.platform().Messages()[0].caption, "エラー");
  // Running out of memory shows a second box and requests a close.
  OutOfMemoryExit();
  EXPECT_EQ(env.platform().Messages()[1].text, "メモリが不足しています！");
  EXPECT_TRUE(CloseRequested());
}

TEST(SafeAt, OutOfRangeReportsPostsCloseAndGivesElementZero) {
  HeadlessEnv env;
  std::vector<int> v{7, 8, 9};
  EXPECT_EQ(SafeAt(v, 2), 9);
  EXPECT_FALSE(CloseRequested());
  EXPECT_EQ(SafeAt(v, 5), 7);
  EXPECT_EQ(SafeAt(v, -1), 7);
  EXPECT_TRUE(CloseRequested());
  // Each line gives the index, the element count and the element size, here 3 elements of 4 bytes.
  EXPECT_EQ(env.ReportText(), "err V[5] ( 3 , 4 )\nerr V[-1] ( 3 , 4 )\n");
}

TEST(SafeAt, EmptyVectorAndListsGiveAZeroedSpare) {
  HeadlessEnv env;
  struct Pair {
    int a = 0;
    int b = 0;
  };
  std::vector<Pair> empty;
  Pair& p = SafeAt(empty, 0);
  EXPECT_EQ(p.a, 0);
  p.a = 5;  // scribbling on the spare must not leak into the next bad access
  // Every bad access gets a freshly zeroed spare, so the 5 written above is gone.
  EXPECT_EQ(SafeAt(empty, 3).a, 0);
  std::list<double> l{1.5};
  EXPECT_EQ(SafeAtList(l, 0), 1.5);
  EXPECT_EQ(SafeAtList(l, 1), 0.0);
  EXPECT_EQ(env.ReportText(), "err V[0] ( 0 , 8 )\nerr V[3] ( 0 , 8 )\nerr L[1] ( 1 , 8 )\n");
}

TEST(SystemReport, DiskFreeKeepsTheThirtyOneBitCeiling) {
  EXPECT_EQ(ClampDiskFree(5ull << 40), 2147483647ull);
  // 2147483647 / 1048576 is just under 2048, and the %3.f format rounds it up.
  EXPECT_EQ(Format("%3.f", ClampDiskFree(5ull << 40) / 1048576.0), "2048");
  EXPECT_EQ(ClampDiskFree(1000), 1000u);
}

TEST(SystemReport, WritesEveryMachineLine) {
  HeadlessEnv env;
  ReportSystem();
  std::string r = env.ReportText();
  // Only the labels are checked, since the values depend on the machine.
  for (const char* key : {"OS : ", "CPU : ", "Mem Total : ", "Mem Free : ", "Vir Total : ", "Vir Free : ", "HD Free : "})
    EXPECT_NE(r.find(key), std::string::npos) << key;
}
