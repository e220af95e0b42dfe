// The SDL2 platform: one window showing the 640x480 picture, the event pump, key and
// joystick state, the clock, message boxes and the audio device.
//
// Threads: the window, the renderer and the event pump belong to the thread that opened
// the window (the main thread). The game thread only reads key and joystick state, which
// the pump copies into atomics and a locked snapshot, so it never touches SDL itself.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/report.h"
#include "platform/platform.h"
#include "platform/sdl_keys.h"

namespace {

class cSdlPlatform : public IPlatform {
 public:
  cSdlPlatform() : m_WindowThread(std::this_thread::get_id()) {
    for (auto& k : m_KeyCount) k.store(0);
  }
  ~cSdlPlatform() override {
    CloseAudio();
    CloseWindow();
    for (auto& p : m_Pads) SDL_GameControllerClose(p.device);
    m_Pads.clear();
    for (auto& j : m_Joysticks) SDL_JoystickClose(j.device);
    m_Joysticks.clear();
    SDL_Quit();
  }

  bool IsHeadless() const override { return false; }
  std::string VideoDriverName() const override {
    const char* name = SDL_GetCurrentVideoDriver();
    return std::string("SDL ") + (name ? name : "?");
  }

  bool OpenWindow(const WindowOptions& options) override {
    if (m_pWindow) return true;
    m_WindowThread = std::this_thread::get_id();
    m_Options = options;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_pWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                                 kScreenHeight, flags);
    if (!m_pWindow) return Fail("SDL_CreateWindow");
    SDL_SetWindowMinimumSize(m_pWindow, kScreenWidth / 2, kScreenHeight / 2);
    m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!m_pRenderer) m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!m_pRenderer) return Fail("SDL_CreateRenderer");
    // The picture keeps its 4:3 shape and its hard pixel edges at any window size.
    SDL_RenderSetLogicalSize(m_pRenderer, kScreenWidth, kScreenHeight);
    SDL_RenderSetIntegerScale(m_pRenderer, options.integerScale ? SDL_TRUE : SDL_FALSE);
    m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight);
    if (!m_pTexture) return Fail("SDL_CreateTexture");
    SDL_SetTextureScaleMode(m_pTexture, options.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    m_bFullscreen.store(options.fullscreen);
    ShowCursorFor(options.fullscreen);
    // SDL starts with text input on; in play the keys are buttons, and an input method
    // would open its window over the game. Text entry switches it on when asked.
    SDL_StopTextInput();
    m_bTextOn = false;
    {
      std::lock_guard<std::mutex> lock(m_FrameMutex);
      m_Shown.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    }
    Redraw();
    return true;
  }

  void CloseWindow() override {
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
    m_pTexture = nullptr;
    m_pRenderer = nullptr;
    m_pWindow = nullptr;
  }

  void Present(const uint32_t* pixels) override {
    {
      std::lock_guard<std::mutex> lock(m_FrameMutex);
      m_LastFrame.assign(pixels, pixels + static_cast<size_t>(kScreenWidth) * kScreenHeight);
      m_Shown = m_LastFrame;
    }
    Redraw();
  }

  void SetFullscreen(bool on) override {
    if (!m_pWindow) {
      m_bFullscreen.store(on);
      return;
    }
    if (SDL_SetWindowFullscreen(m_pWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      WriteReport("SDL_SetWindowFullscreen: %s", SDL_GetError());
      return;
    }
    m_bFullscreen.store(on);
    ShowCursorFor(on);
    Redraw();
  }
  bool IsFullscreen() const override { return m_bFullscreen.load(); }

  bool GetWindowPlacement(WindowPlacement& out) const override {
    if (!m_pWindow) return false;
    const Uint32 flags = SDL_GetWindowFlags(m_pWindow);
    if (flags & SDL_WINDOW_MINIMIZED) return false;
    SDL_GetWindowPosition(m_pWindow, &out.left, &out.top);
    SDL_GetWindowSize(m_pWindow, &out.width, &out.height);
    out.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    return true;
  }

  void SetWindowPlacement(const WindowPlacement& placement, bool withSize) override {
    if (!m_pWindow) return;
    SDL_SetWindowPosition(m_pWindow, placement.left, placement.top);
    if (withSize && placement.width > 0 && placement.height > 0)
      SDL_SetWindowSize(m_pWindow, placement.width, placement.height);
    if (placement.maximised) SDL_MaximizeWindow(m_pWindow);
  }

  void DesktopSize(int& width, int& height) const override {
    SDL_DisplayMode mode;
    const int display = m_pWindow ? SDL_GetWindowDisplayIndex(m_pWindow) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
      width = mode.w;
      height = mode.h;
    } else {
      width = kScreenWidth;
      height = kScreenHeight;
    }
  }

  std::vector<uint32_t> LastFrame() const override {
    std::lock_guard<std::mutex> lock(m_FrameMutex);
    return m_LastFrame;
  }

  // The game thread asks; the pump, on the window's thread, switches SDL's text input
  // (and with it an input method's window) on and off.
  void StartTextInput() override { m_bTextWanted.store(true); }
  void StopTextInput() override {
    m_bTextWanted.store(false);
    std::lock_guard<std::mutex> lock(m_TextMutex);
    m_TextInput.clear();
  }
  bool TextInputActive() const override { return m_bTextWanted.load(); }
  std::vector<sTextInput> TakeTextInput() override {
    std::vector<sTextInput> out;
    std::lock_guard<std::mutex> lock(m_TextMutex);
    out.swap(m_TextInput);
    return out;
  }

  void PumpEvents(std::vector<PlatformEvent>& out) override {
    const bool wanted = m_bTextWanted.load();
    if (wanted != m_bTextOn) {
      if (wanted) SDL_StartTextInput();
      else SDL_StopTextInput();
      m_bTextOn = wanted;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_TEXTINPUT:
          if (m_bTextOn) {
            std::lock_guard<std::mutex> lock(m_TextMutex);
            m_TextInput.push_back({sTextInput::Text, e.text.text});
          }
          break;
        case SDL_QUIT:
          out.push_back({PlatformEvent::Quit, 0});
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              out.push_back({PlatformEvent::FocusGained, 0});
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              // Keys released while another window has the focus never reach us.
              ReleaseAllKeys();
              out.push_back({PlatformEvent::FocusLost, 0});
              break;
            case SDL_WINDOWEVENT_CLOSE:
              out.push_back({PlatformEvent::Quit, 0});
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
              Redraw();
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          bool down = e.type == SDL_KEYDOWN;
          int key = VirtualKeyFromScancode(e.key.keysym.scancode);
          if (e.key.repeat == 0 && key > 0 && key < vk::Count) {
            auto& count = m_KeyCount[static_cast<size_t>(key)];
            if (down) {
              count.fetch_add(1);
            } else if (count.load() > 0) {
              count.fetch_sub(1);
            }
          }
          if (down && e.key.repeat == 0 && key == vk::Return && (e.key.keysym.mod & KMOD_ALT) != 0) {
            SetFullscreen(!IsFullscreen());
            break;
          }
          // Backspace repeats while held, as it does in any text box; Enter does not.
          if (down && m_bTextOn && (key == vk::Back || (key == vk::Return && e.key.repeat == 0))) {
            std::lock_guard<std::mutex> lock(m_TextMutex);
            m_TextInput.push_back({key == vk::Back ? sTextInput::Backspace : sTextInput::Enter, {}});
          }
          if (key > 0) out.push_back({down ? PlatformEvent::KeyDown : PlatformEvent::KeyUp, key});
          break;
        }
        case SDL_JOYDEVICEADDED:
          AddJoystick(e.jdevice.which);
          break;
        case SDL_JOYDEVICEREMOVED:
          RemoveJoystick(e.jdevice.which);
          break;
        case SDL_CONTROLLERDEVICEADDED:
          AddPad(e.cdevice.which);
          break;
        case SDL_CONTROLLERDEVICEREMOVED:
          RemovePad(e.cdevice.which);
          break;
        default:
          break;
      }
    }
    for (const auto& change : m_JoystickChanges) out.push_back(change);
    m_JoystickChanges.clear();
    SnapshotJoysticks();
  }

  bool IsKeyDown(int virtualKey) const override {
    // The generic shift, control and alt codes mean either key of the pair.
    switch (virtualKey) {
      case vk::Shift:
        return Held(vk::LShift) || Held(vk::RShift);
      case vk::Control:
        return Held(vk::LControl) || Held(vk::RControl);
      case vk::Menu:
        return Held(vk::LMenu) || Held(vk::RMenu);
      default:
        return Held(virtualKey);
    }
  }

  int PadCount() const override {
    std::lock_guard<std::mutex> lock(m_JoyMutex);
    return static_cast<int>(m_PadSnapshot.size());
  }
  sPadState ReadPad(int index) const override {
    std::lock_guard<std::mutex> lock(m_JoyMutex);
    if (index < 0 || index >= static_cast<int>(m_PadSnapshot.size())) return {};
    return m_PadSnapshot[static_cast<size_t>(index)];
  }

  int JoystickCount() const override {
    std::lock_guard<std::mutex> lock(m_JoyMutex);
    return static_cast<int>(m_JoySnapshot.size());
  }
  JoystickState ReadJoystick(int index) const override {
    std::lock_guard<std::mutex> lock(m_JoyMutex);
    if (index < 0 || index >= static_cast<int>(m_JoySnapshot.size())) return {};
    return m_JoySnapshot[static_cast<size_t>(index)];
  }

  uint32_t NowMs() override { return SDL_GetTicks(); }
  void SleepMs(uint32_t ms) override { SDL_Delay(ms); }

  void ShowMessage(const std::string& text, const std::string& caption) override {
    FullscreenAside aside(*this);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), BoxParent()) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
  }

  bool AskYesNo(const std::string& text, const std::string& caption) override {
    FullscreenAside aside(*this);
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = BoxParent();
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = 2;
    data.buttons = buttons;
    int hit = 0;
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
      // No box can be shown: answer No, which never creates or deletes anything.
      WriteReport("SDL_ShowMessageBox: %s", SDL_GetError());
      return false;
    }
    return hit == 1;
  }

  bool OpenAudio(int sampleRate, int channels, AudioCallback callback) override {
    CloseAudio();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      WriteReport("SDL audio: %s", SDL_GetError());
      return false;
    }
    m_Audio = std::move(callback);
    m_nAudioChannels = channels > 0 ? channels : 2;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(m_nAudioChannels);
    want.samples = 1024;
    want.callback = &cSdlPlatform::AudioTrampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_AudioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_AudioDevice == 0) {
      WriteReport("SDL_OpenAudioDevice: %s", SDL_GetError());
      m_Audio = nullptr;
      return false;
    }
    SDL_PauseAudioDevice(m_AudioDevice, 0);
    return true;
  }

  void CloseAudio() override {
    if (m_AudioDevice != 0) SDL_CloseAudioDevice(m_AudioDevice);
    m_AudioDevice = 0;
    m_Audio = nullptr;
  }

 private:
  struct sOpenJoystick {
    SDL_Joystick* device;
    SDL_JoystickID id;
  };
  struct sOpenPad {
    SDL_GameController* device;
    SDL_JoystickID id;
  };

  // A message box would hide behind a full-screen picture: leave full screen while it
  // is open, as the original's dialog mode did.
  struct FullscreenAside {
    explicit FullscreenAside(cSdlPlatform& p) : platform(p) {
      wasFullscreen = p.OnWindowThread() && p.m_pWindow && p.IsFullscreen();
      if (wasFullscreen) p.SetFullscreen(false);
    }
    ~FullscreenAside() {
      if (wasFullscreen) platform.SetFullscreen(true);
    }
    cSdlPlatform& platform;
    bool wasFullscreen = false;
  };

  // Full screen shows the picture only, letterboxed to its 4:3 shape; the mouse, which
  // the game never reads, would sit in the middle of it.
  static void ShowCursorFor(bool fullscreen) { SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); }

  bool OnWindowThread() const { return std::this_thread::get_id() == m_WindowThread; }
  // A box owned by our window must be shown from the window's thread; from elsewhere
  // it stands alone.
  SDL_Window* BoxParent() const { return OnWindowThread() ? m_pWindow : nullptr; }

  bool Fail(const char* what) {
    WriteReport("%s: %s", what, SDL_GetError());
    std::fprintf(stderr, "vessorin: %s: %s\n", what, SDL_GetError());
    CloseWindow();
    return false;
  }

  bool Held(int key) const {
    return key > 0 && key < vk::Count && m_KeyCount[static_cast<size_t>(key)].load(std::memory_order_relaxed) > 0;
  }
  void ReleaseAllKeys() {
    for (auto& k : m_KeyCount) k.store(0);
  }

  void Redraw() {
    if (!m_pRenderer || !m_pTexture) return;
    {
      std::lock_guard<std::mutex> lock(m_FrameMutex);
      if (!m_Shown.empty()) SDL_UpdateTexture(m_pTexture, nullptr, m_Shown.data(), kScreenWidth * 4);
    }
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(m_pRenderer);
    SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, nullptr);
    SDL_RenderPresent(m_pRenderer);
  }

  void AddJoystick(int deviceIndex) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const auto& j : m_Joysticks) {
      if (j.id == id) return;
    }
    SDL_Joystick* device = SDL_JoystickOpen(deviceIndex);
    if (!device) {
      WriteReport("SDL_JoystickOpen: %s", SDL_GetError());
      return;
    }
    // Instance ids grow with each connection, so the list stays in plug-in order.
    m_Joysticks.push_back({device, SDL_JoystickInstanceID(device)});
    m_JoystickChanges.push_back({PlatformEvent::JoystickAdded, static_cast<int>(m_Joysticks.size()) - 1});
  }

  void RemoveJoystick(SDL_JoystickID id) {
    for (size_t i = 0; i < m_Joysticks.size(); ++i) {
      if (m_Joysticks[i].id != id) continue;
      SDL_JoystickClose(m_Joysticks[i].device);
      m_Joysticks.erase(m_Joysticks.begin() + static_cast<std::ptrdiff_t>(i));
      m_JoystickChanges.push_back({PlatformEvent::JoystickRemoved, static_cast<int>(i)});
      return;
    }
  }

  // A pad the controller layer knows: opened beside its raw joystick, so that a stored
  // key configuration still reads the raw buttons while a fresh one just works.
  void AddPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const auto& p : m_Pads) {
      if (p.id == id) return;
    }
    SDL_GameController* device = SDL_GameControllerOpen(deviceIndex);
    if (!device) {
      WriteReport("SDL_GameControllerOpen: %s", SDL_GetError());
      return;
    }
    const char* name = SDL_GameControllerName(device);
    WriteReport("pad connected: %s", name ? name : "?");
    m_Pads.push_back({device, id});
  }

  void RemovePad(SDL_JoystickID id) {
    for (size_t i = 0; i < m_Pads.size(); ++i) {
      if (m_Pads[i].id != id) continue;
      SDL_GameControllerClose(m_Pads[i].device);
      m_Pads.erase(m_Pads.begin() + static_cast<std::ptrdiff_t>(i));
      WriteReport("pad disconnected");
      return;
    }
  }

  void SnapshotJoysticks() {
    std::vector<sPadState> pads;
    pads.reserve(m_Pads.size());
    for (const auto& p : m_Pads) {
      sPadState s;
      s.connected = SDL_GameControllerGetAttached(p.device) == SDL_TRUE;
      for (int b = 0; b < kPadButtonCount && b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (SDL_GameControllerGetButton(p.device, static_cast<SDL_GameControllerButton>(b))) s.buttons |= 1u << b;
      }
      s.leftX = SDL_GameControllerGetAxis(p.device, SDL_CONTROLLER_AXIS_LEFTX);
      s.leftY = SDL_GameControllerGetAxis(p.device, SDL_CONTROLLER_AXIS_LEFTY);
      s.leftTrigger = SDL_GameControllerGetAxis(p.device, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
      s.rightTrigger = SDL_GameControllerGetAxis(p.device, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
      for (size_t j = 0; j < m_Joysticks.size(); ++j)
        if (m_Joysticks[j].id == p.id) s.joystick = static_cast<int>(j);
      pads.push_back(s);
    }
    {
      std::lock_guard<std::mutex> lock(m_JoyMutex);
      m_PadSnapshot = std::move(pads);
    }
    std::vector<JoystickState> states;
    states.reserve(m_Joysticks.size());
    for (const auto& j : m_Joysticks) {
      JoystickState s;
      s.connected = SDL_JoystickGetAttached(j.device) == SDL_TRUE;
      int axes = SDL_JoystickNumAxes(j.device);
      for (int a = 0; a < axes; ++a) s.axes.push_back(SDL_JoystickGetAxis(j.device, a));
      int buttons = SDL_JoystickNumButtons(j.device);
      for (int b = 0; b < buttons; ++b) s.buttons.push_back(SDL_JoystickGetButton(j.device, b) != 0);
      states.push_back(std::move(s));
    }
    std::lock_guard<std::mutex> lock(m_JoyMutex);
    m_JoySnapshot = std::move(states);
  }

  static void SDLCALL AudioTrampoline(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<cSdlPlatform*>(userdata);
    std::memset(stream, 0, static_cast<size_t>(len));
    int frames = len / (2 * self->m_nAudioChannels);
    if (self->m_Audio && frames > 0) self->m_Audio(reinterpret_cast<int16_t*>(stream), frames);
  }

  std::thread::id m_WindowThread;
  WindowOptions m_Options;
  SDL_Window* m_pWindow = nullptr;
  SDL_Renderer* m_pRenderer = nullptr;
  SDL_Texture* m_pTexture = nullptr;
  std::atomic<bool> m_bFullscreen{false};
  mutable std::mutex m_FrameMutex;
  std::vector<uint32_t> m_LastFrame;  // empty until the first Present
  std::vector<uint32_t> m_Shown;      // what the window shows (black before the first Present)
  std::array<std::atomic<uint8_t>, vk::Count> m_KeyCount;
  std::atomic<bool> m_bTextWanted{false};
  bool m_bTextOn = false;  // SDL's own state, touched by the pump only
  std::mutex m_TextMutex;
  std::vector<sTextInput> m_TextInput;
  std::vector<sOpenJoystick> m_Joysticks;
  std::vector<PlatformEvent> m_JoystickChanges;
  mutable std::mutex m_JoyMutex;
  std::vector<JoystickState> m_JoySnapshot;
  std::vector<sOpenPad> m_Pads;
  std::vector<sPadState> m_PadSnapshot;
  SDL_AudioDeviceID m_AudioDevice = 0;
  AudioCallback m_Audio;
  int m_nAudioChannels = 2;
};

}  // namespace

std::unique_ptr<IPlatform> CreateSdlPlatform() {
  // Joysticks are read raw (no controller remapping, buttons in the device's own order)
  // and keep reporting while another window has the focus, as the original's did. The
  // controller layer reads the same devices as pads of a known layout, beside them.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    std::string why = SDL_GetError();
    WriteReport("SDL_Init: %s", why.c_str());
    std::fprintf(stderr, "vessorin: SDL could not start video (%s)\n", why.c_str());
    SDL_Quit();
    return nullptr;
  }
  // When the display cannot be reached SDL quietly falls back to a driver that shows
  // nothing; a window nobody sees is worse than an honest headless run.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  bool invisible = name == "offscreen" || name == "dummy" || name == "evdev";
  if (invisible && !(chosen && name == chosen)) {
    WriteReport("SDL: no display reachable (driver %s)", name.c_str());
    std::fprintf(stderr, "vessorin: no display reachable (SDL offered only the \"%s\" video driver)\n", name.c_str());
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<cSdlPlatform>();
}
