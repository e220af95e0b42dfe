#pragma once
// The key settings screen's working part: the game's twelve inputs (four directions,
// eight buttons), each bound anew by pressing a key or a joystick button (an axis end
// for a direction), then written to "user_data\KeyConfig.dat" in its stored layout. The
// option scene draws it; `vessorin --configure-keys PROJECT` opens on it.
#include <cstdint>
#include <functional>
#include <string>

#include "data/key_config.h"

class IPlatform;

class cKeySettings {
 public:
  static constexpr int kInputs = 12;
  static constexpr int kRowSave = 12, kRowBack = 13, kRows = 14;
  // A key press while waiting that gives up the wait (Escape would close the game).
  static constexpr int kCancelKey = 0x08;  // Backspace

  enum eResult { kNothing, kBound, kRefused, kMoved, kSaved, kSaveFailed, kBack, kWaitCancelled };

  explicit cKeySettings(const KEYCONFIGDATA& start);

  // One frame. Out of a wait, `dir` and `buttons` are the menu input (button 1 picks a
  // row, button 2 goes back); in a wait, the devices are read directly. `save` writes the
  // file (false on failure).
  eResult Frame(uint16_t dir, uint16_t buttons, const IPlatform& platform,
                const std::function<bool(const KEYCONFIGDATA&)>& save);

  int Cursor() const { return m_nCursor; }
  bool Waiting() const { return m_bWaiting; }
  bool Changed() const { return m_bChanged; }
  const KEYCONFIGDATA& Config() const { return m_Config; }

  // UTF-8 texts for the screen.
  static std::string InputName(int row);
  static std::string AssignName(const KEYASSIGN& a);
  // Keys the player keeps for the program (quit, the game's own F keys, screenshot,
  // fast-forward, pause): they cannot be bound.
  static bool ReservedKey(int virtualKey);

 private:
  bool AnythingHeld(const IPlatform& platform) const;
  bool Capture(const IPlatform& platform, KEYASSIGN& out, bool& refused) const;

  KEYCONFIGDATA m_Config;
  int m_nCursor = 0;
  bool m_bWaiting = false;
  bool m_bReleased = false;  // in a wait: everything was let go since it began
  bool m_bChanged = false;
};
