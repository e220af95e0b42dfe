#pragma once
#include <cstdint>
#include <string>

// Machine lines of the report, from Linux sources: OS, CPU, memory, free disk space.
void ReportSystem();
// Display lines: mode and colour depth, then what the back end can say (video driver).
void ReportDisplay(bool windowMode, int bpp, const std::string& videoDriver, const std::string& backEnd);

// "HD Free" keeps the original's 31-bit ceiling: larger amounts report 2147483647 bytes.
uint64_t ClampDiskFree(uint64_t bytes);
