/*
 * Indexes the live characters' contact boxes in a uniform grid and answers which of them touch a
 * given box. Build gathers the boxes group by group, picks a cell size that keeps the cell count
 * bounded, then stores each cell's box indices in one flat array through a counting sort. Query
 * visits the cells a box covers, skips repeats with a per-box mark, and returns keys in ascending
 * order. Query relies on the state left by the last Build.
 */
#include "engine/hit_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/stage_world.h"

namespace {
// Build doubles the cell size until the grid has at most this many cells.
constexpr size_t kMaxCells = 1 << 16;

bool Finite(const sBox& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}
}  // namespace

int cHitGrid::CellX(double x) const {
  double c = std::floor((x - m_dX0) / m_dCell);
  // Out-of-range coordinates clamp to the border cells. For example, with m_dX0 = 0 and a cell
  // size of 64, x = 130 gives floor(2.03) = 2.
  return c < 0 ? 0 : (c >= m_nW ? m_nW - 1 : static_cast<int>(c));
}

int cHitGrid::CellY(double y) const {
  double c = std::floor((y - m_dY0) / m_dCell);
  return c < 0 ? 0 : (c >= m_nH ? m_nH - 1 : static_cast<int>(c));
}

void cHitGrid::Build(const cStageWorld& w, const std::array<size_t, 8>& counts, bool charaBoxes) {
  m_Boxes.clear();
  m_Keys.clear();
  size_t total = 0;
  for (size_t g = 0; g < 8; ++g) {
    m_GroupStart[g] = total;
    // A requested count larger than the group is cut to the group's size.
    total += std::min(counts[g], w.m_Groups[g].size());
  }
  m_GroupStart[8] = total;
  m_All.resize(total);
  m_Live.assign(total, 0);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (size_t g = 0; g < 8; ++g) {
    const auto& group = w.m_Groups[g];
    const size_t n = m_GroupStart[g + 1] - m_GroupStart[g];
    for (size_t i = 0; i < n; ++i) {
      const cChara& c = *group[i];
      const sBox b = charaBoxes ? w.CharaContactBox(c) : w.ShotContactBox(c);
      // m_All keeps the boxes of dead and removed characters too, so BoxAt answers for every
      // indexed character.
      m_All[m_GroupStart[g] + i] = b;
      // The dead and the removed never meet anything in this phase.
      if (c.m_bRemove || c.m_bDead || !Finite(b)) continue;
      m_Live[m_GroupStart[g] + i] = 1;
      m_Boxes.push_back(b);
      m_Keys.push_back(Key(g, i));
      if (!any) {
        x0 = b.left, y0 = b.top, x1 = b.right, y1 = b.bottom;
        any = true;
      } else {
        x0 = std::min(x0, b.left), y0 = std::min(y0, b.top), x1 = std::max(x1, b.right), y1 = std::max(y1, b.bottom);
      }
    }
  }
  m_dX0 = x0;
  m_dY0 = y0;
  m_dCell = 64;
  auto cells = [&](double span) { return std::floor(span / m_dCell) + 1; };
  while (cells(x1 - x0) * cells(y1 - y0) > static_cast<double>(kMaxCells)) m_dCell *= 2;
  m_nW = any ? static_cast<int>(cells(x1 - x0)) : 0;
  // With no live box the grid is 0 × 0, and Query returns early on the empty m_Boxes.
  m_nH = any ? static_cast<int>(cells(y1 - y0)) : 0;
  // Cells as one array of entries in cell order (a counting sort), each cell's entries in
  // key order.
  const size_t nCells = static_cast<size_t>(m_nW) * static_cast<size_t>(m_nH);
  m_CellStart.assign(nCells + 1, 0);
  m_Span.resize(m_Boxes.size());
  for (size_t i = 0; i < m_Boxes.size(); ++i) {
    const sBox& b = m_Boxes[i];
    sSpan s{CellX(b.left), CellX(b.right), CellY(b.top), CellY(b.bottom)};
    m_Span[i] = s;
    for (int cy = s.y0; cy <= s.y1; ++cy)
      for (int cx = s.x0; cx <= s.x1; ++cx) ++m_CellStart[static_cast<size_t>(cx) + static_cast<size_t>(cy) * m_nW + 1];
  }
  for (size_t k = 0; k < nCells; ++k) m_CellStart[k + 1] += m_CellStart[k];
  m_Entries.resize(m_CellStart[nCells]);
  // m_Fill is a write cursor per cell. Boxes go in with ascending i, in key order, so every cell
  // lists ascending keys.
  m_Fill.assign(m_CellStart.begin(), m_CellStart.end() - 1);
  for (size_t i = 0; i < m_Boxes.size(); ++i) {
    const sSpan& s = m_Span[i];
    for (int cy = s.y0; cy <= s.y1; ++cy)
      for (int cx = s.x0; cx <= s.x1; ++cx)
        m_Entries[m_Fill[static_cast<size_t>(cx) + static_cast<size_t>(cy) * m_nW]++] = static_cast<uint32_t>(i);
  }
  // m_Seen only grows. Old marks cannot match because m_nMark advances with each multi-cell query.
  if (m_Seen.size() < m_Boxes.size()) m_Seen.resize(m_Boxes.size(), 0);
}

void cHitGrid::Query(const sBox& box, std::vector<uint32_t>& out) {
  out.clear();
  if (m_Boxes.empty() || !Finite(box)) return;
  // Boxes wholly outside the indexed area meet nothing.
  const double x1 = m_dX0 + m_nW * m_dCell, y1 = m_dY0 + m_nH * m_dCell;
  if (box.right < m_dX0 || box.bottom < m_dY0 || box.left > x1 || box.top > y1) return;
  const int cx0 = CellX(box.left), cx1 = CellX(box.right), cy0 = CellY(box.top), cy1 = CellY(box.bottom);
  const bool one = cx0 == cx1 && cy0 == cy1;
  // A single-cell query cannot meet a box twice, so it skips marking. When the counter wraps to 0,
  // all marks are cleared, so stale marks never equal the new one.
  if (!one && ++m_nMark == 0) {
    std::fill(m_Seen.begin(), m_Seen.end(), 0);
    m_nMark = 1;
  }
  int cellsWithHits = 0;
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx) {
      const size_t k = static_cast<size_t>(cx) + static_cast<size_t>(cy) * m_nW;
      const size_t before = out.size();
      for (size_t e = m_CellStart[k]; e < m_CellStart[k + 1]; ++e) {
        const uint32_t i = m_Entries[e];
        if (!one) {
          uint32_t& seen = m_Seen[i];
          if (seen == m_nMark) continue;
          seen = m_nMark;
        }
        if (BoxesTouch(box, m_Boxes[i])) out.push_back(m_Keys[i]);
      }
      if (out.size() != before) ++cellsWithHits;
    }
  // Each cell lists in key order; hits from several cells are merged by sorting.
  if (cellsWithHits > 1) std::sort(out.begin(), out.end());
}
