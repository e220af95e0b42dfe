/*
 * Draws a running stage onto a surface each frame and keeps the state between frames: self-scroll
 * offsets, gauge displays per character id, and a 32-step box cycle. Draw first calls Advance,
 * which steps that state and notices HP or SP changes. It then paints back to front: layer-0
 * backgrounds, map blocks, the player and its boxes, items, characters with their gauges, shots,
 * layer-1 backgrounds and the timer. Gauge timers are counted down by DrawGauges, or by Draw
 * itself when there is no surface. DrawStageMap paints a whole stage description without any
 * camera.
 */
#include "stage/stage_draw.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "graphics/font.h"
#include "graphics/system_images.h"

namespace {
constexpr int kGaugeWidth = 50;
constexpr int kGaugeFrames = 120;

bool Usable(DDSURFACEDATA* s) { return s && s->Valid(); }

// Remainder in 0..m-1 even for negative a: Mod(-5, 32) is 27. A non-positive m gives 0.
int Mod(int a, int m) {
  if (m <= 0) return 0;
  int r = a % m;
  return r < 0 ? r + m : r;
}

// Same for doubles; a non-positive or NaN m gives 0.
double Wrap(double v, double m) {
  if (!(m > 0)) return 0;
  v = std::fmod(v, m);
  return v < 0 ? v + m : v;
}

// Copies a tile of `src` across the whole screen so that the picture's point (ox, oy)
// lies at the screen's top-left corner.
void Tile(DDSURFACEDATA* dst, DDSURFACEDATA* src, int ox, int oy) {
  const int w = src->nWidth, h = src->nHeight;
  if (w <= 0 || h <= 0) return;
  // Starting at -sx puts picture column ox mod w at screen x 0: with ox -10 and w 64, sx is 54 and
  // the first tile starts at -54.
  const int sx = Mod(ox, w), sy = Mod(oy, h);
  for (int y = -sy; y < kScreenHeight; y += h)
    for (int x = -sx; x < kScreenWidth; x += w) DDBlt(dst, x, y, w, h, src, 0, 0, 1);
}
}  // namespace

sStageDrawSources sStageDrawSources::FromSystemImages() {
  sStageDrawSources s;
  s.block = &SystemSurface(SI_BLOCK);
  s.mark = &SystemSurface(SI_MARK);
  for (int i = 0; i < 8; ++i) {
    // The system image table stores each character sheet directly followed by its mirrored sheet.
    s.chara[i] = &SystemSurface(SI_CHARACTER1 + 2 * i);
    s.charaMirror[i] = &SystemSurface(SI_CHARACTER1 + 2 * i + 1);
    s.back[i] = &SystemSurface(SI_BACK1 + i);
  }
  s.item = &SystemSurface(SI_ITEM);
  s.shot = &SystemSurface(SI_SHOT);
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

int cStageDrawer::CharaPattern(const cChara& c, int64_t frame) {
  if (c.m_bAirborne) return 3;
  // Walking on the ground alternates patterns 1 and 2 every 8 frames, while airborne always uses
  // 3.
  if (c.m_dVx != 0 && !c.m_bMoveDisabled) return 1 + static_cast<int>((frame / 8) % 2);
  return 0;
}

void cStageDrawer::Advance(const cStageWorld& w) {
  ++m_nFrames;
  // Cycles 0..31; DrawBoxes divides it by 8 to pick one of four palette shades.
  m_nBoxCycle = (m_nBoxCycle + 1) & 31;
  for (sStageBackground& b : m_Backgrounds) {
    if (!b.selfScroll) continue;
    DDSURFACEDATA* pic = b.picture >= 0 && b.picture < 8 ? m_Src.back[b.picture] : nullptr;
    // Without a usable picture, the offsets wrap at the screen size.
    const double pw = Usable(pic) ? pic->nWidth : kScreenWidth;
    const double ph = Usable(pic) ? pic->nHeight : kScreenHeight;
    b.offX = Wrap(b.offX - b.speedX, pw);
    b.offY = Wrap(b.offY - b.speedY, ph);
  }
  // Gauges follow the values they show: a change restarts the display.
  std::set<int> alive;
  auto follow = [&](const cChara& c) {
    alive.insert(c.m_nId);
    auto& g = m_Gauges[c.m_nId];
    const int values[2] = {c.m_nHp, c.m_nSp};
    const int maxima[2] = {c.m_nMaxHp, c.m_nMaxSp};
    for (int k = 0; k < 2; ++k) {
      sGauge& s = g[k];
      const int max = maxima[k];
      // The first sighting only records the value, so a character does not show a gauge on
      // appearing.
      if (!s.seen) {
        s.seen = true;
        s.value = values[k];
        continue;
      }
      if (values[k] != s.value) {
        s.timer = kGaugeFrames;
        // Fill width in dots out of 50: 240 of 300 HP gives 40.
        s.width = max > 0 ? static_cast<int>(std::clamp<int64_t>(int64_t{values[k]} * kGaugeWidth / max, 0, kGaugeWidth)) : 0;
        // Highlight length in dots, signed: a drop from 300 to 240 of 300 gives -10.
        s.change = max > 0 ? std::clamp((static_cast<double>(values[k]) - s.value) * kGaugeWidth / max, -50.0, 50.0) : 0;
        // Spread over 60 frames, so the highlight shrinks to nothing in the first half of the 120
        // shown frames.
        s.changeStep = s.change / 60.0;
        s.value = values[k];
      }
    }
  };
  for (const auto& p : w.m_Players) follow(*p);
  for (const auto& c : w.m_Charas)
    if (!c->m_bRemove) follow(*c);
  // Gauges of characters that are removed or no longer listed are dropped.
  for (auto it = m_Gauges.begin(); it != m_Gauges.end();)
    it = alive.count(it->first) ? std::next(it) : m_Gauges.erase(it);
}

void cStageDrawer::DrawBackgrounds(const cStageWorld& w, DDSURFACEDATA* dst, int layer, bool& any) {
  const double camX = w.m_Camera[0].m_dPos, camY = w.m_Camera[1].m_dPos;
  for (const sStageBackground& b : m_Backgrounds) {
    if (!b.shown || b.layer != layer) continue;
    DDSURFACEDATA* pic = b.picture >= 0 && b.picture < 8 ? m_Src.back[b.picture] : nullptr;
    if (!Usable(pic)) {
      // A missing picture fills the whole screen with the low byte of fillPal and still counts as
      // drawn.
      DDFillRect(dst, 0, 0, kScreenWidth, kScreenHeight, b.fillPal & 0xFF);
      any = true;
      continue;
    }
    int ox, oy;
    if (b.selfScroll) {
      // Self-scrolling backgrounds follow the camera fully plus their running offset; the others
      // follow the rounded camera scaled by their parallax rates.
      ox = static_cast<int>(camX + b.offX - 320);
      oy = static_cast<int>(camY + b.offY - 320);
    } else {
      ox = static_cast<int>((std::round(camX) - 320) * b.rateX);
      oy = static_cast<int>((std::round(camY) - 320) * b.rateY);
    }
    Tile(dst, pic, ox, oy);
    any = true;
  }
}

void cStageDrawer::DrawBlocks(const cStageWorld& w, DDSURFACEDATA* dst) {
  if (!Usable(m_Src.block)) return;
  const int camX = static_cast<int>(w.m_Camera[0].m_dPos), camY = static_cast<int>(w.m_Camera[1].m_dPos);
  const int c0 = camX >> 5, r0 = camY >> 5;
  // Whole cells and the sub-cell offset of the camera: camX 100 gives c0 3 and fx 4, so the first
  // column is drawn at x -4. 21 by 16 cells cover the screen plus the partly shown column and row.
  const int fx = camX & 31, fy = camY & 31;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 21; ++c) {
      const cMapCell& cell = w.m_Grid.At(c0 + c, r0 + r);
      if (cell.Empty() || cell.graphic <= 0) continue;
      // Cells with conditions are drawn only when the world's hooks accept them this frame.
      if (cell.hasConditions && !const_cast<cStageWorld&>(w).Hooks().BlockConditions(w, cell)) continue;
      int sx, sy;
      BlockCell(cell.graphic, sx, sy);
      DDBlt(dst, c * 32 - fx, r * 32 - fy, 32, 32, m_Src.block, sx, sy, 1);
    }
  }
}

void cStageDrawer::DrawChara(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c) {
  const int sheet = c.m_Info.graphic - 1;
  if (sheet >= 0 && sheet < 8) {
    DDSURFACEDATA* src = c.m_nFacing == 1 ? m_Src.charaMirror[sheet] : m_Src.chara[sheet];
    // Falls back to the normal sheet when the mirrored one is unusable.
    if (!Usable(src)) src = m_Src.chara[sheet];
    if (Usable(src)) {
      const int t = std::clamp(c.m_nSize, 1, 16);
      int sx, sy;
      BlockCell(CharaPattern(c, m_nFrames), sx, sy);
      const int x = ScreenX(w, c.m_dLeft) - c.m_nOffX, y = ScreenY(w, c.m_dTop) - c.m_nOffY;
      if (t == 1)
        DDBlt(dst, x, y, 32, 32, src, sx, sy, 1);
      else
        DDBltStretch(dst, x, y, 32 * t, 32 * t, src, sx, sy, 32, 32, 1);
    }
  }
  // Gauges are drawn even when the character has no usable sheet.
  DrawGauges(w, dst, c);
}

void cStageDrawer::DrawGauges(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c) {
  auto it = m_Gauges.find(c.m_nId);
  if (it == m_Gauges.end()) return;
  DDSURFACEDATA* pic = m_Src.status;
  const int t = std::clamp(c.m_nSize, 1, 16);
  // Horizontal centre of the character, whose size t scales its 32-dot cell.
  const int cx = ScreenX(w, c.m_dLeft) - c.m_nOffX + 16 * t;
  const int top = ScreenY(w, c.m_dTop) - c.m_nOffY;
  const int values[2] = {c.m_nHp, c.m_nSp};
  const int maxima[2] = {c.m_nMaxHp, c.m_nMaxSp};
  for (int k = 0; k < 2; ++k) {
    sGauge& g = it->second[k];
    if (g.timer <= 0) continue;
    if (Usable(pic)) {
      const bool tall = pic->nHeight > 208;
      // Strip rows from r0: background, normal fill, low fill, loss highlight and gain highlight,
      // `step` dots apart. A sheet taller than 208 packs them 2 apart from row 208, and any other
      // sheet packs them 16 apart from row 128.
      const int r0 = tall ? 208 : 128, step = tall ? 2 : 16;
      const int sx = k == 0 ? 0 : 64;
      const int x = cx - 25, y = top - (k == 0 ? 3 : 7);
      const int max = maxima[k];
      bool low;
      const sGaugeThreshold& th = m_GaugeLow[k];
      // With percent set, 30 of 300 HP is 10 percent and is low for a threshold of 10 or more; a
      // max of 0 is never low.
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
    // The countdown runs even without a usable status picture, so gauges still expire on schedule.
    --g.timer;
    if (g.timer >= 60) {
      g.change -= g.changeStep;
    } else {
      g.change = 0;
    }
  }
}

void cStageDrawer::DrawBoxes(const cStageWorld& w, DDSURFACEDATA* dst, const cPlayerChara& p) {
  // Only the block-collision box is known to the engine so far; the contact boxes
  // coincide with it.
  const int x = ScreenX(w, p.m_dLeft), y = ScreenY(w, p.m_dTop);
  const int bw = p.m_nWidth, bh = p.m_nHeight;
  // Equal areas: block-collision, item-contact, character-contact, shot-contact.
  static constexpr int kOrder[4] = {0, 3, 1, 2};
  for (int i : kOrder) {
    const int mode = m_Boxes.mode[i];
    if (mode == 0) continue;
    // Four shades per colour, stepped by the box cycle: colour 2 at cycle 17 gives 208 + 8 + 2 =
    // 218.
    const uint32_t pal = 208 + 4 * (m_Boxes.colour[i] & 7) + (m_nBoxCycle / 8);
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

void cStageDrawer::DrawTimer(const cStageWorld& w, DDSURFACEDATA* dst) {
  if (!w.m_bTimerActive || !m_bShowTimer || !Usable(m_Src.digits)) return;
  // The sheet holds ten digits in a row; the width is kept at least 1 so a narrow sheet still
  // draws.
  const int dw = std::max(1, m_Src.digits->nWidth / 10);
  DrawNumber(dst, 272, 24, dw, m_Src.digits->nHeight, m_Src.digits, 0, 0, 1, std::clamp(w.m_nTimer, 0, 999), 3, 0);
}

void cStageDrawer::Draw(const cStageWorld& w, DDSURFACEDATA* dst) {
  Advance(w);
  if (!dst) {
    // Headless callers without a surface: the cycles advance, the gauges count down.
    for (auto& [id, g] : m_Gauges)
      for (sGauge& s : g)
        if (s.timer > 0) {
          // The same countdown as DrawGauges, because Advance does not touch the timers.
          --s.timer;
          s.change = s.timer >= 60 ? s.change - s.changeStep : 0;
        }
    return;
  }
  bool any = false;
  DrawBackgrounds(w, dst, 0, any);
  // Clears to palette 0 only when no layer-0 background covered the screen.
  if (!any) DDClear(dst, 0);
  DrawBlocks(w, dst);
  // The player is drawn before items and other characters, and its boxes are drawn over its
  // picture unless it is dead.
  if (cPlayerChara* p = w.Player()) {
    DrawChara(w, dst, *p);
    if (!p->m_bDead) DrawBoxes(w, dst, *p);
  }
  for (const auto& it : w.m_Items) {
    if (!it->m_bOnScreen || it->m_bTaken || it->m_bRemove || !Usable(m_Src.item)) continue;
    int sx, sy;
    ItemCell(std::max(0, it->m_Info.graphic), static_cast<int>((m_nFrames / 16) % 2), sx, sy);
    // Items switch between two frames every 16 frames, are centred horizontally and stand on their
    // box's bottom.
    DDBlt(dst, ScreenX(w, it->m_dLeft) - (32 - it->m_nWidth) / 2, ScreenY(w, it->m_dTop) - (32 - it->m_nHeight), 32, 32,
          m_Src.item, sx, sy, 1);
  }
  for (const auto& c : w.m_Charas) {
    if (c->m_bRemove || !c->m_bActive || !c->m_bOnScreen) continue;
    DrawChara(w, dst, *c);
  }
  for (const auto& s : w.m_Shots) {
    if (!s->m_bOnScreen || s->m_bRemove || !Usable(m_Src.shot)) continue;
    int sx, sy;
    ShotCell(0, sx, sy);
    // Shots use cell 0 and are centred on their box both ways.
    DDBlt(dst, ScreenX(w, s->m_dLeft) - (32 - s->m_nWidth) / 2, ScreenY(w, s->m_dTop) - (32 - s->m_nHeight) / 2, 32, 32,
          m_Src.shot, sx, sy, 1);
  }
  DrawBackgrounds(w, dst, 1, any);
  DrawTimer(w, dst);
}

void DrawStageMap(const sStageDesc& desc, const sStageDrawSources& src, DDSURFACEDATA* dst, uint32_t backPal) {
  if (!dst) return;
  DDClear(dst, backPal);
  for (const sBlockInfo& b : desc.blocks) {
    if (b.graphic <= 0 || !Usable(src.block)) continue;
    int sx, sy;
    cStageDrawer::BlockCell(b.graphic, sx, sy);
    DDBlt(dst, b.x * 32, b.y * 32, 32, 32, src.block, sx, sy, 1);
  }
  for (const sItemInfo& it : desc.items) {
    if (!Usable(src.item)) continue;
    int sx, sy;
    cStageDrawer::ItemCell(std::max(0, it.graphic), 0, sx, sy);
    DDBlt(dst, it.x * 32, it.y * 32, 32, 32, src.item, sx, sy, 1);
  }
  for (const sCharaInfo& c : desc.charas) {
    const int sheet = c.graphic - 1;
    if (sheet < 0 || sheet >= 8) continue;
    // The map uses the standing cell 0 of each sheet at the character's cell position, with no
    // camera.
    DDSURFACEDATA* s = c.facing == 1 && Usable(src.charaMirror[sheet]) ? src.charaMirror[sheet] : src.chara[sheet];
    if (!Usable(s)) continue;
    const int t = std::clamp(c.size, 1, 16);
    if (t == 1)
      DDBlt(dst, c.x * 32, c.y * 32, 32, 32, s, 0, 0, 1);
    else
      DDBltStretch(dst, c.x * 32, c.y * 32, 32 * t, 32 * t, s, 0, 0, 32, 32, 1);
  }
}
