#pragma once
// Where the player's files go, and the one-copy-per-project rule that guards them.
#include <filesystem>
#include <string>

// The player's folder: `chosen` when given (--user-data); otherwise "user_data" of the
// project when it can be written, else "<XDG data home>/vessorin/<project folder name>"
// (a report line says so, or `note` gets it when given: the choice comes before the
// report exists). The folder is made when missing.
std::filesystem::path ChooseUserDataDir(const std::filesystem::path& projectDir, const std::filesystem::path& chosen,
                                        std::string* note = nullptr);

// An advisory lock (flock) on "vessorin.lock" in the player's folder: one running copy
// per project. The lock is held until the object dies; nothing ever ends another process.
class cInstanceLock {
 public:
  cInstanceLock() = default;
  ~cInstanceLock();
  cInstanceLock(const cInstanceLock&) = delete;
  cInstanceLock& operator=(const cInstanceLock&) = delete;
  // True when this copy now holds the lock; false when another copy holds it (`busy`)
  // or the lock file cannot be made.
  bool Acquire(const std::filesystem::path& userDataDir, bool& busy);
  bool Held() const { return m_nFd >= 0; }

 private:
  int m_nFd = -1;
};

// The second-copy message.
extern const char* const kSecondCopyText;
extern const char* const kSecondCopyCaption;
