/*
 * Installs player 1's per-frame poll and the menu step, which latches buttons first.
 */
#include "app/input_hookup.h"

#include "scenes/scene_manager.h"
#include "input/input.h"

void ConnectPlayerInput(cSceneManager& manager, IPlatform& platform) {
  // The platform is captured by reference, so it must outlive every call of the poller.
  manager.SetInputPoller([&platform] { PollInput(PlayerInput(0), GameInput().config, platform, &GameInput().pads); });
  manager.SetMenuInputStep([](int buttonMask) {
    cInput& in = PlayerInput(0);
    ApplyButtonLatch(in, buttonMask);
    ApplyMenuRepeat(in);
  });
}
