#include "engine/hit_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/stage_world.h"

namespace {
constexpr size_t kMaxCells = 1 << 16;
}

int cHitGrid::CellX(double x) const {
  double c = std::floor((x - m_dX0) / m_dCell);
  return c < 0 ? 0 : (c >= m_nW ? m_nW - 1 : static_cast<int>(c));
}

int cHitGrid::CellY(double y) const {
  double c = std::floor((y - m_dY0) / m_dCell);
  return c < 0 ? 0 : (c >= m_nH ? m_nH - 1 : static_cast<int>(c));
}

void cHitGrid::Build(const cStageWorld& w, const std::array<size_t, 8>& counts, bool charaBoxes) {
  for (int i : m_Used) m_Cells[static_cast<size_t>(i)].clear();
  m_Used.clear();
  m_Boxes.clear();
  m_Keys.clear();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (size_t g = 0; g < 8; ++g) {
    const auto& group = w.m_Groups[g];
    const size_t n = std::min(counts[g], group.size());
    for (size_t i = 0; i < n; ++i) {
      const cChara& c = *group[i];
      if (c.m_bRemove || c.m_bDead) continue;  // never meets anything in this phase
      sBox b = charaBoxes ? w.CharaContactBox(c) : w.ShotContactBox(c);
      if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom)) continue;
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
  m_nW = static_cast<int>(cells(x1 - x0));
  m_nH = static_cast<int>(cells(y1 - y0));
  const size_t total = static_cast<size_t>(m_nW) * static_cast<size_t>(m_nH);
  if (m_Cells.size() < total) m_Cells.resize(total);
  if (m_Seen.size() < m_Boxes.size()) m_Seen.resize(m_Boxes.size(), 0);
  for (size_t i = 0; i < m_Boxes.size(); ++i) {
    const sBox& b = m_Boxes[i];
    const int cx0 = CellX(b.left), cx1 = CellX(b.right), cy0 = CellY(b.top), cy1 = CellY(b.bottom);
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) {
        const size_t k = static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(m_nW);
        if (m_Cells[k].empty()) m_Used.push_back(static_cast<int>(k));
        m_Cells[k].push_back(static_cast<uint32_t>(i));
      }
  }
}

void cHitGrid::Query(const sBox& box, std::vector<uint32_t>& out) {
  out.clear();
  if (m_Used.empty()) return;
  if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom))
    return;
  // Boxes wholly outside the indexed area meet nothing.
  const double x1 = m_dX0 + m_nW * m_dCell, y1 = m_dY0 + m_nH * m_dCell;
  if (box.right < m_dX0 || box.bottom < m_dY0 || box.left > x1 || box.top > y1) return;
  const int cx0 = CellX(box.left), cx1 = CellX(box.right), cy0 = CellY(box.top), cy1 = CellY(box.bottom);
  const bool one = cx0 == cx1 && cy0 == cy1;
  if (!one && ++m_nMark == 0) {
    std::fill(m_Seen.begin(), m_Seen.end(), 0);
    m_nMark = 1;
  }
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx) {
      const auto& cell = m_Cells[static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(m_nW)];
      for (uint32_t i : cell) {
        if (!one) {
          uint32_t& seen = m_Seen[i];
          if (seen == m_nMark) continue;
          seen = m_nMark;
        }
        if (BoxesTouch(box, m_Boxes[i])) out.push_back(m_Keys[i]);
      }
    }
  if (out.size() > 1) std::sort(out.begin(), out.end());
}
