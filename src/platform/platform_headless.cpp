/*
 * Holds the process-wide platform pointer and the display check, and implements the headless
 * platform. Presented frames are copied and counted. PumpEvents drains the queued events first,
 * then every timed event whose time has come. Text entry collects typed text, Backspace and Enter
 * only while it is switched on, and TakeTextInput empties that buffer. Questions are answered from
 * the scripted queue, and audio is produced only when PullAudio asks for it.
 */
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

#include "base/report.h"

namespace {
// Null until SetCurrentPlatform runs, so CurrentPlatform can return null.
IPlatform* g_Platform = nullptr;
}

IPlatform* CurrentPlatform() { return g_Platform; }
void SetCurrentPlatform(IPlatform* platform) {
  g_Platform = platform;
  // Clearing the platform also clears the message-box handler, so the handler never keeps a
  // pointer to a platform that was cleared.
  if (!platform) {
    SetMessageBoxHandler(nullptr);
    return;
  }
  SetMessageBoxHandler([platform](std::string_view text, std::string_view caption) {
    platform->ShowMessage(std::string(text), std::string(caption));
  });
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A video driver chosen by hand (a console's kmsdrm, say) counts as a display; the
  // dummy driver, which tests set, does not.
  const char* d = std::getenv("SDL_VIDEODRIVER");
  bool chosen = d && *d && std::string_view(d) != "dummy";
  return (x && *x) || (w && *w) || chosen;
}

void cHeadlessPlatform::Present(const uint32_t* pixels) {
  m_LastFrame.assign(pixels, pixels + kScreenWidth * kScreenHeight);
  ++m_PresentCount;
}

void cHeadlessPlatform::PumpEvents(std::vector<PlatformEvent>& out) {
  // Queued events go out before timed ones. They pass through TypedEvent, but unlike timed key
  // events they leave m_Keys alone, so SetKeyDown must set key state for them.
  while (!m_PendingEvents.empty()) {
    TypedEvent(m_PendingEvents.front());
    out.push_back(m_PendingEvents.front());
    m_PendingEvents.pop_front();
  }
  for (auto it = m_TimedEvents.begin(); it != m_TimedEvents.end();) {
    // A signed difference keeps wrap-around working. With now 5 and ms 0xFFFFFFFE the difference
    // is 7, so the event is due; with now 0xFFFFFFF0 and ms 10 it is -26, so the event waits.
    if (static_cast<int32_t>(m_NowMs - it->ms) < 0) {
      ++it;
      continue;
    }
    const PlatformEvent& e = it->event;
    if (e.type == PlatformEvent::KeyDown || e.type == PlatformEvent::KeyUp)
      SetKeyDown(e.key, e.type == PlatformEvent::KeyDown);
    TypedEvent(e);
    out.push_back(e);
    // erase returns the next element, so the events still waiting keep their order.
    it = m_TimedEvents.erase(it);
  }
}

void cHeadlessPlatform::TypedEvent(const PlatformEvent& e) {
  if (e.type == PlatformEvent::TextInput) TypeText(e.text);
  if (e.type == PlatformEvent::KeyDown && e.key == vk::Back) TypeKey(sTextInput::Backspace);
  if (e.type == PlatformEvent::KeyDown && e.key == vk::Return) TypeKey(sTextInput::Enter);
}

void cHeadlessPlatform::TypeText(const std::string& utf8) {
  if (m_bTextInput && !utf8.empty()) m_TextInput.push_back({sTextInput::Text, utf8});
}

void cHeadlessPlatform::TypeKey(sTextInput::Kind kind) {
  if (m_bTextInput) m_TextInput.push_back({kind, {}});
}

std::vector<sTextInput> cHeadlessPlatform::TakeTextInput() {
  std::vector<sTextInput> out;
  // Swapping leaves the buffer empty, so each entry is returned exactly once.
  out.swap(m_TextInput);
  return out;
}

bool cHeadlessPlatform::IsKeyDown(int virtualKey) const {
  return virtualKey >= 0 && virtualKey < vk::Count && m_Keys[virtualKey];
}

void cHeadlessPlatform::SetKeyDown(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < vk::Count) m_Keys[virtualKey] = down;
}

JoystickState cHeadlessPlatform::ReadJoystick(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Joysticks.size())) return {};
  return m_Joysticks[static_cast<size_t>(index)];
}

void cHeadlessPlatform::ShowMessage(const std::string& text, const std::string& caption) {
  m_Messages.push_back({text, caption, false});
}

bool cHeadlessPlatform::AskYesNo(const std::string& text, const std::string& caption) {
  m_Messages.push_back({text, caption, true});
  // Unscripted questions are answered No: a headless run never creates or deletes on
  // its own.
  if (m_Answers.empty()) return false;
  bool answer = m_Answers.front();
  m_Answers.pop_front();
  return answer;
}

bool cHeadlessPlatform::OpenAudio(int, int channels, AudioCallback callback) {
  m_Audio = std::move(callback);
  // A channel count of zero or less falls back to stereo, which PullAudio relies on when it sizes
  // its buffer.
  m_AudioChannels = channels > 0 ? channels : 2;
  return true;
}

std::vector<int16_t> cHeadlessPlatform::PullAudio(int frames) {
  // The buffer is zero-filled first, so with no callback the result is silence. A negative frame
  // count gives an empty result.
  std::vector<int16_t> out(static_cast<size_t>(frames > 0 ? frames : 0) * static_cast<size_t>(m_AudioChannels), 0);
  if (m_Audio && frames > 0) m_Audio(out.data(), frames);
  return out;
}
