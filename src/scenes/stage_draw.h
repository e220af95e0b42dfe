#pragma once
// Drawing of a running stage onto the back buffer: backgrounds, map blocks in both
// layers with their marks, the player, items, characters with their gauges and marks,
// shots (in one pass, or in eight passes by Z), the player's boxes, the sight mask and
// the timer.
//
// The drawer keeps the little state drawing needs between frames (background offsets,
// gauge timers, the box-display cycle). `Draw` advances that state every frame whether
// or not a window shows the result, so a headless run sees the same state as a shown one.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "engine/stage_world.h"
#include "scenes/overlay_draw.h"
#include "scenes/status_window.h"

// One background of the stage.
struct sStageBackground {
  bool shown = true;
  int layer = 0;          // 0 behind the map, 1 in front of the objects
  int picture = -1;       // 0..7: the stage background picture n + 1; -1: a plain fill
  uint32_t fillPal = 0;   // palette number of a plain fill
  double rateX = 0, rateY = 0;      // parallax rates (0 fixed, 1 moves with the map)
  bool selfScroll = false;          // horizontal self-scroll (selfScrollY: vertical)
  bool selfScrollY = false;
  double speedX = 0, speedY = 0;    // self-scroll dots per frame
  double offX = 0, offY = 0;        // running self-scroll offsets
};

// The player's sight: how the screen is hidden outside the hole around the player.
// Nothing is allocated for the mask: the hole's rows are kept, rebuilt when the shape or
// the range changes, and the rest of the screen is filled.
class cSightMask {
 public:
  // Shape 0 none, 1 circle around, 2 circle ahead, 3 square around, 4 square ahead;
  // range in half blocks.
  void Set(int shape, int range);
  // Draws the mask over `dst` for a player box (screen position, size, facing 1 right).
  void Draw(DDSURFACEDATA* dst, int left, int top, int w, int h, int facing) const;
  int Shape() const { return m_nShape; }
  int Radius() const { return m_nRadius; }
  int Rebuilds() const { return m_nRebuilds; }
  static constexpr uint32_t kMaskPal = 16;

 private:
  int m_nShape = 0, m_nRadius = 0;
  std::vector<int> m_HalfWidth;  // per hole row: half the hole's width in dots
  int m_nRebuilds = 0;
};

// How the player's four boxes are shown: mode 0 off, 1 filled, 2 frame; colour 0..7.
struct sBoxDisplay {
  std::array<int, 4> mode{};    // block-collision, character-contact, shot-contact, item-contact
  std::array<int, 4> colour{};
};

// Where a gauge or status value turns "low".
struct sGaugeThreshold {
  int threshold = 0;
  bool percent = false;
};

// Surfaces the drawer reads. The defaults are the system image table's entries; tests
// and the map tool point them at their own surfaces.
struct sStageDrawSources {
  DDSURFACEDATA* block = nullptr;
  DDSURFACEDATA* blockMirror = nullptr;
  DDSURFACEDATA* mark = nullptr;
  std::array<DDSURFACEDATA*, 8> chara{};
  std::array<DDSURFACEDATA*, 8> charaMirror{};
  DDSURFACEDATA* item = nullptr;
  DDSURFACEDATA* itemMirror = nullptr;
  DDSURFACEDATA* shot = nullptr;
  DDSURFACEDATA* shotMirror = nullptr;
  // Dedicated character bitmap n and the side of its cells; the picture of a sword type
  // for a facing (0 left, 1 right). Null or empty: nothing to draw.
  std::function<DDSURFACEDATA*(int n, int* cellDots, int facing)> charaBmp;
  std::function<DDSURFACEDATA*(int type, int facing)> sword;
  DDSURFACEDATA* status = nullptr;   // gauge strips
  std::array<DDSURFACEDATA*, 8> back{};
  DDSURFACEDATA* digits = nullptr;   // digit sheet of the timer (10 digits in a row)
  static sStageDrawSources FromSystemImages();
};

class cStageDrawer {
 public:
  cStageDrawer();
  explicit cStageDrawer(const sStageDrawSources& sources) : m_Src(sources) {}

  std::vector<sStageBackground> m_Backgrounds;
  sBoxDisplay m_Boxes;
  std::array<sGaugeThreshold, 2> m_GaugeLow{};
  bool m_bShowTimer = true;
  bool m_bZPasses = false;  // objects drawn in eight passes by their Z
  sStatusWindowInfo m_Status;  // lives and mode caption, set by the scene

  // Takes the stage's backgrounds (background n shows background picture n), the box
  // display and the Z-pass switch from its description.
  void Configure(const sStageDesc& d);

  // Advances the per-frame state and draws the stage onto `dst` (nothing is drawn when
  // `dst` is null, but the state still advances).
  void Draw(const cStageWorld& w, DDSURFACEDATA* dst);

  // Screen position of a world position on an axis (rounded towards zero).
  static int ScreenX(const cStageWorld& w, double x) { return static_cast<int>(x - w.m_Camera[0].m_dPos); }
  static int ScreenY(const cStageWorld& w, double y) { return static_cast<int>(y - w.m_Camera[1].m_dPos); }

  // The gauge of one character: shown frames left, width and change highlight (dots).
  struct sGauge {
    int value = 0;
    int timer = 0;
    int width = 0;
    double change = 0, changeStep = 0;
    uint32_t shows = 0;  // the character's count of shown changes last followed
  };
  const sGauge* Gauge(int charaId, int which) const;
  // Frames in which box i (block-collision, character-contact, shot-contact,
  // item-contact) has been drawn, 0..31 cyclically: each box steps through its four
  // shades on its own count, 8 frames a shade.
  int BoxFrames(int i) const { return i >= 0 && i < 4 ? m_BoxFrames[static_cast<size_t>(i)] : 0; }
  // The front pass's place in its 32-frame cycle: characters under the front blocks or a
  // front background show through them at half translucency while it is at
  // kGroupShownFrom or later.
  int GroupCycle() const { return m_nGroupCycle; }
  static constexpr int kGroupShownFrom = 16;
  int PickupFramesLeft() const { return m_nPickupLeft; }
  static constexpr int kPickupFrames = 30;
  int64_t Frames() const { return m_nFrames; }

  // Cells of the sheets (32 x 32 cells numbered down the columns).
  static void BlockCell(int n, int& sx, int& sy) { sx = (n / 15) * 32; sy = (n % 15) * 32; }
  static void ItemCell(int n, int frame, int& sx, int& sy) { sx = (n / 15) * 64 + (frame ? 32 : 0); sy = (n % 15) * 32; }
  static void ShotCell(int n, int& sx, int& sy) { sx = (n / 30) * 64; sy = (n % 30) * 32; }

  // Graphic kinds of map objects: 0 block sheet, 1 character sheets, 2 item sheet, 3 shot
  // sheet, 4 a dedicated bitmap.
  enum eGraphicKind { kKindBlock = 0, kKindChara = 1, kKindItem = 2, kKindShot = 3, kKindBmp = 4 };
  // Where one cell of a graphic comes from: the picture, the cell's corner and its side.
  struct sCellSource {
    DDSURFACEDATA* pic = nullptr;
    int sx = 0, sy = 0, side = 32;
  };
  // The cell of a graphic: its kind, the sheet within the kind (character sheet 1..8 or
  // dedicated bitmap 0..), the cell and, on the item sheet, the frame. A character
  // facing right (facing 1) is drawn from the mirrored sheet. False: nothing to draw.
  bool GraphicCell(int kind, int sheet, int cell, int frame, int facing, sCellSource& out) const;
  // The cell a placed block or item shows, from its graphic number, kind and second
  // graphic number.
  bool BlockGraphic(int graphic, int kind, int graphic2, sCellSource& out) const;
  bool ItemGraphic(int graphic, int kind, int graphic2, sCellSource& out) const;
  // One cell as a square of `size` dots at (x, y), stretched when its side differs.
  static void DrawCell(DDSURFACEDATA* dst, int x, int y, int size, const sCellSource& g);

  // Cell of a character in this frame: what its animations show, with its offsets.
  static int CharaPattern(const cChara& c);
  const cSightMask& Sight() const { return m_Sight; }

 private:
  void Advance(const cStageWorld& w);
  void DrawBackgrounds(const cStageWorld& w, DDSURFACEDATA* dst, int layer, bool& any);
  void DrawBlocks(const cStageWorld& w, DDSURFACEDATA* dst, int layer);
  void DrawObjects(const cStageWorld& w, DDSURFACEDATA* dst, int z);
  void DrawChara(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c);
  void DrawSight(const cStageWorld& w, DDSURFACEDATA* dst);
  void DrawGauges(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c);
  void DrawBoxes(const cStageWorld& w, DDSURFACEDATA* dst, const cPlayerChara& p);
  // Whether the player is drawn this frame (alive, and in a pass when Z passes are on).
  bool PlayerBoxesDrawn(const cStageWorld& w) const;
  void DrawTimer(const cStageWorld& w, DDSURFACEDATA* dst);
  void DrawSword(const cStageWorld& w, DDSURFACEDATA* dst, const cShot& s);
  void DrawPlayerOverlays(const cStageWorld& w, DDSURFACEDATA* dst);
  void DrawGroupOverlays(const cStageWorld& w, DDSURFACEDATA* dst, bool frontBackground);
  // Whether a shown block of the front layer lies under the screen square (x, y, size).
  bool FrontCovers(const cStageWorld& w, int x, int y, int size) const;

  sStageDrawSources m_Src;
  std::map<int, std::array<sGauge, 2>> m_Gauges;
  std::array<int, 4> m_BoxFrames{};
  int m_nGroupCycle = 0;
  int64_t m_nFrames = 0;
  cSightMask m_Sight;
  cOverlayDrawer m_Overlays;
  int64_t m_nSetupSeen = -1;  // the world's set-up the background offsets belong to
  int64_t m_nGaugeSetup = -1;  // the set-up the gauges belong to
  // The item graphic shown above the player after a pick-up: frames left and what.
  uint32_t m_nPickupSeen = 0;
  int m_nPickupLeft = 0;
  int m_nPickupGraphic = 0, m_nPickupKind = 2, m_nPickupGraphic2 = 0;
};

// Loads the pictures of stage play into the system image table: the sheets, the status
// window and the work surfaces, and background n's picture into background surface n.
// A picture that cannot be loaded shows "%s の読み込みに失敗！" and asks the program to
// close (false). With `missingAllowed` (headless runs of projects made without
// pictures) a picture the project lacks is left empty with a report line instead.
bool LoadStagePictures(const sStageDesc& d, const std::string& projectDir, bool missingAllowed);

// Draws the part of a whole stage map that starts at map dot (originX, originY) into
// `dst` (the map tool draws wide maps in strips): the backgrounds of layer 0 tiled from
// the map's corner (or a fill with `backPal` when none is shown), blocks of layer 0,
// items, characters as placed, blocks of layer 1, and block marks.
void DrawStageMap(const sStageDesc& desc, const sStageDrawSources& src, DDSURFACEDATA* dst, uint32_t backPal,
                  int originX = 0, int originY = 0);
