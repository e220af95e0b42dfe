/*
 * Builds the fixed descriptor table for the 71 system-image entries and keeps the process-wide
 * surface table those descriptors fill. AttachSystemImages hands both tables to DDInit, and
 * LoadSystemImages later loads one scene's group of entries into that same table. The descriptor
 * table is built once, on first use. Mirror descriptors name their owner entry, and each scene
 * group lists owners before their mirrors.
 */
#include "graphics/system_images.h"

#include <array>

#include "base/report.h"
#include "base/text_codec.h"

namespace {

// Names are written in UTF-8 here and stored in Shift-JIS, the encoding of project paths.
SURFACEDESC File(const char* name, int colorKey, int keepPalette = 0) {
  SURFACEDESC d;
  d.szFileName = Utf8ToSjis(name);
  d.bColorKey = colorKey;
  d.bKeepPalette = keepPalette;
  return d;
}
// A second surface of the same sheet, every 32-dot cell flipped left-right. Under
// Direct3D it shows the first surface's texture mirrored at drawing time.
SURFACEDESC Mirror(const char* name, int owner) {
  // A mirror always uses the colour key and keeps the palette; only its cell width is set here.
  SURFACEDESC d = File(name, 1, 1);
  d.nMirrorWidth = kMirrorCell;
  d.nAlias = owner;
  return d;
}
// System-memory copies never alias another entry, whatever the descriptor said before.
SURFACEDESC System(SURFACEDESC d) {
  d.nMemoryType = MEMORYTYPE_SYSTEM;
  d.nD3DMemoryType = DTMEMORYTYPE_SYSTEM;
  d.nAlias = -1;
  return d;
}
// A blank surface's file name is the single letter "E"; its size comes from the descriptor.
SURFACEDESC Blank(int w, int h) {
  SURFACEDESC d;
  d.szFileName = std::string(1, 'E');
  d.bColorKey = 1;
  d.nBlankWidth = w;
  d.nBlankHeight = h;
  return d;
}

std::vector<SURFACEDESC> Build() {
  // Every entry starts as a default descriptor and each one is then set below by its fixed number.
  std::vector<SURFACEDESC> t(kSystemImageCount);
  t[SI_PALETTE] = File("bmp\\plt\\Palette.bmp", 0);
  t[SI_DEBUG] = File("bmp\\Debug.bmp", 1);
  t[SI_BLOCK] = File("bmp\\Block.bmp", 1, 1);
  t[SI_BLOCK_MIRROR] = Mirror("bmp\\Block.bmp", SI_BLOCK);
  static const char* kChars[8] = {"bmp\\Character1.bmp", "bmp\\Character2.bmp", "bmp\\Character3.bmp",
                                  "bmp\\Character4.bmp", "bmp\\Character5.bmp", "bmp\\Character6.bmp",
                                  "bmp\\Character7.bmp", "bmp\\Character8.bmp"};
  for (int n = 0; n < 8; ++n) {
    // Character n (0-based) sits at SI_CHARACTER1 + 2n with its mirror right after it; for n = 2
    // that is entries 8 and 9.
    t[SI_CHARACTER1 + 2 * n] = File(kChars[n], 1, 1);
    t[SI_CHARACTER1 + 2 * n + 1] = Mirror(kChars[n], SI_CHARACTER1 + 2 * n);
    t[SI_CHARACTER1_SYS + 2 * n] = System(File(kChars[n], 1, 1));
    // System clears the alias anyway, so these system-memory mirrors name no owner.
    SURFACEDESC m = System(Mirror(kChars[n], -1));
    t[SI_CHARACTER1_SYS + 2 * n + 1] = m;
  }
  t[SI_SHOT] = File("bmp\\Shot.bmp", 1, 1);
  t[SI_SHOT_MIRROR] = Mirror("bmp\\Shot.bmp", SI_SHOT);
  t[SI_SHOT_SYS] = System(File("bmp\\Shot.bmp", 1, 1));
  t[SI_SHOT_SYS_MIRROR] = System(Mirror("bmp\\Shot.bmp", -1));
  t[SI_ITEM] = File("bmp\\Item.bmp", 1, 1);
  t[SI_ITEM_MIRROR] = Mirror("bmp\\Item.bmp", SI_ITEM);
  t[SI_ITEM_MINI] = File("bmp\\Item_Mini.bmp", 1, 1);
  t[SI_MARK] = File("bmp\\Mark.bmp", 1);
  t[SI_MARK_MIRROR] = Mirror("bmp\\Mark.bmp", SI_MARK);
  t[SI_WINDOW] = File("bmp\\Window.bmp", 0);
  t[SI_STATUS_WINDOW] = File("bmp\\StatusWindow.bmp", 1);
  t[SI_TITLE] = File("bmp\\Title.bmp", 0);
  t[SI_GAME_MODE] = File("bmp\\GameMode.bmp", 1);
  t[SI_ACCESSORY] = File("bmp\\Accessory.bmp", 1);
  t[SI_SYMBOL] = File("bmp\\Symbol.bmp", 1);
  t[SI_WORD] = File("bmp\\Word.bmp", 1);
  t[SI_WORLD_MAP_CHIP] = File("bmp\\WorldMapChip.bmp", 1);
  t[SI_WORLD_EVENT] = File("bmp\\WorldEvent.bmp", 1);
  t[SI_WORLD_BACK] = File("bmp\\WorldBack.bmp", 0);
  static const char* kBacks[8] = {"背景その1.bmp", "背景その2.bmp", "背景その3.bmp", "背景その4.bmp",
                                  "背景その5.bmp", "背景その6.bmp", "背景その7.bmp", "背景その8.bmp"};
  for (int n = 0; n < 8; ++n) {
    t[SI_BACK1 + n] = File(kBacks[n], 1, 1);
    t[SI_BACK1 + n].bOptional = 1;  // a project may use fewer backgrounds
  }
  t[SI_WORK_TALL1] = Blank(256, 960);
  t[SI_WORK_TALL2] = Blank(256, 960);
  for (int n = 0; n < 4; ++n) t[SI_WORK_SCREEN1 + n] = Blank(640, 480);
  t[SI_WORK_LARGE1] = Blank(1024, 1024);
  t[SI_WORK_LARGE2] = Blank(1024, 1024);
  return t;
}

// Shared by every scene, so a surface loaded for one scene stays in place until it is reloaded or
// released.
std::array<DDSURFACEDATA, kSystemImageCount> g_Table;

}  // namespace

const std::vector<SURFACEDESC>& SystemImageDescs() {
  // Built on first call and kept for the life of the process.
  static const std::vector<SURFACEDESC> t = Build();
  return t;
}

DDSURFACEDATA* SystemSurfaces() { return g_Table.data(); }
DDSURFACEDATA& SystemSurface(int entry) {
  // Any entry outside 0..70 falls back to entry 0 (SI_PALETTE) rather than reading past the table.
  if (entry < 0 || entry >= kSystemImageCount) entry = 0;
  return g_Table[static_cast<size_t>(entry)];
}

const std::vector<int> kImagesStartup = {SI_DEBUG};
const std::vector<int> kImagesTitle = {SI_TITLE, SI_GAME_MODE, SI_ACCESSORY, SI_WINDOW};
const std::vector<int> kImagesWorldMap = {SI_WORLD_BACK, SI_WORLD_MAP_CHIP, SI_WORLD_EVENT, SI_ACCESSORY, SI_WINDOW, 67};
const std::vector<int> kImagesWorldMenu = {SI_WINDOW, SI_SYMBOL, SI_ACCESSORY};
const std::vector<int> kImagesChallenge = {SI_ACCESSORY, SI_WINDOW};
const std::vector<int> kImagesOption = {SI_ACCESSORY, SI_WINDOW};
const std::vector<int> kImagesStage = [] {
  std::vector<int> v;
  for (int e = SI_BLOCK; e <= SI_MARK_MIRROR; ++e) v.push_back(e);  // owners come before their mirrors
  for (int e : {SI_STATUS_WINDOW, SI_WINDOW, SI_SYMBOL, SI_WORD}) v.push_back(e);
  // Takes every entry from the first background through the last work surface, SI_BACK1 up to
  // entry 70.
  for (int e = SI_BACK1; e < kSystemImageCount; ++e) v.push_back(e);
  return v;
}();

bool LoadSystemImages(const std::vector<int>& entries) {
  // A failed load also asks the whole program to close, so callers only need to stop their scene.
  if (!LoadSurfaceList(SystemSurfaces(), entries.data(), static_cast<int>(entries.size()))) {
    PostCloseRequest();
    return false;
  }
  return true;
}

void AttachSystemImages(DDINITPARAMS& params) {
  // The three fields must agree: kSystemImageCount descriptors for kSystemImageCount table
  // entries.
  params.lpTable = SystemSurfaces();
  params.lpDescs = SystemImageDescs().data();
  params.nTableCount = kSystemImageCount;
}
