#pragma once
// Physical keys (USB HID usage numbers, which are SDL's scancodes) to Windows virtual-key
// codes, so the player's key configuration, which stores virtual keys, keeps working.
// Keys are taken by position on a US layout: Z X C V stay where the player's fingers are
// whatever the layout prints on them.

// 0 for a key that has no virtual-key code.
int VirtualKeyFromScancode(int scancode);
