#include "data/key_config.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <optional>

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

namespace {
// "KeyConfig.dat" in the player's folder, matched without regard to case (a folder copied
// from Windows may spell it otherwise); empty when there is none.
std::filesystem::path FindInUserData(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path exact = dir / "KeyConfig.dat";
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (name == "keyconfig.dat" && it->is_regular_file(ec)) return it->path();
  }
  return {};
}
}  // namespace

KEYCONFIGDATA LoadKeyConfig(const std::filesystem::path& projectRoot) {
  // The player's folder first (--user-data, or the folder used for a read-only game), the
  // project's own user_data after it: a configuration shipped with the game still counts.
  std::optional<std::filesystem::path> path;
  if (std::filesystem::path mine = FindInUserData(UserDataDir(projectRoot)); !mine.empty()) path = mine;
  if (!path) path = ResolveProjectPath(projectRoot, kKeyConfigPath);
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
  const std::filesystem::path dir = UserDataDir(projectRoot);
  if (std::filesystem::path mine = FindInUserData(dir); !mine.empty()) return mine;
  return dir / "KeyConfig.dat";
}

bool SaveKeyConfig(const std::filesystem::path& projectRoot, const KEYCONFIGDATA& config) {
  const std::filesystem::path file = KeyConfigFile(projectRoot);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return WriteFileAtomically(file, KeyConfigBytes(config));
}
