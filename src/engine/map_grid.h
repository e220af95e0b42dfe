#pragma once
// The map grid: the tile map with a margin of 10 cells on every side, rows of P cells
// where P is a power of two, so a cell index is column + row * P.
#include <cstdint>
#include <vector>

#include "engine/stage_desc.h"

constexpr int kBlockDots = 32;
constexpr int kGridMargin = 10;

enum : uint8_t { kCellHidden = 1, kCellMark = 2 };

struct cMapCell {
  int16_t graphic = 0;
  uint8_t solid = 0;
  uint8_t passFaction = 255;
  uint8_t effect = 0;
  uint8_t touchCmdKind = 0;  // command run when the player stands on it (0 none)
  uint8_t hasConditions = 0;
  uint8_t layer = 0;      // drawing: 0 behind the objects, 1 in front
  int16_t touchCmd = 0;
  uint8_t drawFlags = 0;  // kCellHidden, kCellMark
  uint8_t graphicKind = 0;  // sheet the graphic is drawn from (block, character, item, shot)
  int16_t graphic2 = 0;     // second graphic number: sheet or frame within the kind
  int32_t effectValue = 0;
  int32_t defIndex = -1;  // placed block it came from, -1 for an empty cell

  bool Empty() const { return defIndex < 0; }
};

class cMapGrid {
 public:
  // Builds the grid for a map of w x h blocks. False when the size is not usable or
  // the grid cannot be allocated (the caller reports it).
  bool Allocate(int w, int h);
  void Clear();
  // Copies a placed block into its cell; false when the cell lies outside the map.
  bool Place(const sBlockInfo& b);
  // Empties the cell of map column x, row y; false when it lies outside the map.
  bool Remove(int x, int y);

  // Cell of grid column cx and row cy (padded coordinates). Anything outside the grid
  // reads as an empty cell.
  const cMapCell& At(int cx, int cy) const {
    if (cx < 0 || cy < 0 || cx >= m_nCols || cy >= m_nRows) return s_Empty;
    return m_Cells[static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(m_nPitch)];
  }
  // Cell under a dot position (world coordinates of the padded map).
  const cMapCell& AtDot(double x, double y) const { return At(DotToCell(x), DotToCell(y)); }
  static int DotToCell(double d) {
    // Positions stay inside the padded map; anything else maps outside the grid.
    if (!(d >= 0.0) || d >= 2147483647.0) return -1;
    return static_cast<int>(d) >> 5;
  }

  int Pitch() const { return m_nPitch; }
  int Rows() const { return m_nRows; }
  int Cols() const { return m_nCols; }
  static int PitchFor(int w);
  static const cMapCell& EmptyCell() { return s_Empty; }

 private:
  static const cMapCell s_Empty;
  std::vector<cMapCell> m_Cells;
  int m_nPitch = 0, m_nRows = 0, m_nCols = 0, m_nW = 0, m_nH = 0;
};
