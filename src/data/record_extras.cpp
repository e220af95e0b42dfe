// The built-in kinds of extras: loose integers, lists of numbers and strings.
#include "data/data_record.h"

namespace {
// Stores one integer as its raw bytes, with no count before it. FromJson picks the range from the
// size, so only 4-byte and 2-byte types fit, as used by AddRawI32 and AddRawI16.
template <class T>
struct RawOps {
  static bool Read(void* a, cRecordReader& in) { return in.ReadBytes(a, sizeof(T)); }
  static void Write(void* a, cRecordWriter& out) { out.WriteBytes(a, sizeof(T)); }
  static void ToJson(void* a, Json& out) { out = *static_cast<T*>(a); }
  static bool FromJson(void* a, const Json& in, std::string& err) {
    return JsonToNum(a, sizeof(T) == 4 ? eNum::I32 : eNum::I16, in, err);
  }
  static void Copy(void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};

// Stores a vector of numbers as an int32 count followed by the elements' raw bytes; kKind sets the
// range that JSON values must fit.
template <class T, eNum kKind>
struct NumArrayOps {
  static bool Read(void* a, cRecordReader& in) {
    auto& v = *static_cast<std::vector<T>*>(a);
    int32_t n = 0;
    // The count is read with the element size; on failure the vector is left untouched.
    if (!in.ReadCount(n, sizeof(T))) return false;
    v.resize(static_cast<size_t>(n));
    // The vector is resized before its bytes are read, so a failed read still changes its size.
    return in.ReadBytes(v.data(), v.size() * sizeof(T));
  }
  static void Write(void* a, cRecordWriter& out) {
    auto& v = *static_cast<std::vector<T>*>(a);
    out.WriteI32(static_cast<int32_t>(v.size()));
    out.WriteBytes(v.data(), v.size() * sizeof(T));
  }
  static void ToJson(void* a, Json& out) {
    out = Json::array();
    for (T x : *static_cast<std::vector<T>*>(a)) out.push_back(static_cast<int64_t>(x));
  }
  static bool FromJson(void* a, const Json& in, std::string& err) {
    if (!in.is_array()) {
      err = "expected an array of integers";
      return false;
    }
    // Converted into a new vector so the target changes only when every element fits: [1, 70000]
    // for int16 leaves it as it was.
    std::vector<T> v(in.size());
    for (size_t i = 0; i < in.size(); ++i)
      if (!JsonToNum(&v[i], kKind, in[i], err)) return false;
    *static_cast<std::vector<T>*>(a) = std::move(v);
    return true;
  }
  static void Copy(void* d, const void* s) {
    *static_cast<std::vector<T>*>(d) = *static_cast<const std::vector<T>*>(s);
  }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};

struct StringArrayOps {
  static bool Read(void* a, cRecordReader& in) {
    auto& v = *static_cast<std::vector<std::string>*>(a);
    int32_t n = 0;
    if (!in.ReadCount(n, 4)) return false;
    // If a string fails to read, the earlier ones are already read and the rest stay empty.
    v.assign(static_cast<size_t>(n), std::string());
    for (auto& s : v)
      if (!in.ReadText(s)) return false;
    return true;
  }
  static void Write(void* a, cRecordWriter& out) {
    auto& v = *static_cast<std::vector<std::string>*>(a);
    out.WriteI32(static_cast<int32_t>(v.size()));
    for (auto& s : v) {
      // Each string is cut at its first NUL in the record itself, not only in the output.
      size_t nul = s.find('\0');
      if (nul != std::string::npos) s.resize(nul);
      out.WriteString(s);
    }
  }
  // Each Shift-JIS string appears in JSON as UTF-8.
  static void ToJson(void* a, Json& out) {
    out = Json::array();
    for (const auto& s : *static_cast<std::vector<std::string>*>(a)) out.push_back(SjisJson(s));
  }
  static bool FromJson(void* a, const Json& in, std::string& err) {
    if (!in.is_array()) {
      err = "expected an array of strings";
      return false;
    }
    std::vector<std::string> v(in.size());
    for (size_t i = 0; i < in.size(); ++i)
      if (!JsonToSjis(in[i], v[i], err, "element")) return false;
    *static_cast<std::vector<std::string>*>(a) = std::move(v);
    return true;
  }
  static void Copy(void* d, const void* s) {
    *static_cast<std::vector<std::string>*>(d) = *static_cast<const std::vector<std::string>*>(s);
  }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};

// Uses the same stored form as a byte vector: an int32 count, then the bytes.
struct ByteRowOps {
  static bool Read(void* a, cRecordReader& in) {
    auto& v = *static_cast<cByteRow*>(a);
    int32_t n = 0;
    if (!in.ReadCount(n, 1)) return false;
    v.resize(static_cast<size_t>(n));
    return in.ReadBytes(v.data(), v.size());
  }
  static void Write(void* a, cRecordWriter& out) {
    auto& v = *static_cast<cByteRow*>(a);
    out.WriteI32(static_cast<int32_t>(v.size()));
    out.WriteBytes(v.data(), v.size());
  }
  static void ToJson(void* a, Json& out) {
    out = Json::array();
    for (uint8_t x : *static_cast<cByteRow*>(a)) out.push_back(static_cast<int64_t>(x));
  }
  static bool FromJson(void* a, const Json& in, std::string& err) {
    std::vector<uint8_t> v;
    // The conversion is shared with the byte vector, so every element must be 0 to 255.
    if (!NumArrayOps<uint8_t, eNum::U8>::FromJson(&v, in, err)) return false;
    static_cast<cByteRow*>(a)->assign(v.data(), v.size());
    return true;
  }
  static void Copy(void* d, const void* s) { *static_cast<cByteRow*>(d) = *static_cast<const cByteRow*>(s); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};
}  // namespace

// Both AddByteArray overloads write the same form in files and in JSON, so a member can switch
// between cByteRow and a byte vector without changing either.
void cDataRecord::AddByteArray(const char* name, cByteRow* v) { AddExtra(name, v, &ByteRowOps::kOps); }
void cDataRecord::AddRawI32(const char* name, int32_t* p) { AddExtra(name, p, &RawOps<int32_t>::kOps); }
void cDataRecord::AddRawI16(const char* name, int16_t* p) { AddExtra(name, p, &RawOps<int16_t>::kOps); }
void cDataRecord::AddByteArray(const char* name, std::vector<uint8_t>* v) {
  AddExtra(name, v, &NumArrayOps<uint8_t, eNum::U8>::kOps);
}
void cDataRecord::AddI32Array(const char* name, std::vector<int32_t>* v) {
  AddExtra(name, v, &NumArrayOps<int32_t, eNum::I32>::kOps);
}
void cDataRecord::AddI16Array(const char* name, std::vector<int16_t>* v) {
  AddExtra(name, v, &NumArrayOps<int16_t, eNum::I16>::kOps);
}
void cDataRecord::AddStringArray(const char* name, std::vector<std::string>* v) {
  AddExtra(name, v, &StringArrayOps::kOps);
}
