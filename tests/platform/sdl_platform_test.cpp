#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_keys.h"
#include "test_support.h"

using testing_support::HeadlessEnv;

TEST(SdlKeys, PhysicalKeysBecomeWindowsVirtualKeys) {
  struct Case {
    int scancode, key;
  } cases[] = {
      {4, 'A'},         {29, 'Z'},          {27, 'X'},          {6, 'C'},          {25, 'V'},
      {30, '1'},        {38, '9'},          {39, '0'},          {40, vk::Return},  {41, vk::Escape},
      {44, vk::Space},  {58, vk::F1},       {59, vk::F2},       {60, vk::F3},      {69, vk::F12},
      {79, vk::Right},  {80, vk::Left},     {81, vk::Down},     {82, vk::Up},      {88, vk::Return},
      {89, 0x61},       {98, vk::Numpad0},  {225, vk::LShift},  {229, vk::RShift}, {224, vk::LControl},
      {226, vk::LMenu}, {137, vk::Oem5},    {135, vk::Oem102},  {45, vk::OemMinus}, {56, vk::Oem2},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.key) << "scancode " << c.scancode;
  // Unknown and out-of-range scancodes have no key, rather than reading past the table.
  for (int s : {0, 1, 3, 300, 511, 512, -1, 1 << 30}) EXPECT_EQ(VirtualKeyFromScancode(s), 0) << s;
}

namespace {
bool ToolExists(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Binary PPM as ImageMagick writes it: "P6\n<w> <h>\n255\n" then RGB bytes.
bool ReadPpm(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(f >> magic >> w >> h >> maxValue) || magic != "P6" || maxValue != 255 || w <= 0 || h <= 0) return false;
  f.get();
  rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  return static_cast<bool>(f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}
}  // namespace

// Opens a real window, shows a picture with known colours and reads the window back
// from the X server. Runs only where an X display is reachable (scripts/window-check.sh
// runs it under Xvfb); set VESSORIN_WINDOW_SHOT to keep a PNG of what was seen.
TEST(SdlWindow, ShowsThePresentedPictureOnTheDisplay) {
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!display || !*display || (driver && std::string(driver) != "x11")) GTEST_SKIP() << "needs an X display";
  if (!ToolExists("import")) GTEST_SKIP() << "needs ImageMagick's import";
  HeadlessEnv env;  // keeps the report in a scratch folder
  std::unique_ptr<IPlatform> p = CreateSdlPlatform();
  ASSERT_TRUE(p) << "SDL could not start video on " << display;
  EXPECT_FALSE(p->IsHeadless());
  WindowOptions wo;
  wo.title = "vessorin window test";
  ASSERT_TRUE(p->OpenWindow(wo));

  // Quadrants red, green, blue, white, and one odd colour in the top-left corner that
  // shows whether the channels arrive in the right order and unchanged.
  std::vector<uint32_t> picture(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      bool right = x >= kScreenWidth / 2, bottom = y >= kScreenHeight / 2;
      uint32_t c = !bottom ? (!right ? 0xFF0000u : 0x00FF00u) : (!right ? 0x0000FFu : 0xFFFFFFu);
      if (x < 16 && y < 16) c = 0x123456u;
      picture[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = c;
    }
  }
  std::vector<PlatformEvent> events;
  uint32_t start = p->NowMs();
  while (p->NowMs() - start < 500) {
    p->PumpEvents(events);
    p->Present(picture.data());
    p->SleepMs(10);
  }
  EXPECT_EQ(p->LastFrame(), picture);

  testing_support::ScratchDir dir("vsn-window");
  std::string ppm = (dir / "shot.ppm").string();
  std::string cmd = "import -window '" + wo.title + "' -depth 8 ppm:'" + ppm + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "import could not capture the window";
  if (const char* keep = std::getenv("VESSORIN_WINDOW_SHOT")) {
    std::string png = "import -window '" + wo.title + "' '" + std::string(keep) + "' 2>/dev/null";
    EXPECT_EQ(std::system(png.c_str()), 0);
  }
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPpm(ppm, w, h, rgb));
  ASSERT_EQ(w, kScreenWidth);
  ASSERT_EQ(h, kScreenHeight);
  auto at = [&](int x, int y) {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | uint32_t{rgb[i + 2]};
  };
  EXPECT_EQ(at(5, 5), 0x123456u);
  EXPECT_EQ(at(160, 120), 0xFF0000u);
  EXPECT_EQ(at(480, 120), 0x00FF00u);
  EXPECT_EQ(at(160, 360), 0x0000FFu);
  EXPECT_EQ(at(639, 479), 0xFFFFFFu);
  // Nearest scaling at 1:1 keeps the quadrant edge sharp.
  EXPECT_EQ(at(319, 120), 0xFF0000u);
  EXPECT_EQ(at(320, 120), 0x00FF00u);
  p->CloseWindow();
}

// With SDL's dummy drivers (as the test command sets them) the whole platform runs
// without a display or a sound card: the window, the picture, full screen, the pump and
// an audio device that really pulls from the callback.
TEST(SdlPlatform, RunsOnTheDummyDrivers) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* audio = std::getenv("SDL_AUDIODRIVER");
  if (!driver || std::string(driver) != "dummy" || !audio || std::string(audio) != "dummy")
    GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy and SDL_AUDIODRIVER=dummy";
  HeadlessEnv env;
  std::unique_ptr<IPlatform> p = CreateSdlPlatform();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->VideoDriverName(), "SDL dummy");
  ASSERT_TRUE(p->OpenWindow(WindowOptions{}));
  EXPECT_TRUE(p->LastFrame().empty());
  std::vector<uint32_t> picture(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0x00A0B0C0u);
  p->Present(picture.data());
  EXPECT_EQ(p->LastFrame(), picture);
  p->SetFullscreen(true);
  EXPECT_TRUE(p->IsFullscreen());
  p->SetFullscreen(false);
  EXPECT_FALSE(p->IsFullscreen());
  std::vector<PlatformEvent> events;
  p->PumpEvents(events);
  EXPECT_FALSE(p->IsKeyDown(vk::Escape));
  EXPECT_FALSE(p->IsKeyDown(vk::Shift));
  EXPECT_FALSE(p->IsKeyDown(-1));
  EXPECT_FALSE(p->IsKeyDown(100000));
  EXPECT_EQ(p->ReadJoystick(7).connected, false);

  // Stereo: the callback is asked for whole frames and fills them.
  std::atomic<int> frames{0};
  std::atomic<bool> odd{false};
  ASSERT_TRUE(p->OpenAudio(22050, 2, [&](int16_t* samples, int n) {
    for (int i = 0; i < n * 2; ++i) samples[i] = 1000;
    if (n <= 0) odd = true;
    frames += n;
  }));
  uint32_t start = p->NowMs();
  while (frames.load() == 0 && p->NowMs() - start < 2000) p->SleepMs(1);
  EXPECT_GT(frames.load(), 0);
  EXPECT_FALSE(odd.load());
  p->CloseAudio();
  int after = frames.load();
  p->SleepMs(50);
  EXPECT_EQ(frames.load(), after);  // closed: no more pulls
  // The clock moves in milliseconds.
  uint32_t t0 = p->NowMs();
  p->SleepMs(5);
  EXPECT_GE(p->NowMs() - t0, 5u);
  p->CloseWindow();
}
