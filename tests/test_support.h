#pragma once
// Shared helpers for tests: scratch folders and a headless platform set as current.
#include <filesystem>
#include <memory>
#include <string>

#include "base/report.h"
#include "platform/platform.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed when the object dies.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "vsn");
  ~ScratchDir();
  const std::filesystem::path& path() const { return m_Path; }
  std::filesystem::path operator/(const std::string& rel) const { return m_Path / rel; }
  void Write(const std::string& rel, const std::string& bytes) const;
  std::string Read(const std::string& rel) const;

 private:
  std::filesystem::path m_Path;
};

// Makes a headless platform current and points the report into a scratch folder.
class HeadlessEnv {
 public:
  HeadlessEnv();
  ~HeadlessEnv();
  cHeadlessPlatform& platform() { return m_Platform; }
  std::string ReportText() const;
  const ScratchDir& dir() const { return m_Dir; }

 private:
  ScratchDir m_Dir;
  cHeadlessPlatform m_Platform;
};

// A file of the test data kept in the repository (tests/data/), by its path below that folder.
std::string TestData(const std::string& rel);

}  // namespace testing_support
