/*
 * Out-of-line parts of cRecordReader: building the failure message and reading length-prefixed
 * strings through the same bounds-checked cursor.
 */
#include "data/record_reader.h"

#include "base/report.h"

bool g_bStripCR = true;

// Only the first failure is recorded. Its message gets the offset of the failing read, and the end
// is moved to the cursor so that Left() is 0 from then on.
bool cRecordReader::Fail(const std::string& message) {
  if (!m_bFailed) {
    m_bFailed = true;
    m_Error = message + Format(" (byte %zu)", Offset());
    m_pEnd = m_pCur;
  }
  return false;
}

bool cRecordReader::Short(size_t n) {
  if (m_bFailed) return false;
  return Fail(Format("data ends early: %zu bytes needed, %zu left", n, Left()));
}

bool cRecordReader::BadCount(int32_t n) {
  if (n < 0) return Fail(Format("negative count %d", n));
  return Fail(Format("count %d does not fit in the %zu bytes left", n, Left()));
}

bool cRecordReader::ReadString(std::string& out) {
  int32_t len = 0;
  if (!ReadI32(len)) return false;
  if (len < 0) return Fail(Format("negative string length %d", len));
  if (len <= 1) {
    // 1 is the empty text; a 1 is never followed by bytes. 0 is not written by anyone.
    out.clear();
    return true;
  }
  if (static_cast<size_t>(len) > Left())
    return Fail(Format("string length %d does not fit in the %zu bytes left", len, Left()));
  const char* p = reinterpret_cast<const char*>(m_pCur);
  // The cursor moves the full length even when a NUL cuts the text short: length 4 over "ab\0\0"
  // gives "ab".
  out.assign(p, strnlen(p, static_cast<size_t>(len)));
  m_pCur += len;
  return true;
}
