#pragma once
// Pixel art drawn by code for the bundled demo game and for the stage-drawing pictures
// of the tests: a palette, a block sheet, a hero and an enemy with walk and jump
// patterns, items, a shot, gauge strips and a background. Every picture is 8-bit on
// the palette's number 0, the transparent colour.
#include <cstddef>
#include <cstdint>
#include <vector>

struct sDemoPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // top-down palette numbers
  void Make(int w, int h, uint8_t fill = 0) {
    width = w;
    height = h;
    px.assign(static_cast<size_t>(w) * h, fill);
  }
  void Put(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = c;
  }
  void Fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
};

// Palette numbers of the demo's colours.
enum : uint8_t {
  DEMO_KEY = 0, DEMO_BLACK = 1, DEMO_WHITE = 2, DEMO_SKY = 3, DEMO_SKY_LIGHT = 4, DEMO_CLOUD = 5,
  DEMO_HILL = 6, DEMO_HILL_DARK = 7, DEMO_DIRT = 8, DEMO_DIRT_DARK = 9, DEMO_STONE = 10, DEMO_STONE_DARK = 11,
  DEMO_RED = 12, DEMO_RED_DARK = 13, DEMO_YELLOW = 14, DEMO_ORANGE = 15, DEMO_MASK = 16, DEMO_SKIN = 17,
  DEMO_BLUE = 18, DEMO_BLUE_DARK = 19, DEMO_PURPLE = 20, DEMO_PURPLE_DARK = 21, DEMO_GREY_LIGHT = 22,
  DEMO_GRASS = 23, DEMO_GOLD_DARK = 24,
};

// Block cells of the demo's block sheet.
enum : int { DEMO_BLOCK_GROUND = 1, DEMO_BLOCK_DIRT = 2, DEMO_BLOCK_STONE = 3, DEMO_BLOCK_SPIKES = 4,
             DEMO_BLOCK_PLATFORM = 5, DEMO_BLOCK_METAL = 6 };

// 256 colours 0x00RRGGBB.
std::vector<uint32_t> DemoPalette();
sDemoPicture DemoPalettePicture();   // 16 x 24: 16 x 16 swatches below 8 rows of colour 0
sDemoPicture DemoBlockSheet();       // 32 x 480
sDemoPicture DemoHeroSheet();        // 32 x 480: stand, walk, walk, jump
sDemoPicture DemoEnemySheet();       // 32 x 480
// A lift for block characters: a 32 x 16 slab in the middle of every cell (the demo
// stages give flying computer characters a 32 x 16 box, centred in the cell).
sDemoPicture DemoLiftSheet();        // 32 x 480
sDemoPicture DemoItemSheet();        // 64 x 480: cell 1 a coin (two frames), cell 2 the goal flag
sDemoPicture DemoShotSheet();        // 64 x 960
sDemoPicture DemoStatusPicture();    // 128 x 224: gauge strips from row 208
sDemoPicture DemoBackground();       // 640 x 480
// The window skin behind message windows and the status window: deep blue, lighter
// towards the bottom, with a faint line pattern.
sDemoPicture DemoWindowSkin();       // 640 x 480
sDemoPicture DemoPlaceholder(int w, int h);
// The menus' pictures.
sDemoPicture DemoTitlePicture();      // 640 x 480
sDemoPicture DemoAccessoryPicture();  // 128 x 128: menu cursor, life, the map cursor's pictures
sDemoPicture DemoWorldChips();        // 160 x 64: chips 0-4 rough ground, 5-9 road
sDemoPicture DemoWorldEvents();       // 64 x 64: a stage (not cleared, cleared), a wall
