/*
 * Steps a menu scene: Init runs once, phase 0 calls Enter, phase n calls table entry n-1, and a
 * phase past the table calls Leave.
 */
#include "scenes/scene.h"

#include <exception>
#include <string>

#include "scenes/scene_manager.h"
#include "base/report.h"

int cScene::Frame() {
  m_Manager.ApplyMenuInput(ButtonMask());
  if (m_nPhase == -1) {
    try {
      Init();
    } catch (const std::exception& e) {
      DebugLogAndClose(e.what());
      WriteReportText(e.what());
      // A failed Init leaves the phase at -1, so the next frame tries Init again.
      return 0;
    } catch (const char* text) {
      DebugLogAndClose(text ? text : "");
      WriteReportText(text ? text : "");
      return 0;
    }
    m_nPhase = 0;
  }
  if (m_nPhase == 0) return Enter();
  if (m_Phases.empty() || m_nPhase >= static_cast<int>(m_Phases.size()) + 1) return Leave();
  return m_Phases[static_cast<size_t>(m_nPhase - 1)]();
}
