#include "scenes/stage_draw.h"
#include "scenes/effect_draw.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/database.h"
#include "data/paths.h"
#include "engine/chara_anim.h"
#include "base/report.h"
#include "graphics/font.h"
#include "graphics/image_effects.h"
#include "graphics/system_images.h"
#include "base/text_codec.h"
#include "scenes/stage_pictures.h"

namespace {
constexpr int kGaugeWidth = 50;
constexpr int kGaugeFrames = 120;

bool Usable(DDSURFACEDATA* s) { return s && s->Valid(); }

int Mod(int a, int m) {
  if (m <= 0) return 0;
  int r = a % m;
  return r < 0 ? r + m : r;
}

double Wrap(double v, double m) {
  if (!(m > 0)) return 0;
  v = std::fmod(v, m);
  return v < 0 ? v + m : v;
}

// Copies a tile of `src` across an area of `dst` (the screen unless given) so that the
// picture's point (ox, oy) lies at its top-left corner.
void Tile(DDSURFACEDATA* dst, DDSURFACEDATA* src, int ox, int oy, int areaW = kScreenWidth,
          int areaH = kScreenHeight) {
  const int w = src->nWidth, h = src->nHeight;
  if (w <= 0 || h <= 0) return;
  const int sx = Mod(ox, w), sy = Mod(oy, h);
  for (int y = -sy; y < areaH; y += h)
    for (int x = -sx; x < areaW; x += w) DDBlt(dst, x, y, w, h, src, 0, 0, 1);
}
}  // namespace

sStageDrawSources sStageDrawSources::FromSystemImages() {
  sStageDrawSources s;
  s.block = &SystemSurface(SI_BLOCK);
  s.mark = &SystemSurface(SI_MARK);
  for (int i = 0; i < 8; ++i) {
    s.chara[i] = &SystemSurface(SI_CHARACTER1 + 2 * i);
    s.charaMirror[i] = &SystemSurface(SI_CHARACTER1 + 2 * i + 1);
    s.back[i] = &SystemSurface(SI_BACK1 + i);
  }
  s.blockMirror = &SystemSurface(SI_BLOCK_MIRROR);
  s.item = &SystemSurface(SI_ITEM);
  s.itemMirror = &SystemSurface(SI_ITEM_MIRROR);
  s.shot = &SystemSurface(SI_SHOT);
  s.shotMirror = &SystemSurface(SI_SHOT_MIRROR);
  s.charaBmp = [](int n, int* cell, int facing) { return StagePictures().CharaBmp(n, cell, facing); };
  s.sword = [](int type, int facing) { return StagePictures().Sword(type, facing); };
  s.status = &SystemSurface(SI_STATUS_WINDOW);
  s.digits = GameDigitSheet(FONT_32);
  return s;
}

cStageDrawer::cStageDrawer() : m_Src(sStageDrawSources::FromSystemImages()) {}

const cStageDrawer::sGauge* cStageDrawer::Gauge(int charaId, int which) const {
  auto it = m_Gauges.find(charaId);
  if (it == m_Gauges.end() || which < 0 || which > 1) return nullptr;
  return &it->second[which];
}

// The engine steps the animations; the cell is what they show now.
int cStageDrawer::CharaPattern(const cChara& c) { return ::CharaPattern(c); }

bool cStageDrawer::GraphicCell(int kind, int sheet, int cell, int frame, int facing, sCellSource& out) const {
  if (cell < 0) return false;
  const bool right = facing == 1;
  // The mirrored copy when it exists; a missing one draws the sheet unflipped.
  auto pick = [right](DDSURFACEDATA* plain, DDSURFACEDATA* mirror) {
    return right && Usable(mirror) ? mirror : plain;
  };
  out = sCellSource{};
  switch (kind) {
    case kKindBlock:
      out.pic = pick(m_Src.block, m_Src.blockMirror);
      BlockCell(cell, out.sx, out.sy);
      break;
    case kKindChara:
      if (sheet < 1 || sheet > 8) return false;
      out.pic = pick(m_Src.chara[static_cast<size_t>(sheet - 1)], m_Src.charaMirror[static_cast<size_t>(sheet - 1)]);
      BlockCell(cell, out.sx, out.sy);
      break;
    case kKindItem:
      out.pic = pick(m_Src.item, m_Src.itemMirror);
      ItemCell(cell, frame, out.sx, out.sy);
      break;
    case kKindShot:
      if (cell >= 120) return false;  // the sheet's 120 cells
      out.pic = pick(m_Src.shot, m_Src.shotMirror);
      ShotCell(cell, out.sx, out.sy);
      break;
    case kKindBmp: {
      if (!m_Src.charaBmp) return false;
      int side = 32;
      out.pic = m_Src.charaBmp(sheet, &side, right ? 1 : 0);
      if (!Usable(out.pic) && right) out.pic = m_Src.charaBmp(sheet, &side, 0);
      if (!Usable(out.pic) || side <= 0) return false;
      // Cells numbered down the columns, as many to a column as the picture holds.
      const int rows = std::max(1, out.pic->nHeight / side);
      out.side = side;
      out.sx = static_cast<int>(std::min<int64_t>(int64_t{cell / rows} * side, INT32_MAX / 2));
      out.sy = (cell % rows) * side;
      break;
    }
    default:
      return false;
  }
  // A cell beyond the picture shows nothing rather than a clipped stray strip.
  return Usable(out.pic) && out.sx + out.side <= out.pic->nWidth && out.sy + out.side <= out.pic->nHeight;
}

bool cStageDrawer::BlockGraphic(int graphic, int kind, int graphic2, sCellSource& out) const {
  if (graphic <= 0) return false;
  switch (kind) {
    case kKindChara: return GraphicCell(kind, graphic2, graphic, 0, 0, out);     // sheet graphic2
    case kKindItem: return GraphicCell(kind, 0, graphic, graphic2 == 1, 0, out);  // frame graphic2
    // The shot number lives in the second graphic number (the one the 219 upgrade moves),
    // counted from 1 as a shot's own graphic is.
    case kKindShot: return GraphicCell(kind, 0, graphic2 - 1, 0, 0, out);
    case kKindBmp: return GraphicCell(kind, graphic2, graphic, 0, 0, out);
    default: return GraphicCell(kKindBlock, 0, graphic, 0, 0, out);
  }
}

bool cStageDrawer::ItemGraphic(int graphic, int kind, int graphic2, sCellSource& out) const {
  switch (kind) {
    case kKindBlock: return graphic > 0 && GraphicCell(kind, 0, graphic, 0, 0, out);
    case kKindChara: return graphic > 0 && GraphicCell(kind, graphic2, graphic, 0, 0, out);
    // Item and shot numbers as the item's own graphic number (the one the 219 upgrade
    // moves on the shot sheet), the frame from the second graphic number.
    case kKindShot: return GraphicCell(kind, 0, graphic - 1, 0, 0, out);
    case kKindBmp: return graphic > 0 && GraphicCell(kind, graphic2, graphic, 0, 0, out);
    default: return GraphicCell(kKindItem, 0, std::max(0, graphic), graphic2 == 1, 0, out);
  }
}

void cStageDrawer::Configure(const sStageDesc& d) {
  m_Backgrounds.clear();
  for (size_t n = 0; n < d.backgrounds.size() && n < 8; ++n) {
    const sBackgroundInfo& in = d.backgrounds[n];
    sStageBackground b;
    b.shown = in.shown != 0;
    b.layer = in.layer == 1 ? 1 : 0;
    b.picture = in.fill ? -1 : static_cast<int>(n);
    b.fillPal = static_cast<uint32_t>(in.fillColour) & 0xFF;
    // Self-scroll turns the rate into a speed on its axis.
    b.selfScroll = in.selfScrollX != 0;
    b.selfScrollY = in.selfScrollY != 0;
    b.rateX = in.rateX;
    b.rateY = in.rateY;
    b.speedX = b.selfScroll ? in.rateX : 0;
    b.speedY = b.selfScrollY ? in.rateY : 0;
    m_Backgrounds.push_back(b);
  }
  for (size_t i = 0; i < 4; ++i) {
    m_Boxes.mode[i] = d.boxShow[i] == 1 || d.boxShow[i] == 2 ? d.boxShow[i] : 0;
    m_Boxes.colour[i] = d.boxColour[i] & 7;
  }
  m_bZPasses = d.zLayers != 0;
}

// ---------------------------------------------------------------- sight mask

void cSightMask::Set(int shape, int range) {
  shape = shape >= 0 && shape <= 4 ? shape : 0;
  // The range is a byte of the definition; a wider hole than this covers any screen the
  // player can be on, so the rows kept stay small whatever a file says.
  const int radius = std::clamp(range, 0, 255) * 16;
  if (shape == m_nShape && radius == m_nRadius) return;
  m_nShape = shape;
  m_nRadius = radius;
  m_HalfWidth.clear();
  if (shape == 0) return;  // no mask to build
  ++m_nRebuilds;
  if (radius == 0) return;
  m_HalfWidth.resize(static_cast<size_t>(2 * radius));
  for (int j = 0; j < 2 * radius; ++j) {
    if (shape >= 3) {
      m_HalfWidth[static_cast<size_t>(j)] = radius;
      continue;
    }
    // Pixel centres inside the circle of radius a around the hole's centre.
    const double dy = j - radius + 0.5;
    const double span = std::sqrt(std::max(0.0, static_cast<double>(radius) * radius - dy * dy));
    m_HalfWidth[static_cast<size_t>(j)] = static_cast<int>(span + 0.5);
  }
}

void cSightMask::Draw(DDSURFACEDATA* dst, int left, int top, int w, int h, int facing) const {
  if (m_nShape == 0 || !dst) return;
  const int64_t a = m_nRadius;
  // The mask's size; the screen's window into it, kept inside it.
  const int64_t W = 2 * a + 1280, H = 2 * a + 960;
  int64_t wx = W / 2 - w / 2 - left;
  if (m_nShape == 2 || m_nShape == 4) wx += (facing == 1 ? 1 : -1) * (w / 2 - a);
  int64_t wy = H / 2 - h / 2 - top;
  wx = std::clamp<int64_t>(wx, 0, W - kScreenWidth);
  wy = std::clamp<int64_t>(wy, 0, H - kScreenHeight);
  // The hole's centre on the screen.
  const int64_t cx = W / 2 - wx, cy = H / 2 - wy;
  int runStart = -1;  // first of the fully hidden rows not yet filled
  auto flush = [&](int y) {
    if (runStart >= 0) DDFillRect(dst, 0, runStart, kScreenWidth, y - runStart, kMaskPal);
    runStart = -1;
  };
  for (int y = 0; y < kScreenHeight; ++y) {
    const int64_t j = y - (cy - a);
    if (a == 0 || j < 0 || j >= 2 * a) {
      if (runStart < 0) runStart = y;
      continue;
    }
    flush(y);
    const int64_t half = m_HalfWidth[static_cast<size_t>(j)];
    const int64_t x0 = std::clamp<int64_t>(cx - half, 0, kScreenWidth);
    const int64_t x1 = std::clamp<int64_t>(cx + half, 0, kScreenWidth);
    if (x0 > 0) DDFillRect(dst, 0, y, static_cast<int>(x0), 1, kMaskPal);
    if (x1 < kScreenWidth) DDFillRect(dst, static_cast<int>(x1), y, static_cast<int>(kScreenWidth - x1), 1, kMaskPal);
  }
  flush(kScreenHeight);
}

void cStageDrawer::Advance(const cStageWorld& w) {
  ++m_nFrames;
  m_nGroupCycle = (m_nGroupCycle + 1) & 31;
  // A stage tried again starts its self-scrolling backgrounds afresh.
  if (w.m_nSetupSerial != m_nSetupSeen) {
    m_nSetupSeen = w.m_nSetupSerial;
    for (sStageBackground& b : m_Backgrounds) b.offX = b.offY = 0;
  }
  for (sStageBackground& b : m_Backgrounds) {
    if (!b.selfScroll && !b.selfScrollY) continue;
    DDSURFACEDATA* pic = b.picture >= 0 && b.picture < 8 ? m_Src.back[b.picture] : nullptr;
    const double pw = Usable(pic) ? pic->nWidth : kScreenWidth;
    const double ph = Usable(pic) ? pic->nHeight : kScreenHeight;
    // Each axis scrolls by itself only when its own switch is on.
    if (b.selfScroll) b.offX = Wrap(b.offX - b.speedX, pw);
    if (b.selfScrollY) b.offY = Wrap(b.offY - b.speedY, ph);
  }
  // A set-up starts the characters afresh, numbers and all.
  if (m_nGaugeSetup != w.m_nSetupSerial) {
    m_nGaugeSetup = w.m_nSetupSerial;
    m_Gauges.clear();
    m_BoxFrames.fill(0);
    m_nPickupSeen = 0;
    m_nPickupLeft = 0;
  }
  if (m_nPickupLeft > 0) --m_nPickupLeft;
  if (const cPlayerChara* p = w.Player(); p && p->m_nPickupShows != m_nPickupSeen) {
    m_nPickupSeen = p->m_nPickupShows;
    m_nPickupLeft = kPickupFrames;
    m_nPickupGraphic = p->m_nPickupGraphic;
    m_nPickupKind = p->m_nPickupKind;
    m_nPickupGraphic2 = p->m_nPickupGraphic2;
  }
  // A gauge shows only the changes the engine marks as shown (damage, a status
  // operation with its show switch, code); other changes leave it as it is.
  std::set<int> alive;
  auto follow = [&](const cChara& c) {
    alive.insert(c.m_nId);
    auto& g = m_Gauges[c.m_nId];
    const int values[2] = {c.m_nHp, c.m_nSp};
    const int maxima[2] = {c.m_Info.m_nMaxLife, c.m_Info.m_nMaxGauge};
    for (size_t k = 0; k < 2; ++k) {
      sGauge& s = g[k];
      s.value = values[k];
      if (c.m_GaugeShows[k] == s.shows) continue;
      s.shows = c.m_GaugeShows[k];
      const int max = maxima[k];
      s.timer = kGaugeFrames;
      s.width = max > 0 ? static_cast<int>(std::clamp<int64_t>(int64_t{values[k]} * kGaugeWidth / max, 0, kGaugeWidth)) : 0;
      s.change = max > 0 ? std::clamp((static_cast<double>(values[k]) - c.m_GaugeFrom[k]) * kGaugeWidth / max, -50.0, 50.0)
                         : 0;
      s.changeStep = s.change / 60.0;
    }
  };
  for (const auto& p : w.m_Players) follow(*p);
  for (const auto& c : w.m_Charas)
    if (!c->m_bRemove) follow(*c);
  for (auto it = m_Gauges.begin(); it != m_Gauges.end();)
    it = alive.count(it->first) ? std::next(it) : m_Gauges.erase(it);
}

void cStageDrawer::DrawBackgrounds(const cStageWorld& w, DDSURFACEDATA* dst, int layer, bool& any) {
  const double camX = w.m_Camera[0].m_dPos, camY = w.m_Camera[1].m_dPos;
  for (size_t n = 0; n < m_Backgrounds.size(); ++n) {
    const sStageBackground& b = m_Backgrounds[n];
    // The background command changes what the stage shows.
    const bool shown = n < w.m_BackShown.size() ? w.m_BackShown[n] != 0 : b.shown;
    if (!shown || b.layer != layer) continue;
    DDSURFACEDATA* pic = b.picture >= 0 && b.picture < 8 ? m_Src.back[b.picture] : nullptr;
    if (!Usable(pic)) {
      DDFillRect(dst, 0, 0, kScreenWidth, kScreenHeight, b.fillPal & 0xFF);
      any = true;
      continue;
    }
    const int ox = b.selfScroll ? static_cast<int>(camX + b.offX - 320)
                                : static_cast<int>((std::round(camX) - 320) * b.rateX);
    const int oy = b.selfScrollY ? static_cast<int>(camY + b.offY - 320)
                                                 : static_cast<int>((std::round(camY) - 320) * b.rateY);
    Tile(dst, pic, ox, oy);
    any = true;
  }
}

void cStageDrawer::DrawBlocks(const cStageWorld& w, DDSURFACEDATA* dst, int layer) {
  const bool marks = Usable(m_Src.mark);
  const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
  const int c0 = camX >> 5, r0 = camY >> 5;
  const int fx = camX & 31, fy = camY & 31;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 21; ++c) {
      const cMapCell& cell = w.m_Grid.At(c0 + c, r0 + r);
      if (cell.Empty() || cell.graphic <= 0 || cell.layer != layer || (cell.drawFlags & kCellHidden)) continue;
      if (!w.BlockShown(cell)) continue;
      sCellSource g;
      if (BlockGraphic(cell.graphic, cell.graphicKind, cell.graphic2, g))
        DrawCell(dst, c * 32 - fx, r * 32 - fy, 32, g);
      int sx, sy;
      if ((cell.drawFlags & kCellMark) && marks && static_cast<size_t>(cell.defIndex) < w.m_Desc.blocks.size()) {
        BlockCell(std::max(0, int{w.m_Desc.blocks[static_cast<size_t>(cell.defIndex)].m_nMark}), sx, sy);
        DDBlt(dst, c * 32 - fx, r * 32 - fy, 32, 32, m_Src.mark, sx, sy, 1);
      }
    }
  }
}

void cStageDrawer::DrawChara(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c) {
  // An invisible character still shows its gauges; graphic 0 is no graphic.
  if (c.m_Info.m_nGraphic != 0 && !c.m_Info.m_nInvisible) {
    const int t = std::clamp(c.Size(), 1, 16);
    sCellSource g;
    const int pattern = CharaPattern(c);
    if (GraphicCell(c.m_Info.m_nGraphicKind, c.m_Info.m_nGraphic, pattern, 0, c.m_nFacing, g)) {
      const int x = ScreenX(w, c.m_dLeft) - c.GraphicOffX(), y = ScreenY(w, c.m_dTop) - c.m_nOffY;
      // The card flip shows the same cell facing the other way on its back.
      sCellSource back;
      const bool hasBack =
          GraphicCell(c.m_Info.m_nGraphicKind, c.m_Info.m_nGraphic, pattern, 0, c.m_nFacing == 1 ? 0 : 1, back) &&
          back.sx == g.sx && back.sy == g.sy && back.side == g.side && Usable(back.pic);
      if (!DrawCharaEffect(dst, c.m_Effect.m_Shown, g.pic, g.sx, g.sy, x, y, t, hasBack ? back.pic : nullptr, g.side))
        DrawCell(dst, x, y, 32 * t, g);
    }
    if (c.m_Info.m_nMarkOn == 1 && Usable(m_Src.mark)) {
      int mx, my;
      BlockCell(std::max(0, int{c.m_Info.m_nMark}), mx, my);
      const int x = ScreenX(w, c.m_dLeft), y = ScreenY(w, c.m_dTop);
      if (t == 1)
        DDBlt(dst, x, y, 32, 32, m_Src.mark, mx, my, 1);
      else
        DDBltStretch(dst, x, y, 32 * t, 32 * t, m_Src.mark, mx, my, 32, 32, 1);
    }
  }
  DrawGauges(w, dst, c);
}

void cStageDrawer::DrawGauges(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c) {
  // Gauges go with the living; a death animation shows the picture alone.
  if (c.m_bDead) return;
  auto it = m_Gauges.find(c.m_nId);
  if (it == m_Gauges.end()) return;
  DDSURFACEDATA* pic = m_Src.status;
  const int t = std::clamp(c.Size(), 1, 16);
  const int cx = ScreenX(w, c.m_dLeft) - c.GraphicOffX() + 16 * t;
  const int top = ScreenY(w, c.m_dTop) - c.m_nOffY;
  const int values[2] = {c.m_nHp, c.m_nSp};
  const int maxima[2] = {c.m_Info.m_nMaxLife, c.m_Info.m_nMaxGauge};
  for (int k = 0; k < 2; ++k) {
    sGauge& g = it->second[k];
    if (g.timer <= 0) continue;
    if (Usable(pic)) {
      const bool tall = pic->nHeight > 208;
      const int r0 = tall ? 208 : 128, step = tall ? 2 : 16;
      const int sx = k == 0 ? 0 : 64;
      const int x = cx - 25, y = top - (k == 0 ? 3 : 7);
      const int max = maxima[k];
      bool low;
      const sGaugeThreshold& th = m_GaugeLow[k];
      if (th.percent)
        low = max > 0 && int64_t{values[k]} * 100 / max <= th.threshold;
      else
        low = values[k] <= th.threshold;
      DDBlt(dst, x, y, kGaugeWidth, 2, pic, sx, r0, 1);
      if (g.width > 0) DDBlt(dst, x, y, g.width, 2, pic, sx, r0 + (low ? 2 : 1) * step, 1);
      const int hw = static_cast<int>(std::fabs(g.change));
      if (hw > 0) {
        if (g.change > 0)
          DDBlt(dst, x + std::max(0, g.width - hw), y, std::min(hw, g.width), 2, pic, sx, r0 + 4 * step, 1);
        else
          DDBlt(dst, x + g.width, y, std::min(hw, kGaugeWidth - g.width), 2, pic, sx, r0 + 3 * step, 1);
      }
    }
    --g.timer;
    if (g.timer >= 60) {
      g.change -= g.changeStep;
    } else {
      g.change = 0;
    }
  }
}

void cStageDrawer::DrawCell(DDSURFACEDATA* dst, int x, int y, int size, const sCellSource& g) {
  if (size == g.side)
    DDBlt(dst, x, y, size, size, g.pic, g.sx, g.sy, 1);
  else
    DDBltStretch(dst, x, y, size, size, g.pic, g.sx, g.sy, g.side, g.side, 1);
}

void cStageDrawer::DrawSword(const cStageWorld& w, DDSURFACEDATA* dst, const cShot& s) {
  if (!m_Src.sword) return;
  const auto& types = w.m_pSwordTypes ? *w.m_pSwordTypes : Database().m_SwordTypes;
  if (s.m_nSwordType < 0 || static_cast<size_t>(s.m_nSwordType) >= types.size()) return;
  const auto& frames = types[static_cast<size_t>(s.m_nSwordType)].m_Frames;
  if (frames.empty()) return;
  // A sword that has just passed its last frame still shows that frame this once.
  const size_t f = std::min(static_cast<size_t>(std::max(0, s.m_nSwordFrame)), frames.size() - 1);
  const cSwordFrameRecord& fr = frames[f];
  // The first picture while the user faces left, the second while it faces right (a
  // sword behind its user faces the other way).
  DDSURFACEDATA* pic = m_Src.sword(s.m_nSwordType, s.m_nSwordFacing == 1 ? 1 : 0);
  if (!Usable(pic)) return;
  const int x = ScreenX(w, s.m_dLeft), y = ScreenY(w, s.m_dTop);
  if (s.m_nSwordScale <= 1)
    DDBlt(dst, x, y, s.m_nWidth, s.m_nHeight, pic, fr.m_nSrcX, fr.m_nSrcY, 1);
  else if (fr.m_nWidth > 0 && fr.m_nHeight > 0)
    DDBltStretch(dst, x, y, s.m_nWidth, s.m_nHeight, pic, fr.m_nSrcX, fr.m_nSrcY, fr.m_nWidth, fr.m_nHeight, 1);
}

void cStageDrawer::DrawPlayerOverlays(const cStageWorld& w, DDSURFACEDATA* dst) {
  const cPlayerChara* p = w.Player();
  if (!p || m_nPickupLeft <= 0) return;
  // The taken item's own graphic in the cell above the player's box, centred on it.
  sCellSource g;
  if (!ItemGraphic(m_nPickupGraphic, m_nPickupKind, m_nPickupGraphic2, g)) return;
  DrawCell(dst, ScreenX(w, p->m_dLeft) + p->m_nWidth / 2 - 16, ScreenY(w, p->m_dTop) - 32, 32, g);
}

void cStageDrawer::DrawBoxes(const cStageWorld& w, DDSURFACEDATA* dst, const cPlayerChara& p) {
  // The four boxes as the hits see them: block-collision, character-contact,
  // shot-contact, item-contact.
  const sBox boxes[4] = {p.Box(), w.CharaContactBox(p), w.ShotContactBox(p), w.ItemContactBox(p)};
  struct sShown {
    int which;
    int64_t area;
  };
  // Largest first; equal areas keep block-collision, item-contact, character-contact,
  // shot-contact.
  std::array<sShown, 4> order{};
  static constexpr int kTieOrder[4] = {0, 3, 1, 2};
  for (int k = 0; k < 4; ++k) {
    const sBox& b = boxes[kTieOrder[k]];
    const int64_t bw = static_cast<int64_t>(b.right - b.left) + 1, bh = static_cast<int64_t>(b.bottom - b.top) + 1;
    order[static_cast<size_t>(k)] = {kTieOrder[k], std::max<int64_t>(0, bw) * std::max<int64_t>(0, bh)};
  }
  std::stable_sort(order.begin(), order.end(), [](const sShown& a, const sShown& b) { return a.area > b.area; });
  for (const sShown& s : order) {
    const int i = s.which;
    const int mode = m_Boxes.mode[static_cast<size_t>(i)];
    if (mode == 0) continue;
    const sBox& b = boxes[i];
    const int x = ScreenX(w, b.left), y = ScreenY(w, b.top);
    const int bw = static_cast<int>(std::clamp<double>(b.right - b.left + 1, 0, 4096));
    const int bh = static_cast<int>(std::clamp<double>(b.bottom - b.top + 1, 0, 4096));
    int& drawn = m_BoxFrames[static_cast<size_t>(i)];
    const uint32_t pal = 208 + 4 * (m_Boxes.colour[static_cast<size_t>(i)] & 7) + static_cast<uint32_t>(drawn / 8);
    drawn = (drawn + 1) & 31;
    if (mode == 1) {
      DDFillRect(dst, x, y, bw, bh, pal);
    } else {
      DDFillRect(dst, x, y, bw, 1, pal);
      DDFillRect(dst, x, y + bh - 1, bw, 1, pal);
      DDFillRect(dst, x, y, 1, bh, pal);
      DDFillRect(dst, x + bw - 1, y, 1, bh, pal);
    }
  }
}

bool cStageDrawer::PlayerBoxesDrawn(const cStageWorld& w) const {
  const cPlayerChara* p = w.Player();
  return p && !p->m_bDead && (!m_bZPasses || static_cast<int>(p->m_Info.m_nZ) < 8);
}

void cStageDrawer::DrawTimer(const cStageWorld& w, DDSURFACEDATA* dst) {
  if (!w.m_bTimerActive || !m_bShowTimer || !Usable(m_Src.digits)) return;
  const int dw = std::max(1, m_Src.digits->nWidth / 10);
  DrawNumber(dst, 272, 24, dw, m_Src.digits->nHeight, m_Src.digits, 0, 0, 1, std::clamp(w.m_nTimer, 0, 999), 3, 0);
}

void cStageDrawer::DrawObjects(const cStageWorld& w, DDSURFACEDATA* dst, int z) {
  // z < 0: the single pass, every object whatever its Z.
  auto inPass = [z](int objZ) { return z < 0 || objZ == z; };
  if (cPlayerChara* p = w.Player(); p && inPass(p->m_Info.m_nZ)) {
    // Dead, the player shows only its death animation: its defeat effect while that
    // plays, nothing once it has finished or when it has none.
    if (!p->m_bDead) {
      DrawChara(w, dst, *p);
      DrawBoxes(w, dst, *p);
    } else if (p->m_Effect.m_Shown.kind != 0) {
      DrawChara(w, dst, *p);
    }
  }
  for (const auto& it : w.m_Items) {
    if (!it->m_bOnScreen || it->m_bTaken || it->m_bRemove || !inPass(it->m_Info.m_nZ)) continue;
    sCellSource g;
    if (!ItemGraphic(it->m_Info.m_nGraphic, it->m_Info.m_nGraphicKind, it->m_Info.m_nGraphic2, g)) continue;
    // The box sits centred in its cell: the picture covers the cell.
    DrawCell(dst, ScreenX(w, it->m_dLeft) - (32 - it->m_nWidth) / 2, ScreenY(w, it->m_dTop) - (32 - it->m_nHeight) / 2,
             32, g);
  }
  for (const auto& c : w.m_Charas) {
    // A defeated character is drawn while its defeat effect plays, the frame it finishes
    // in included (the character is taken off the stage after that frame).
    const bool dying = c->m_bDead && c->m_Effect.m_Shown.kind != 0;
    if (dying ? !inPass(c->m_Info.m_nZ)
              : (c->m_bRemove || c->m_bDead || !c->m_bActive || !c->m_bOnScreen || !inPass(c->m_Info.m_nZ)))
      continue;
    DrawChara(w, dst, *c);
  }
  // Shots and swords carry the Z their command gave them.
  {
    for (const auto& s : w.m_Shots) {
      if (!s->m_bOnScreen || s->m_bRemove || !inPass(s->m_nZ)) continue;
      if (s->m_bSword) {
        DrawSword(w, dst, *s);
        continue;
      }
      // Graphic 0 is an unseen attack; graphic n is cell n - 1 of the shot sheet.
      sCellSource g;
      if (s->m_nGraphic <= 0 || !GraphicCell(kKindShot, 0, s->m_nGraphic - 1, 0, 0, g)) continue;
      DrawCell(dst, ScreenX(w, s->m_dLeft) - (32 - s->m_nWidth) / 2, ScreenY(w, s->m_dTop) - (32 - s->m_nHeight) / 2, 32,
               g);
    }
  }
}

bool cStageDrawer::FrontCovers(const cStageWorld& w, int x, int y, int size) const {
  // Screen dots to world cells, as the blocks are laid.
  const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
  const int64_t c0 = (int64_t{camX} + x) >> 5, c1 = (int64_t{camX} + x + size - 1) >> 5;
  const int64_t r0 = (int64_t{camY} + y) >> 5, r1 = (int64_t{camY} + y + size - 1) >> 5;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) {
      const cMapCell& cell = w.m_Grid.At(static_cast<int>(c), static_cast<int>(r));
      if (!cell.Empty() && cell.graphic > 0 && cell.layer == 1 && !(cell.drawFlags & kCellHidden) && w.BlockShown(cell))
        return true;
    }
  return false;
}

void cStageDrawer::DrawGroupOverlays(const cStageWorld& w, DDSURFACEDATA* dst, bool frontBackground) {
  if (m_nGroupCycle < kGroupShownFrom) return;
  // 8 bits mix colours only through the translucency table; a plain copy would put the
  // character in front instead of showing it through.
  if (!DDIsDirect3D() && DDGetBpp() == 8 && !DDGetTranslucencyTable()) return;
  // Every character of the eight faction groups (the player in its own) that lies under
  // the front blocks or backgrounds is laid again over them at half translucency, so
  // that it shows through them for half of each 32-frame cycle.
  for (const auto& group : w.m_Groups) {
    for (const cChara* c : group) {
      if (!c || c->m_bRemove || c->m_bDead || c->m_Info.m_nGraphic == 0 || c->m_Info.m_nInvisible) continue;
      if (!c->IsPlayer() && (!c->m_bActive || !c->m_bOnScreen)) continue;
      // A picture under an effect is the effect's; a plain copy would undo it.
      if (c->m_Effect.m_Shown.kind != 0) continue;
      const int t = std::clamp(c->Size(), 1, 16);
      const int x = ScreenX(w, c->m_dLeft) - c->GraphicOffX(), y = ScreenY(w, c->m_dTop) - c->m_nOffY;
      if (!frontBackground && !FrontCovers(w, x, y, 32 * t)) continue;
      sCellSource g;
      if (!GraphicCell(c->m_Info.m_nGraphicKind, c->m_Info.m_nGraphic, CharaPattern(*c), 0, c->m_nFacing, g)) continue;
      DrawCellHalf(dst, g.pic, g.sx, g.sy, g.side, x, y, 32 * t);
    }
  }
}

void cStageDrawer::DrawSight(const cStageWorld& w, DDSURFACEDATA* dst) {
  const cPlayerChara* p = w.Player();
  if (!p) return;
  // Set-up and any later change of the range rebuild the hole; an unchanged range costs
  // nothing.
  m_Sight.Set(p->m_Info.m_nSightShape, p->m_Info.m_nSight);
  if (dst && m_Sight.Shape() != 0)
    m_Sight.Draw(dst, ScreenX(w, p->m_dLeft), ScreenY(w, p->m_dTop), p->m_nWidth, p->m_nHeight, p->m_nFacing);
}

void cStageDrawer::Draw(const cStageWorld& w, DDSURFACEDATA* dst) {
  Advance(w);
  if (!dst) {
    // Headless callers without a surface: the cycles advance, the gauges count down.
    for (auto& [id, g] : m_Gauges)
      for (sGauge& s : g)
        if (s.timer > 0) {
          --s.timer;
          s.change = s.timer >= 60 ? s.change - s.changeStep : 0;
        }
    // The boxes count the frames they would have been drawn in, so their shades go on
    // as in a shown run.
    if (PlayerBoxesDrawn(w))
      for (size_t i = 0; i < 4; ++i)
        if (m_Boxes.mode[i] != 0) m_BoxFrames[i] = (m_BoxFrames[i] + 1) & 31;
    DrawSight(w, nullptr);
    m_Overlays.Draw(w.m_Overlays, nullptr, 1);
    return;
  }
  bool any = false;
  DrawBackgrounds(w, dst, 0, any);
  if (!any) DDClear(dst, 0);
  m_Overlays.Draw(w.m_Overlays, dst, 0);
  // Blocks and their marks may be batched: a mark always lies over its own block.
  DDBeginBatch();
  DrawBlocks(w, dst, 0);
  DDEndBatch();
  if (m_bZPasses) {
    for (int z = 0; z < 8; ++z) DrawObjects(w, dst, z);
  } else {
    DrawObjects(w, dst, -1);
  }
  DDBeginBatch();
  DrawBlocks(w, dst, 1);
  DDEndBatch();
  bool front = false;
  DrawBackgrounds(w, dst, 1, front);
  DrawGroupOverlays(w, dst, front);
  DrawSight(w, dst);
  DrawPlayerOverlays(w, dst);
  m_Overlays.Draw(w.m_Overlays, dst, 1);
  DrawEffectRuns(w.m_Overlays, dst, w.m_Camera[0].m_dPos, w.m_Camera[1].m_dPos);
  // The screen effect works on everything drawn so far; the status window stays plain above it.
  if (const cPlayerChara* p = w.Player(); w.m_ScreenEffect.m_Shown.kind != 0)
    DrawScreenEffect(dst, w.m_ScreenEffect.m_Shown, p ? ScreenX(w, (p->m_dLeft + p->m_dRight) / 2) : 320,
                     p ? ScreenY(w, (p->m_dTop + p->m_dBottom) / 2) : 240, [&] {
                       // As the frame's own backgrounds are drawn: with none behind the
                       // map the screen is cleared, so the blink still hides everything.
                       bool shown = false;
                       DrawBackgrounds(w, dst, 0, shown);
                       if (!shown) DDClear(dst, 0);
                       DrawBackgrounds(w, dst, 1, shown);
                     });
  if (w.m_bShowStatus) DrawStatusWindow(w, dst, m_Status, m_Src.status);
  DrawTimer(w, dst);
  DrawModeCaption(dst, m_Status.modeCaption);
  DrawScreenColour(dst, w.m_ScreenColour, w.m_ScreenEffect.m_Shown.kind != 0);
}

void DrawStageMap(const sStageDesc& desc, const sStageDrawSources& src, DDSURFACEDATA* dst, uint32_t backPal,
                  int originX, int originY) {
  if (!dst) return;
  const int ox = originX, oy = originY;
  bool any = false;
  for (size_t n = 0; n < desc.backgrounds.size() && n < 8; ++n) {
    const sBackgroundInfo& b = desc.backgrounds[n];
    if (!b.shown || b.layer == 1) continue;
    if (b.fill) {
      DDClear(dst, static_cast<uint32_t>(b.fillColour) & 0xFF);
      any = true;
      continue;
    }
    if (!Usable(src.back[n])) continue;
    Tile(dst, src.back[n], ox, oy, dst->nWidth, dst->nHeight);
    any = true;
  }
  if (!any) DDClear(dst, backPal);
  // Only what falls inside the strip is drawn.
  auto inside = [&](int x, int y, int size) {
    return x + size > ox && y + size > oy && x < ox + dst->nWidth && y < oy + dst->nHeight;
  };
  // The drawer's own choice of sheets and cells, without its per-frame state.
  const cStageDrawer cells(src);
  auto blocks = [&](int layer) {
    for (const sBlockInfo& b : desc.blocks) {
      if (b.m_nGraphic <= 0 || (b.m_nLayer == 1 ? 1 : 0) != layer || !inside(b.m_nX * 32, b.m_nY * 32, 32)) continue;
      cStageDrawer::sCellSource g;
      if (cells.BlockGraphic(b.m_nGraphic, b.m_nGraphicKind, b.m_nGraphic2, g))
        cStageDrawer::DrawCell(dst, b.m_nX * 32 - ox, b.m_nY * 32 - oy, 32, g);
      if (b.m_nMarkOn == 1 && Usable(src.mark)) {
        int sx, sy;
        cStageDrawer::BlockCell(std::max(0, int{b.m_nMark}), sx, sy);
        DDBlt(dst, b.m_nX * 32 - ox, b.m_nY * 32 - oy, 32, 32, src.mark, sx, sy, 1);
      }
    }
  };
  blocks(0);
  for (const sItemInfo& it : desc.items) {
    cStageDrawer::sCellSource g;
    if (!inside(it.m_nX * 32, it.m_nY * 32, 32) || !cells.ItemGraphic(it.m_nGraphic, it.m_nGraphicKind, it.m_nGraphic2, g))
      continue;
    cStageDrawer::DrawCell(dst, it.m_nX * 32 - ox, it.m_nY * 32 - oy, 32, g);
  }
  for (const sCharaInfo& c : desc.charas) {
    const int t = std::clamp(int{c.m_nSize}, 1, 16);
    cStageDrawer::sCellSource g;
    if (c.m_nGraphic == 0 || !inside(c.m_nX * 32, c.m_nY * 32, 32 * t) ||
        !cells.GraphicCell(c.m_nGraphicKind, c.m_nGraphic, std::max(0, int{c.m_nPatternOffset}), 0, c.m_nFacing, g))
      continue;
    cStageDrawer::DrawCell(dst, c.m_nX * 32 - ox, c.m_nY * 32 - oy, 32 * t, g);
  }
  blocks(1);
}

bool LoadStagePictures(const sStageDesc& d, const std::string& projectDir, bool missingAllowed) {
  if (!DDIsInitialised()) return true;
  const std::string root = projectDir.empty() ? std::string(".") : projectDir;
  const std::vector<SURFACEDESC>& descs = SystemImageDescs();
  std::vector<int> entries;
  for (int e : kImagesStage) {
    if (e >= SI_BACK1 && e < SI_BACK1 + 8) continue;  // the stage names its own backgrounds
    const std::string& file = descs[static_cast<size_t>(e)].szFileName;
    if (missingAllowed && file != "E" && !ResolveProjectPath(root, file)) {
      WriteReportText("stage picture not in the project, left empty: " + SjisToUtf8(file));
      DDReleaseSurface(&SystemSurface(e));
      continue;
    }
    entries.push_back(e);
  }
  if (!LoadSystemImages(entries)) return false;
  for (int n = 0; n < 8; ++n) {
    DDSURFACEDATA& s = SystemSurface(SI_BACK1 + n);
    DDReleaseSurface(&s);
    if (static_cast<size_t>(n) >= d.backgrounds.size()) continue;
    const sBackgroundInfo& b = d.backgrounds[static_cast<size_t>(n)];
    if (b.fill || b.picture.empty()) continue;
    if (missingAllowed && !ResolveProjectPath(root, b.picture)) {
      WriteReportText("stage picture not in the project, left empty: " + SjisToUtf8(b.picture));
      continue;
    }
    if (DDCreateSurfaceFromFile(&s, b.picture, 1, DDGetBpp(), MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, nullptr, 1) != 0) {
      ErrorBox(SjisToUtf8(b.picture) + " の読み込みに失敗！");
      PostCloseRequest();
      return false;
    }
  }
  return true;
}
