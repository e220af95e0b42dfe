/*
 * Maps physical key scancodes to virtual-key codes through one 512-entry table built at compile
 * time. Loops fill the letter, digit, function-key and keypad runs, and then kSingles fills the
 * scattered keys. The lookup then just indexes the table, giving 0 for scancodes it does not
 * cover.
 */
#include "platform/sdl_keys.h"

#include <array>

#include "platform/platform.h"

namespace {
struct KeyPair {
  int scancode;
  int key;
};

// Scancodes outside the letter, digit, function and keypad runs.
constexpr KeyPair kSingles[] = {
    {40, vk::Return},   {41, vk::Escape},    {42, vk::Back},      {43, vk::Tab},       {44, vk::Space},
    {45, vk::OemMinus}, {46, vk::OemPlus},   {47, vk::Oem4},      {48, vk::Oem6},      {49, vk::Oem5},
    {50, vk::Oem5},     {51, vk::Oem1},      {52, vk::Oem7},      {53, vk::Oem3},      {54, vk::OemComma},
    {55, vk::OemPeriod}, {56, vk::Oem2},     {57, 0x14 /*caps*/}, {70, 0x2C /*snapshot*/},
    {71, 0x91 /*scroll*/}, {72, vk::Pause},  {73, vk::Insert},    {74, vk::Home},      {75, vk::Prior},
    {76, vk::Delete},   {77, vk::End},       {78, vk::Next},      {79, vk::Right},     {80, vk::Left},
    {81, vk::Down},     {82, vk::Up},        {83, 0x90 /*numlock*/}, {84, vk::Divide}, {85, vk::Multiply},
    {86, vk::Subtract}, {87, vk::Add},       {88, vk::Return},    {98, vk::Numpad0},   {99, vk::Decimal},
    {100, vk::Oem102},  {101, 0x5D /*apps*/}, {135, vk::Oem102 /*ro*/}, {136, 0xF2 /*kana*/},
    {137, vk::Oem5 /*yen*/}, {138, 0x1C /*convert*/}, {139, 0x1D /*nonconvert*/},
    {224, vk::LControl}, {225, vk::LShift},  {226, vk::LMenu},    {227, 0x5B /*lwin*/}, {228, vk::RControl},
    {229, vk::RShift},  {230, vk::RMenu},    {231, 0x5C /*rwin*/},
};

constexpr std::array<int, 512> BuildTable() {
  // Value-initialised, so every scancode nothing writes keeps 0, the "no virtual key" result.
  std::array<int, 512> t{};
  for (int i = 0; i < 26; ++i) t[static_cast<size_t>(4 + i)] = vk::KeyA + i;      // A..Z
  // Scancodes 30..38 are 1..9 and 39 is 0, so scancode 30 gives Key0 + 1.
  for (int i = 0; i < 9; ++i) t[static_cast<size_t>(30 + i)] = vk::Key0 + 1 + i;  // 1..9
  t[39] = vk::Key0;
  for (int i = 0; i < 12; ++i) t[static_cast<size_t>(58 + i)] = vk::F1 + i;    // F1..F12
  // Scancodes 104..115 continue the function keys: 104 gives F1 + 12, which is F13.
  for (int i = 0; i < 12; ++i) t[static_cast<size_t>(104 + i)] = vk::F1 + 12 + i;  // F13..F24
  // Keypad 0 is scancode 98, set from kSingles.
  for (int i = 0; i < 9; ++i) t[static_cast<size_t>(89 + i)] = vk::Numpad0 + 1 + i;  // keypad 1..9
  for (const KeyPair& p : kSingles) t[static_cast<size_t>(p.scancode)] = p.key;
  return t;
}
constexpr std::array<int, 512> kTable = BuildTable();
}  // namespace

int VirtualKeyFromScancode(int scancode) {
  // A negative or too-large scancode gives 0, like an unmapped key.
  if (scancode < 0 || scancode >= static_cast<int>(kTable.size())) return 0;
  return kTable[static_cast<size_t>(scancode)];
}
