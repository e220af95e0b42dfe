#pragma once
// The status window along the top of the stage screen (score, life and second gauges,
// lives, as the system data's status items say) and the mode caption at the bottom
// (test play, replay).
//
// The window is one row of the 16-dot font inside a frame of its window skin: 638 dots
// wide, so that with its one-dot border it spans the screen. Items are spread evenly
// over the row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/system_data.h"
#include "graphics/surface.h"

class cStageWorld;

// What the status window shows that the stage itself does not hold.
struct sStatusWindowInfo {
  int lives = 999999;       // remaining lives; 999999 = unlimited (the lives item is left out)
  std::string modeCaption;  // Shift-JIS; "" outside test play and replays
};

enum eStatusKind : int {
  STATUS_SCORE = 0,
  STATUS_SCORE2 = 1,  // a second score item; the game keeps one score, so both show it
  STATUS_LIFE = 2,    // gauge of the player's HP
  STATUS_SECOND = 3,  // gauge of the player's SP
  STATUS_LIVES = 4,
  STATUS_KIND_COUNT
};

constexpr int kStatusWindowLeft = 1, kStatusWindowTop = 1, kStatusWindowWidth = 638;
constexpr int kStatusGaugeWidth = 50;
constexpr int kStatusGaugeHeight = 8;
constexpr int kModeCaptionY = 456;

// The values the items show.
struct sStatusValues {
  int64_t score = 0;
  int64_t hp = 0, maxHp = 0;
  int64_t sp = 0, maxSp = 0;
  int64_t lives = 999999;
};
sStatusValues StatusValuesOf(const cStageWorld& w, const sStatusWindowInfo& info);

// One visible item placed in the row.
struct sStatusCell {
  int item = 0;          // index in the system data's list
  int kind = 0;
  int x = 0;             // left edge of the caption
  int captionWidth = 0;  // 16 dots a character
  int valueWidth = 0;    // 16 dots a digit, or the gauge's 50
  int64_t value = 0;     // the number shown, or the gauge's value
  int64_t maximum = 0;   // gauges only
  std::string caption;   // Shift-JIS, one line, cut to what the row can hold
  bool low = false;      // gauges: at or below the item's threshold
};
std::vector<sStatusCell> LayoutStatusRow(const std::vector<cStatusItemRecord>& items, const sStatusValues& v);

// Gauge length in dots for a value of a maximum (0..50; a maximum of 0 or less gives 0).
int StatusGaugeWidth(int64_t value, int64_t maximum);

// Draws the window with the game's 16-dot font and digit sheet; gauges come from the
// status picture (strip rows as for the characters' gauges). Nothing is drawn before
// the game's fonts exist.
void DrawStatusWindow(const cStageWorld& w, DDSURFACEDATA* dst, const sStatusWindowInfo& info,
                      DDSURFACEDATA* statusPicture);

// The caption of a play mode: the replay item's label of the title menu in a replay,
// "テストプレイ" in a test play (a stage given at start-up), else "".
std::string ModeCaption(int playMode, bool testPlay);
// Centred on the screen at y = 456 in the 16-dot font.
void DrawModeCaption(DDSURFACEDATA* dst, std::string_view captionSjis);

// The banner a replay shows in place of the start banners: its mode caption (the replay
// item's label) in the 32-dot font on a dark band where the start banner stands, 128 x 32
// at (256, 224), widened and kept centred for a longer caption.
constexpr int kBannerX = 256, kBannerY = 224, kBannerWidth = 128, kBannerHeight = 32;
constexpr uint32_t kReplayBannerBack = 16;
void DrawReplayBanner(DDSURFACEDATA* dst, std::string_view captionSjis);
