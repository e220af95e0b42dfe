/*
 * Keeps the report file, the debug log and the close request as file-wide state behind one mutex.
 * Every write path formats first, then appends a whole line under the lock; InitReport decides
 * both file paths and restarts the debug log's truncation. Message boxes go through a handler
 * installed from outside, and the close request is an atomic flag any thread can set.
 */
#include "base/report.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>


namespace {
std::mutex g_ReportMutex;
std::string g_ReportPath;
// Until InitReport runs, the debug log is a bare file name, relative to the working directory.
std::string g_DebugPath = kDebugLogFileName;
bool g_DebugOn = false;
bool g_DebugStarted = false;
// Atomic so posting and polling need no mutex from any thread.
std::atomic<bool> g_CloseRequested{false};
MessageBoxHandler g_MessageBox;

bool AppendLine(const std::string& path, std::string_view text) {
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Each step runs even after an earlier failure, so the file is always closed and any failed step
  // yields false.
  ok = std::fputc('\n', f) != EOF && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void DebugWrite(std::string_view text) {
  if (!g_DebugOn) return;
  std::lock_guard<std::mutex> lock(g_ReportMutex);
  // The first debug line of a run truncates the file.
  if (!g_DebugStarted) {
    // InitReport clears this flag, so a new report also restarts the debug log.
    g_DebugStarted = true;
    if (FILE* f = std::fopen(g_DebugPath.c_str(), "wb")) std::fclose(f);
  }
  AppendLine(g_DebugPath, text);
}
}  // namespace

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The size probe consumes its own copy, because the list given by the caller can be walked only
  // once.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A format error and an empty result both give an empty string.
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  // The size passed counts the terminator that vsnprintf writes after the n characters.
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return s;
}

bool InitReport(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_ReportMutex);
  std::filesystem::path p = std::filesystem::path(folder.empty() ? "." : folder) / kReportFileName;
  std::error_code ec;
  // An absolute path keeps both files in place if the working directory changes later; on error
  // the relative path is kept.
  auto abs = std::filesystem::absolute(p, ec);
  g_ReportPath = (ec ? p : abs).string();
  g_DebugPath = ((ec ? p : abs).parent_path() / kDebugLogFileName).string();
  g_DebugStarted = false;
  FILE* f = std::fopen(g_ReportPath.c_str(), "wb");
  if (!f) {
    // With no path, every later AppendLine returns false instead of writing elsewhere.
    g_ReportPath.clear();
    return false;
  }
  return std::fclose(f) == 0;
}

std::string ReportPath() {
  std::lock_guard<std::mutex> lock(g_ReportMutex);
  return g_ReportPath;
}

bool WriteReportText(std::string_view text) {
  std::lock_guard<std::mutex> lock(g_ReportMutex);
  return AppendLine(g_ReportPath, text);
}

bool WriteReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return WriteReportText(s);
}

bool WriteReportDbg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  DebugWrite(s);
  return WriteReportText(s);
}

bool WriteReportBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  DebugWrite(s);
  // The line is written to both files before the box is shown.
  bool ok = WriteReportText(s);
  ErrorBox(s);
  return ok;
}

void SetDebugLog(bool on) { g_DebugOn = on; }
bool DebugLogOn() { return g_DebugOn; }

void DebugLog(const char* format, ...) {
  if (!g_DebugOn) return;
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  DebugWrite(s);
}

void DebugLogText(std::string_view text) { DebugWrite(text); }

void DebugLogAndClose(std::string_view text) {
  DebugWrite(text);
  PostCloseRequest();
}

void DebugBox(std::string_view text) {
  if (g_DebugOn) ErrorBox(text);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_ReportMutex);
  g_MessageBox = std::move(handler);
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  MessageBoxHandler show;
  {
    std::lock_guard<std::mutex> lock(g_ReportMutex);
    // The handler is copied under the lock and called outside it, so a handler that writes a
    // report line does not deadlock on the mutex.
    show = g_MessageBox;
  }
  if (show) show(text, caption);
}

void ErrorBox(std::string_view text) { ShowMessageBox(text, "エラー"); }

void OutOfMemoryExit() {
  ErrorBox("メモリが不足しています！");
  PostCloseRequest();
}

void PostCloseRequest() { g_CloseRequested.store(true); }
bool CloseRequested() { return g_CloseRequested.load(); }
void ResetCloseRequest() { g_CloseRequested.store(false); }
