#include "base/text_codec.h"

#include <gtest/gtest.h>

TEST(TextCodec, DecodesCp932IncludingExtensions) {
  EXPECT_EQ(SjisToUtf8("\x83\x65\x83\x58\x83\x67"), "テスト");
  EXPECT_EQ(SjisToUtf8("a\\b"), "a\\b");            // 0x5C stays a backslash
  EXPECT_EQ(SjisToUtf8("\x87\x40"), "①");          // NEC special row
  EXPECT_EQ(SjisToUtf8("\x81\x60"), "～");          // CP932's wave dash
  EXPECT_EQ(SjisToUtf8("\xb1"), "ｱ");               // half-width katakana
  EXPECT_EQ(SjisToUtf8("\x95\x5c"), "表");          // trail byte 0x5C
}

TEST(TextCodec, RoundTripsEveryByteStringExactly) {
  // Invalid bytes, a cut-off lead byte, NEC/IBM twins: all must come back byte for byte.
  const std::string cases[] = {"\x83", "\xff\xfe\x80", "\x87\x90", "\xed\x40", "abc\x82", std::string("\0x", 2),
                               "\x88\x9f\x81\x5c", "\xa0\xfd"};
  for (const std::string& s : cases) EXPECT_EQ(Utf8ToSjis(SjisToUtf8(s)), s);
  for (int b = 0; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToSjis(SjisToUtf8(s)), s) << b;
  }
}

TEST(TextCodec, EncodesUtf8AndMarksWhatCp932Lacks) {
  EXPECT_EQ(Utf8ToSjis("テスト漢字ＡＢＣ①～"), "\x83\x65\x83\x58\x83\x67\x8a\xbf\x8e\x9a\x82\x60\x82\x61\x82\x62\x87\x40\x81\x60");
  EXPECT_EQ(Utf8ToSjis("😀"), "?");
  EXPECT_EQ(Utf8ToSjis("\xc3"), "?");
  EXPECT_EQ(SjisCharCount("\x83\x65x"), 2u);
  // Line breaks take no room on the line: texts centred by their length stay centred.
  EXPECT_EQ(SjisCharCount("\x83\x65x\r\n"), 2u);
  EXPECT_EQ(SjisCharCount("\na\x83\x65\nb"), 3u);
  EXPECT_EQ(SjisCharCount("\x83"), 1u);  // a lead byte at the end stands alone
}

// Typed text becomes Shift-JIS one character at a time: a character CP932 has gives its
// bytes; anything else gives nothing (never a '?' or a lone byte in its place).
TEST(TextCodec, OneTypedCharacterIsTakenWholeOrRefused) {
  struct Case {
    const char* utf8;
    bool ok;
    const char* sjis;
  };
  for (const Case& k : {Case{"a", true, "a"}, Case{"~", true, "~"}, Case{"テ", true, "\x83\x65"},
                        Case{"表", true, "\x95\x5c"}, Case{"ｱ", true, "\xb1"}, Case{"①", true, "\x87\x40"},
                        Case{"😀", false, ""}, Case{"é", false, ""}, Case{"\t", false, ""},
                        Case{"\xef\x9c\x83", false, ""} /* U+F703, the stand-in for a raw byte */}) {
    size_t pos = 0;
    uint32_t cp = 0;
    const std::string s = k.utf8;
    ASSERT_TRUE(NextUtf8CodePoint(s, pos, cp)) << k.utf8;
    EXPECT_EQ(pos, s.size()) << k.utf8;
    std::string out = "x";
    EXPECT_EQ(AppendSjisChar(cp, out), k.ok) << k.utf8;
    EXPECT_EQ(out, std::string("x") + k.sjis) << k.utf8;
  }
  // Broken UTF-8 is stepped over a byte at a time and never decoded.
  for (const std::string bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\x80", "\xf4\x90\x80\x80"}) {
    size_t pos = 0;
    uint32_t cp = 1;
    EXPECT_FALSE(NextUtf8CodePoint(bad, pos, cp)) << bad.size();
    EXPECT_EQ(pos, 1u);
  }
}
