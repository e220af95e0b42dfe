/*
 * Holds the world map: settings, a chip table, a flat cell array with a power-of-two row stride,
 * event cells with stage lists, and world names. Each record type's DefineFields names its stored
 * fields. After a read, AfterRead runs Validate so that ChipAt and SetChip can index m_Cells as x
 * + (y << m_nShift). Resize rebuilds the cells under a new stride, and WorldMap hands out one
 * shared instance made on first use.
 */
#include "data/world_map.h"

#include <cstdlib>

#include "base/report.h"
#include "base/text_codec.h"

void cWorldChipRecord::DefineFields(int) {
  AddI32("impassable", &m_nImpassable);
  AddI32("picture", &m_nPicture);
  AddString("label", &m_Label);
}

// Op 0 is ==, 1 is !=, 2 is >=, 3 is <=, 4 is > and 5 is <. Op 6 is true when value is a multiple
// of compare and op 7 when it is not, with signs ignored; any other op gives false.
bool CompareWorldValue(int32_t value, int op, int32_t compare) {
  switch (op) {
    case 0: return value == compare;
    case 1: return value != compare;
    case 2: return value >= compare;
    case 3: return value <= compare;
    case 4: return value > compare;
    case 5: return value < compare;
    // Widening to long long before llabs keeps INT32_MIN from overflowing. A compare of 0 counts
    // as dividing everything, so no modulo by zero happens; for example, value -9 with compare 3
    // gives 9 % 3 == 0, so op 6 is true.
    case 6: return compare == 0 || std::llabs(static_cast<long long>(value)) % std::llabs(static_cast<long long>(compare)) == 0;
    case 7: return compare != 0 && std::llabs(static_cast<long long>(value)) % std::llabs(static_cast<long long>(compare)) != 0;
    default: return false;
  }
}

void cWorldStageRecord::DefineFields(int) {
  AddI32("kind", &m_nKind);
  AddI32("picture_row", &m_nPictureRow);
  AddI32("stage_number", &m_nStageNumber);
  AddI32("confirm_only", &m_nConfirmOnly);
  AddI32("repeatable", &m_nRepeatable);
  AddI32("after_clear", &m_nAfterClear);
  AddI32("required_stage", &m_nRequiredStage);
  AddI32("variable", &m_nVariable);
  AddI32("compare", &m_nCompare);
  AddI32("operator", &m_nOperator);
  AddI32("required_score", &m_nRequiredScore);
  AddI32("naming", m_aNaming, 3);
  AddString("name", &m_Name);
  AddString("path", &m_Path);
}

void cWorldEventRecord::DefineFields(int) {
  AddI32("x", &m_nX);
  AddI32("y", &m_nY);
  AddRecordArray("stages", &m_Stages);
}

void cWorldRecord::DefineFields(int) { AddString("name", &m_Name); }

cWorldMap::cWorldMap() {
  m_Name = Utf8ToSjis("ワールド");
  // There are ten default chips: 0 to 4 are impassable, 5 to 9 are passable, and each picture
  // equals its index.
  m_Chips.resize(10);
  for (int i = 0; i < 10; ++i) {
    m_Chips[static_cast<size_t>(i)].m_nImpassable = i < 5 ? 1 : 0;
    m_Chips[static_cast<size_t>(i)].m_nPicture = i;
    m_Chips[static_cast<size_t>(i)].m_Label = Utf8ToSjis(i < 5 ? "通行不可" : "通行可");
  }
  // A new map is open ground: every cell holds the first passable chip.
  m_Cells.assign(static_cast<size_t>(m_nHeight) << m_nShift, 5);
  m_Worlds.resize(1);
  m_Worlds[0].m_Name = Utf8ToSjis("デフォルト");
}

void cWorldMap::DefineFields(int) {
  AddI32("width", &m_nWidth);
  AddI32("height", &m_nHeight);
  AddI32("unknown", &m_nUnknown);
  AddI32("shift", &m_nShift);
  AddI32("start_x", &m_nStartX);
  AddI32("start_y", &m_nStartY);
  AddI32("back_colour", &m_nBackColour);
  AddI32("back_picture", &m_nBackPicture);
  AddString("text1", &m_Text1);
  AddString("back_file", &m_BackFile);
  AddI32("view_col", &m_nViewCol);
  AddI32("view_row", &m_nViewRow);
  AddI32("view3", &m_nView3);
  AddI32("view4", &m_nView4);
  AddString("name", &m_Name);
  AddRecordArray("chips", &m_Chips);
  AddI32Array("cells", &m_Cells);
  AddRecordArray("events", &m_Events);
  AddRecordArray("worlds", &m_Worlds);
}

std::optional<std::string> cWorldMap::Validate() const {
  if (m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > kMaxSide || m_nHeight > kMaxSide)
    return Format("world map size %d x %d is out of range", m_nWidth, m_nHeight);
  // Capping the shift at 12 keeps 1 << shift at no more than 4096 (kMaxSide), and the stride must
  // be at least the width.
  if (m_nShift < 0 || m_nShift > 12 || (1 << m_nShift) < m_nWidth)
    return Format("world map row stride 1 << %d does not hold %d cells", m_nShift, m_nWidth);
  // The last row only needs its width, not a full stride; for 15 rows, shift 5 and width 20, need
  // is 14 * 32 + 20 = 468.
  size_t need = (static_cast<size_t>(m_nHeight - 1) << m_nShift) + static_cast<size_t>(m_nWidth);
  if (m_Cells.size() < need) return Format("world map holds %zu cells, %zu needed", m_Cells.size(), need);
  return std::nullopt;
}

bool cWorldMap::AfterRead(cRecordReader& in, bool ok) {
  if (!ok) return false;
  // Validate's message is handed to the reader's Fail, whose result is returned.
  if (auto err = Validate()) return in.Fail(*err);
  return true;
}

int32_t cWorldMap::ChipAt(int x, int y) const {
  if (!Inside(x, y)) return -1;
  size_t i = static_cast<size_t>(x) + (static_cast<size_t>(y) << m_nShift);
  // This also gives -1 when the index passes the end of the cell array, not only outside the map.
  return i < m_Cells.size() ? m_Cells[i] : -1;
}

const cWorldEventRecord* cWorldMap::EventAt(int x, int y) const {
  for (const auto& e : m_Events)
    if (e.m_nX == x && e.m_nY == y) return &e;
  return nullptr;
}

cWorldEventRecord& cWorldMap::EventCell(int x, int y) {
  for (auto& e : m_Events)
    if (e.m_nX == x && e.m_nY == y) return e;
  // emplace_back can reallocate m_Events, which invalidates pointers or references obtained
  // earlier from EventAt or EventCell.
  cWorldEventRecord& e = m_Events.emplace_back();
  e.m_nX = x;
  e.m_nY = y;
  return e;
}

void cWorldMap::SetChip(int x, int y, int32_t chip) {
  if (!Inside(x, y)) return;
  size_t i = static_cast<size_t>(x) + (static_cast<size_t>(y) << m_nShift);
  if (i < m_Cells.size()) m_Cells[i] = chip;
}

void cWorldMap::Resize(int w, int h, int32_t fill) {
  int shift = 0;
  while ((1 << shift) < w) ++shift;
  std::vector<int32_t> cells(static_cast<size_t>(h) << shift, fill);
  // ChipAt still reads with the old width, height and stride here, so the size members are only
  // replaced after the copy.
  for (int y = 0; y < h && y < m_nHeight; ++y)
    for (int x = 0; x < w && x < m_nWidth; ++x) cells[static_cast<size_t>(x) + (static_cast<size_t>(y) << shift)] = ChipAt(x, y);
  m_nWidth = w;
  m_nHeight = h;
  m_nShift = shift;
  m_Cells = std::move(cells);
}

cWorldMap& WorldMap() {
  // A function-local static is constructed on the first call and shared afterwards.
  static cWorldMap map;
  return map;
}
