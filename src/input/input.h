#pragma once
// Keyboard and joystick, reduced once per frame to the player's input word: direction
// bits (1 left, 2 right, 4 up, 8 down) and eight button bits (bit j = button j + 1).
// Everything that reacts to the player reads that word or the histories derived from it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "data/key_config.h"

class IPlatform;

constexpr uint16_t kDirLeft = 1, kDirRight = 2, kDirUp = 4, kDirDown = 8;
constexpr uint16_t kJoyAxisLeft = 256, kJoyAxisRight = 512, kJoyAxisUp = 1024, kJoyAxisDown = 2048;
// Axis positions run 0..65535; these are the ends.
constexpr uint32_t kAxisLow = 10000, kAxisHigh = 55535;
// Frames a failed joystick is left alone before the next read.
constexpr int kJoyRetryFrames = 120;

struct sInputSlot {
  uint16_t value = 0;
  int32_t frames = 0;
};
struct sInputRun {
  int32_t on = 0;
  int32_t frames = 0;
};
constexpr int kInputRingSize = 32;
constexpr int kRunListLength = 32;
constexpr int kDirRunLists = 10;
constexpr int kButtonRunLists = 9;
// A list of exactly 32 runs, newest first.
using InputRunList = std::array<sInputRun, kRunListLength>;

// One player's input state.
class cInput {
 public:
  cInput();

  uint16_t m_nDirBits = 0;
  uint16_t m_nButtonBits = 0;
  // Raw direction bits of this frame in bits 0-3, the frame before in 4-7, and so on.
  uint16_t m_nDirHistory = 0;
  std::array<sInputSlot, kInputRingSize> m_DirRing{};
  std::array<sInputSlot, kInputRingSize> m_ButtonRing{};
  int32_t m_nRingIndex[2] = {0, 0};  // direction ring, button ring
  std::array<InputRunList, kDirRunLists> m_DirRuns{};
  std::array<InputRunList, kButtonRunLists> m_ButtonRuns{};
  int32_t m_nDirNum = 5;  // 1..9 on the numeric keypad's grid, 5 neutral
  int32_t m_nRepeatH = 0;
  int32_t m_nRepeatV = 0;
  int32_t m_nRepeatDelay = 0;
  int32_t m_nRepeatInterval = 0;
  int32_t m_nButtonLatch = 0;
  uint16_t m_JoyButtonMask[8] = {};
  // Joystick 0's read state. Joysticks 1..7 of a key configuration keep their own in
  // m_JoyConnectedMore / m_JoyRetryMore, so one absent pad never silences another.
  int32_t m_nJoyConnected = 0;
  int32_t m_nJoyRetry = 0;
  int32_t m_JoyConnectedMore[kMaxJoysticks - 1] = {};
  int32_t m_JoyRetryMore[kMaxJoysticks - 1] = {};
};

// A joystick as read this frame: axes scaled to 0..65535, bit n of buttons = button n+1.
struct sJoyReading {
  bool ok = false;
  uint32_t x = 32767, y = 32767;
  uint32_t buttons = 0;
};
// Reads joystick `number` with the retry rule (no read while a failed joystick waits).
sJoyReading ReadJoystickWithRetry(cInput& in, IPlatform& platform, int number);

// Which pad buttons (bit n = ePadButton n) give each game button, on every pad the
// controller layer knows. Directions always come from the left stick and the d-pad.
struct sPadMapping {
  uint32_t buttons[8] = {};
};
// Face buttons A B X Y give buttons 1 to 4 (the bottom one decides, the right one
// cancels, as the game's menus expect), the shoulders 5 and 6.
sPadMapping DefaultPadMapping();
// The pads' directions and buttons added to the word the keys and joysticks made (a pad
// that has gone leaves the rest as it was). Pads that are raw joysticks in `skipJoysticks`
// (bit n = joystick n) are left out: a stored configuration reads those raw.
void AddPadInput(cInput& in, const sPadMapping& mapping, const IPlatform& platform, uint32_t skipJoysticks = 0);

// Writes direction bits, button bits and direction number from the devices; with a pad
// mapping, the pads' input is added, and a device is read once: without a stored
// configuration a pad is not also read as raw joystick, with one a joystick the
// configuration names is not also read as a pad.
void PollInput(cInput& in, const KEYCONFIGDATA& config, IPlatform& platform, const sPadMapping* pads = nullptr);
int DirNumFromBits(uint16_t dirBits);
void SetMenuRepeat(cInput& in, int delay, int interval);
void ApplyMenuRepeat(cInput& in);
// mask 0 means all eight buttons.
void ApplyButtonLatch(cInput& in, int mask);
// Both rings and all run lists from the final word of the frame.
void UpdateInputHistory(cInput& in);
// The rings only (the pause loop's update).
void UpdateInputRings(cInput& in);
// Direction bits (which 0) or button bits (which 1) as they were n frames ago.
uint16_t InputAgo(const cInput& in, int which, int n);
void ResetInputHistory(cInput& in);

// Menu cursors.
struct sCursor {
  int32_t column = 0, row = 0, x = 0, y = 0;
};
void MoveGridCursor(sCursor& c, uint16_t dirBits, int x0, int y0, int dx, int dy, int columns, int rows);
// axis 0: the column moves along x; axis 1: the row moves along y. `top` is the first
// visible item.
void MoveListCursor(sCursor& c, int& top, uint16_t dirBits, int axis, int base, int step, int other, int visible,
                    int total, bool pageJump);
// Plays `sound` through `play` once for a horizontal move (which bit 1) and once for a
// vertical one (which bit 2).
void PlayCursorSound(uint16_t dirBits, int which, int sound, const std::function<void(int)>& play);

// Keys read directly, outside the mapping.
struct sDirectKeys {
  bool escape = false, space = false, f1 = false, f2 = false, f3 = false;
};
sDirectKeys ReadDirectKeys(const IPlatform& platform);
// Which replay log F1/F2 ask to save: 0 the current run's, 1 the previous run's, -1 none.
// F1 wins when both are held.
int ReplaySaveKeyRequest(const sDirectKeys& keys);

// The players' input states and the key configuration the frame loop polls with.
// Start-up creates one state per player; the frame loop polls element 0.
struct sInputSystem {
  KEYCONFIGDATA config = DefaultKeyConfig();
  sPadMapping pads = DefaultPadMapping();
  std::vector<cInput> players;
};
// Reads the configuration and makes `players` states with the menu repeat at 18 and 6.
void InitInput(sInputSystem& system, const std::filesystem::path& projectRoot, int players = 1);
// The process-wide input system, and one player's state through the checked access.
sInputSystem& GameInput();
cInput& PlayerInput(int player = 0);
