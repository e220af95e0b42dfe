#include "test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testing_support {
namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  m_Path = fs::temp_directory_path() /
           (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  fs::remove_all(m_Path);
  fs::create_directories(m_Path);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(m_Path, ec);
}

void ScratchDir::Write(const std::string& rel, const std::string& bytes) const {
  fs::path p = m_Path / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& rel) const {
  std::ifstream in(m_Path / rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

HeadlessEnv::HeadlessEnv() : m_Dir("env") {
  SetCurrentPlatform(&m_Platform);
  InitReport(m_Dir.path().string());
  ResetCloseRequest();
}

HeadlessEnv::~HeadlessEnv() {
  SetCurrentPlatform(nullptr);
  ResetCloseRequest();
}

std::string HeadlessEnv::ReportText() const { return m_Dir.Read(kReportFileName); }

std::string TestData(const std::string& rel) { return std::string(VESSORIN_SOURCE_DIR) + "/tests/data/" + rel; }

}  // namespace testing_support

// Fontconfig keeps its configuration for the life of the process and frees it only in
// FcFini, which nothing may call while other threads might still match fonts; the leak
// checker of the sanitizer builds reports that as lost. It is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
