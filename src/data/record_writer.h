#pragma once
// Writing record files: bytes appended in memory, written out in one go.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The format version of every file this program writes.
constexpr int32_t kProgramVersion = 772;

// Writing never fails. The layout written is that of Version(): always 772 in the
// program; tests make files of older versions with the same records.
class cRecordWriter {
 public:
  explicit cRecordWriter(int32_t version = kProgramVersion) : m_nVersion(version) {}
  int32_t Version() const { return m_nVersion; }
  void WriteBytes(const void* p, size_t n) { m_Bytes.append(static_cast<const char*>(p), n); }
  void WriteI32(int32_t v) { WriteBytes(&v, 4); }
  void WriteI16(int16_t v) { WriteBytes(&v, 2); }
  void WriteU32(uint32_t v) { WriteBytes(&v, 4); }
  // int32 length including the NUL, the bytes, the NUL; "" is the int32 1 alone. The
  // caller cuts `s` at its first NUL.
  void WriteString(std::string_view s) {
    WriteI32(static_cast<int32_t>(s.size() + 1));
    if (!s.empty()) {
      WriteBytes(s.data(), s.size());
      m_Bytes.push_back('\0');
    }
  }
  const std::string& Bytes() const { return m_Bytes; }
  std::string& Bytes() { return m_Bytes; }

 private:
  int32_t m_nVersion;
  std::string m_Bytes;
};
