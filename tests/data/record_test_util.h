#pragma once
// Writes a record as an older program would have: the layout of `version`, the same
// member values. Lets tests make files of any version with our own code.
#include <cstring>
#include <string>

#include "data/data_record.h"

namespace testing_support {

inline void WriteRecordAsVersion(cDataRecord& rec, int version, cRecordWriter& out) {
  cRecordLayout L = rec.DescribeLayout(version);
  if (rec.StoresBasePart()) {
    out.WriteI32(static_cast<int32_t>(L.fields.size()));
    for (const auto& f : L.fields) out.WriteBytes(f.addr, static_cast<size_t>(f.count) * f.elemSize);
    out.WriteI32(static_cast<int32_t>(L.strings.size()));
    for (const auto& s : L.strings) out.WriteString(*s.addr);
  }
  for (const auto& e : L.extras) e.ops->write(e.addr, out);
}

// Whole file of `version` holding `rec` (nested records are written in the current
// layout unless the caller writes them itself).
inline std::string FileAsVersion(cDataRecord& rec, int version) {
  cRecordWriter out;
  out.WriteI32(version);
  WriteRecordAsVersion(rec, version, out);
  return out.Bytes();
}

inline std::string I32Bytes(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

}  // namespace testing_support
