/*
 * Draws the demo's pictures pixel by pixel into sDemoPicture buffers of palette numbers, and
 * DemoPalette supplies the 256 colours those numbers index. Each maker starts from Make, which
 * fills the picture with colour 0 (the transparent number). It then paints rectangles with Fill
 * and single pixels with Put; both clip silently at the edges, so shapes may run off a picture.
 * Sheets are stacks of 32-pixel cells read top to bottom. The hero cells from DemoHeroSheet are
 * copied by CopyCell into the title and accessory pictures, so changing the hero changes those
 * pictures too.
 */
#include "authoring/demo_art.h"

#include <cmath>
#include <cstdlib>

std::vector<uint32_t> DemoPalette() {
  std::vector<uint32_t> p(256);
  // Each channel gets i, so entry 128 is 0x808080; entries the later loops overwrite lose their
  // grey.
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint32_t>(i) * 0x010101u;  // grey ramp by default
  const uint32_t named[] = {0xFF00FF, 0x101010, 0xFFFFFF, 0x5080D0, 0x90C0F0, 0xF0F8FF, 0x40A050, 0x207030,
                            0x905830, 0x583018, 0x909098, 0x505058, 0xE03828, 0x801818, 0xF8D838, 0xF09028,
                            0x101018, 0xF0C098, 0x3050E0, 0x182880, 0x9040C0, 0x502070, 0xC8C8D0, 0x70D060,
                            0xB08010};
  // Entry i of this table becomes palette number i, in the same order as the DEMO_* colour numbers
  // 0 to 24, so the enum and this list must change together.
  for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i) p[i] = named[i];
  // Box-display colours: eight colours of four shades each.
  const uint32_t box[8] = {0xFF3030, 0x30FF30, 0x3030FF, 0xFFFF30, 0x30FFFF, 0xFF30FF, 0xFFFFFF, 0xFF9030};
  // Fills entries 208 to 239, where colour c takes numbers 208 + 4c to 211 + 4c, from full
  // strength (s = 0) down to a quarter (s = 3).
  for (int c = 0; c < 8; ++c)
    for (int s = 0; s < 4; ++s) {
      const uint32_t v = box[c];
      // Scales one channel by (4 - s) / 4 in integer arithmetic; for 0xFF3030 at s = 1 red becomes
      // 255 * 3 / 4 = 191 and the others 48 * 3 / 4 = 36.
      auto ch = [&](int sh) { return ((v >> sh) & 255) * (4 - s) / 4; };
      p[208 + 4 * c + s] = (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  return p;
}

sDemoPicture DemoPalettePicture() {
  sDemoPicture p;
  // Colour-table swatches where deeper screens read the palette: a 16 x 16 block from
  // row 8. The rows above it are colour 0, so pixel (0,0) names the transparent colour.
  p.Make(16, 24);
  // Number i lands at column i % 16, row 8 + i / 16; number 255 sits at (15, 23), the last pixel.
  for (int i = 0; i < 256; ++i) p.Put(i % 16, 8 + i / 16, static_cast<uint8_t>(i));
  return p;
}

namespace {
// Draws a one-pixel frame just inside the w x h box; the corners are painted twice, which is
// harmless.
void Outline(sDemoPicture& p, int x, int y, int w, int h, uint8_t c) {
  p.Fill(x, y, w, 1, c);
  p.Fill(x, y + h - 1, w, 1, c);
  p.Fill(x, y, 1, h, c);
  p.Fill(x + w - 1, y, 1, h, c);
}
}  // namespace

sDemoPicture DemoBlockSheet() {
  sDemoPicture p;
  // Fifteen 32 x 32 cells stacked vertically; cell 0 is never drawn and stays transparent.
  p.Make(32, 480);
  auto cell = [](int n) { return n * 32; };
  // Ground: grass on earth.
  int y = cell(DEMO_BLOCK_GROUND);
  p.Fill(0, y, 32, 32, DEMO_DIRT);
  p.Fill(0, y, 32, 8, DEMO_GRASS);
  // Grass tufts every 4 pixels whose heights cycle 2, 3, 4 through (x / 4) % 3.
  for (int x = 0; x < 32; x += 4) p.Fill(x, y + 8, 2, 2 + (x / 4) % 3, DEMO_HILL);
  // The multiply-and-modulo positions scatter the dark specks the same way on every call, with no
  // random numbers.
  for (int i = 0; i < 6; ++i) p.Fill((i * 11) % 28 + 2, y + 14 + (i * 7) % 14, 3, 2, DEMO_DIRT_DARK);
  // Earth.
  y = cell(DEMO_BLOCK_DIRT);
  p.Fill(0, y, 32, 32, DEMO_DIRT);
  for (int i = 0; i < 8; ++i) p.Fill((i * 13) % 28 + 1, y + (i * 9) % 28 + 2, 3, 2, DEMO_DIRT_DARK);
  // Stone bricks.
  y = cell(DEMO_BLOCK_STONE);
  p.Fill(0, y, 32, 32, DEMO_STONE);
  for (int r = 0; r < 4; ++r) {
    p.Fill(0, y + r * 8 + 7, 32, 1, DEMO_STONE_DARK);
    // Odd brick courses shift their joints 8 pixels, and joints repeat every 16, so the bricks
    // stagger.
    const int off = (r & 1) ? 8 : 0;
    for (int x = off; x < 32; x += 16) p.Fill(x, y + r * 8, 1, 8, DEMO_STONE_DARK);
    // Drawn after the joints so each course's top row is a light edge over them.
    p.Fill(0, y + r * 8, 32, 1, DEMO_GREY_LIGHT);
  }
  // Spikes on a dark base.
  y = cell(DEMO_BLOCK_SPIKES);
  p.Fill(0, y + 24, 32, 8, DEMO_STONE_DARK);
  for (int s = 0; s < 4; ++s)
    for (int j = 0; j < 22; ++j) {
      // Half-width grows from 0 to 3 down the 22 rows; at j = 21 it is 84 / 22 = 3, a 7-pixel base
      // centred on s * 8 + 4, and the first 6 rows form light tips.
      const int half = j * 4 / 22;
      p.Fill(s * 8 + 4 - half, y + 2 + j, 2 * half + 1, 1, j < 6 ? DEMO_GREY_LIGHT : DEMO_RED);
    }
  // Wooden platform.
  y = cell(DEMO_BLOCK_PLATFORM);
  // Only the top 12 rows are painted; the rest of the platform cell stays transparent.
  p.Fill(0, y, 32, 12, DEMO_ORANGE);
  p.Fill(0, y + 10, 32, 2, DEMO_DIRT_DARK);
  p.Fill(0, y, 32, 2, DEMO_YELLOW);
  for (int x = 3; x < 32; x += 10) p.Fill(x, y + 4, 2, 2, DEMO_DIRT_DARK);
  // Metal.
  y = cell(DEMO_BLOCK_METAL);
  p.Fill(0, y, 32, 32, DEMO_BLUE_DARK);
  Outline(p, 0, y, 32, 32, DEMO_BLACK);
  p.Fill(2, y + 2, 28, 2, DEMO_GREY_LIGHT);
  // Four 2 x 2 rivets centred on (5, 5), (5, 26), (26, 5) and (26, 26).
  for (int cx : {5, 26})
    for (int cy : {5, 26}) p.Fill(cx - 1, y + cy - 1, 2, 2, DEMO_GREY_LIGHT);
  return p;
}

namespace {
// A hero facing left, cell at row `y`: leg poses 0 stand, 1 and 2 walk, 3 jump.
void Hero(sDemoPicture& p, int y, int pose) {
  // The jump pose raises every part of the figure by 2 pixels.
  const int lift = pose == 3 ? -2 : 0;
  // Hair and head.
  p.Fill(10, y + 3 + lift, 12, 4, DEMO_DIRT_DARK);
  p.Fill(10, y + 7 + lift, 11, 7, DEMO_SKIN);
  p.Fill(19, y + 6 + lift, 3, 5, DEMO_DIRT_DARK);
  p.Fill(12, y + 9 + lift, 2, 2, DEMO_BLACK);  // eye, facing left
  p.Fill(9, y + 11 + lift, 2, 1, DEMO_SKIN);    // nose
  // Cap.
  p.Fill(9, y + 1 + lift, 14, 3, DEMO_RED);
  p.Fill(6, y + 3 + lift, 6, 2, DEMO_RED_DARK);
  // Body.
  p.Fill(10, y + 14 + lift, 12, 8, DEMO_BLUE);
  p.Fill(10, y + 18 + lift, 12, 1, DEMO_YELLOW);
  // Arms.
  const int arm = pose == 1 ? -2 : pose == 2 ? 2 : pose == 3 ? -4 : 0;
  p.Fill(7, y + 15 + lift + std::min(arm, 0), 3, 5, DEMO_SKIN);
  p.Fill(22, y + 15 + lift + std::max(-arm, 0) / 2, 3, 5, DEMO_SKIN);
  // Legs and boots.
  auto leg = [&](int x, int dy, int len) {
    // Each leg is 4 pixels wide, and its boot starts one pixel further left and is 5 wide, just
    // below the leg's length.
    p.Fill(x, y + 22 + lift + dy, 4, len, DEMO_BLUE_DARK);
    p.Fill(x - 1, y + 22 + lift + dy + len, 5, 2, DEMO_DIRT_DARK);
  };
  switch (pose) {
    case 0: leg(11, 0, 8); leg(17, 0, 8); break;
    case 1: leg(8, 0, 7); leg(19, -1, 8); break;
    case 2: leg(13, -1, 8); leg(16, 0, 7); break;
    default: leg(9, -2, 6); leg(18, 0, 5); break;
  }
  // Drawn last so the body's edge covers the belt ends and any arm pixels touching it.
  Outline(p, 10, y + 14 + lift, 12, 8, DEMO_BLUE_DARK);
}

// A purple beetle-like walker facing left.
void Enemy(sDemoPicture& p, int y, int pose) {
  for (int j = 0; j < 16; ++j) {
    // t runs from -0.97 to -0.03, so half-widths grow from 3 at the top row to 12 at the bottom,
    // giving a dome; the top 3 rows are darker.
    const double t = (j - 15.5) / 16.0;
    const int half = static_cast<int>(13 * std::sqrt(1 - t * t));
    p.Fill(16 - half, y + 8 + j, 2 * half, 1, j < 3 ? DEMO_PURPLE_DARK : DEMO_PURPLE);
  }
  p.Fill(3, y + 23, 26, 1, DEMO_PURPLE_DARK);
  // Shell shine and spots.
  p.Fill(13, y + 11, 6, 2, DEMO_WHITE);
  p.Fill(20, y + 15, 3, 3, DEMO_PURPLE_DARK);
  p.Fill(11, y + 17, 3, 3, DEMO_PURPLE_DARK);
  // Eyes looking left.
  p.Fill(5, y + 14, 5, 5, DEMO_WHITE);
  p.Fill(5, y + 15, 2, 3, DEMO_BLACK);
  // Feet.
  const int shift = pose == 1 ? -2 : pose == 2 ? 2 : 0;
  // Three feet, shifted 2 pixels left or right in the walking poses.
  for (int fx : {6, 14, 22}) p.Fill(fx + shift, y + 24, 4, 4, DEMO_BLACK);
  // Feelers.
  p.Fill(8, y + 4, 1, 5, DEMO_BLACK);
  p.Fill(6, y + 3, 3, 2, DEMO_RED);
}
}  // namespace

sDemoPicture DemoHeroSheet() {
  sDemoPicture p;
  p.Make(32, 480);
  // Poses 0 to 3 fill cells 0 to 3; cells 4 to 14 stay transparent.
  for (int pose = 0; pose < 4; ++pose) Hero(p, pose * 32, pose);
  return p;
}

sDemoPicture DemoEnemySheet() {
  sDemoPicture p;
  p.Make(32, 480);
  // The fourth cell repeats the standing pose, because Enemy has no jump pose.
  for (int pose = 0; pose < 4; ++pose) Enemy(p, pose * 32, pose == 3 ? 0 : pose);
  return p;
}

sDemoPicture DemoLiftSheet() {
  sDemoPicture p;
  p.Make(32, 480);
  for (int cell = 0; cell < 4; ++cell) {
    // The slab covers rows 8 to 23 of the cell, the 32 x 16 box centred in it.
    const int y = cell * 32 + 8;
    p.Fill(0, y, 32, 16, DEMO_STONE);
    p.Fill(0, y, 32, 3, DEMO_GREY_LIGHT);
    p.Fill(0, y + 13, 32, 3, DEMO_STONE_DARK);
    Outline(p, 0, y, 32, 16, DEMO_BLACK);
    // Yellow and black warning stripes that seem to run as the lift moves.
    for (int x = 2; x < 30; ++x)
      if (((x + cell * 2) / 3) % 2 == 0) p.Fill(x, y + 6, 1, 4, DEMO_YELLOW);
      else p.Fill(x, y + 6, 1, 4, DEMO_BLACK);
  }
  return p;
}

sDemoPicture DemoItemSheet() {
  sDemoPicture p;
  p.Make(64, 480);
  // Cells 0 and 1 both get the same coin, frame 0 in columns 0 to 31 and frame 1 in columns 32 to
  // 63.
  for (int cell : {0, 1})
    for (int frame = 0; frame < 2; ++frame) {
      const int x0 = frame * 32, y0 = cell * 32;
      const int rx = frame ? 5 : 10;  // the coin turns
      for (int j = 0; j < 20; ++j) {
        const double t = (j - 9.5) / 10.0;
        // A 20-row ellipse whose half-width is rx at its middle; the narrower frame 1 reads as the
        // coin seen edge-on.
        const int half = static_cast<int>(rx * std::sqrt(1 - t * t));
        p.Fill(x0 + 16 - half, y0 + 6 + j, 2 * half, 1, DEMO_YELLOW);
        if (half > 1) {
          // Both ends of a row get the dark rim; 15 + half is the last pixel the Fill above
          // covered.
          p.Put(x0 + 16 - half, y0 + 6 + j, DEMO_GOLD_DARK);
          p.Put(x0 + 15 + half, y0 + 6 + j, DEMO_GOLD_DARK);
        }
      }
      p.Fill(x0 + 15, y0 + 10, 2, 12, frame ? DEMO_GOLD_DARK : DEMO_ORANGE);
      p.Fill(x0 + 16 - rx / 2, y0 + 8, 2, 3, DEMO_WHITE);
    }
  // The goal flag, waving between its two frames.
  for (int frame = 0; frame < 2; ++frame) {
    const int x0 = frame * 32, y0 = 2 * 32;
    p.Fill(x0 + 6, y0 + 2, 3, 30, DEMO_GREY_LIGHT);
    p.Fill(x0 + 6, y0 + 2, 1, 30, DEMO_WHITE);
    p.Fill(x0 + 5, y0 + 1, 5, 2, DEMO_YELLOW);
    for (int i = 0; i < 18; ++i) {
      // Each 6-column group of cloth sits 0 or 1 row lower, and the two frames are 3 columns out
      // of phase, so alternating them waves the flag.
      const int wave = frame ? (i / 6) % 2 : ((i + 3) / 6) % 2;
      // The cloth shortens from 12 rows at the pole to 7 at its tip, and each column's top pixel
      // is drawn dark.
      p.Fill(x0 + 9 + i, y0 + 4 + wave, 1, 12 - i / 3, DEMO_RED);
      p.Put(x0 + 9 + i, y0 + 4 + wave, DEMO_RED_DARK);
    }
  }
  return p;
}

sDemoPicture DemoShotSheet() {
  sDemoPicture p;
  p.Make(64, 960);
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      const int dx = i - 8, dy = j - 8, d = dx * dx + dy * dy;
      // Squared distance from (16, 16): white inside radius 4, yellow inside 6, orange inside 8,
      // and nothing beyond, all in the first cell; the rest of the sheet stays transparent.
      if (d < 64) p.Put(8 + i, 8 + j, d < 16 ? DEMO_WHITE : d < 36 ? DEMO_YELLOW : DEMO_ORANGE);
    }
  return p;
}

sDemoPicture DemoStatusPicture() {
  sDemoPicture p;
  p.Make(128, 224);
  p.Fill(0, 0, 128, 32, DEMO_BLUE_DARK);
  Outline(p, 0, 0, 128, 32, DEMO_WHITE);
  const uint8_t strips[5] = {DEMO_BLACK, DEMO_GRASS, DEMO_RED, DEMO_ORANGE, DEMO_YELLOW};
  for (int k = 0; k < 5; ++k)
    for (int x0 : {0, 64}) p.Fill(x0, 208 + 2 * k, 50, 2, k == 1 && x0 == 64 ? uint8_t{DEMO_BLUE} : strips[k]);
  return p;
}

sDemoPicture DemoBackground() {
  sDemoPicture p;
  p.Make(640, 480);
  // Rows 0 to 199 take DEMO_SKY and the rest DEMO_SKY_LIGHT.
  for (int y = 0; y < 480; ++y) p.Fill(0, y, 640, 1, y < 200 ? DEMO_SKY : DEMO_SKY_LIGHT);
  // Clouds.
  for (auto [cx, cy] : {std::pair{90, 80}, std::pair{330, 50}, std::pair{520, 120}})
    for (int k = 0; k < 3; ++k) {
      // Three puffs 22 pixels apart, the middle one radius 20 and the outer ones 14.
      const int ox = cx + k * 22 - 22, r = k == 1 ? 20 : 14;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          if (i * i + j * j <= r * r && j < r / 2) p.Put(ox + i, cy + j, DEMO_CLOUD);
    }
  // Rolling hills, the far ones darker.
  for (int x = 0; x < 640; ++x) {
    // Far hills swing 40 pixels around row 300 with a 320-pixel period; the near ones, drawn
    // afterwards over them, swing 30 around row 360, three waves across the 640 width.
    const int far = 300 + static_cast<int>(40 * std::sin(x * 2 * M_PI / 320.0));
    p.Fill(x, far, 1, 480 - far, DEMO_HILL_DARK);
    const int near = 360 + static_cast<int>(30 * std::sin(x * 2 * M_PI / 213.33 + 1.0));
    p.Fill(x, near, 1, 480 - near, DEMO_HILL);
  }
  return p;
}

sDemoPicture DemoWindowSkin() {
  sDemoPicture p;
  p.Make(640, 480);
  // Four-row bands alternate between dark blue and DEMO_MASK.
  for (int y = 0; y < 480; ++y) p.Fill(0, y, 640, 1, (y / 4) % 2 ? DEMO_BLUE_DARK : DEMO_MASK);
  return p;
}

sDemoPicture DemoPlaceholder(int w, int h) {
  sDemoPicture p;
  // Every pixel is DEMO_KEY, so the whole picture is transparent.
  p.Make(w, h, DEMO_KEY);
  return p;
}

namespace {
// Copies a w x h cell of `src` into `dst`, optionally mirrored left to right.
void CopyCell(sDemoPicture& dst, int dx, int dy, const sDemoPicture& src, int sx, int sy, int w, int h, bool mirror) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // When mirroring, destination column i reads source column sx + w - 1 - i.
      const int x = mirror ? sx + w - 1 - i : sx + i;
      // Source pixels outside src are skipped; destination bounds are left to Put's clipping.
      if (x < 0 || sy + j < 0 || x >= src.width || sy + j >= src.height) continue;
      const uint8_t c = src.px[static_cast<size_t>(sy + j) * src.width + x];
      // Transparent pixels are not copied, so whatever dst already holds shows through them.
      if (c != DEMO_KEY) dst.Put(dx + i, dy + j, c);
    }
}
}  // namespace

sDemoPicture DemoTitlePicture() {
  sDemoPicture p = DemoBackground();
  // A sign board over the hills: the menu is written below it by the game.
  p.Fill(160, 72, 320, 112, DEMO_DIRT_DARK);
  p.Fill(166, 78, 308, 100, DEMO_DIRT);
  p.Fill(176, 88, 288, 80, DEMO_YELLOW);
  for (int i = 0; i < 4; ++i) p.Fill(200 + i * 64, 104, 48, 48, i % 2 ? DEMO_RED : DEMO_BLUE);
  p.Fill(150, 184, 8, 60, DEMO_DIRT_DARK);
  p.Fill(482, 184, 8, 60, DEMO_DIRT_DARK);
  const sDemoPicture hero = DemoHeroSheet();
  // The standing hero, mirrored so it faces right, stands on the hills.
  CopyCell(p, 120, 330, hero, 0, 0, 32, 32, true);
  return p;
}

sDemoPicture DemoAccessoryPicture() {
  sDemoPicture p;
  p.Make(128, 128);
  // The menu cursor: an arrow pointing right.
  for (int j = 0; j < 16; ++j) p.Fill(8, 8 + j, j < 8 ? j + 1 : 16 - j, 1, DEMO_YELLOW);
  // The cleared mark.
  p.Fill(104, 8, 16, 16, DEMO_GRASS);
  // The life picture.
  p.Fill(2, 50, 12, 12, DEMO_RED);
  p.Fill(4, 52, 4, 4, DEMO_WHITE);
  // The map cursor: the hero facing down, up, left and right, two pictures each.
  const sDemoPicture hero = DemoHeroSheet();
  for (int f = 0; f < 2; ++f) {
    // Each direction gets hero cells 0 and 1 side by side; the up and right pairs are the same
    // cells mirrored.
    CopyCell(p, 0 + 32 * f, 64, hero, 0, 32 * f, 32, 32, false);   // down
    CopyCell(p, 64 + 32 * f, 64, hero, 0, 32 * f, 32, 32, true);   // up
    CopyCell(p, 64 + 32 * f, 96, hero, 0, 32 * f, 32, 32, false);  // left
    CopyCell(p, 0 + 32 * f, 96, hero, 0, 32 * f, 32, 32, true);    // right
  }
  return p;
}

sDemoPicture DemoWorldChips() {
  sDemoPicture p;
  p.Make(160, 64);
  // Chips 0 to 4 rough ground (impassable), 5 to 9 road.
  for (int c = 0; c < 10; ++c) {
    // Chip c sits at column c % 5, row c / 5, so chips 0 to 4 fill the top row and 5 to 9 the
    // bottom one.
    const int x = (c % 5) * 32, y = (c / 5) * 32;
    if (c < 5) {
      p.Fill(x, y, 32, 32, DEMO_HILL_DARK);
      for (int k = 0; k < 6; ++k) p.Fill(x + 4 + (k * 7) % 24, y + 4 + (k * 11) % 24, 4, 4, DEMO_HILL);
    } else {
      p.Fill(x, y, 32, 32, DEMO_GRASS);
      p.Fill(x, y + 10, 32, 12, DEMO_DIRT);
      p.Fill(x, y + 10, 32, 1, DEMO_DIRT_DARK);
      p.Fill(x, y + 21, 32, 1, DEMO_DIRT_DARK);
    }
  }
  return p;
}

sDemoPicture DemoWorldEvents() {
  sDemoPicture p;
  p.Make(64, 64);
  // Row 0 a stage (column 0 not cleared: red flag; column 1 cleared: gold flag), row 1 a
  // wall of stone.
  for (int col = 0; col < 2; ++col) {
    // Each 32-pixel column holds a pole, a flag and a base in rows 0 to 31, and below them a stone
    // wall with mortar lines in rows 34 to 61.
    p.Fill(col * 32 + 8, 4, 2, 24, DEMO_GREY_LIGHT);
    p.Fill(col * 32 + 10, 4, 14, 10, col ? DEMO_YELLOW : DEMO_RED);
    p.Fill(col * 32 + 4, 26, 24, 4, DEMO_STONE_DARK);
    p.Fill(col * 32 + 2, 34, 28, 28, DEMO_STONE);
    for (int k = 0; k < 3; ++k) p.Fill(col * 32 + 2, 42 + k * 8, 28, 1, DEMO_STONE_DARK);
  }
  return p;
}
