/*
 * Decides where the player's files live and keeps a second copy from using the same folder.
 * ChooseUserDataDir prefers a folder given explicitly. Otherwise it uses the project's own folder
 * when a test write succeeds, and falls back to a per-project folder under the XDG data home.
 * cInstanceLock takes an exclusive non-blocking flock on a file in the chosen folder and keeps it
 * until the object is destroyed.
 */
#include "app/user_data.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "base/report.h"
#include "data/paths.h"

namespace fs = std::filesystem;

const char* const kSecondCopyText = "既に起動しています。\n同じゲームを二つ同時に動かすことはできません。";
const char* const kSecondCopyCaption = "二重起動";

namespace {
// Writability is proven by writing one byte to a probe file and then removing it.
bool Writable(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) return false;
  const fs::path probe = dir / ".vessorin-write-test";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out || !(out << 'x') || !out.flush()) return false;
  }
  fs::remove(probe, ec);
  return true;
}

fs::path XdgDataHome() {
  // A relative XDG_DATA_HOME is ignored. Without HOME, the system temporary folder is used.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share";
  return fs::temp_directory_path();
}
}  // namespace

fs::path ChooseUserDataDir(const fs::path& projectDir, const fs::path& chosen, std::string* note) {
  std::error_code ec;
  if (!chosen.empty()) {
    fs::create_directories(chosen, ec);
    // An explicit folder is made and made absolute, but not tested for writing.
    return fs::absolute(chosen, ec);
  }
  SetUserDataDir({});
  const fs::path own = UserDataDir(projectDir);
  if (Writable(own)) return own;
  fs::path name = fs::absolute(projectDir, ec).lexically_normal().filename();
  // A path ending in a slash has an empty file name. For example, "/games/demo/" falls back to its
  // parent's name, "demo".
  if (name.empty()) name = fs::absolute(projectDir, ec).lexically_normal().parent_path().filename();
  if (name.empty()) name = "project";
  const fs::path other = XdgDataHome() / "vessorin" / name;
  fs::create_directories(other, ec);
  const std::string line = "the project folder cannot be written; the player's files go to " + other.string();
  if (note) *note = line;
  else WriteReportText(line);
  return other;
}

cInstanceLock::~cInstanceLock() {
  if (m_nFd >= 0) {
    flock(m_nFd, LOCK_UN);
    close(m_nFd);
  }
}

bool cInstanceLock::Acquire(const fs::path& userDataDir, bool& busy) {
  busy = false;
  // A second call on a held lock succeeds without opening the file again.
  if (m_nFd >= 0) return true;
  std::error_code ec;
  fs::create_directories(userDataDir, ec);
  const fs::path file = userDataDir / "vessorin.lock";
  // O_CLOEXEC keeps the descriptor, and so the lock, out of programs started with exec.
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    WriteReportText("the lock file cannot be made: " + file.string());
    return false;
  }
  // LOCK_NB makes a held lock fail at once instead of waiting. The descriptor is closed so that
  // nothing stays open.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    busy = true;
    return false;
  }
  m_nFd = fd;
  return true;
}
