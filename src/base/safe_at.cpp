/*
 * Writes one bad-index line to the debug log and the report, then posts a close request.
 */
#include "base/safe_at.h"

#include "base/report.h"

void ReportSafeAtError(bool isList, long long index, long long size, long long elemSize) {
  std::string line = Format(isList ? "err L[%d] ( %d , %d )" : "err V[%d] ( %d , %d )", static_cast<int>(index),
                            static_cast<int>(size), static_cast<int>(elemSize));
  DebugLogText(line);
  WriteReportText(line);
  PostCloseRequest();
}
