#include "data/data_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/text_codec.h"
#include "data/record_test_util.h"
#include "test_support.h"

using testing_support::FileAsVersion;
using testing_support::HeadlessEnv;
using testing_support::I32Bytes;
using testing_support::ScratchDir;

namespace {

struct cInner : cDataRecord {
  int32_t m_nA = 5;
  std::string m_Text;
  void DefineFields(int) override {
    AddI32("a", &m_nA);
    AddString("text", &m_Text);
  }
};

struct cSample : cDataRecord {
  int32_t m_nA = 1;
  int16_t m_aPair[2] = {2, 3};
  uint8_t m_nFlag = 4;
  int32_t m_nScratch = 0;  // stored by 220..259 only
  int32_t m_nLate = 77;    // from 500
  std::string m_Name = "name";
  std::string m_Late = "late";  // from 600
  int16_t m_nX = 0, m_nY = 0;
  std::vector<uint8_t> m_Switches{1, 2};
  std::vector<int32_t> m_Ints{7};
  std::vector<std::string> m_Texts{"x"};
  cInner m_Inner;
  std::vector<cInner> m_List;
  std::vector<uint8_t> m_LateBytes{9};  // extra from 501

  void DefineFields(int version) override {
    AddI32("a", &m_nA);
    AddString("name", &m_Name);
    AddI16("pair", m_aPair, 2);
    AddU8("flag", &m_nFlag);
    if (version >= 220 && version <= 259) AddI32("scratch", &m_nScratch);
    if (version >= 500) AddI32("late", &m_nLate);
    if (version >= 600) AddString("late_text", &m_Late);
    AddRawI16("x", &m_nX);
    AddRawI16("y", &m_nY);
    AddByteArray("switches", &m_Switches);
    AddI32Array("ints", &m_Ints);
    AddStringArray("texts", &m_Texts);
    AddRecord("inner", &m_Inner);
    AddRecordArray("list", &m_List);
    if (version > 500) AddByteArray("late_bytes", &m_LateBytes);
  }
};

cSample Filled() {
  cSample s;
  s.m_nA = -123456;
  s.m_aPair[0] = -2;
  s.m_aPair[1] = 30000;
  s.m_nFlag = 250;
  s.m_nLate = 9;
  s.m_Name = Utf8ToSjis("表示テスト");
  s.m_Late = "z";
  s.m_nX = -5;
  s.m_nY = 17;
  s.m_Switches = {0, 1, 255};
  s.m_Ints = {-1, 0, 1 << 30};
  s.m_Texts = {"", "abc", Utf8ToSjis("ソ")};
  s.m_Inner.m_nA = 42;
  s.m_List.resize(2);
  s.m_List[1].m_Text = "second";
  s.m_LateBytes = {1, 2, 3};
  return s;
}

// The same record with its layouts shared by the class (VSN_CACHED_LAYOUT).
struct cCachedSample : cSample {
  VSN_CACHED_LAYOUT(cCachedSample)
};

// Registers a value outside the object: cannot be cached, and still works.
int32_t g_nOutside = 0;
struct cOutside : cDataRecord {
  VSN_CACHED_LAYOUT(cOutside)
  int32_t m_nA = 0;
  void DefineFields(int) override {
    AddI32("a", &m_nA);
    AddI32("outside", &g_nOutside);
  }
};

struct cOneString : cDataRecord {
  std::string m_S;
  void DefineFields(int) override { AddString("s", &m_S); }
};

struct cNest : cDataRecord {
  std::vector<cNest> m_Children;
  void DefineFields(int) override { AddRecordArray("children", &m_Children); }
};

}  // namespace

TEST(DataRecord, WriteThenReadGivesTheSameMembersAndBytes) {
  cSample a = Filled();
  std::string bytes = a.SaveBytes();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), I32Bytes(772));
  cSample b;
  cLoadStatus st;
  ASSERT_TRUE(b.LoadBytes(bytes, &st)) << st.message;
  EXPECT_EQ(st.version, 772);
  EXPECT_EQ(b.m_nA, -123456);
  EXPECT_EQ(b.m_aPair[1], 30000);
  EXPECT_EQ(b.m_nFlag, 250);
  EXPECT_EQ(b.m_Name, a.m_Name);
  EXPECT_EQ(b.m_nX, -5);
  EXPECT_EQ(b.m_Texts, a.m_Texts);
  EXPECT_EQ(b.m_Inner.m_nA, 42);
  ASSERT_EQ(b.m_List.size(), 2u);
  EXPECT_EQ(b.m_List[0].m_nA, 5);  // a fresh element keeps its constructor default
  EXPECT_EQ(b.m_List[1].m_Text, "second");
  EXPECT_EQ(b.m_LateBytes, a.m_LateBytes);
  EXPECT_EQ(b.SaveBytes(), bytes);
}

TEST(DataRecord, StringEncodings) {
  cOneString r;
  // "" is the int32 1 and nothing else; five characters are 6, the bytes, and a NUL.
  EXPECT_EQ(r.SaveBytes(), I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(1));
  r.m_S = "abcde";
  EXPECT_EQ(r.SaveBytes(), I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(6) + std::string("abcde\0", 6));
  // A string is cut at its first NUL when written (the record's own string too).
  r.m_S = std::string("ab\0cd", 5);
  EXPECT_EQ(r.SaveBytes(), I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(3) + std::string("ab\0", 3));
  EXPECT_EQ(r.m_S, "ab");
  // Carriage returns are removed on reading; a stored text ends at its first NUL.
  cOneString q;
  ASSERT_TRUE(q.LoadBytes(I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(5) + std::string("a\r\nb\0", 5)));
  EXPECT_EQ(q.m_S, "a\nb");
  ASSERT_TRUE(q.LoadBytes(I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(5) + std::string("xy\0zw", 5)));
  EXPECT_EQ(q.m_S, "xy");
}

TEST(DataRecord, OlderVersionsKeepDefaultsAndDropScratchMembers) {
  cSample src = Filled();
  src.m_nScratch = 999;
  struct Case {
    int version;
    bool hasLate, hasLateText, hasLateBytes;
  } cases[] = {{100, false, false, false}, {230, false, false, false}, {500, true, false, false},
               {501, true, false, true},   {600, true, true, true},    {772, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string bytes = FileAsVersion(src, c.version);
    cSample dst;
    ASSERT_TRUE(dst.LoadBytes(bytes));
    EXPECT_EQ(dst.m_nA, src.m_nA);
    EXPECT_EQ(dst.m_Name, src.m_Name);  // a scratch member read at 230 shifts nothing
    EXPECT_EQ(dst.m_nLate, c.hasLate ? 9 : 77);
    EXPECT_EQ(dst.m_Late, c.hasLateText ? "z" : "late");
    EXPECT_EQ(dst.m_LateBytes, c.hasLateBytes ? src.m_LateBytes : std::vector<uint8_t>{9});
    EXPECT_EQ(dst.m_Ints, src.m_Ints);
    // Once read, the record writes the current layout.
    cSample again;
    ASSERT_TRUE(again.LoadBytes(dst.SaveBytes()));
    EXPECT_EQ(again.SaveBytes(), dst.SaveBytes());
  }
}

TEST(DataRecord, VersionAboveCurrentUsesTheCurrentLayout) {
  HeadlessEnv env;
  cSample src = Filled();
  cSample dst;
  EXPECT_TRUE(dst.LoadBytes(FileAsVersion(src, 900)));
  EXPECT_EQ(dst.m_LateBytes, src.m_LateBytes);
  EXPECT_FALSE(CloseRequested());

  // One member more than the layout knows: the out-of-range report, a close request,
  // and the load fails.
  cOneString one;
  cLoadStatus st;
  EXPECT_FALSE(one.LoadBytes(I32Bytes(900) + I32Bytes(1) + I32Bytes(7) + I32Bytes(0), &st));
  EXPECT_NE(env.ReportText().find("err V[0] ( 0 , "), std::string::npos);
  EXPECT_TRUE(CloseRequested());
}

TEST(DataRecord, TruncatedFilesFailAndKeepWhatWasRead) {
  cSample src = Filled();
  std::string bytes = src.SaveBytes();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    cSample dst;
    cLoadStatus st;
    EXPECT_FALSE(dst.LoadBytes(std::string_view(bytes).substr(0, cut), &st)) << cut;
    EXPECT_FALSE(st.message.empty());
  }
  // Cut inside the strings: the binary members are in, the strings keep their defaults.
  size_t afterBinary = 4 + 4 + 4 + 2 * 2 + 1 + 4;
  cSample dst;
  EXPECT_FALSE(dst.LoadBytes(std::string_view(bytes).substr(0, afterBinary + 6)));
  EXPECT_EQ(dst.m_nA, src.m_nA);
  EXPECT_EQ(dst.m_nLate, 9);
  EXPECT_EQ(dst.m_Name, "name");
}

TEST(DataRecord, HostileCountsAndNestingAreRefusedBeforeAllocating) {
  cSample src;
  std::string bytes = src.SaveBytes();
  // The byte array count follows the base part and the two loose int16s.
  // version, count, 13 bytes of members, count, "name", "late", x, y.
  size_t pos = 4 + 4 + 13 + 4 + (4 + 5) + (4 + 5) + 2 + 2;
  ASSERT_EQ(bytes.substr(pos, 4), I32Bytes(2));
  for (int32_t bad : {-1, 0x7fffffff, 1 << 20}) {
    std::string b = bytes;
    b.replace(pos, 4, I32Bytes(bad));
    cSample dst;
    cLoadStatus st;
    EXPECT_FALSE(dst.LoadBytes(b, &st));
    EXPECT_NE(st.message.find("count"), std::string::npos) << st.message;
  }
  // A string length larger than the file.
  cOneString one;
  EXPECT_FALSE(one.LoadBytes(I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(0x7ffffff0) + "abc"));
  EXPECT_FALSE(one.LoadBytes(I32Bytes(772) + I32Bytes(0) + I32Bytes(1) + I32Bytes(-4)));

  // Records nested 200 deep: refused at the cap, not by the stack.
  std::string deep = I32Bytes(772);
  for (int i = 0; i < 200; ++i) deep += I32Bytes(0) + I32Bytes(0) + I32Bytes(1);
  deep += I32Bytes(0) + I32Bytes(0) + I32Bytes(0);
  cNest nest;
  cLoadStatus st;
  EXPECT_FALSE(nest.LoadBytes(deep, &st));
  EXPECT_NE(st.message.find("nested"), std::string::npos);
}

TEST(DataRecord, ClearAndCopyFrom) {
  cSample a = Filled();
  cSample b;
  ASSERT_TRUE(b.CopyFrom(a));
  EXPECT_EQ(b.SaveBytes(), a.SaveBytes());
  b.m_List[1].m_Text = "changed";  // a deep copy
  EXPECT_EQ(a.m_List[1].m_Text, "second");
  cInner other;
  EXPECT_FALSE(b.CopyFrom(other));
  b.Clear();
  EXPECT_EQ(b.m_nA, 0);
  EXPECT_EQ(b.m_nLate, 0);
  EXPECT_EQ(b.m_Name, "");
  EXPECT_EQ(b.m_Switches, (std::vector<uint8_t>{0, 1, 255}));  // extras are not members of the base part
}

TEST(DataRecord, JsonRoundTripIsLossless) {
  cSample a = Filled();
  a.m_Texts.push_back(std::string("\x81\xff\x82", 3));  // not valid Shift-JIS
  Json j;
  a.ToJson(j);
  EXPECT_EQ(j["name"], "表示テスト");
  EXPECT_EQ(j["pair"], Json::array({-2, 30000}));
  cSample b;
  b.m_List.clear();
  std::string err;
  ASSERT_TRUE(b.FromJson(Json::parse(j.dump()), err)) << err;
  EXPECT_EQ(b.SaveBytes(), a.SaveBytes());

  Json bad = j;
  bad["nonsense"] = 1;
  EXPECT_FALSE(cSample().FromJson(bad, err));
  EXPECT_NE(err.find("nonsense"), std::string::npos);
  bad = j;
  bad["flag"] = 256;
  EXPECT_FALSE(cSample().FromJson(bad, err));
  bad = j;
  bad["list"][0]["a"] = "x";
  EXPECT_FALSE(cSample().FromJson(bad, err));
  EXPECT_NE(err.find("list[0].a"), std::string::npos) << err;
}

TEST(DataRecord, FilesAreSavedWholeOrNotAtAll) {
  ScratchDir dir;
  cSample a = Filled();
  auto path = dir / "rec.dat";
  ASSERT_TRUE(a.SaveFile(path));
  cSample b;
  ASSERT_TRUE(b.LoadFile(path));
  EXPECT_EQ(b.SaveBytes(), a.SaveBytes());

  // A save that cannot be renamed into place (a folder stands there) fails and leaves
  // neither a changed target nor a temporary file behind.
  std::filesystem::create_directories(dir / "taken");
  EXPECT_FALSE(a.SaveFile(dir / "taken"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_FALSE(a.SaveFile(dir / "missing-folder" / "x.dat"));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(DataRecord, AnEmptyPathOpensErrInTheCurrentFolder) {
  ScratchDir dir;
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  g_nReadVersion = 1234;
  cOneString r;
  cLoadStatus st;
  EXPECT_FALSE(r.LoadFile("", &st));
  EXPECT_FALSE(st.opened);
  EXPECT_EQ(g_nReadVersion, 1234);
  r.m_S = "from err";
  ASSERT_TRUE(r.SaveFile(dir / "err"));
  cOneString q;
  EXPECT_TRUE(q.LoadFile("", &st));
  EXPECT_EQ(q.m_S, "from err");
  std::filesystem::current_path(saved);
}

TEST(DataRecord, CachedLayoutsReadAndWriteTheSameBytes) {
  cSample plain = Filled();
  cCachedSample cached;
  ASSERT_TRUE(cached.LoadBytes(plain.SaveBytes()));
  EXPECT_EQ(cached.SaveBytes(), plain.SaveBytes());
  for (int version : {100, 230, 501, 772, 900}) {
    SCOPED_TRACE(version);
    cSample a;
    cCachedSample b;
    std::string bytes = FileAsVersion(plain, version);
    EXPECT_EQ(FileAsVersion(b, version).size(), FileAsVersion(a, version).size());
    ASSERT_TRUE(a.LoadBytes(bytes));
    ASSERT_TRUE(b.LoadBytes(bytes));
    EXPECT_EQ(a.SaveBytes(), b.SaveBytes());
  }
  // Short and damaged data fail the same way.
  std::string bytes = plain.SaveBytes();
  for (size_t cut = 0; cut < bytes.size(); cut += 3) {
    cCachedSample b;
    EXPECT_FALSE(b.LoadBytes(std::string_view(bytes).substr(0, cut)));
  }
  // A base part shorter than the layout: the stored members, defaults for the rest.
  cCachedSample c;
  c.m_nLate = 3;
  std::string shortBase = I32Bytes(772) + I32Bytes(1) + I32Bytes(-8) + I32Bytes(0);
  EXPECT_FALSE(c.LoadBytes(shortBase));  // the extras are missing
  EXPECT_EQ(c.m_nA, -8);
  EXPECT_EQ(c.m_nLate, 3);

  // Stored empty lists empty the lists a record already holds.
  cSample empties = Filled();
  empties.m_Ints.clear();
  empties.m_List.clear();
  cCachedSample full;
  full.m_List.resize(3);
  ASSERT_TRUE(full.LoadBytes(empties.SaveBytes()));
  EXPECT_TRUE(full.m_Ints.empty());
  EXPECT_TRUE(full.m_List.empty());
  EXPECT_EQ(full.SaveBytes(), empties.SaveBytes());

  cOutside o;
  o.m_nA = 4;
  g_nOutside = 6;
  std::string ob = o.SaveBytes();
  g_nOutside = 0;
  cOutside p;
  ASSERT_TRUE(p.LoadBytes(ob));
  EXPECT_EQ(p.m_nA, 4);
  EXPECT_EQ(g_nOutside, 6);
}
