/*
 * Wraps another video output and writes PNG copies of the pictures it composes. Each frame goes to
 * the inner output first, then is counted. Frames listed in the harness set are written to the
 * chosen folder. A key request, set through an atomic flag from any thread, writes the next
 * picture to the player's folder.
 */
#include "app/screenshot.h"

#include <cstdio>

#include "base/report.h"
#include "graphics/png.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

cScreenshotVideoOutput::cScreenshotVideoOutput(IVideoOutput& inner, std::set<int64_t> atFrames, fs::path dir,
                                               fs::path userDataDir)
    : m_Inner(inner), m_AtFrames(std::move(atFrames)), m_Dir(std::move(dir)), m_UserData(std::move(userDataDir)) {}

void cScreenshotVideoOutput::ComposeFrame(uint32_t* xrgb) {
  m_Inner.ComposeFrame(xrgb);
  // Counted before the check, so the first composed frame is number 1.
  ++m_nFrames;
  std::error_code ec;
  if (m_AtFrames.count(m_nFrames)) {
    fs::create_directories(m_Dir, ec);
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(m_nFrames));
    const fs::path p = m_Dir / name;
    if (WritePngFile(p, kScreenWidth, kScreenHeight, xrgb)) m_LastWritten = p;
    else WriteReportText("screenshot could not be written: " + p.string());
  }
  // exchange clears the flag as it reads it, so one request gives one file.
  if (m_bKeyShot.exchange(false)) {
    fs::create_directories(m_UserData, ec);
    // Takes the first missing name from ss0000 to ss9999. When all exist, nothing is written. A
    // failed write still ends the search.
    for (int n = 0; n < 10000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "ss%04d.png", n);
      const fs::path p = m_UserData / name;
      if (fs::exists(p, ec)) continue;
      if (WritePngFile(p, kScreenWidth, kScreenHeight, xrgb)) m_LastWritten = p;
      else WriteReportText("screenshot could not be written: " + p.string());
      break;
    }
  }
}
