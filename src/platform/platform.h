#pragma once
// The narrow interface between the game and the machine. Everything the game needs from
// the operating system goes through IPlatform: one 640x480 picture to show, the events
// and key states, a millisecond clock, message boxes, and an audio device that pulls
// samples. Two implementations exist: SDL2 (a real window) and headless (a virtual
// clock, no window, scripted answers) for tests and --headless runs.
//
// Keys are identified by Windows virtual-key codes (VK_*), because the player's key
// configuration file stores those; the SDL implementation translates.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Virtual-key codes used by the game (values as on Windows).
namespace vk {
constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13,
              Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25,
              Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, Key0 = 0x30, KeyA = 0x41,
              Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F,
              F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77, F9 = 0x78,
              F10 = 0x79, F11 = 0x7A, F12 = 0x7B, LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3,
              LMenu = 0xA4, RMenu = 0xA5, Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD,
              OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE,
              Oem102 = 0xE2;
constexpr int Count = 256;
}  // namespace vk

struct PlatformEvent {
  enum Type { Quit, FocusGained, FocusLost, KeyDown, KeyUp, JoystickAdded, JoystickRemoved, TextInput };
  Type type = Quit;
  int key = 0;  // virtual-key code for KeyDown/KeyUp, device index for joysticks
  std::string text;  // TextInput: what was typed, UTF-8
  PlatformEvent() = default;
  PlatformEvent(Type t, int k = 0, std::string s = {}) : type(t), key(k), text(std::move(s)) {}
};

// What a player typed while text entry was on, in the order it came: text (UTF-8, as
// the system's input method gave it) and the two keys that edit a line.
struct sTextInput {
  enum Kind { Text, Backspace, Enter };
  Kind kind = Text;
  std::string text;
};

// A joystick as the game reads it: raw axes (-32768..32767) and buttons in the device's
// own order.
struct JoystickState {
  bool connected = false;
  std::vector<int> axes;
  std::vector<bool> buttons;
};

// A game controller as SDL's controller layer sees a common pad, whatever its make:
// buttons by their place on the pad (bit n = ePadButton n), the left stick, the triggers.
enum ePadButton {
  kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
  kPadLeftShoulder, kPadRightShoulder, kPadDPadUp, kPadDPadDown, kPadDPadLeft, kPadDPadRight,
  kPadButtonCount
};
struct sPadState {
  bool connected = false;
  uint32_t buttons = 0;
  int leftX = 0, leftY = 0;  // -32768..32767, down and right positive
  int leftTrigger = 0, rightTrigger = 0;  // 0..32767
  int joystick = -1;  // the same device's index among the raw joysticks, -1 when not known
};

// Where the window stands on the desktop, in desktop pixels, and the desktop's size.
struct WindowPlacement {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximised = false;
};

struct WindowOptions {
  std::string title = "Vessorin Player";
  bool fullscreen = false;
  bool integerScale = false;  // whole multiples of 640x480 only
  bool smooth = false;        // smooth (linear) filtering instead of nearest-neighbour
};

// Samples are interleaved signed 16-bit; the callback fills `frames` frames.
using AudioCallback = std::function<void(int16_t* samples, int frames)>;

class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual bool IsHeadless() const = 0;
  virtual std::string VideoDriverName() const = 0;

  // Window and picture.
  virtual bool OpenWindow(const WindowOptions& options) = 0;
  virtual void CloseWindow() = 0;
  // `pixels` is 640x480 in 0x00RRGGBB.
  virtual void Present(const uint32_t* pixels) = 0;
  virtual void SetFullscreen(bool on) = 0;
  virtual bool IsFullscreen() const = 0;
  // False when there is no window to ask about or it is minimised (nothing worth keeping).
  virtual bool GetWindowPlacement(WindowPlacement& out) const = 0;
  // Moves the window; `withSize` also gives it the remembered size.
  virtual void SetWindowPlacement(const WindowPlacement& placement, bool withSize) = 0;
  virtual void DesktopSize(int& width, int& height) const = 0;
  // True only when Present blocks until the display's vertical blank at the game's frame
  // rate. Neither implementation promises that (a compositor, a 144 Hz screen or a
  // virtual display would change the game's speed), so the frame loop paces itself.
  virtual bool PresentWaitsForVBlank() const { return false; }
  // Copy of the last presented picture (0x00RRGGBB), empty before the first Present.
  virtual std::vector<uint32_t> LastFrame() const = 0;

  // Events and devices; PumpEvents must run on the thread that opened the window.
  virtual void PumpEvents(std::vector<PlatformEvent>& out) = 0;
  virtual bool IsKeyDown(int virtualKey) const = 0;
  virtual int JoystickCount() const = 0;
  virtual JoystickState ReadJoystick(int index) const = 0;
  // Game controllers (pads SDL knows the layout of), in plug-in order; they are also
  // joysticks above, read raw for stored key configurations.
  virtual int PadCount() const { return 0; }
  virtual sPadState ReadPad(int /*index*/) const { return {}; }
  // Whether raw joystick `index` is also open as a pad (the same device seen twice).
  virtual bool JoystickIsPad(int index) const {
    for (int p = 0; p < PadCount(); ++p)
      if (ReadPad(p).joystick == index) return true;
    return false;
  }

  // Text entry (a name typed on the screen). Between Start and Stop the typed text and
  // the Backspace and Enter keys are kept, in order, for TakeTextInput; nothing is kept
  // otherwise, so keys pressed in play never turn up as text later. Start, Stop and Take
  // may be called from the game thread.
  virtual void StartTextInput() = 0;
  virtual void StopTextInput() = 0;
  virtual bool TextInputActive() const = 0;
  virtual std::vector<sTextInput> TakeTextInput() = 0;

  // Time. NowMs wraps like the Windows tick counter; only differences matter.
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;

  // Message boxes (UTF-8 texts). AskYesNo returns true for Yes.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

  // Audio output. The callback runs on the audio thread.
  virtual bool OpenAudio(int sampleRate, int channels, AudioCallback callback) = 0;
  virtual void CloseAudio() = 0;
};

// Headless: no window, no sound card. The clock is virtual and advances only when
// somebody sleeps, so runs are exact and fast. Answers to questions come from a script.
class cHeadlessPlatform : public IPlatform {
 public:
  bool IsHeadless() const override { return true; }
  std::string VideoDriverName() const override { return "headless"; }
  bool OpenWindow(const WindowOptions&) override { return true; }
  void CloseWindow() override {}
  void Present(const uint32_t* pixels) override;
  void SetFullscreen(bool on) override { m_bFullscreen = on; }
  bool IsFullscreen() const override { return m_bFullscreen; }
  bool GetWindowPlacement(WindowPlacement& out) const override {
    out = m_Placement;
    return true;
  }
  void SetWindowPlacement(const WindowPlacement& placement, bool withSize) override {
    m_Placement.left = placement.left;
    m_Placement.top = placement.top;
    m_Placement.maximised = placement.maximised;
    if (withSize) {
      m_Placement.width = placement.width;
      m_Placement.height = placement.height;
    }
  }
  void DesktopSize(int& width, int& height) const override {
    width = 1920;
    height = 1080;
  }
  std::vector<uint32_t> LastFrame() const override { return m_LastFrame; }
  void PumpEvents(std::vector<PlatformEvent>& out) override;
  bool IsKeyDown(int virtualKey) const override;
  int JoystickCount() const override { return static_cast<int>(m_Joysticks.size()); }
  JoystickState ReadJoystick(int index) const override;
  int PadCount() const override { return static_cast<int>(m_Pads.size()); }
  sPadState ReadPad(int index) const override {
    return index >= 0 && index < PadCount() ? m_Pads[static_cast<size_t>(index)] : sPadState{};
  }
  void StartTextInput() override { m_bTextInput = true; }
  void StopTextInput() override {
    m_bTextInput = false;
    m_TextInput.clear();
  }
  bool TextInputActive() const override { return m_bTextInput; }
  std::vector<sTextInput> TakeTextInput() override;
  uint32_t NowMs() override { return m_NowMs; }
  void SleepMs(uint32_t ms) override { m_NowMs += ms; }
  void ShowMessage(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  bool OpenAudio(int, int, AudioCallback callback) override;
  void CloseAudio() override { m_Audio = nullptr; }

  // Test and harness controls.
  void SetKeyDown(int virtualKey, bool down);
  void SetJoysticks(std::vector<JoystickState> joysticks) { m_Joysticks = std::move(joysticks); }
  void SetPads(std::vector<sPadState> pads) { m_Pads = std::move(pads); }
  void QueueEvent(PlatformEvent e) { m_PendingEvents.push_back(e); }
  // An event delivered by the first PumpEvents at or after virtual time `ms` (events of
  // one time keep their order); a key event also sets the key's state then.
  void QueueEventAt(uint32_t ms, PlatformEvent e) { m_TimedEvents.push_back({ms, e}); }
  // Typing as the system's text input would deliver it: kept only while text entry is
  // on. A TextInput event (queued, or timed by QueueEventAt) and a key-down of Backspace
  // or Return reach the entry the same way when PumpEvents delivers them.
  void TypeText(const std::string& utf8);
  void TypeKey(sTextInput::Kind kind);
  void ScriptAnswers(std::vector<bool> answers) { m_Answers.assign(answers.begin(), answers.end()); }
  void AdvanceMs(uint32_t ms) { m_NowMs += ms; }
  // Pulls `frames` frames from the audio callback, as a sound card would.
  std::vector<int16_t> PullAudio(int frames);
  int PresentCount() const { return m_PresentCount; }
  struct ShownMessage {
    std::string text, caption;
    bool question;
  };
  const std::vector<ShownMessage>& Messages() const { return m_Messages; }

 private:
  void TypedEvent(const PlatformEvent& e);
  uint32_t m_NowMs = 0;
  bool m_bFullscreen = false;
  WindowPlacement m_Placement{0, 0, 640, 480, false};
  bool m_Keys[vk::Count] = {};
  std::vector<JoystickState> m_Joysticks;
  std::vector<sPadState> m_Pads;
  std::deque<PlatformEvent> m_PendingEvents;
  struct sTimedEvent {
    uint32_t ms;
    PlatformEvent event;
  };
  std::deque<sTimedEvent> m_TimedEvents;
  std::deque<bool> m_Answers;
  bool m_bTextInput = false;
  std::vector<sTextInput> m_TextInput;
  std::vector<ShownMessage> m_Messages;
  std::vector<uint32_t> m_LastFrame;
  AudioCallback m_Audio;
  int m_AudioChannels = 2;
  int m_PresentCount = 0;
};

// Makes the SDL2 platform; null (with a report line) when SDL cannot start video.
std::unique_ptr<IPlatform> CreateSdlPlatform();
// True when a display may be reachable (DISPLAY or WAYLAND_DISPLAY set, or a video driver
// other than "dummy" chosen through SDL_VIDEODRIVER). CreateSdlPlatform has the last word.
bool DisplayAvailable();

// The process-wide platform the game talks to. Set once by the program entry (or a test).
IPlatform* CurrentPlatform();
void SetCurrentPlatform(IPlatform* platform);
