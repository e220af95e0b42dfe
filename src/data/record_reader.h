#pragma once
// Reading the bytes of a record file held in memory, with every read bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Carriage returns (byte 13) are removed from every string read as text (ReadText).
// Start-up turns it on before any data file is read and nothing turns it off, so it
// starts on here.
extern bool g_bStripCR;

// Every read checks the bytes left; the first failure sticks (later reads fail too) and
// keeps its message and offset. Counts and lengths read from the data are checked
// against the bytes left before anyone allocates for them.
class cRecordReader {
 public:
  static constexpr int kMaxDepth = 64;
  cRecordReader(const void* data, size_t size, int32_t version) :
      m_pBegin(static_cast<const uint8_t*>(data)), m_pCur(m_pBegin), m_pEnd(m_pBegin + size), m_nVersion(version) {}
  int32_t Version() const { return m_nVersion; }
  size_t Offset() const { return static_cast<size_t>(m_pCur - m_pBegin); }
  // Bytes left to read; none once a read has failed, so that every later read fails
  // on its own bounds check.
  size_t Left() const { return static_cast<size_t>(m_pEnd - m_pCur); }
  bool Failed() const { return m_bFailed; }
  bool AtEnd() const { return !m_bFailed && m_pCur == m_pEnd; }
  const std::string& Error() const { return m_Error; }

  bool ReadBytes(void* out, size_t n) {
    if (n > Left() || (n == 0 && m_bFailed)) return Short(n);
    if (n) std::memcpy(out, m_pCur, n);
    m_pCur += n;
    return true;
  }
  bool Skip(size_t n) {
    if (n > Left() || (n == 0 && m_bFailed)) return Short(n);
    m_pCur += n;
    return true;
  }
  // Where the next read starts; Left() bytes can be read there (and then skipped).
  const uint8_t* Cursor() const { return m_pCur; }
  bool ReadI32(int32_t& v) { return ReadBytes(&v, 4); }
  bool ReadI16(int16_t& v) { return ReadBytes(&v, 2); }
  bool ReadU32(uint32_t& v) { return ReadBytes(&v, 4); }
  // Reads an element count and checks that `count` elements of at least `minBytes`
  // each can still be in the file. Negative or too large: failure.
  bool ReadCount(int32_t& count, size_t minBytes) {
    int32_t n = 0;
    if (!ReadI32(n)) return false;
    if (n < 0 || (minBytes && static_cast<uint64_t>(n) * minBytes > Left())) return BadCount(n);
    count = n;
    return true;
  }
  // A string as records store it: int32 length including the NUL (1 = empty). The
  // text ends at its first NUL.
  bool ReadString(std::string& out);
  // The same, with carriage returns removed when g_bStripCR is on.
  bool ReadText(std::string& out) {
    if (!ReadString(out)) return false;
    if (g_bStripCR && out.find('\r') != std::string::npos) std::erase(out, '\r');
    return true;
  }
  bool Fail(const std::string& message);

  // Nesting guard for nested records.
  bool Enter() {
    if (m_nDepth >= kMaxDepth) return Fail("records nested too deeply");
    ++m_nDepth;
    return true;
  }
  void Leave() { --m_nDepth; }

 private:
  bool Short(size_t n);  // the failure of a read of n bytes
  bool BadCount(int32_t n);
  const uint8_t* m_pBegin;
  const uint8_t* m_pCur;
  const uint8_t* m_pEnd;  // the end of the bytes; brought to the cursor when a read fails
  int32_t m_nVersion;
  int m_nDepth = 0;
  bool m_bFailed = false;
  std::string m_Error;
};
