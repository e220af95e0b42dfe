#include "app/system_ini.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

cEnvSettings Parse(std::string_view text, bool* ok = nullptr) {
  cEnvSettings env;
  const EnvKeyTable keys = DefaultEnvKeys();
  SetEnvDefaults(env, keys);
  const bool r = ParseSystemIni(text, env, keys);
  if (ok) *ok = r;
  return env;
}

TEST(SystemIni, ReadsKeysCommentsAndTheExitLine) {
  bool ok = false;
  const cEnvSettings env = Parse(
      "Direct3D=0 // DirectDraw\r\n"
      "Window Mode=1\r\n"          // blanks inside the name are dropped
      "Bpp=16/comment\r\n"
      "VSync = 1\r\n"              // a value after a space is lost: the rest is a line of its own
      "ShowFps=2abc\r\n"
      "FreeStage=data\\stg4\\a.stg4_000\r\n"
      "unknown=5\r\n"
      "no equals sign here\r\n"
      "Exit\r\n"
      "English=1\r\n",
      &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(env.nDirect3D, 0);
  EXPECT_EQ(env.nWindowMode, 1);
  EXPECT_EQ(env.nBpp, 16);
  EXPECT_EQ(env.nVSync, 0);  // "= 1": the value is empty, so 0
  EXPECT_EQ(env.nShowFps, 2);
  EXPECT_EQ(env.szFreeStage, "data\\stg4\\a.stg4_000");
  EXPECT_EQ(env.nEnglish, 0);  // after Exit
}

TEST(SystemIni, EndingsDecideSuccess) {
  struct Case {
    const char* text;
    size_t len;
    bool ok;
  } cases[] = {
      {"Bpp=16\n", 7, false},               // no Exit
      {"Bpp=16\nExit", 11, false},          // Exit must end with a line feed
      {"Bpp=16\nExit\n", 12, true},
      {"Bpp=16\n\0garbage", 15, true},      // NUL ends the text
      {"Bpp=16", 6, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    bool ok = true;
    Parse(std::string_view(c.text, c.len), &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(SystemIni, FreeStageLengthAndCaseSensitiveNames) {
  EXPECT_EQ(Parse("FreeStage=a\nExit\n").szFreeStage, "");
  EXPECT_EQ(Parse("FreeStage=ab\nExit\n").szFreeStage, "ab");
  EXPECT_EQ(Parse(("FreeStage=" + std::string(260, 'x') + "\nExit\n")).szFreeStage, "");
  EXPECT_EQ(Parse("bpp=16\nExit\n").nBpp, 0);
  EXPECT_EQ(Parse("Direct3D=-1\nExit\n").nDirect3D, -1);
}

TEST(SystemIni, FailedFileFallsBackToDefaultsAndReports) {
  testing_support::HeadlessEnv env;
  env.dir().Write("System.ini", "Direct3D=0\nBpp=16\n");
  cEnvSettings s;
  EXPECT_FALSE(LoadSystemIni(env.dir() / "System.ini", s, DefaultEnvKeys()));
  EXPECT_EQ(s.nDirect3D, 2);
  EXPECT_EQ(s.nBpp, 0);
  EXPECT_NE(env.ReportText().find("System.ini の読み込みに失敗しました！"), std::string::npos);
  EXPECT_FALSE(LoadSystemIni(env.dir() / "missing.ini", s, DefaultEnvKeys()));
  env.dir().Write("System.ini", "Direct3D=0\nBpp=16\nExit\n");
  EXPECT_TRUE(LoadSystemIni(env.dir() / "System.ini", s, DefaultEnvKeys()));
  EXPECT_EQ(s.nDirect3D, 0);
}

TEST(VideoModeChoice, RulesTable) {
  struct Case {
    bool d3d;
    int window, vsync, bpp, colourMode, desktop, os;
    bool ok;
    int wantBpp;
    bool wantVsync;
  } cases[] = {
      {true, 0, 2, 0, 0, 32, 6, true, 32, true},     // Direct3D full screen: preference 0 -> 32
      {true, 1, 2, 0, 0, 16, 6, true, 16, true},     // window takes the desktop depth
      {true, 0, 0, 8, 0, 32, 6, false, 8, false},    // Direct3D never 8
      {false, 1, 1, 0, 0, 32, 6, true, 32, false},   // DirectDraw window: no vsync
      {false, 0, 2, 0, 0, 32, 5, true, 8, true},     // old system: vsync on; palette mode -> 8
      {false, 0, 2, 0, 1, 32, 6, true, 32, false},   // full colour -> 32; new system: vsync off
      {false, 1, 0, 16, 0, 32, 6, false, 16, false}, // window depth must match the desktop
      {false, 0, 0, 8, 1, 32, 6, false, 8, false},   // full colour never 8
  };
  for (const Case& c : cases) {
    cEnvSettings env;
    env.nWindowMode = c.window;
    env.nVSync = c.vsync;
    env.nBpp = c.bpp;
    VideoModeInputs in;
    in.direct3D = c.d3d;
    in.colourMode = c.colourMode;
    in.desktopBpp = c.desktop;
    in.osMajorVersion = c.os;
    const VideoMode m = ChooseVideoMode(env, in);
    EXPECT_EQ(m.ok, c.ok) << c.d3d << c.window << c.bpp;
    EXPECT_EQ(m.bpp, c.wantBpp);
    EXPECT_EQ(m.vsync, c.wantVsync);
    if (!c.ok) {
      EXPECT_FALSE(m.error.empty());
    }
  }
  cEnvSettings env;
  env.nWindowMode = 1;
  env.nBpp = 16;
  VideoModeInputs in;
  in.desktopBpp = 32;
  EXPECT_EQ(ChooseVideoMode(env, in).error,
            "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！");
}

}  // namespace
