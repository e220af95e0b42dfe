#pragma once
// The fixed table of system images: the pictures the menus and the stage display are
// drawn from, and the work surfaces, each at a fixed entry of the surface table.
#include <vector>

#include "graphics/surface.h"

constexpr int kSystemImageCount = 71;

enum : int {
  SI_PALETTE = 0,
  SI_DEBUG = 1,
  SI_BLOCK = 2,
  SI_BLOCK_MIRROR = 3,
  SI_CHARACTER1 = 4,  // Character n: 4 + 2(n-1), mirror + 1
  SI_SHOT = 20,
  SI_SHOT_MIRROR = 21,
  SI_CHARACTER1_SYS = 22,  // system-memory copies for per-pixel effects: 22 + 2(n-1), mirror + 1
  SI_SHOT_SYS = 38,
  SI_SHOT_SYS_MIRROR = 39,
  SI_ITEM = 40,
  SI_ITEM_MIRROR = 41,
  SI_ITEM_MINI = 42,
  SI_MARK = 43,
  SI_MARK_MIRROR = 44,
  SI_WINDOW = 45,
  SI_STATUS_WINDOW = 46,
  SI_TITLE = 47,
  SI_GAME_MODE = 48,
  SI_ACCESSORY = 49,
  SI_SYMBOL = 50,
  SI_WORD = 51,
  SI_WORLD_MAP_CHIP = 52,
  SI_WORLD_EVENT = 53,
  SI_WORLD_BACK = 54,
  SI_BACK1 = 55,  // backgrounds 1..8: 55..62
  SI_WORK_TALL1 = 63,
  SI_WORK_TALL2 = 64,
  SI_WORK_SCREEN1 = 65,  // 65..68
  SI_WORK_LARGE1 = 69,
  SI_WORK_LARGE2 = 70,
};

// Cell size of the mirror surfaces of character, block, item and mark sheets.
constexpr int kMirrorCell = 32;

// The 71 descriptors (file names are Shift-JIS project paths).
const std::vector<SURFACEDESC>& SystemImageDescs();
// The process-wide surface table the descriptors fill.
DDSURFACEDATA* SystemSurfaces();
DDSURFACEDATA& SystemSurface(int entry);

// The groups each scene loads when it starts.
extern const std::vector<int> kImagesStartup;
extern const std::vector<int> kImagesTitle;
extern const std::vector<int> kImagesWorldMap;
extern const std::vector<int> kImagesWorldMenu;
extern const std::vector<int> kImagesChallenge;
extern const std::vector<int> kImagesOption;
// Pictures of stage play: sheets, status window, backgrounds, work surfaces.
extern const std::vector<int> kImagesStage;

// Loads a group into the table. A picture that cannot be loaded shows
// "%s の読み込みに失敗！", and the program is asked to close: false.
bool LoadSystemImages(const std::vector<int>& entries);
// DDInit parameters that name the system table.
void AttachSystemImages(DDINITPARAMS& params);
