#pragma once
// Connects player 1's input record to the frame loop: polled every frame before the
// scene runs; menu scenes then filter it, the button latch with their mask first, the
// auto-repeat second.
class cSceneManager;
class IPlatform;

void ConnectPlayerInput(cSceneManager& manager, IPlatform& platform);
