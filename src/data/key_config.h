#pragma once
// The player's key configuration, "user_data\KeyConfig.dat": a fixed 108-byte image. The
// game reads it; only the key settings screen writes it, in the same layout.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// KEYASSIGN::device of the keyboard; 0..7 are joystick numbers.
constexpr int kKeyDeviceKeyboard = 8;
constexpr int kMaxJoysticks = 8;

#pragma pack(push, 1)
struct KEYASSIGN {
  int32_t device;  // 0..7 joystick number, 8 keyboard
  uint16_t code;   // virtual key, axis end (256/512/1024/2048) or button mask
  uint16_t pad;
};
// The exact image of "user_data\KeyConfig.dat".
struct KEYCONFIGDATA {
  KEYASSIGN assign[12];  // 0 left, 1 right, 2 up, 3 down, 4 + j button j + 1
  int32_t count;         // entries in use, directions included
  int32_t joystickCount;
  int32_t enabled;  // 0: the fixed mapping
};
#pragma pack(pop)
static_assert(sizeof(KEYASSIGN) == 8);
static_assert(sizeof(KEYCONFIGDATA) == 108);

constexpr const char* kKeyConfigPath = "user_data\\KeyConfig.dat";

// Arrows, then Z X C V A S D F; fixed mapping.
KEYCONFIGDATA DefaultKeyConfig();
// The record from the file's bytes: a short file fills what it holds and leaves the rest
// zero; bytes past 108 are ignored. A record whose counts would reach past its twelve
// entries or past the eight joystick numbers is damaged: false, and `out` holds the
// defaults.
bool KeyConfigFromBytes(const uint8_t* data, size_t size, KEYCONFIGDATA& out);
// Reads the key configuration: KeyConfig.dat of the player's folder (UserDataDir), else
// the project's own user_data. A missing file gives the defaults silently; a damaged one
// gives them with a report line.
KEYCONFIGDATA LoadKeyConfig(const std::filesystem::path& projectRoot);

// The record's stored image, byte for byte.
std::string KeyConfigBytes(const KEYCONFIGDATA& config);
// Where the key configuration is (or would be) written: the player's folder.
std::filesystem::path KeyConfigFile(const std::filesystem::path& projectRoot);
// Writes the configuration through a temporary file, so a failure leaves the old file
// as it was. False when it could not be written.
bool SaveKeyConfig(const std::filesystem::path& projectRoot, const KEYCONFIGDATA& config);
