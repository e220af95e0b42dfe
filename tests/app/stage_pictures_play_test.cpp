// A stage played by the program that shows a picture of its project by a command: the
// picture is on the screen, and nothing was decoded once the stage had begun.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/player_run_support.h"
#include "authoring/project_builder.h"
#include "authoring/stage_builder.h"
#include "graphics/bmp.h"
#include "scenes/stage_pictures.h"
#include "test_support.h"

namespace fs = std::filesystem;
using player_run_support::ReadPng;
using player_run_support::RunPlayerArgs;
using player_run_support::sPng;

namespace {

TEST(StagePicturesPlay, APictureCommandShowsWhatTheStageDecodedAsItBegan) {
  testing_support::ScratchDir dir("pictures_play");
  const fs::path game = dir / "game";
  cProjectBuilder p;
  const int picture = p.AddPicture("赤い四角", "bmp\\picture\\red.bmp");
  cStageBuilder b(30, 15);
  b.Fill(0, 12, 29, 12, 1);
  b.Player(4, 8);
  // Always, in screen coordinates at block (1, 1), until the stage ends, layer 1.
  b.Flow(FlowOn(kTriggerAlways).Then(Cmd(32, {picture, 3, 1, 1, 0, 0, 1, 100, 1, 0, 0, 0, 0, 0, 0})));
  p.Stage("data\\stg4\\pic.stg4_000", b);
  ASSERT_TRUE(p.Write(game));
  std::vector<uint32_t> pal(256, 0);
  pal[1] = 0xFF0000;
  const auto bytes = EncodeBmp8(8, 8, pal, std::vector<uint8_t>(64, 1));
  dir.Write("game/bmp/picture/red.bmp", std::string(bytes.begin(), bytes.end()));
  dir.Write("game/System.ini", "Direct3D=0\nWindowMode=1\nBpp=32\nExit\n");
  ASSERT_EQ(RunPlayerArgs({"--headless", "--frames", "120", "--stage", "data\\stg4\\pic.stg4_000", "--screenshot-at",
                           "120", "--screenshot-dir", (dir / "shots").string(), game.string()}),
            0);
  const sPng shot = ReadPng(dir / "shots/frame_000120.png");
  ASSERT_TRUE(shot.ok);
  ASSERT_EQ(shot.w, 640);
  EXPECT_EQ(shot.px[static_cast<size_t>(35 * 640 + 35)] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(StagePictures().Unprepared(), 0);
}

}  // namespace
