/*
 * Turns keyboard, raw joystick and controller-layer pad state into one per-player reading each
 * frame. The reading has direction bits, eight button bits and a keypad-style direction number (5
 * is centre). PollInput reads either the fixed layout or the stored key configuration, then ORs in
 * pads the configuration does not claim. Menu repeat and the button latch then filter that
 * reading. UpdateInputHistory records it into run lists and rings, which InputAgo reads back. The
 * cursor helpers move menu cursors from the filtered bits. Each cInput carries all of this state,
 * and the process-wide sInputSystem holds one cInput per player.
 */
#include "input/input.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "data/paths.h"
#include "base/report.h"
#include "base/safe_at.h"
#include "platform/platform.h"

namespace {
// Frame and repeat counters stop at INT32_MAX instead of wrapping to negative.
int32_t SaturatingInc(int32_t v) { return v < INT32_MAX ? v + 1 : INT32_MAX; }

// Newest run is at index 0. A change of state shifts every run back one place, dropping the
// oldest, and starts a new run of 1 frame. The same state only lengthens run 0.
void PushRun(InputRunList& list, int32_t on) {
  if (list[0].on != on) {
    std::copy_backward(list.begin(), list.end() - 1, list.end());
    list[0] = {on, 1};
  } else {
    list[0].frames = SaturatingInc(list[0].frames);
  }
}

// Each slot is one value with the number of frames it lasted. A new value moves the index on
// (modulo kInputRingSize) and overwrites the oldest slot.
void PushSlot(std::array<sInputSlot, kInputRingSize>& ring, int32_t& index, uint16_t value) {
  sInputSlot& cur = ring[static_cast<size_t>(index)];
  if (cur.value == value) {
    cur.frames = SaturatingInc(cur.frames);
  } else {
    index = (index + 1) % kInputRingSize;
    ring[static_cast<size_t>(index)] = {value, 1};
  }
}

// One pair of direction bits through the menu repeat; returns the bits to keep.
uint16_t RepeatPair(uint16_t now, uint16_t before, int32_t& count, int32_t delay, int32_t interval) {
  // A change of the pair, including release, restarts the count and lets the new bits through
  // once. This is the first step of a held direction.
  if (now != before) {
    count = 0;
    return now;
  }
  // With delay 18 and interval 6 a held pair passes again at counts 18, 24, 30 and so on, and is 0
  // in the frames between.
  count = SaturatingInc(count);
  // An interval of 0 or less never repeats (rather than dividing by zero).
  bool repeat = count >= delay && interval > 0 && count % interval == 0;
  return repeat ? now : 0;
}

// Only the four axis codes map to axis ends; any other code is false here, so the caller checks it
// as a button mask.
bool AxisEndHeld(const sJoyReading& j, uint16_t code) {
  switch (code) {
    case kJoyAxisLeft:
      return j.x <= kAxisLow;
    case kJoyAxisRight:
      return j.x >= kAxisHigh;
    case kJoyAxisUp:
      return j.y <= kAxisLow;
    case kJoyAxisDown:
      return j.y >= kAxisHigh;
    default:
      return false;
  }
}

// Game button k on the keyboard is key k of this list when no joystick button is pressed.
constexpr int kFixedButtonKeys[8] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};
}  // namespace

cInput::cInput() {
  // By default game button k is joystick button k.
  for (int j = 0; j < 8; ++j) m_JoyButtonMask[j] = static_cast<uint16_t>(1u << j);
}

sJoyReading ReadJoystickWithRetry(cInput& in, IPlatform& platform, int number) {
  // A joystick number out of range gets an empty reading and changes no retry state.
  if (number < 0 || number >= kMaxJoysticks) return {};
  // Joystick 0 keeps its state in the main fields; joystick n > 0 uses index n - 1 of the extra
  // arrays.
  int32_t& connected = number == 0 ? in.m_nJoyConnected : in.m_JoyConnectedMore[number - 1];
  int32_t& retry = number == 0 ? in.m_nJoyRetry : in.m_JoyRetryMore[number - 1];
  // After a failed read the joystick is skipped for kJoyRetryFrames calls, each returning an empty
  // reading, before it is read again.
  if (connected == 0 && retry > 0) {
    --retry;
    return {};
  }
  sJoyReading r;
  if (number < platform.JoystickCount()) {
    JoystickState s = platform.ReadJoystick(number);
    if (s.connected) {
      r.ok = true;
      // Device axes run -32768..32767; the game's run 0..65535. A missing axis rests
      // in the middle.
      if (!s.axes.empty()) r.x = static_cast<uint32_t>(s.axes[0] + 32768);
      if (s.axes.size() > 1) r.y = static_cast<uint32_t>(s.axes[1] + 32768);
      // Only the first 32 device buttons fit the reading's mask.
      for (size_t b = 0; b < s.buttons.size() && b < 32; ++b) {
        if (s.buttons[b]) r.buttons |= 1u << b;
      }
    }
  }
  // Any failed read, including a number past the platform's joystick count, restarts the retry
  // wait.
  if (r.ok) {
    connected = 1;
  } else {
    connected = 0;
    retry = kJoyRetryFrames;
  }
  return r;
}

namespace {
void PollFixed(cInput& in, IPlatform& platform, bool padLayer) {
  uint16_t dir = 0, buttons = 0;
  // The direction number follows a numeric keypad: left -1, right +1, up -3, down +3 from 5. Left
  // with up gives 5 - 1 - 3 = 1.
  int num = 5;
  bool joyDir = false, joyButtons = false;
  // A pad read through the controller layer is not read raw as well: one face button would
  // give two game buttons, and the [Pad] mapping could not move it.
  sJoyReading j{};
  if (!(padLayer && platform.JoystickIsPad(0))) j = ReadJoystickWithRetry(in, platform, 0);
  if (j.ok) {
    uint16_t d = 0;
    int n = 5;
    // Inside one joystick left beats right and up beats down, since each axis has a single value.
    if (j.x <= kAxisLow) {
      d = kDirLeft;
      n = 4;
    } else if (j.x >= kAxisHigh) {
      d = kDirRight;
      n = 6;
    }
    if (j.y <= kAxisLow) {
      d |= kDirUp;
      n -= 3;
    } else if (j.y >= kAxisHigh) {
      d |= kDirDown;
      n += 3;
    }
    uint16_t b = 0;
    for (int k = 0; k < 8; ++k) {
      if (j.buttons & in.m_JoyButtonMask[k]) b |= static_cast<uint16_t>(1u << k);
    }
    // Joystick and keyboard are chosen separately for direction and buttons: an off-centre stick
    // replaces the arrow keys, and any joystick button replaces the letter keys.
    if (n != 5) {
      dir = d;
      num = n;
      joyDir = true;
    }
    if (b != 0) {
      buttons = b;
      joyButtons = true;
    }
  }
  if (!joyDir) {
    // All four arrows are tested: opposite arrows set both bits and cancel in the number.
    if (platform.IsKeyDown(vk::Left)) dir |= kDirLeft, num -= 1;
    if (platform.IsKeyDown(vk::Right)) dir |= kDirRight, num += 1;
    if (platform.IsKeyDown(vk::Up)) dir |= kDirUp, num -= 3;
    if (platform.IsKeyDown(vk::Down)) dir |= kDirDown, num += 3;
  }
  if (!joyButtons) {
    for (int k = 0; k < 8; ++k) {
      if (platform.IsKeyDown(kFixedButtonKeys[k])) buttons |= static_cast<uint16_t>(1u << k);
    }
  }
  in.m_nDirBits = dir;
  in.m_nButtonBits = buttons;
  in.m_nDirNum = num;
}

void PollConfigured(cInput& in, const KEYCONFIGDATA& config, IPlatform& platform) {
  // Only joysticks 0..joystickCount-1 (at most kMaxJoysticks) are read; an entry naming any other
  // device never counts as held.
  int joysticks = std::clamp(config.joystickCount, 0, kMaxJoysticks);
  sJoyReading readings[kMaxJoysticks];
  for (int d = 0; d < joysticks; ++d) readings[d] = ReadJoystickWithRetry(in, platform, d);
  auto active = [&](int entry, bool direction) {
    const KEYASSIGN& a = config.assign[entry];
    if (a.device == kKeyDeviceKeyboard) return platform.IsKeyDown(a.code);
    if (a.device < 0 || a.device >= joysticks || !readings[a.device].ok) return false;
    const sJoyReading& j = readings[a.device];
    if (direction && AxisEndHeld(j, a.code)) return true;
    return (j.buttons & a.code) != 0;
  };
  uint16_t dir = 0, buttons = 0;
  int num = 5;
  // Entries 0..3 are left, right, up, down. Left wins over right and up over down, so the number
  // stays one of 1..9.
  if (active(0, true)) {
    dir |= kDirLeft, num -= 1;
  } else if (active(1, true)) {
    dir |= kDirRight, num += 1;
  }
  if (active(2, true)) {
    dir |= kDirUp, num -= 3;
  } else if (active(3, true)) {
    dir |= kDirDown, num += 3;
  }
  int count = std::clamp(config.count, 0, 12);
  // Entries 4..count-1 are buttons 0..7. With count 6 only buttons 0 and 1 can be set, and count
  // is capped at 12.
  for (int j = 0; j + 4 < count && j < 8; ++j) {
    if (active(4 + j, false)) buttons |= static_cast<uint16_t>(1u << j);
  }
  in.m_nDirBits = dir;
  in.m_nButtonBits = buttons;
  in.m_nDirNum = num;
}
}  // namespace

void PollInput(cInput& in, const KEYCONFIGDATA& config, IPlatform& platform, const sPadMapping* pads) {
  if (config.enabled != 0) {
    PollConfigured(in, config, platform);
    // A joystick the stored configuration names is read raw, as the player set it up;
    // the pad layer adds only pads the configuration leaves alone.
    if (pads) {
      // Bit d is set for each joystick d that any used entry names, keyboard entries excepted.
      uint32_t named = 0;
      const int joysticks = std::clamp(config.joystickCount, 0, kMaxJoysticks);
      const int count = std::clamp(config.count, 0, 12);
      for (int e = 0; e < count; ++e) {
        const int d = config.assign[e].device;
        if (d >= 0 && d < joysticks) named |= 1u << d;
      }
      AddPadInput(in, *pads, platform, named);
    }
  } else {
    // Passing whether pads exist lets the fixed layout leave joystick 0 to the pad layer when it
    // is a pad.
    PollFixed(in, platform, pads != nullptr);
    if (pads) AddPadInput(in, *pads, platform);
  }
}

sPadMapping DefaultPadMapping() {
  sPadMapping m;
  // Game buttons 0..5 are the four face buttons and the two shoulders; buttons 6 and 7 get no pad
  // button here.
  m.buttons[0] = 1u << kPadA;
  m.buttons[1] = 1u << kPadB;
  m.buttons[2] = 1u << kPadX;
  m.buttons[3] = 1u << kPadY;
  m.buttons[4] = 1u << kPadLeftShoulder;
  m.buttons[5] = 1u << kPadRightShoulder;
  return m;
}

void AddPadInput(cInput& in, const sPadMapping& mapping, const IPlatform& platform, uint32_t skipJoysticks) {
  const int count = std::min(platform.PadCount(), kMaxJoysticks);
  if (count <= 0) return;
  uint16_t dir = 0, buttons = 0;
  for (int p = 0; p < count; ++p) {
    const sPadState s = platform.ReadPad(p);
    if (!s.connected) continue;
    // A pad whose joystick is outside 0..31 is never skipped.
    if (s.joystick >= 0 && s.joystick < 32 && (skipJoysticks & (1u << s.joystick))) continue;
    // The stick's ends as the raw joystick's axis ends (0..65535 scale).
    const uint32_t x = static_cast<uint32_t>(std::clamp(s.leftX, -32768, 32767) + 32768);
    const uint32_t y = static_cast<uint32_t>(std::clamp(s.leftY, -32768, 32767) + 32768);
    // The stick's end and the d-pad both set a direction, and several pads OR together.
    if (x <= kAxisLow || (s.buttons & (1u << kPadDPadLeft))) dir |= kDirLeft;
    if (x >= kAxisHigh || (s.buttons & (1u << kPadDPadRight))) dir |= kDirRight;
    if (y <= kAxisLow || (s.buttons & (1u << kPadDPadUp))) dir |= kDirUp;
    if (y >= kAxisHigh || (s.buttons & (1u << kPadDPadDown))) dir |= kDirDown;
    for (int j = 0; j < 8; ++j) {
      if (s.buttons & mapping.buttons[j]) buttons |= static_cast<uint16_t>(1u << j);
    }
  }
  // With nothing from any pad the reading the poll made stays exactly as it was.
  if (dir == 0 && buttons == 0) return;
  // Opposite directions from two sources: left and up win, as in the configured reading.
  uint16_t merged = static_cast<uint16_t>(in.m_nDirBits | dir);
  // Left 0x? plus right from another source: left is kept, as the configured reading does.
  if ((merged & kDirLeft) && (merged & kDirRight)) merged &= static_cast<uint16_t>(~kDirRight);
  if ((merged & kDirUp) && (merged & kDirDown)) merged &= static_cast<uint16_t>(~kDirDown);
  // Button-only pad input leaves the direction bits and number from the poll untouched.
  if (dir != 0) {
    in.m_nDirBits = merged;
    in.m_nDirNum = DirNumFromBits(merged);
  }
  in.m_nButtonBits = static_cast<uint16_t>(in.m_nButtonBits | buttons);
}

int DirNumFromBits(uint16_t dirBits) {
  // Left beats right and up beats down, so left with down gives 4 + 3 = 7 even when right is also
  // set.
  int n = 5;
  if (dirBits & kDirLeft) {
    n = 4;
  } else if (dirBits & kDirRight) {
    n = 6;
  }
  if (dirBits & kDirUp) {
    n -= 3;
  } else if (dirBits & kDirDown) {
    n += 3;
  }
  return n;
}

void SetMenuRepeat(cInput& in, int delay, int interval) {
  in.m_nRepeatDelay = delay;
  in.m_nRepeatInterval = interval;
}

void ApplyMenuRepeat(cInput& in) {
  // The history keeps four frames of direction nibbles, newest in the low four bits. This must run
  // once per frame after polling, or the previous-frame comparison is off.
  in.m_nDirHistory = static_cast<uint16_t>((in.m_nDirHistory << 4) | (in.m_nDirBits & 0xF));
  uint16_t now = in.m_nDirHistory & 0xF, before = (in.m_nDirHistory >> 4) & 0xF;
  constexpr uint16_t kH = kDirLeft | kDirRight, kV = kDirUp | kDirDown;
  // Horizontal and vertical pairs repeat separately, each with its own counter, so holding up
  // while tapping left repeats up normally.
  uint16_t h = RepeatPair(now & kH, before & kH, in.m_nRepeatH, in.m_nRepeatDelay, in.m_nRepeatInterval);
  uint16_t v = RepeatPair(now & kV, before & kV, in.m_nRepeatV, in.m_nRepeatDelay, in.m_nRepeatInterval);
  // Bits outside the four directions pass through unchanged.
  in.m_nDirBits = static_cast<uint16_t>((in.m_nDirBits & ~(kH | kV)) | h | v);
}

void ApplyButtonLatch(cInput& in, int mask) {
  // Mask 0 stands for all eight buttons.
  uint16_t m = static_cast<uint16_t>(mask == 0 ? 0xFF : (mask & 0xFFFF));
  bool held = (in.m_nButtonBits & m) != 0;
  // The frame a masked button goes down still reports it and arms the latch.
  if (in.m_nButtonLatch == 0) {
    if (held) in.m_nButtonLatch = 1;
    return;
  }
  // While latched, masked buttons are removed every frame until all are up. Held from frame 1 to
  // frame 3, a button reads as pressed only in frame 1.
  in.m_nButtonBits = static_cast<uint16_t>(in.m_nButtonBits & ~m);
  if (!held) in.m_nButtonLatch = 0;
}

void UpdateInputRings(cInput& in) {
  PushSlot(in.m_DirRing, in.m_nRingIndex[0], in.m_nDirBits);
  PushSlot(in.m_ButtonRing, in.m_nRingIndex[1], in.m_nButtonBits);
}

void UpdateInputHistory(cInput& in) {
  UpdateInputRings(in);
  uint16_t d = in.m_nDirBits;
  // Run list i tracks "direction is exactly this": 0 none, then the four sides, then the four
  // diagonals. Any extra bit breaks an exact match.
  static constexpr uint16_t kDirExact[9] = {0, kDirLeft, kDirRight, kDirUp, kDirDown, kDirUp | kDirLeft,
                                            kDirDown | kDirLeft, kDirUp | kDirRight, kDirDown | kDirRight};
  for (int i = 0; i < 9; ++i) PushRun(in.m_DirRuns[static_cast<size_t>(i)], d == kDirExact[i] ? 1 : 0);
  // List 9 is "any direction", list 0 of buttons is "no button", and lists 1..8 are each button.
  PushRun(in.m_DirRuns[9], (d & 0xF) != 0 ? 1 : 0);
  uint16_t b = in.m_nButtonBits;
  PushRun(in.m_ButtonRuns[0], b == 0 ? 1 : 0);
  for (int j = 0; j < 8; ++j) PushRun(in.m_ButtonRuns[static_cast<size_t>(j + 1)], (b >> j) & 1);
}

// Walks back from the current slot, taking each slot's frame count off n + 1, until a slot covers
// it. n = 0 is this frame.
uint16_t InputAgo(const cInput& in, int which, int n) {
  const auto& ring = which == 0 ? in.m_DirRing : in.m_ButtonRing;
  int b = std::clamp(in.m_nRingIndex[which == 0 ? 0 : 1], 0, kInputRingSize - 1);
  // With a current slot of 3 frames and an earlier one of 5, n = 4 makes a = 5. The current slot
  // is passed (a = 2) and the earlier value is returned.
  int64_t a = static_cast<int64_t>(n) + 1;
  // At most one lap of the ring is walked, so history older than kInputRingSize slots cannot be
  // reached.
  for (int i = 0; i < kInputRingSize; ++i) {
    int32_t frames = ring[static_cast<size_t>(b)].frames;
    if (frames >= a) break;
    a -= frames;
    b = (b + kInputRingSize - 1) % kInputRingSize;
  }
  return ring[static_cast<size_t>(b)].value;
}

void ResetInputHistory(cInput& in) {
  in.m_DirRing.fill({});
  in.m_ButtonRing.fill({});
  in.m_nRingIndex[0] = in.m_nRingIndex[1] = 0;
  for (auto& list : in.m_DirRuns) list.fill({});
  for (auto& list : in.m_ButtonRuns) list.fill({});
}

void MoveGridCursor(sCursor& c, uint16_t dirBits, int x0, int y0, int dx, int dy, int columns, int rows) {
  // A negative size leaves the cursor exactly as it was.
  if (columns < 0 || rows < 0) return;
  // Left beats right and up beats down.
  if (dirBits & kDirLeft) {
    --c.column;
  } else if (dirBits & kDirRight) {
    ++c.column;
  }
  if (dirBits & kDirUp) {
    --c.row;
  } else if (dirBits & kDirDown) {
    ++c.row;
  }
  // Wrap; an empty grid keeps its cursor on 0 rather than on -1.
  if (c.row < 0) c.row = rows - 1;
  if (c.row >= rows) c.row = 0;
  if (c.row < 0) c.row = 0;
  if (c.column < 0) c.column = columns - 1;
  if (c.column >= columns) c.column = 0;
  if (c.column < 0) c.column = 0;
  c.x = x0 + dx * c.column;
  c.y = y0 + dy * c.row;
}

void MoveListCursor(sCursor& c, int& top, uint16_t dirBits, int axis, int base, int step, int other, int visible,
                    int total, bool pageJump) {
  // Axis 0 moves the column along x; any other axis moves the row along y.
  int32_t& index = axis == 0 ? c.column : c.row;
  if (dirBits & kDirUp) {
    // Stepping up from the first visible line scrolls the window up a line. Stepping down from the
    // last visible line scrolls it down.
    if (index - top <= 0) --top;
    --index;
  }
  if (dirBits & kDirDown) {
    if (index - top >= visible - 1) ++top;
    ++index;
  }
  // Right and left page by visible - 1 lines, keeping one line of overlap. On the last page right
  // jumps to the final item, and on the first page left jumps to item 0.
  if (pageJump) {
    if (dirBits & kDirRight) {
      if (top == total - visible) {
        index = total - 1;
      } else {
        top += visible - 1;
        index += visible - 1;
      }
    } else if (dirBits & kDirLeft) {
      if (top == 0) {
        index = 0;
      } else {
        top -= visible - 1;
        index -= visible - 1;
      }
    }
  }
  // Index is kept in 0..total-1, but becomes 0 for an empty list. Top is kept so the window never
  // starts past total - visible.
  index = std::max(std::min(index, total - 1), 0);
  top = std::clamp(top, 0, std::max(total - visible, 0));
  // The cursor is drawn at its line inside the window; the cross coordinate is fixed at `other`.
  int pos = base + step * (index - top);
  if (axis == 0) {
    c.x = pos;
    c.y = other;
  } else {
    c.y = pos;
    c.x = other;
  }
}

void PlayCursorSound(uint16_t dirBits, int which, int sound, const std::function<void(int)>& play) {
  if (!play) return;
  // Bit 1 of `which` is horizontal and bit 2 vertical. A diagonal with both bits plays the sound
  // twice.
  if ((which & 1) && (dirBits & (kDirLeft | kDirRight))) play(sound);
  if ((which & 2) && (dirBits & (kDirUp | kDirDown))) play(sound);
}

sDirectKeys ReadDirectKeys(const IPlatform& platform) {
  sDirectKeys k;
  k.escape = platform.IsKeyDown(vk::Escape);
  k.space = platform.IsKeyDown(vk::Space);
  k.f1 = platform.IsKeyDown(vk::F1);
  k.f2 = platform.IsKeyDown(vk::F2);
  k.f3 = platform.IsKeyDown(vk::F3);
  return k;
}

int ReplaySaveKeyRequest(const sDirectKeys& keys) {
  // F1 asks for slot 0 and F2 for slot 1; F1 wins when both are down, and -1 means neither.
  if (keys.f1) return 0;
  if (keys.f2) return 1;
  return -1;
}

void InitInput(sInputSystem& system, const std::filesystem::path& projectRoot, int players) {
  system.config = LoadKeyConfig(projectRoot);
  // There is always at least one player, even for a count of 0 or less.
  system.players.assign(static_cast<size_t>(std::max(players, 1)), cInput());
  // Repeat starts 18 frames into a hold, then every 6 frames.
  for (cInput& in : system.players) SetMenuRepeat(in, 18, 6);
}

sInputSystem& GameInput() {
  // Created on first use and shared by every caller for the life of the process.
  static sInputSystem system;
  return system;
}

cInput& PlayerInput(int player) { return SafeAt(GameInput().players, player); }
