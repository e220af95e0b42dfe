/*
 * Drives a scene manager whose title scene is replaced by a probe, with keys held on the headless
 * platform. It checks that ConnectPlayerInput routes polled input through the manager's filters.
 * Button 1, under the title's mask, fires once. Button 3 is seen every frame, and a held Down
 * repeats.
 */
#include "app/input_hookup.h"

#include <gtest/gtest.h>

#include "scenes/main_thread_queue.h"
#include "scenes/placeholder_scene.h"
#include "scenes/scene_manager.h"
#include "graphics/video_output.h"
#include "input/input.h"
#include "test_support.h"

namespace {
// Records the input word as the menu scene sees it, after the manager's filters.
class cWordProbe : public cPlaceholderScene {
 public:
  cWordProbe(cSceneManager& m, int n, std::vector<std::pair<uint16_t, uint16_t>>& seen)
      : cPlaceholderScene(m, n), m_Seen(seen) {}
  int Frame() override {
    int r = cPlaceholderScene::Frame();
    // One entry is pushed per Frame call, so an entry's index equals its frame number.
    m_Seen.push_back({PlayerInput(0).m_nDirBits, PlayerInput(0).m_nButtonBits});
    return r;
  }

 private:
  std::vector<std::pair<uint16_t, uint16_t>>& m_Seen;
};
}  // namespace

TEST(InputHookup, MenuScenesSeeThePolledWordThroughLatchAndRepeat) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir project("hookup");
  std::vector<std::pair<uint16_t, uint16_t>> seen;
  InitInput(GameInput(), project.path());
  cBlankVideoOutput video;
  cMainThreadQueue queue(true);
  cSceneManager manager(env.platform(), video, queue);
  manager.SetSceneFactory(SCENE_TITLE,
                          [&](cSceneManager& m, int n) { return std::make_unique<cWordProbe>(m, n, seen); });
  ConnectPlayerInput(manager, env.platform());
  env.platform().SetKeyDown(vk::Down, true);
  env.platform().SetKeyDown('Z', true);  // button 1: latched by the title's mask
  env.platform().SetKeyDown('C', true);  // button 3: outside the mask, always seen
  for (int f = 0; f < 31; ++f) manager.Frame();
  ASSERT_EQ(seen.size(), 31u);
  std::vector<int> downs, button1;
  for (int f = 0; f < 31; ++f) {
    if (seen[static_cast<size_t>(f)].first & kDirDown) downs.push_back(f);
    if (seen[static_cast<size_t>(f)].second & 1) button1.push_back(f);
    EXPECT_TRUE(seen[static_cast<size_t>(f)].second & 4) << f;
  }
  // Held Down shows on frame 0, then after an 18-frame delay, then every 6 frames: 18, 24, 30.
  EXPECT_EQ(downs, (std::vector<int>{0, 18, 24, 30}));
  EXPECT_EQ(button1, std::vector<int>{0});
  // Resets the global input state so later tests do not inherit it.
  GameInput() = sInputSystem{};
}
