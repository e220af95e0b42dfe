/*
 * Tests the screenshot output, which sits in front of another video output and sees every composed
 * frame. Frames are counted from 1. A frame listed at construction is written as frame_NNNNNN.png
 * in the shot folder, and a shot requested by the key is written to the next free ssNNNN.png in
 * the user-data folder, starting at 0. A second test drives the whole headless player with
 * --screenshot-at and --screenshot-dir and reads the pictures back.
 */
#include "app/screenshot.h"

#include <gtest/gtest.h>

#include "app/player_run_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using player_run_support::ReadPng;
using player_run_support::RunPlayerArgs;
using player_run_support::sPng;

namespace {

// Each call paints the left 320 columns with 0xFF0000 times the call count and the rest green, so
// a picture shows which call made it. For the third call this is 0x2FD0000, which has 0xFD0000 in
// its low 24 bits; that is why the checks mask both sides.
class cStripes : public IVideoOutput {
 public:
  bool IsDirect3D() const override { return false; }
  void ComposeFrame(uint32_t* xrgb) override {
    ++n;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) xrgb[i] = (i % kScreenWidth < 320) ? 0xFF0000u * n : 0x00FF00u;
  }
  uint32_t n = 0;
};

TEST(Screenshot, ChosenFramesAndTheKeyWritePictures) {
  testing_support::ScratchDir dir;
  cStripes inner;
  cScreenshotVideoOutput out(inner, {2, 4}, dir / "shots", dir / "user_data");
  std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
  for (int i = 0; i < 5; ++i) {
    // Requested just before the third call, so the key shot must hold that frame's colour.
    if (i == 2) out.RequestKeyShot();
    out.ComposeFrame(frame.data());
  }
  EXPECT_TRUE(fs::exists(dir / "shots/frame_000002.png"));
  EXPECT_TRUE(fs::exists(dir / "shots/frame_000004.png"));
  EXPECT_FALSE(fs::exists(dir / "shots/frame_000001.png"));
  const sPng shot = ReadPng(dir / "user_data/ss0000.png");
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.w, 640);
  EXPECT_EQ(shot.h, 480);
  EXPECT_EQ(shot.px[0] & 0xFFFFFF, (0xFF0000u * 3) & 0xFFFFFF);  // the third frame
  EXPECT_EQ(shot.px[639] & 0xFFFFFF, 0x00FF00u);
  out.RequestKeyShot();
  out.ComposeFrame(frame.data());
  EXPECT_TRUE(fs::exists(dir / "user_data/ss0001.png"));
}

TEST(Screenshot, HeadlessPlayerWritesTheRequestedFrames) {
  testing_support::ScratchDir dir;
  fs::create_directories(dir / "game");
  dir.Write("game/System.ini", "Direct3D=0\nWindowMode=1\nExit\n");
  // Three frames with shots at 1 and 3: both ends of the run are written.
  EXPECT_EQ(RunPlayerArgs({"--headless", "--frames", "3", "--screenshot-at", "1,3", "--screenshot-dir",
                           (dir / "shots").string(), (dir / "game").string()}),
            0);
  const sPng shot = ReadPng(dir / "shots/frame_000003.png");
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.w, 640);
  EXPECT_TRUE(fs::exists(dir / "shots/frame_000001.png"));
  EXPECT_NE(dir.Read("game/Report_Game.txt").find("VSync : 0"), std::string::npos);
}

}  // namespace
