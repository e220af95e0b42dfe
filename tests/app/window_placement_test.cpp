/*
 * Checks how the window is remembered. RememberWindowPlacement saves the platform's placement to
 * user_data/Window.dat under the project, and RestoreWindowPlacement applies the saved placement
 * to a new platform, with the saved size only when the window is resizable. Loading moves a
 * position that lies off the desktop back within the given desktop size. A full-screen window
 * writes no file, and a damaged file leaves the window at its start placement.
 */
#include "app/window_placement.h"
#include "data/window_memory.h"

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::ScratchDir;

TEST(WindowMemory, PutsTheWindowBackWhereThePlayerLeftIt) {
  ScratchDir dir;
  cHeadlessPlatform first;
  first.SetWindowPlacement({120, 80, 1280, 960, true}, true);
  RememberWindowPlacement(first, dir.path());

  // Without the resizable window only the position and the maximised state come back.
  cHeadlessPlatform fixed;
  // false means not resizable: the position and maximised state come back, but the width stays
  // 640.
  RestoreWindowPlacement(fixed, dir.path(), false);
  WindowPlacement p;
  ASSERT_TRUE(fixed.GetWindowPlacement(p));
  EXPECT_EQ(p.left, 120);
  EXPECT_EQ(p.top, 80);
  EXPECT_EQ(p.width, 640);
  EXPECT_TRUE(p.maximised);

  cHeadlessPlatform resizable;
  RestoreWindowPlacement(resizable, dir.path(), true);
  ASSERT_TRUE(resizable.GetWindowPlacement(p));
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 960);
}

TEST(WindowMemory, KeepsTheWindowOnTheDesktop) {
  ScratchDir dir;
  cWindowMemory off;
  off.m_nLeft = -300;
  off.m_nTop = 50000;
  std::filesystem::create_directories(dir / "user_data");
  ASSERT_TRUE(off.Save(dir.path()));

  cWindowMemory back;
  // Against a 1920 by 1080 desktop, a left of -300 comes back as 0 and a top of 50000 comes back
  // as 1080.
  ASSERT_TRUE(back.Load(dir.path(), 1920, 1080));
  EXPECT_EQ(back.m_nLeft, 0);
  EXPECT_EQ(back.m_nTop, 1080);
}

TEST(WindowMemory, FullScreenIsNotRemembered) {
  ScratchDir dir;
  cHeadlessPlatform platform;
  platform.SetFullscreen(true);
  RememberWindowPlacement(platform, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "user_data/Window.dat"));
}

TEST(WindowMemory, DamagedFileLeavesTheWindowAlone) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "user_data");
  {
    std::FILE* f = std::fopen((dir / "user_data/Window.dat").c_str(), "wb");
    // Two bytes are too short for a saved placement, so the load fails and the window keeps left 0
    // and width 640.
    std::fputs("xx", f);
    std::fclose(f);
  }
  cHeadlessPlatform platform;
  RestoreWindowPlacement(platform, dir.path(), true);
  WindowPlacement p;
  ASSERT_TRUE(platform.GetWindowPlacement(p));
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.width, 640);
}
