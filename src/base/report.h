#pragma once
// The run's report file and the switched-off debug channel.
//
// Every line is appended by opening, writing and closing the file, so the report is
// complete up to the last line even when the process dies. A mutex keeps lines whole
// when both threads write at once.
//
// Encoding: the report is UTF-8. Texts that come from game data are Shift-JIS in memory
// and are converted (SjisToUtf8) before they are put into a report line.
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define VSN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VSN_PRINTF(fmt, args)
#endif

constexpr const char* kReportFileName = "Report_Game.txt";
constexpr const char* kDebugLogFileName = "EC_Game.txt";
constexpr const char* kAppVersion = "772";

// Creates or truncates the report in `folder` (the project folder). False when the file
// cannot be created.
bool InitReport(const std::string& folder);
// Where the report lives now ("" before InitReport).
std::string ReportPath();

// Formatted report line; "\n" is appended. Formats are literals of this program only:
// a text that comes from data goes through WriteReportText.
bool WriteReport(const char* format, ...) VSN_PRINTF(1, 2);
// A text already formatted, written literally (percent signs included).
bool WriteReportText(std::string_view text);
// Report line that also goes to the debug log.
bool WriteReportDbg(const char* format, ...) VSN_PRINTF(1, 2);
// As WriteReportDbg, then shows the text in an error box.
bool WriteReportBox(const char* format, ...) VSN_PRINTF(1, 2);

// The debug channel ("EC_Game.txt"). Start-up switches it off; lines are then dropped.
void SetDebugLog(bool on);
bool DebugLogOn();
void DebugLog(const char* format, ...) VSN_PRINTF(1, 2);
void DebugLogText(std::string_view text);
// Debug line, then a close request: how texts thrown by scene code end the program.
void DebugLogAndClose(std::string_view text);
// An error box only while the debug log is on.
void DebugBox(std::string_view text);

// Message boxes. Captions and texts are UTF-8 here; the platform layer installs the
// handler that shows them (none installed: the box is dropped, the report line stays).
using MessageBoxHandler = std::function<void(std::string_view text, std::string_view caption)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(std::string_view text, std::string_view caption);
void ErrorBox(std::string_view text);
// "メモリが不足しています！" and a close request.
void OutOfMemoryExit();

// The close request (WM_CLOSE to the main window in the original). Any thread may post
// it; the frame loop and the main loop poll it and shut down in order.
void PostCloseRequest();
bool CloseRequested();
void ResetCloseRequest();

std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) VSN_PRINTF(1, 2);
