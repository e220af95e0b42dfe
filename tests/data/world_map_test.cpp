/*
 * Checks a new cWorldMap's defaults, chip lookup, Resize and the SaveBytes/LoadBytes round trip
 * with one event. It then gives LoadBytes size fields that do not fit the cell data, and expects
 * each refusal message to mention the world map. A last table runs CompareWorldValue over its
 * operator codes, including code 8, which is expected to give false.
 */
#include "data/world_map.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"

TEST(WorldMap, NewMapAndRoundTrip) {
  cWorldMap m;
  EXPECT_EQ(m.m_nWidth, 20);
  EXPECT_EQ(m.m_nHeight, 15);
  EXPECT_EQ(m.m_Name, Utf8ToSjis("ワールド"));
  ASSERT_EQ(m.m_Chips.size(), 10u);
  EXPECT_EQ(m.m_Chips[4].m_nImpassable, 1);
  EXPECT_EQ(m.m_Chips[5].m_nImpassable, 0);
  EXPECT_EQ(m.m_Worlds.at(0).m_Name, Utf8ToSjis("デフォルト"));
  EXPECT_FALSE(m.Validate());
  EXPECT_EQ(m.ChipAt(19, 14), 5);
  // ChipAt answers -1 when x equals the width of 20, one past the last column.
  EXPECT_EQ(m.ChipAt(20, 0), -1);

  // Resizing to 40 x 3 fills the new cells with chip 2, and the shift becomes 6, the smallest
  // shift for which 1 << shift is at least 40.
  m.Resize(40, 3, 2);
  EXPECT_EQ(m.m_nShift, 6);
  EXPECT_EQ(m.ChipAt(39, 2), 2);
  // Column 19 of row 2 lay inside the old 20 x 15 map, so it keeps its chip 5.
  EXPECT_EQ(m.ChipAt(19, 2), 5);
  cWorldEventRecord e;
  e.m_nX = 3;
  e.m_nY = 1;
  e.m_Stages.resize(2);
  e.m_Stages[1].m_Path = "data\\stg4\\a.stg4";
  e.m_Stages[1].m_aNaming[2] = 9;
  m.m_Events.push_back(e);
  std::string bytes = m.SaveBytes();
  cWorldMap back;
  ASSERT_TRUE(back.LoadBytes(bytes));
  ASSERT_NE(back.EventAt(3, 1), nullptr);
  EXPECT_EQ(back.EventAt(3, 1)->m_Stages[1].m_aNaming[2], 9);
  // EventAt matches x and y separately, so the swapped position finds nothing.
  EXPECT_EQ(back.EventAt(1, 3), nullptr);
  EXPECT_EQ(back.SaveBytes(), bytes);
}

TEST(WorldMap, SizesThatDoNotFitTheCellsAreRefused) {
  struct Case {
    int w, h, shift;
    size_t cells;
  } bad[] = {{-1, 15, 5, 480}, {20, 0, 5, 480}, {100000, 15, 17, 480}, {40, 15, 5, 480}, {20, 15, 5, 100},
             {20, 15, -3, 480}, {20, 15, 40, 480}};
  // Each case breaks one field of a 20 x 15 layout with shift 5 and 480 cells (32 x 15). A width
  // of 40 outgrows 1 << 5, 100 cells are too few, and negative or zero sizes and negative or
  // oversized shifts are refused too.
  for (const Case& c : bad) {
    cWorldMap m;
    m.m_nWidth = c.w;
    m.m_nHeight = c.h;
    m.m_nShift = c.shift;
    m.m_Cells.assign(c.cells, 0);
    cWorldMap back;
    cLoadStatus st;
    EXPECT_FALSE(back.LoadBytes(m.SaveBytes(), &st)) << c.w << "x" << c.h << " << " << c.shift;
    EXPECT_NE(st.message.find("world map"), std::string::npos);
  }
}

TEST(WorldMap, VariableConditionOperators) {
  struct Case {
    int32_t value;
    int op;
    int32_t compare;
    bool result;
  } cases[] = {{3, 0, 3, true},   {3, 1, 3, false}, {3, 2, 3, true},  {3, 3, 2, false}, {3, 4, 3, false},
               {2, 5, 3, true},   {-9, 6, 3, true}, {7, 6, 0, true},  {7, 7, 0, false}, {7, 7, 3, true},
               {INT32_MIN, 6, -1, true}, {3, 8, 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareWorldValue(c.value, c.op, c.compare), c.result) << c.value << " op " << c.op << " " << c.compare;
}
