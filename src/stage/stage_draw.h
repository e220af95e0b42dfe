#pragma once
// Drawing of a running stage onto the back buffer: backgrounds, map blocks, the player,
// items, characters with their gauges, shots, the player's boxes and the timer.
//
// The drawer keeps the little state drawing needs between frames (background offsets,
// gauge timers, the box-display cycle). `Draw` advances that state every frame whether
// or not a window shows the result, so a headless run sees the same state as a shown one.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "graphics/surface.h"
#include "stage/stage_world.h"

// One background of the stage.
struct sStageBackground {
  bool shown = true;
  int layer = 0;          // 0 behind the map, 1 in front of the objects
  int picture = -1;       // 0..7: the stage background picture n + 1; -1: a plain fill
  uint32_t fillPal = 0;   // palette number of a plain fill
  double rateX = 0, rateY = 0;      // parallax rates (0 fixed, 1 moves with the map)
  bool selfScroll = false;
  double speedX = 0, speedY = 0;    // self-scroll dots per frame
  double offX = 0, offY = 0;        // running self-scroll offsets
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
  DDSURFACEDATA* mark = nullptr;
  std::array<DDSURFACEDATA*, 8> chara{};
  std::array<DDSURFACEDATA*, 8> charaMirror{};
  DDSURFACEDATA* item = nullptr;
  DDSURFACEDATA* shot = nullptr;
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
    bool seen = false;
  };
  const sGauge* Gauge(int charaId, int which) const;
  int BoxCycle() const { return m_nBoxCycle; }
  int64_t Frames() const { return m_nFrames; }

  // Cells of the sheets (32 x 32 cells numbered down the columns).
  static void BlockCell(int n, int& sx, int& sy) { sx = (n / 15) * 32; sy = (n % 15) * 32; }
  static void ItemCell(int n, int frame, int& sx, int& sy) { sx = (n / 15) * 64 + (frame ? 32 : 0); sy = (n % 15) * 32; }
  static void ShotCell(int n, int& sx, int& sy) { sx = (n / 30) * 64; sy = (n % 30) * 32; }

  // Pattern of a character in this frame: its walk cycle while it moves on the ground,
  // a jump pattern in the air, else standing.
  static int CharaPattern(const cChara& c, int64_t frame);

 private:
  void Advance(const cStageWorld& w);
  void DrawBackgrounds(const cStageWorld& w, DDSURFACEDATA* dst, int layer, bool& any);
  void DrawBlocks(const cStageWorld& w, DDSURFACEDATA* dst);
  void DrawChara(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c);
  void DrawGauges(const cStageWorld& w, DDSURFACEDATA* dst, const cChara& c);
  void DrawBoxes(const cStageWorld& w, DDSURFACEDATA* dst, const cPlayerChara& p);
  void DrawTimer(const cStageWorld& w, DDSURFACEDATA* dst);

  sStageDrawSources m_Src;
  std::map<int, std::array<sGauge, 2>> m_Gauges;
  int m_nBoxCycle = 0;
  int64_t m_nFrames = 0;
};

// Draws a whole stage map (blocks, placed characters and items) into `dst`, whose size
// must be the map's size in dots (the map tool makes it).
void DrawStageMap(const sStageDesc& desc, const sStageDrawSources& src, DDSURFACEDATA* dst, uint32_t backPal);
