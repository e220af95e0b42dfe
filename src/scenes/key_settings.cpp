/*
 * Runs the key settings screen as a state machine that Frame() steps once per frame. Out of a
 * wait, Frame moves the cursor over fourteen rows and then saves, goes back, or opens a wait on an
 * input row. In a wait, every key, button and axis must first be let go (AnythingHeld); after that
 * Capture takes the first fresh press, and a reserved key is refused. KeyName and AssignName build
 * the screen's texts from a stored entry.
 */
#include "scenes/key_settings.h"

#include <algorithm>
#include <cstdio>

#include "input/input.h"
#include "platform/platform.h"
#include "scenes/player_pacing.h"

namespace {
// Axis positions past these count as pressed (the game's own ends, on -32768..32767).
constexpr int kAxisPressed = static_cast<int>(kAxisHigh) - 32768;

// In capitals: a game's own menu font may have no small letters.
std::string KeyName(int k) {
  // Digits and capitals are their own key codes and show as that one character.
  if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) return std::string(1, static_cast<char>(k));
  if (k >= vk::Numpad0 && k <= vk::Numpad0 + 9) return "テンキー" + std::to_string(k - vk::Numpad0);
  if (k >= vk::F1 && k <= vk::F1 + 11) return "F" + std::to_string(k - vk::F1 + 1);
  switch (k) {
    case vk::Left: return "←";
    case vk::Right: return "→";
    case vk::Up: return "↑";
    case vk::Down: return "↓";
    case vk::Space: return "SPACE";
    case vk::Return: return "ENTER";
    case vk::Tab: return "TAB";
    case vk::Shift: return "SHIFT";
    case vk::LShift: return "左SHIFT";
    case vk::RShift: return "右SHIFT";
    case vk::Control: return "CTRL";
    case vk::LControl: return "左CTRL";
    case vk::RControl: return "右CTRL";
    case vk::Menu: return "ALT";
    case vk::LMenu: return "左ALT";
    case vk::RMenu: return "右ALT";
    case vk::Insert: return "INSERT";
    case vk::Delete: return "DELETE";
    case vk::Home: return "HOME";
    case vk::End: return "END";
    case vk::Prior: return "PAGE UP";
    case vk::Next: return "PAGE DOWN";
    default: break;
  }
  // Any other code shows as two hex digits, e.g. code 0xBA gives キーBA.
  char buf[16];
  std::snprintf(buf, sizeof buf, "キー%02X", k);
  return buf;
}
}  // namespace

cKeySettings::cKeySettings(const KEYCONFIGDATA& start) : m_Config(start) {}

// Rows 0..3 are the directions, and rows 4..11 are buttons 1..8 (row 4 gives ボタン1). Rows 12 and 13
// are the two exits; any other row gives an empty text.
std::string cKeySettings::InputName(int row) {
  static const char* kDirs[4] = {"左", "右", "上", "下"};
  if (row >= 0 && row < 4) return kDirs[row];
  if (row >= 4 && row < kInputs) return "ボタン" + std::to_string(row - 3);
  if (row == kRowSave) return "保存して戻る";
  if (row == kRowBack) return "保存せずに戻る";
  return "";
}

// A keyboard entry shows its key. A joystick entry shows its pad number from 1, then either an
// axis end or every set bit of the code as a button number, e.g. 0x0005 gives ボタン1+3. Axis codes
// are matched before the bits are read. A device outside the joystick range shows '-'.
std::string cKeySettings::AssignName(const KEYASSIGN& a) {
  if (a.device == kKeyDeviceKeyboard) return KeyName(a.code);
  if (a.device < 0 || a.device >= kMaxJoysticks) return "-";
  const std::string pad = "パッド" + std::to_string(a.device + 1) + " ";
  switch (a.code) {
    case kJoyAxisLeft: return pad + "←";
    case kJoyAxisRight: return pad + "→";
    case kJoyAxisUp: return pad + "↑";
    case kJoyAxisDown: return pad + "↓";
    default: break;
  }
  std::string names;
  for (int b = 0; b < 16; ++b) {
    if (a.code & (1u << b)) names += (names.empty() ? "" : "+") + std::to_string(b + 1);
  }
  return pad + "ボタン" + (names.empty() ? "-" : names);
}

bool cKeySettings::ReservedKey(int k) {
  return k == vk::Escape || k == vk::F1 || k == vk::F2 || k == vk::F3 || k == vk::F12 || k == kCancelKey ||
         cPlayerPacing::IsPacingKey(k);
}

bool cKeySettings::AnythingHeld(const IPlatform& platform) const {
  // Key code 0 is skipped, as in Capture.
  for (int k = 1; k < vk::Count; ++k) {
    if (platform.IsKeyDown(k)) return true;
  }
  for (int j = 0; j < std::min(platform.JoystickCount(), kMaxJoysticks); ++j) {
    const JoystickState s = platform.ReadJoystick(j);
    if (!s.connected) continue;
    for (bool b : s.buttons)
      if (b) return true;
    // Only the first two axes count, the same x and y that Capture reads.
    for (size_t a = 0; a < s.axes.size() && a < 2; ++a)
      if (std::abs(s.axes[a]) >= kAxisPressed) return true;
  }
  return false;
}

// Order of precedence: the keyboard first, lowest code first. Then, per joystick, its buttons in
// order and, for a direction row only, its x axis then its y axis. A held reserved key stops the
// whole scan and reports `refused` instead of looking at other devices.
bool cKeySettings::Capture(const IPlatform& platform, KEYASSIGN& out, bool& refused) const {
  refused = false;
  const bool direction = m_nCursor < 4;
  for (int k = 1; k < vk::Count; ++k) {
    // The either-side codes stand for a pair; the side actually pressed is kept.
    if (k == vk::Shift || k == vk::Control || k == vk::Menu) continue;
    if (!platform.IsKeyDown(k)) continue;
    if (ReservedKey(k)) {
      refused = true;
      return false;
    }
    out = {kKeyDeviceKeyboard, static_cast<uint16_t>(k), 0};
    return true;
  }
  for (int j = 0; j < std::min(platform.JoystickCount(), kMaxJoysticks); ++j) {
    const JoystickState s = platform.ReadJoystick(j);
    if (!s.connected) continue;
    // The stored code holds sixteen buttons.
    for (size_t b = 0; b < s.buttons.size() && b < 16; ++b) {
      if (s.buttons[b]) {
        // A button is stored as a one-bit mask, so button 3 becomes code 0x0004.
        out = {j, static_cast<uint16_t>(1u << b), 0};
        return true;
      }
    }
    if (!direction) continue;
    const int x = s.axes.size() > 0 ? s.axes[0] : 0, y = s.axes.size() > 1 ? s.axes[1] : 0;
    // x is tested before y, so a diagonal binds left or right.
    uint16_t code = x <= -kAxisPressed ? kJoyAxisLeft : x >= kAxisPressed ? kJoyAxisRight
                  : y <= -kAxisPressed ? kJoyAxisUp : y >= kAxisPressed ? kJoyAxisDown : 0;
    if (code != 0) {
      out = {j, code, 0};
      return true;
    }
  }
  return false;
}

// Returns one result per frame, and the caller picks the sound or action for it.
cKeySettings::eResult cKeySettings::Frame(uint16_t dir, uint16_t buttons, const IPlatform& platform,
                                          const std::function<bool(const KEYCONFIGDATA&)>& save) {
  if (m_bWaiting) {
    // The button that opened the wait is still down: only a fresh press binds.
    if (!m_bReleased) {
      m_bReleased = !AnythingHeld(platform);
      return kNothing;
    }
    if (platform.IsKeyDown(kCancelKey)) {
      m_bWaiting = false;
      return kWaitCancelled;
    }
    KEYASSIGN a{};
    bool refused = false;
    if (!Capture(platform, a, refused)) {
      if (refused) m_bReleased = false;  // wait for it to be let go, then try again
      return refused ? kRefused : kNothing;
    }
    m_Config.assign[m_nCursor] = a;
    m_bWaiting = false;
    m_bChanged = true;
    return kBound;
  }
  eResult r = kNothing;
  // The cursor wraps over all fourteen rows, e.g. up from row 0 goes to row 13. With up and down
  // both set, the cursor ends where it was but the result is still kMoved.
  if (dir & kDirUp) m_nCursor = (m_nCursor + kRows - 1) % kRows, r = kMoved;
  if (dir & kDirDown) m_nCursor = (m_nCursor + 1) % kRows, r = kMoved;
  // Button 2 goes back from any row without saving, before button 1 is looked at.
  if (buttons & 2) return kBack;
  if (!(buttons & 1)) return r;
  if (m_nCursor == kRowBack) return kBack;
  if (m_nCursor == kRowSave) {
    KEYCONFIGDATA c = m_Config;
    // The stored mapping is used from now on, for all twelve inputs, and every joystick
    // an entry names is read.
    c.enabled = 1;
    c.count = kInputs;
    // The count is at least 1 and covers the highest device any entry names; e.g. a stored count
    // of 0 and an entry on device 2 give 3.
    int joysticks = std::clamp(c.joystickCount, 1, kMaxJoysticks);
    for (const KEYASSIGN& a : c.assign)
      if (a.device >= 0 && a.device < kMaxJoysticks) joysticks = std::max(joysticks, a.device + 1);
    c.joystickCount = joysticks;
    // On failure m_Config and m_bChanged stay as they were, so the player can try to save again.
    if (!save(c)) return kSaveFailed;
    m_Config = c;
    m_bChanged = false;
    return kSaved;
  }
  // Any input row opens a wait. m_bReleased false makes the following frames wait until the button
  // that picked the row is let go.
  m_bWaiting = true;
  m_bReleased = false;
  return kMoved;
}
