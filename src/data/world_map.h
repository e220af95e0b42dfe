#pragma once
// The story world map ("data\WorldMap.dat"): a grid of terrain chips with event cells,
// each holding a list of stage entries. The editor writes it; the game reads it once at
// start-up. Cell (x, y) is element x + (y << shift) of the cell array.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/data_record.h"

struct cWorldChipRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cWorldChipRecord)
  int32_t m_nImpassable = 0;
  int32_t m_nPicture = 0;  // cell in the chip image, 5 to a row
  std::string m_Label;
  void DefineFields(int version) override;
};

// Comparison operators of a stage entry's variable condition (0 to 7).
bool CompareWorldValue(int32_t value, int op, int32_t compare);

struct cWorldStageRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cWorldStageRecord)
  int32_t m_nKind = 0;  // 0 stage, 2 wall, others shown but inert
  int32_t m_nPictureRow = 0;
  int32_t m_nStageNumber = 0;
  int32_t m_nConfirmOnly = 0;
  int32_t m_nRepeatable = 0;
  int32_t m_nAfterClear = 0;  // 0 map, 1 second playthrough, 2 title
  int32_t m_nRequiredStage = 0;
  int32_t m_nVariable = 0, m_nCompare = 0, m_nOperator = 0;
  int32_t m_nRequiredScore = 0;
  int32_t m_aNaming[3] = {};  // one stored member of three int32
  std::string m_Name, m_Path;
  void DefineFields(int version) override;
};

struct cWorldEventRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cWorldEventRecord)
  int32_t m_nX = 0, m_nY = 0;
  std::vector<cWorldStageRecord> m_Stages;
  void DefineFields(int version) override;
};

struct cWorldRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cWorldRecord)
  std::string m_Name;
  void DefineFields(int version) override;
};

class cWorldMap : public cDataRecord {
 public:
  static constexpr int kMaxSide = 4096;  // cells per side a map may have
  int32_t m_nWidth = 20, m_nHeight = 15;
  int32_t m_nUnknown = 0;
  int32_t m_nShift = 5;
  int32_t m_nStartX = 0, m_nStartY = 0;
  int32_t m_nBackColour = 0, m_nBackPicture = 0;
  int32_t m_nViewCol = 9, m_nViewRow = 7, m_nView3 = 16, m_nView4 = 0;
  std::string m_Text1, m_BackFile, m_Name;
  std::vector<cWorldChipRecord> m_Chips;
  std::vector<int32_t> m_Cells;
  std::vector<cWorldEventRecord> m_Events;
  std::vector<cWorldRecord> m_Worlds;

  cWorldMap();
  void DefineFields(int version) override;
  // A map whose size, shift and cell array do not agree is refused (false, with a
  // message): the grid is never indexed outside the cell array.
  bool AfterRead(cRecordReader& in, bool ok) override;
  std::optional<std::string> Validate() const;

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
  int32_t ChipAt(int x, int y) const;  // -1 outside the map
  const cWorldEventRecord* EventAt(int x, int y) const;
  // Editing: the event cell at (x, y), made with no entries when there is none; and a
  // cell's chip (cells outside the map are left alone).
  cWorldEventRecord& EventCell(int x, int y);
  void SetChip(int x, int y, int32_t chip);
  // Resizes to w x h (row stride: the smallest power of two not below w), keeping the
  // cells that stay inside; new cells get `fill`.
  void Resize(int w, int h, int32_t fill);
};

cWorldMap& WorldMap();
