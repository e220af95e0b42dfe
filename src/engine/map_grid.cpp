#include "engine/map_grid.h"

#include <new>

const cMapCell cMapGrid::s_Empty{};

namespace {
// The largest grid we agree to build: far beyond any map the editor makes, small
// enough that the allocation cannot run the machine out of memory.
constexpr int64_t kMaxCells = int64_t{1} << 23;
}  // namespace

int cMapGrid::PitchFor(int w) {
  // The smallest power of two greater than w + 19: 2 to the number of binary digits.
  int64_t v = static_cast<int64_t>(w) + 19;
  int digits = 0;
  while (v > 0) {
    ++digits;
    v >>= 1;
  }
  return digits >= 31 ? -1 : 1 << digits;
}

bool cMapGrid::Allocate(int w, int h) {
  m_Cells.clear();
  m_nPitch = m_nRows = m_nCols = 0;
  if (w < 1 || h < 1) return false;
  int pitch = PitchFor(w);
  if (pitch < 0) return false;
  int64_t rows = static_cast<int64_t>(h) + 2 * kGridMargin;
  if (rows * pitch > kMaxCells) return false;
  try {
    m_Cells.assign(static_cast<size_t>(rows * pitch), cMapCell{});
  } catch (const std::bad_alloc&) {
    m_Cells.clear();
    return false;
  }
  m_nPitch = pitch;
  m_nRows = static_cast<int>(rows);
  m_nCols = w + 2 * kGridMargin;
  m_nW = w;
  m_nH = h;
  return true;
}

void cMapGrid::Clear() {
  for (cMapCell& c : m_Cells) c = cMapCell{};
}

bool cMapGrid::Remove(int x, int y) {
  if (x < 0 || y < 0 || x >= m_nW || y >= m_nH) return false;
  m_Cells[static_cast<size_t>(x + kGridMargin) + static_cast<size_t>(y + kGridMargin) * static_cast<size_t>(m_nPitch)] =
      cMapCell{};
  return true;
}

bool cMapGrid::Place(const sBlockInfo& b) {
  if (b.m_nX < 0 || b.m_nY < 0 || b.m_nX >= m_nW || b.m_nY >= m_nH) return false;
  cMapCell& c = m_Cells[static_cast<size_t>(b.m_nX + kGridMargin) +
                        static_cast<size_t>(b.m_nY + kGridMargin) * static_cast<size_t>(m_nPitch)];
  c.graphic = b.m_nGraphic;
  c.graphicKind = b.m_nGraphicKind;
  c.graphic2 = b.m_nGraphic2;
  // A block without a graphic is never solid.
  c.solid = b.m_nGraphic == 0 ? 0 : static_cast<uint8_t>(b.m_nSolid > 2 ? 1 : b.m_nSolid);
  c.passFaction = b.m_nPassFaction;
  c.effect = static_cast<uint8_t>(b.m_nEffect > 5 ? 0 : b.m_nEffect);
  c.effectValue = b.m_nEffectValue;
  c.touchCmdKind = b.m_nTouchCmdKind;
  c.touchCmd = b.m_nTouchCmd;
  c.hasConditions = b.hasConditions ? 1 : 0;
  c.layer = b.m_nLayer == 1 ? 1 : 0;
  c.drawFlags = static_cast<uint8_t>((b.m_nHidden ? kCellHidden : 0) | (b.m_nMarkOn == 1 ? kCellMark : 0));
  c.defIndex = b.defIndex;
  return true;
}
