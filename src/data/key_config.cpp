#include "data/key_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/file_util.h"
#include "base/report.h"
#include "data/paths.h"

KEYCONFIGDATA DefaultKeyConfig() {
  static constexpr uint16_t kCodes[12] = {0x25, 0x27, 0x26, 0x28, 0x5A, 0x58, 0x43, 0x56, 0x41, 0x53, 0x44, 0x46};
  KEYCONFIGDATA c{};
  for (int i = 0; i < 12; ++i) c.assign[i] = {kKeyDeviceKeyboard, kCodes[i], 0};
  c.count = 12;
  c.joystickCount = 1;
  c.enabled = 0;
  return c;
}

bool KeyConfigFromBytes(const uint8_t* data, size_t size, KEYCONFIGDATA& out) {
  KEYCONFIGDATA c{};
  std::memcpy(&c, data, std::min(size, sizeof(c)));
  // The entry loop runs to count - 5 and the joystick loop to joystickCount - 1: counts
  // past the record's twelve entries or the eight joystick numbers would read beyond it.
  if (c.count < 0 || c.count > 12 || c.joystickCount < 0 || c.joystickCount > kMaxJoysticks) {
    out = DefaultKeyConfig();
    return false;
  }
  out = c;
  return true;
}

KEYCONFIGDATA LoadKeyConfig(const std::filesystem::path& projectRoot) {
  auto path = ResolveProjectPath(projectRoot, kKeyConfigPath);
  if (!path) return DefaultKeyConfig();
  FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return DefaultKeyConfig();
  uint8_t bytes[sizeof(KEYCONFIGDATA)];
  size_t got = std::fread(bytes, 1, sizeof(bytes), f);
  std::fclose(f);
  KEYCONFIGDATA c;
  if (!KeyConfigFromBytes(bytes, got, c)) {
    KEYCONFIGDATA raw{};
    std::memcpy(&raw, bytes, std::min(got, sizeof(raw)));
    WriteReport("KeyConfig.dat is damaged (count %d, joysticks %d): the default keys apply", raw.count,
                raw.joystickCount);
  }
  return c;
}

std::string KeyConfigBytes(const KEYCONFIGDATA& config) {
  std::string bytes(sizeof(KEYCONFIGDATA), '\0');
  std::memcpy(bytes.data(), &config, sizeof(KEYCONFIGDATA));
  return bytes;
}

std::filesystem::path KeyConfigFile(const std::filesystem::path& projectRoot) {
  if (auto existing = ResolveProjectPath(projectRoot, kKeyConfigPath)) return *existing;
  if (auto fresh = ResolveProjectPathForWrite(projectRoot, kKeyConfigPath)) return *fresh;
  return projectRoot / "user_data" / "KeyConfig.dat";
}

bool SaveKeyConfig(const std::filesystem::path& projectRoot, const KEYCONFIGDATA& config) {
  const std::filesystem::path file = KeyConfigFile(projectRoot);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return WriteFileAtomically(file, KeyConfigBytes(config));
}
