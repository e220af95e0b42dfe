#include "scenes/frame_pacing.h"

#include <gtest/gtest.h>

namespace {
struct Clock {
  uint32_t now = 1000;
  NowFn Now() {
    return [this] { return now; };
  }
  SleepFn Sleep() {
    return [this](uint32_t ms) { now += ms; };
  }
};
}  // namespace

TEST(FramePacing, DirectDrawAllowsOneFrameEvery16Ms) {
  Clock c;
  cFramePacerDD p;
  std::vector<uint32_t> starts;
  for (int i = 0; i < 5; ++i) {
    p.Wait(60, c.Now(), c.Sleep());
    starts.push_back(c.now);
    c.now += 3;  // the frame's own work
  }
  EXPECT_EQ(starts, (std::vector<uint32_t>{1000, 1016, 1032, 1048, 1064}));
  // A late frame is not made up for: the next deadline counts from now.
  c.now += 100;
  p.Wait(60, c.Now(), c.Sleep());
  uint32_t late = c.now;
  p.Wait(60, c.Now(), c.Sleep());
  EXPECT_EQ(c.now, late + 16);
}

TEST(FramePacing, Direct3DShowsSixtyFramesPerWindow) {
  Clock c;
  cFramePacerD3D p;
  std::vector<uint32_t> shown;
  for (int i = 0; i < 61; ++i) {
    p.Wait(60, c.Now(), c.Sleep());
    shown.push_back(c.now);
  }
  EXPECT_EQ(shown[0], 1000u);
  EXPECT_EQ(shown[1], 1017u);   // ceil(16.67)
  EXPECT_EQ(shown[3], 1050u);   // exactly 3 * 16.67 = 50
  EXPECT_EQ(shown[59], 1984u);  // ceil(983.3)
  // Frame 60 opens a new window at the time frame 59 was shown... plus its own step.
  EXPECT_EQ(shown[60], 1984u + 0u);
}

TEST(FrameRateCounter, WindowEdges) {
  cFrameRateCounter f;
  f.Count(0);  // starts the window; counted
  EXPECT_EQ(f.Figure(), 0);
  for (uint32_t t = 16; t <= 999; t += 16) f.Count(t);  // 62 more frames within 999 ms
  EXPECT_EQ(f.Figure(), 0);
  f.Count(999);  // exactly 999 ms: still inside
  EXPECT_EQ(f.Figure(), 0);
  f.Count(1000);  // more than 999: closes the window, counted in neither
  EXPECT_EQ(f.Figure(), 64);
  f.Count(1500);
  f.Count(2001);
  EXPECT_EQ(f.Figure(), 1);
}

TEST(FrameTimeRing, AverageChangesOnlyEvery16Frames) {
  cFrameTimeRing r;
  for (int i = 0; i < 15; ++i) r.Add(20);
  EXPECT_EQ(r.Average(), 0u);
  r.Add(20);
  EXPECT_EQ(r.Average(), 20u);
  for (int i = 0; i < 15; ++i) r.Add(4);
  EXPECT_EQ(r.Average(), 20u);
  r.Add(4);
  EXPECT_EQ(r.Average(), 4u);
}
