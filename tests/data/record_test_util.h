#pragma once
#include <cstring>
#include <string>

#include "data/data_record.h"

namespace testing_support {

// A whole file as a program of `version` wrote it: its layout, the same member values.
inline std::string FileAsVersion(cDataRecord& rec, int version) { return rec.SaveBytes(version); }

inline std::string I32Bytes(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

}  // namespace testing_support
