// Variable fields of message texts, as authors write them.
#include "engine/message_format.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"

namespace {

std::vector<int32_t> Vars(size_t count, std::initializer_list<std::pair<int, int32_t>> set) {
  std::vector<int32_t> v(count, 0);
  for (auto [i, x] : set) v[static_cast<size_t>(i)] = x;
  return v;
}

TEST(MessageFormat, FieldTable) {
  const auto common = Vars(1001, {{3, 25}, {4, -7}, {5, 0}, {1000, 123456}, {6, -999999}});
  const auto stage = Vars(11, {{1, 42}, {10, 9}});
  struct sCase {
    const char* text;
    const char* want;
  } cases[] = {
      {"#C3_4.", "  25"},
      {"#C3_4Z.", "0025"},
      {"#C3P", "+25"},
      {"#c3p", "+25"},
      {"#C3_4P.", "+  25"},
      {"#C3_4ZP!", "+0025!"},
      {"#C4", "-7"},
      {"#C4_3Z.", "-007"},
      {"#C4P", "-7"},       // a negative value keeps its minus sign only
      {"#C5_3.", "  0"},    // the last digit always stays
      {"#C5P", "+0"},
      {"#C3.5", "255"},     // the dot ending the field goes with it
      {"#C3..", "25."},     // only one
      {"x#C3y", "x25y"},
      {"#C3_", "25_"},      // "_" without a width ends the field
      {"#C1000", "123456"},
      {"#C6_2", "-999999"},
      {"#S1 #s10", "42 9"},
      // Outside the variables the stage has: the field stays as written.
      {"#C0_4.", "#C0_4."},
      {"#C1001", "#C1001"},
      {"#C99999999999999999999.", "#C99999999999999999999."},
      {"#S11", "#S11"},
      {"#S12_3Z.", "#S12_3Z."},
      // Not fields at all.
      {"#X3", "#X3"},
      {"#C", "#C"},
      {"#", "#"},
      {"##C3", "#25"},
  };
  for (const sCase& c : cases) EXPECT_EQ(FormatVariableFields(c.text, common, stage), c.want) << c.text;
}

TEST(MessageFormat, DoubleByteCharactersAreNeverTakenApart) {
  const auto common = Vars(11, {{3, 25}});
  // A field right after a double-byte character.
  const std::string kanji = Utf8ToSjis("得点");
  EXPECT_EQ(FormatVariableFields(kanji + "#C3", common, {}), kanji + "25");
  // The byte after a lead byte belongs to its character, even when it is "#".
  const std::string pair = std::string("\x81") + "#C3";
  EXPECT_EQ(FormatVariableFields(pair, common, {}), "\x81#C3");
  // A lead byte at the very end is copied alone; nothing past the text is read.
  const std::string tail = std::string("#C3") + "\x82";
  EXPECT_EQ(FormatVariableFields(tail, common, {}), std::string("25") + "\x82");
  EXPECT_EQ(FormatVariableFields(std::string_view("\x82", 1), common, {}), "\x82");
}

TEST(MessageFormat, ValueFormsAtTheirLimits) {
  EXPECT_EQ(FormatFieldValue(INT64_MIN, 0, false, false), "-9223372036854775808");
  EXPECT_EQ(FormatFieldValue(7, 9, false, true), "000000007");
  EXPECT_EQ(FormatFieldValue(123456, 2, false, false), "123456");
}

}  // namespace
