/*
 * Converts records to and from JSON by walking the layout each record declares: fixed fields,
 * strings and extras. Shift-JIS text appears as UTF-8, and integers are range-checked for their
 * stored width. Doubles that are not finite travel as hex bit strings, so they survive a round
 * trip. FromJson fills members key by key, leaves members the object does not name as they were,
 * rejects unknown keys and limits nesting depth per thread.
 */
#include "data/data_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/report.h"
#include "base/text_codec.h"

Json SjisJson(std::string_view sjis) { return Json(SjisToUtf8(sjis)); }

bool JsonToSjis(const Json& j, std::string& out, std::string& err, const char* what) {
  if (!j.is_string()) {
    err = std::string(what) + ": expected a string";
    return false;
  }
  out = Utf8ToSjis(j.get_ref<const std::string&>());
  return true;
}

bool JsonToNum(void* p, eNum kind, const Json& j, std::string& err) {
  if (!j.is_number_integer()) {
    err = "expected an integer";
    return false;
  }
  // Unsigned values past the int64 range are held at INT64_MAX, so they fail the range check below
  // instead of wrapping.
  int64_t v = j.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), INT64_MAX))
                                     : j.get<int64_t>();
  int64_t lo = 0, hi = 0;
  switch (kind) {
    case eNum::I32: lo = INT32_MIN; hi = INT32_MAX; break;
    case eNum::U32: lo = 0; hi = UINT32_MAX; break;
    case eNum::I16: lo = INT16_MIN; hi = INT16_MAX; break;
    case eNum::U16: lo = 0; hi = UINT16_MAX; break;
    case eNum::I8: lo = INT8_MIN; hi = INT8_MAX; break;
    // Text fields are checked as bytes, 0 to 255.
    case eNum::U8: case eNum::Text: lo = 0; hi = UINT8_MAX; break;
    case eNum::F64: err = "not an integer member"; return false;
  }
  // For example, 70000 for an I16 member gives "value 70000 is out of range" and writes nothing.
  if (v < lo || v > hi) {
    err = Format("value %lld is out of range", static_cast<long long>(v));
    return false;
  }
  switch (kind) {
    // Signed and unsigned kinds share one store: -1 as I32 and 4294967295 as U32 write the same
    // four bytes.
    case eNum::I32: case eNum::U32: { uint32_t u = static_cast<uint32_t>(v); std::memcpy(p, &u, 4); break; }
    case eNum::I16: case eNum::U16: { uint16_t u = static_cast<uint16_t>(v); std::memcpy(p, &u, 2); break; }
    default: { uint8_t u = static_cast<uint8_t>(v); std::memcpy(p, &u, 1); break; }
  }
  return true;
}

namespace {
int64_t LoadNum(const void* p, eNum kind) {
  switch (kind) {
    // memcpy reads the bytes without requiring the field to be aligned.
    case eNum::I32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case eNum::U32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case eNum::I16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case eNum::U16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case eNum::I8: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case eNum::U8:
    case eNum::Text: { uint8_t v; std::memcpy(&v, p, 1); return v; }
    case eNum::F64: break;
  }
  return 0;
}

Json F64ToJson(const char* p) {
  double d;
  std::memcpy(&d, p, 8);
  if (std::isfinite(d)) return Json(d);
  uint64_t bits;
  std::memcpy(&bits, p, 8);
  // NaN and infinities keep their exact bits as "0x" plus sixteen hex digits, which F64FromJson
  // reads back.
  return Json(Format("0x%016llx", static_cast<unsigned long long>(bits)));
}

bool F64FromJson(char* p, const Json& j, std::string& err) {
  if (j.is_number()) {
    double d = j.get<double>();
    std::memcpy(p, &d, 8);
    return true;
  }
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    // Only the 18-character form that F64ToJson writes is accepted as a string.
    if (s.size() == 18 && s[0] == '0' && s[1] == 'x' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
      uint64_t bits = std::stoull(s.substr(2), nullptr, 16);
      std::memcpy(p, &bits, 8);
      return true;
    }
  }
  err = "expected a number";
  return false;
}

Json FieldToJson(const cFieldDesc& f, const char* base) {
  if (f.kind == eNum::F64) {
    if (f.count == 1) return F64ToJson(base);
    Json a = Json::array();
    for (int i = 0; i < f.count; ++i) a.push_back(F64ToJson(base + i * 8));
    return a;
  }
  if (f.kind == eNum::Text) {
    // A text field shows as a string only when every byte after its first NUL is zero. Eight bytes
    // of "ab" then six zeros give "ab", but a non-zero byte after the NUL makes it an array of
    // byte values, so nothing is lost.
    size_t n = strnlen(base, static_cast<size_t>(f.count));
    bool padded = true;
    for (size_t i = n; i < static_cast<size_t>(f.count); ++i) padded = padded && base[i] == 0;
    if (padded) return SjisJson(std::string_view(base, n));
  }
  if (f.count == 1 && f.kind != eNum::Text) return Json(LoadNum(base, f.kind));
  Json a = Json::array();
  for (int i = 0; i < f.count; ++i) a.push_back(LoadNum(base + i * f.elemSize, f.kind));
  return a;
}

bool FieldFromJson(const cFieldDesc& f, char* base, const Json& j, std::string& err) {
  if (f.kind == eNum::F64) {
    if (f.count == 1) return F64FromJson(base, j, err);
    if (!j.is_array() || j.size() != static_cast<size_t>(f.count)) {
      err = Format("expected an array of %d numbers", f.count);
      return false;
    }
    std::vector<char> tmp(static_cast<size_t>(f.count) * 8);
    for (int i = 0; i < f.count; ++i)
      if (!F64FromJson(tmp.data() + i * 8, j[static_cast<size_t>(i)], err)) return false;
    std::memcpy(base, tmp.data(), tmp.size());
    return true;
  }
  // A Text field takes either a string that fits in count bytes, zero-filled after it, or an array
  // of count byte values.
  if (f.kind == eNum::Text && j.is_string()) {
    std::string s = Utf8ToSjis(j.get_ref<const std::string&>());
    if (s.size() > static_cast<size_t>(f.count)) {
      err = Format("text longer than %d bytes", f.count);
      return false;
    }
    std::memset(base, 0, static_cast<size_t>(f.count));
    std::memcpy(base, s.data(), s.size());
    return true;
  }
  if (f.count == 1 && f.kind != eNum::Text) return JsonToNum(base, f.kind, j, err);
  if (!j.is_array() || j.size() != static_cast<size_t>(f.count)) {
    err = Format("expected an array of %d integers", f.count);
    return false;
  }
  // Check everything before changing anything.
  std::vector<char> tmp(static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize));
  for (int i = 0; i < f.count; ++i)
    if (!JsonToNum(tmp.data() + i * f.elemSize, f.kind, j[static_cast<size_t>(i)], err)) return false;
  std::memcpy(base, tmp.data(), tmp.size());
  return true;
}

int& JsonDepth() {
  // Counts the FromJson calls active on this thread, so nested records share one limit without
  // passing a depth along.
  static thread_local int depth = 0;
  return depth;
}
}  // namespace

void cDataRecord::ToJson(Json& out) {
  // Uses the current program version's layout, so every member that version knows is written.
  cLayoutScope scope(*this, kProgramVersion);
  const cRecordLayout& L = scope.layout();
  out = Json::object();
  for (const cFieldDesc& f : L.fields) out[f.name] = FieldToJson(f, scope.At<const char>(f.offset));
  for (const cStringDesc& s : L.strings) out[s.name] = SjisJson(*scope.At<std::string>(s.offset));
  for (const cExtraDesc& e : L.extras) {
    Json j;
    e.ops->toJson(scope.At(e.offset), j);
    out[e.name] = std::move(j);
  }
}

bool cDataRecord::FromJson(const Json& in, std::string& err) {
  if (!in.is_object()) {
    err = "expected an object";
    return false;
  }
  struct DepthGuard {
    DepthGuard() { ++JsonDepth(); }
    ~DepthGuard() { --JsonDepth(); }
  } guard;
  // The guard counts this call before the check, so the outermost record is depth 1, and the count
  // drops again on every return.
  if (JsonDepth() > cRecordReader::kMaxDepth) {
    err = "records nested too deeply";
    return false;
  }
  cLayoutScope scope(*this, kProgramVersion);
  const cRecordLayout& L = scope.layout();
  // Keys are matched against fields, then strings, then extras. A failing key stops the walk, and
  // members set by earlier keys keep their new values.
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    bool known = false;
    for (const cFieldDesc& f : L.fields)
      if (key == f.name) {
        known = true;
        if (!FieldFromJson(f, scope.At<char>(f.offset), *it, err)) {
          err = key + ": " + err;
          return false;
        }
        break;
      }
    if (known) continue;
    for (const cStringDesc& s : L.strings)
      if (key == s.name) {
        known = true;
        if (!JsonToSjis(*it, *scope.At<std::string>(s.offset), err, key.c_str())) return false;
        break;
      }
    if (known) continue;
    for (const cExtraDesc& e : L.extras)
      if (key == e.name) {
        known = true;
        if (!e.ops->fromJson(scope.At(e.offset), *it, err)) {
          // An error that already begins with "[" is joined without ": ".
          err = key + (err.starts_with("[") ? "" : ": ") + err;
          return false;
        }
        break;
      }
    // Unknown keys are refused rather than skipped, so a misspelt member is never silently
    // ignored.
    if (!known) {
      err = "unknown member \"" + key + "\"";
      return false;
    }
  }
  return true;
}
