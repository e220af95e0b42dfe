#pragma once
// Broad phase of the hit phase: a coarse grid over the contact boxes of the characters
// of all eight groups, asked for the characters whose boxes touch a box. Candidates
// come back ordered by group and then by place in the group, so a phase that walks
// them meets pairs in the order of the plain nested loops and plays the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/chara.h"

class cStageWorld;

class cHitGrid {
 public:
  // Indexes the first counts[g] characters of each group g by their shot-contact
  // boxes, or by their character-contact boxes when `charaBoxes` is set.
  void Build(const cStageWorld& w, const std::array<size_t, 8>& counts, bool charaBoxes);
  // The characters whose indexed box touches `box`, as Key(group, index), ascending.
  void Query(const sBox& box, std::vector<uint32_t>& out);
  static uint32_t Key(size_t group, size_t index) { return static_cast<uint32_t>(group << 24 | index); }
  static size_t Group(uint32_t key) { return key >> 24; }
  static size_t Index(uint32_t key) { return key & 0xFFFFFF; }
  // The box indexed for character i of group g at the last build.
  const sBox& BoxAt(size_t g, size_t i) const { return m_All[m_GroupStart[g] + i]; }

 private:
  int CellX(double x) const;
  int CellY(double y) const;
  struct sSpan {
    int x0, x1, y0, y1;
  };
  std::vector<sBox> m_Boxes;      // live characters' boxes
  std::vector<uint32_t> m_Keys;   // and their keys
  std::vector<sSpan> m_Span;
  std::vector<size_t> m_CellStart, m_Fill;
  std::vector<uint32_t> m_Entries;
  std::array<size_t, 9> m_GroupStart{};
  std::vector<sBox> m_All;        // every indexed character's box, by group and place
  std::vector<uint8_t> m_Live;
  std::vector<uint32_t> m_Seen;
  uint32_t m_nMark = 0;
  double m_dX0 = 0, m_dY0 = 0, m_dCell = 64;
  int m_nW = 0, m_nH = 0;
};
