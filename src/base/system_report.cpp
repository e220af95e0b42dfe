/*
 * Writes a machine description into the report: the system from uname, the processor from cpuid on
 * x86 and from /proc/cpuinfo, memory from sysinfo and free disk space of the working directory
 * from statvfs. A query that fails leaves its field empty or zero, or skips the memory lines.
 * ReportDisplay only writes the display values its caller passes in.
 */
#include "base/system_report.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "base/report.h"

namespace {
std::string CpuVendor() {
#if defined(__x86_64__) || defined(__i386__)
  // The vendor string comes back in EBX, EDX, ECX, which is why the copies run b, d, c.
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    char v[13];
    std::memcpy(v, &b, 4);
    std::memcpy(v + 4, &d, 4);
    std::memcpy(v + 8, &c, 4);
    v[12] = 0;
    return v;
  }
#endif
  return "";
}

std::string CpuBrand() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned regs[12];
  // The brand leaves are read only when the highest extended leaf reaches them; each of the three
  // gives 16 of the 48 characters.
  if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
    for (unsigned i = 0; i < 3; ++i) __get_cpuid(0x80000002 + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
    char brand[49];
    std::memcpy(brand, regs, 48);
    brand[48] = 0;
    std::string s = brand;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
#endif
  return "";
}

// The original measured the clock with a one-second busy wait; the kernel already knows it.
int CpuMhz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // Takes the first "cpu MHz" line and drops the fraction; 0 when no such line exists.
    if (line.rfind("cpu MHz", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return static_cast<int>(std::stod(line.substr(colon + 1)));
    }
  }
  return 0;
}
}  // namespace

// Caps the free space at 2147483647 bytes: 10 GiB free is reported as 2048MB.
uint64_t ClampDiskFree(uint64_t bytes) { return bytes > 2147483647ull ? 2147483647ull : bytes; }

void ReportSystem() {
  utsname u{};
  std::string os;
  if (uname(&u) == 0) os = Format("%s %s PID %d Build %d", u.sysname, u.release, 0, 0);
  WriteReport("OS : %s\n", os.c_str());
  WriteReport("CPU : %s %s %d\n", CpuVendor().c_str(), CpuBrand().c_str(), CpuMhz());
  struct sysinfo si{};
  double mb = 1048576.0;
  if (sysinfo(&si) == 0) {
    // A mem_unit of 0 is treated as 1 byte per unit.
    double unit = si.mem_unit ? si.mem_unit : 1;
    WriteReport("Mem Total : %.3fMB\n", si.totalram * unit / mb);
    WriteReport("Mem Free : %3.fMB\n", si.freeram * unit / mb);
    WriteReport("Vir Total : %.3fMB\n", (si.totalram + si.totalswap) * unit / mb);
    WriteReport("Vir Free : %3.fMB\n", (si.freeram + si.freeswap) * unit / mb);
  }
  struct statvfs vfs{};
  uint64_t freeBytes = 0;
  // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize.
  if (statvfs(".", &vfs) == 0) freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  WriteReport("HD Free : %3.fMB\n", static_cast<double>(ClampDiskFree(freeBytes)) / mb);
}

void ReportDisplay(bool windowMode, int bpp, const std::string& videoDriver, const std::string& backEnd) {
  WriteReport(windowMode ? "Mode : Window\n" : "Mode : Fullscreen\n");
  WriteReport("Bpp : %d\n", bpp);
  WriteReport("Renderer : %s\n", backEnd.c_str());
  WriteReport("Video driver : %s\n", videoDriver.c_str());
}
