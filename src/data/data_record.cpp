#include "data/data_record.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/report.h"
#include "base/safe_at.h"
#include "base/text_codec.h"

static_assert(std::endian::native == std::endian::little, "records are stored as they lie in memory");

int32_t g_nReadVersion = kProgramVersion;
bool g_bStripCR = true;

// ---------------------------------------------------------------- reader / writer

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

bool cRecordReader::ReadLongString(std::string& out) {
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
  size_t n = strnlen(p, static_cast<size_t>(len));
  out.assign(p, n);
  m_pCur += len;
  return true;
}

void cRecordWriter::WriteString(std::string_view s) {
  WriteI32(static_cast<int32_t>(s.size() + 1));
  if (!s.empty()) {
    WriteBytes(s.data(), s.size());
    const char nul = 0;
    WriteBytes(&nul, 1);
  }
}

// ---------------------------------------------------------------- layout scopes

namespace {
struct LayoutPool {
  std::deque<cRecordLayout> layouts;
  size_t depth = 0;
};
LayoutPool& Pool() {
  static thread_local LayoutPool pool;
  return pool;
}
}  // namespace

cLayoutScope::cLayoutScope(cDataRecord& rec, int version) : m_Rec(rec) {
  LayoutPool& pool = Pool();
  if (pool.depth == pool.layouts.size()) pool.layouts.emplace_back();
  m_pLayout = &pool.layouts[pool.depth++];
  m_pLayout->clear();
  cRecordLayout* saved = cDataRecord::t_pDefining;
  cDataRecord::t_pDefining = m_pLayout;
  rec.DefineFields(version);
  cDataRecord::t_pDefining = saved;
}

cLayoutScope::~cLayoutScope() { --Pool().depth; }

cRecordLayout cDataRecord::DescribeLayout(int version) {
  cLayoutScope scope(*this, version);
  return scope.layout();
}

// ---------------------------------------------------------------- base read / write

static inline void StripCR(std::string& s) {
  if (!s.empty() && std::memchr(s.data(), '\r', s.size())) std::erase(s, '\r');
}

// How an extra of the built-in kinds is read in place (defined with the kinds below).
static cCachedLayout::eInline InlineKind(const cExtraOps* ops);

// ---------------------------------------------------------------- byte permutes

namespace {
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VSN_PERMUTE_FIELDS 1
// Sanitizer builds keep to the plain copies, which they can see into.
bool HasBytePermute() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return yes;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PermuteFields(char* base, const uint8_t* p,
                                                                          const cCachedLayout& L) {
  const size_t n = L.fieldBytes;
  const __mmask64 lo = n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
  const __mmask64 hi = n <= 64 ? 0 : n >= 128 ? ~__mmask64{0} : (__mmask64{1} << (n - 64)) - 1;
  // Masked loads read nothing past the block.
  const __m512i a = _mm512_maskz_loadu_epi8(lo, p);
  const __m512i b = _mm512_maskz_loadu_epi8(hi, p + 64);
  for (const cCachedLayout::Window& w : L.windows) {
    const __m512i r = _mm512_permutex2var_epi8(a, _mm512_load_si512(w.index), b);
    _mm512_mask_storeu_epi8(base + w.dst, w.mask, r);
  }
}
#else
bool HasBytePermute() { return false; }
#endif

// Cuts the members' bytes into 64-byte windows of the object, lowest first. More than a
// few windows means members far apart; the plain copies do as well then.
void BuildWindows(cCachedLayout& L) {
  constexpr size_t kMaxWindows = 4;
  if (L.fieldBytes == 0 || L.fieldBytes > 128) return;
  std::map<uint32_t, uint8_t> from;  // object byte -> stored byte
  for (size_t i = 0, at = 0; i < L.fields.size(); ++i)
    for (uint32_t k = 0; k < L.fields[i].bytes; ++k) from[L.fields[i].offset + k] = static_cast<uint8_t>(at++);
  for (auto it = from.begin(); it != from.end();) {
    if (L.windows.size() == kMaxWindows) {
      L.windows.clear();
      return;
    }
    cCachedLayout::Window w{};
    w.dst = it->first;
    for (; it != from.end() && it->first < w.dst + 64; ++it) {
      w.index[it->first - w.dst] = it->second;
      w.mask |= uint64_t{1} << (it->first - w.dst);
    }
    L.windows.push_back(w);
  }
}
}  // namespace

const cCachedLayout* cLayoutCache::Build(cDataRecord& rec, int version) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_bUncacheable) return nullptr;
  if (const cCachedLayout* L = m_Layouts[static_cast<size_t>(version)].load(std::memory_order_acquire)) return L;
  cLayoutScope scope(rec, version);
  const cRecordLayout& R = scope.layout();
  const char* base = reinterpret_cast<const char*>(&rec);
  auto offsetOf = [&](const void* p, size_t bytes, uint32_t& out) {
    const char* c = static_cast<const char*>(p);
    if (c < base || c + bytes > base + m_nSize) return false;
    out = static_cast<uint32_t>(c - base);
    return true;
  };
  auto L = std::make_unique<cCachedLayout>();
  L->basePart = rec.StoresBasePart();
  bool ok = true;
  for (const cFieldDesc& f : R.fields) {
    uint32_t bytes = static_cast<uint32_t>(f.count) * static_cast<uint32_t>(f.elemSize), off = 0;
    ok = ok && offsetOf(f.addr, bytes, off);
    const uint32_t at = static_cast<uint32_t>(L->fieldBytes);
    L->fields.push_back({off, bytes});
    L->fieldBytes += bytes;
    switch (bytes) {
      case 1: L->copies[0].push_back({off, at}); break;
      case 2: L->copies[1].push_back({off, at}); break;
      case 4: L->copies[2].push_back({off, at}); break;
      case 8: L->copies[3].push_back({off, at}); break;
      default:
        L->otherCopies.push_back({off, bytes});
        L->otherAt.push_back(at);
        break;
    }
  }
  if (ok && HasBytePermute()) BuildWindows(*L);
  for (const cStringDesc& s : R.strings) {
    uint32_t off = 0;
    ok = ok && offsetOf(s.addr, sizeof(std::string), off);
    L->strings.push_back(off);
  }
  for (const cExtraDesc& e : R.extras) {
    uint32_t off = 0;
    ok = ok && offsetOf(e.addr, 1, off);
    L->extras.push_back({off, e.ops, InlineKind(e.ops)});
  }
  if (!ok) {
    m_bUncacheable = true;
    return nullptr;
  }
  const cCachedLayout* raw = L.get();
  m_Owned.push_back(std::move(L));
  m_Layouts[static_cast<size_t>(version)].store(raw, std::memory_order_release);
  return raw;
}

[[gnu::always_inline]] static inline bool ReadByteRow(cByteRow& row, cRecordReader& in) {
  int32_t n = 0;
  if (!in.ReadCount(n, 1)) return false;
  row.resize(static_cast<size_t>(n));
  // A short row is moved as a whole inline buffer (every row holds at least that
  // many bytes): a fixed-size copy instead of a call for a dozen bytes.
  if (n <= static_cast<int32_t>(cByteRow::kInline) && in.Left() >= cByteRow::kInline) {
    std::memcpy(row.data(), in.Take(static_cast<size_t>(n)), cByteRow::kInline);
    return true;
  }
  return in.ReadBytes(row.data(), row.size());
}

// Every member from a whole stored block `p`.
static inline void CopyFields(char* base, const uint8_t* p, const cCachedLayout& L) {
#ifdef VSN_PERMUTE_FIELDS
  if (!L.windows.empty()) {
    PermuteFields(base, p, L);
    return;
  }
#endif
  for (const auto& c : L.copies[0]) base[c.offset] = static_cast<char>(p[c.at]);
  for (const auto& c : L.copies[1]) std::memcpy(base + c.offset, p + c.at, 2);
  for (const auto& c : L.copies[2]) std::memcpy(base + c.offset, p + c.at, 4);
  for (const auto& c : L.copies[3]) std::memcpy(base + c.offset, p + c.at, 8);
  for (size_t i = 0; i < L.otherCopies.size(); ++i)
    std::memcpy(base + L.otherCopies[i].offset, p + L.otherAt[i], L.otherCopies[i].bytes);
}

// A stored count of members or strings above what this version has: the same report as
// any access outside a list, and the file is refused rather than written past the layout.
static bool RefuseStoredCount(cRecordReader& in, size_t known, size_t descBytes, const char* what, int32_t n) {
  if (n < 0) return in.Fail(Format("negative %s count %d", what, n));
  ReportSafeAtError(false, static_cast<long long>(known), static_cast<long long>(known),
                    static_cast<long long>(descBytes));
  return in.Fail(Format("%d %ss stored, %zu known", n, what, known));
}

// The count of members or strings stored ahead of them.
[[gnu::always_inline]] static inline bool ReadStoredCount(cRecordReader& in, size_t known, size_t descBytes,
                                                          const char* what, int32_t& n) {
  if (!in.ReadI32(n)) return false;
  if (n >= 0 && static_cast<size_t>(n) <= known) return true;
  return RefuseStoredCount(in, known, descBytes, what, n);
}

static inline bool ReadStoredString(cRecordReader& in, std::string& s) {
  if (!in.ReadString(s)) return false;
  if (g_bStripCR) StripCR(s);
  return true;
}

bool cDataRecord::ReadCached(cRecordReader& in, const cCachedLayout& L) {
  char* base = reinterpret_cast<char*>(this);
  // A whole stored block of members is copied last: the wide stores of the permutes
  // would otherwise stall the reads of the strings and extras next to them.
  const uint8_t* block = nullptr;
  const bool ok = [&] {
    if (L.basePart) {
      int32_t n = 0;
      if (!ReadStoredCount(in, L.fields.size(), sizeof(cFieldDesc), "member", n)) return false;
      if (static_cast<size_t>(n) == L.fields.size() && in.Left() >= L.fieldBytes) {
        block = in.Take(L.fieldBytes);
      } else {
        for (int32_t i = 0; i < n; ++i)
          if (!in.ReadBytes(base + L.fields[static_cast<size_t>(i)].offset, L.fields[static_cast<size_t>(i)].bytes))
            return false;
      }
      int32_t s = 0;
      if (!ReadStoredCount(in, L.strings.size(), sizeof(cStringDesc), "string", s)) return false;
      for (int32_t i = 0; i < s; ++i)
        if (!ReadStoredString(in, *reinterpret_cast<std::string*>(base + L.strings[static_cast<size_t>(i)])))
          return false;
    }
    for (const auto& e : L.extras) {
      bool got;
      switch (e.how) {
        case cCachedLayout::kRaw16: got = in.ReadBytes(base + e.offset, 2); break;
        case cCachedLayout::kRaw32: got = in.ReadBytes(base + e.offset, 4); break;
        case cCachedLayout::kByteRow: got = ReadByteRow(*reinterpret_cast<cByteRow*>(base + e.offset), in); break;
        default:
          // Most lists of a placed object are empty.
          if (e.ops->empty && in.NextIsZero() && e.ops->empty(base + e.offset)) got = in.Skip(4);
          else got = e.ops->read(base + e.offset, in);
          break;
      }
      if (!got) return false;
    }
    return true;
  }();
  if (block) CopyFields(base, block, L);
  return ok;
}

void cDataRecord::WriteCached(cRecordWriter& out, const cCachedLayout& L) {
  char* base = reinterpret_cast<char*>(this);
  if (StoresBasePart()) {
    out.WriteI32(static_cast<int32_t>(L.fields.size()));
    for (const auto& f : L.fields) out.WriteBytes(base + f.offset, f.bytes);
    out.WriteI32(static_cast<int32_t>(L.strings.size()));
    for (uint32_t off : L.strings) {
      auto* str = reinterpret_cast<std::string*>(base + off);
      size_t nul = str->find('\0');
      if (nul != std::string::npos) str->resize(nul);
      out.WriteString(*str);
    }
  }
  for (const auto& e : L.extras) e.ops->write(base + e.offset, out);
}

bool cDataRecord::ReadStored(cRecordReader& in) {
  if (cLayoutCache* cache = LayoutCache())
    if (const cCachedLayout* L = cache->Get(*this, in.Version())) return ReadCached(in, *L);
  cLayoutScope scope(*this, in.Version());
  const cRecordLayout& L = scope.layout();
  if (StoresBasePart()) {
    int32_t n = 0;
    if (!ReadStoredCount(in, L.fields.size(), sizeof(cFieldDesc), "member", n)) return false;
    for (int32_t i = 0; i < n; ++i) {
      const cFieldDesc& f = L.fields[static_cast<size_t>(i)];
      if (!in.ReadBytes(f.addr, static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize))) return false;
    }
    int32_t s = 0;
    if (!ReadStoredCount(in, L.strings.size(), sizeof(cStringDesc), "string", s)) return false;
    for (int32_t i = 0; i < s; ++i)
      if (!ReadStoredString(in, *L.strings[static_cast<size_t>(i)].addr)) return false;
  }
  for (const cExtraDesc& e : L.extras)
    if (!e.ops->read(e.addr, in)) return false;
  return true;
}

void cDataRecord::Write(cRecordWriter& out) {
  if (cLayoutCache* cache = LayoutCache())
    if (const cCachedLayout* L = cache->Get(*this, out.Version())) return WriteCached(out, *L);
  cLayoutScope scope(*this, out.Version());
  const cRecordLayout& L = scope.layout();
  if (StoresBasePart()) {
    out.WriteI32(static_cast<int32_t>(L.fields.size()));
    for (const cFieldDesc& f : L.fields)
      out.WriteBytes(f.addr, static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize));
    out.WriteI32(static_cast<int32_t>(L.strings.size()));
    for (const cStringDesc& s : L.strings) {
      size_t nul = s.addr->find('\0');
      if (nul != std::string::npos) s.addr->resize(nul);
      out.WriteString(*s.addr);
    }
  }
  for (const cExtraDesc& e : L.extras) e.ops->write(e.addr, out);
}

void cDataRecord::Clear() {
  cLayoutScope scope(*this, kProgramVersion);
  for (const cFieldDesc& f : scope.layout().fields)
    std::memset(f.addr, 0, static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize));
  for (const cStringDesc& s : scope.layout().strings) s.addr->clear();
}

bool cDataRecord::CopyFrom(const cDataRecord& other) {
  if (&other == this) return true;
  if (typeid(other) != typeid(*this)) return false;
  cLayoutScope mine(*this, kProgramVersion);
  cLayoutScope theirs(const_cast<cDataRecord&>(other), kProgramVersion);
  const cRecordLayout& A = mine.layout();
  const cRecordLayout& B = theirs.layout();
  for (size_t i = 0; i < A.fields.size() && i < B.fields.size(); ++i)
    std::memmove(A.fields[i].addr, B.fields[i].addr,
                 static_cast<size_t>(A.fields[i].count) * static_cast<size_t>(A.fields[i].elemSize));
  for (size_t i = 0; i < A.strings.size() && i < B.strings.size(); ++i) *A.strings[i].addr = *B.strings[i].addr;
  for (size_t i = 0; i < A.extras.size() && i < B.extras.size(); ++i)
    A.extras[i].ops->copy(A.extras[i].addr, B.extras[i].addr);
  return true;
}

// ---------------------------------------------------------------- files

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string data;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) data.reserve(static_cast<size_t>(size));
    std::fseek(f, 0, SEEK_SET);
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out = std::move(data);
  return ok;
}

bool cDataRecord::LoadBytes(std::string_view bytes, cLoadStatus* status) {
  cLoadStatus local;
  cLoadStatus& st = status ? *status : local;
  st.opened = true;
  st.ok = false;
  if (bytes.size() < 4) {
    st.message = "the file is too short to hold a version";
    return false;
  }
  int32_t version;
  std::memcpy(&version, bytes.data(), 4);
  g_nReadVersion = version;
  st.version = version;
  cRecordReader in(bytes.data() + 4, bytes.size() - 4, version);
  if (!Read(in) || in.Failed()) {
    st.message = in.Failed() ? in.Error() : "the data does not form a valid record";
    return false;
  }
  st.ok = true;
  return true;
}

bool cDataRecord::LoadFile(const std::filesystem::path& path, cLoadStatus* status) {
  cLoadStatus local;
  cLoadStatus& st = status ? *status : local;
  st = cLoadStatus{};
  std::string bytes;
  if (!ReadWholeFile(path.empty() ? std::filesystem::path("err") : path, bytes)) {
    st.message = "the file cannot be opened";
    return false;
  }
  return LoadBytes(bytes, &st);
}

std::string cDataRecord::SaveBytes(int32_t version) {
  cRecordWriter out(version);
  out.WriteI32(version);
  Write(out);
  return std::move(out.Bytes());
}

bool cDataRecord::SaveFile(const std::filesystem::path& path) { return WriteFileAtomically(path, SaveBytes()); }

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path folder = path.parent_path();
  std::string tmpl = (folder.empty() ? std::filesystem::path(".") : folder).string() + "/." +
                     path.filename().string() + ".tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  // A file saved by the game is readable by its owner and group, as a created file would be.
  if (ok) ::chmod(name.data(), 0644);
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

// ---------------------------------------------------------------- JSON

Json SjisJson(std::string_view sjis) { return Json(SjisToUtf8(sjis)); }

bool JsonToSjis(const Json& j, std::string& out, std::string& err, const char* what) {
  if (!j.is_string()) {
    err = std::string(what) + ": expected a string";
    return false;
  }
  out = Utf8ToSjis(j.get_ref<const std::string&>());
  return true;
}

namespace {
int64_t LoadNum(const void* p, eNum kind) {
  switch (kind) {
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

bool StoreNum(void* p, eNum kind, const Json& j, std::string& err) {
  if (!j.is_number_integer()) {
    err = "expected an integer";
    return false;
  }
  int64_t v = j.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), INT64_MAX))
                                     : j.get<int64_t>();
  int64_t lo = 0, hi = 0;
  switch (kind) {
    case eNum::I32: lo = INT32_MIN; hi = INT32_MAX; break;
    case eNum::U32: lo = 0; hi = UINT32_MAX; break;
    case eNum::I16: lo = INT16_MIN; hi = INT16_MAX; break;
    case eNum::U16: lo = 0; hi = UINT16_MAX; break;
    case eNum::I8: lo = INT8_MIN; hi = INT8_MAX; break;
    case eNum::U8: case eNum::Text: lo = 0; hi = UINT8_MAX; break;
    case eNum::F64: err = "not an integer member"; return false;
  }
  if (v < lo || v > hi) {
    err = Format("value %lld is out of range", static_cast<long long>(v));
    return false;
  }
  switch (kind) {
    case eNum::I32: case eNum::U32: { uint32_t u = static_cast<uint32_t>(v); std::memcpy(p, &u, 4); break; }
    case eNum::I16: case eNum::U16: { uint16_t u = static_cast<uint16_t>(v); std::memcpy(p, &u, 2); break; }
    default: { uint8_t u = static_cast<uint8_t>(v); std::memcpy(p, &u, 1); break; }
  }
  return true;
}

Json F64ToJson(const char* p) {
  double d;
  std::memcpy(&d, p, 8);
  if (std::isfinite(d)) return Json(d);
  uint64_t bits;
  std::memcpy(&bits, p, 8);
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

Json FieldToJson(const cFieldDesc& f) {
  const char* base = static_cast<const char*>(f.addr);
  if (f.kind == eNum::F64) {
    if (f.count == 1) return F64ToJson(base);
    Json a = Json::array();
    for (int i = 0; i < f.count; ++i) a.push_back(F64ToJson(base + i * 8));
    return a;
  }
  if (f.kind == eNum::Text) {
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

bool FieldFromJson(const cFieldDesc& f, const Json& j, std::string& err) {
  char* base = static_cast<char*>(f.addr);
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
  if (f.count == 1 && f.kind != eNum::Text) return StoreNum(base, f.kind, j, err);
  if (!j.is_array() || j.size() != static_cast<size_t>(f.count)) {
    err = Format("expected an array of %d integers", f.count);
    return false;
  }
  // Check everything before changing anything.
  std::vector<char> tmp(static_cast<size_t>(f.count) * static_cast<size_t>(f.elemSize));
  for (int i = 0; i < f.count; ++i)
    if (!StoreNum(tmp.data() + i * f.elemSize, f.kind, j[static_cast<size_t>(i)], err)) return false;
  std::memcpy(base, tmp.data(), tmp.size());
  return true;
}

int& JsonDepth() {
  static thread_local int depth = 0;
  return depth;
}
}  // namespace

void cDataRecord::ToJson(Json& out) {
  cLayoutScope scope(*this, kProgramVersion);
  const cRecordLayout& L = scope.layout();
  out = Json::object();
  for (const cFieldDesc& f : L.fields) out[f.name] = FieldToJson(f);
  for (const cStringDesc& s : L.strings) out[s.name] = SjisJson(*s.addr);
  for (const cExtraDesc& e : L.extras) {
    Json j;
    e.ops->toJson(e.addr, j);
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
  if (JsonDepth() > cRecordReader::kMaxDepth) {
    err = "records nested too deeply";
    return false;
  }
  cLayoutScope scope(*this, kProgramVersion);
  const cRecordLayout& L = scope.layout();
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    bool known = false;
    for (const cFieldDesc& f : L.fields)
      if (key == f.name) {
        known = true;
        if (!FieldFromJson(f, *it, err)) {
          err = key + ": " + err;
          return false;
        }
        break;
      }
    if (known) continue;
    for (const cStringDesc& s : L.strings)
      if (key == s.name) {
        known = true;
        if (!JsonToSjis(*it, *s.addr, err, key.c_str())) return false;
        break;
      }
    if (known) continue;
    for (const cExtraDesc& e : L.extras)
      if (key == e.name) {
        known = true;
        if (!e.ops->fromJson(e.addr, *it, err)) {
          err = key + (err.starts_with("[") ? "" : ": ") + err;
          return false;
        }
        break;
      }
    if (!known) {
      err = "unknown member \"" + key + "\"";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- built-in extras

namespace {
template <class T>
struct RawOps {
  static bool Read(void* a, cRecordReader& in) { return in.ReadBytes(a, sizeof(T)); }
  static void Write(void* a, cRecordWriter& out) { out.WriteBytes(a, sizeof(T)); }
  static void ToJson(void* a, Json& out) { out = *static_cast<T*>(a); }
  static bool FromJson(void* a, const Json& in, std::string& err) {
    return StoreNum(a, sizeof(T) == 4 ? eNum::I32 : eNum::I16, in, err);
  }
  static void Copy(void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};

template <class T, eNum kKind>
struct NumArrayOps {
  static bool Read(void* a, cRecordReader& in) {
    auto& v = *static_cast<std::vector<T>*>(a);
    int32_t n = 0;
    if (!in.ReadCount(n, sizeof(T))) return false;
    v.resize(static_cast<size_t>(n));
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
    std::vector<T> v(in.size());
    for (size_t i = 0; i < in.size(); ++i)
      if (!StoreNum(&v[i], kKind, in[i], err)) return false;
    *static_cast<std::vector<T>*>(a) = std::move(v);
    return true;
  }
  static void Copy(void* d, const void* s) {
    *static_cast<std::vector<T>*>(d) = *static_cast<const std::vector<T>*>(s);
  }
  static bool Empty(const void* a) { return static_cast<const std::vector<T>*>(a)->empty(); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy, Empty};
};

struct StringArrayOps {
  static bool Read(void* a, cRecordReader& in) {
    auto& v = *static_cast<std::vector<std::string>*>(a);
    int32_t n = 0;
    if (!in.ReadCount(n, 4)) return false;
    v.assign(static_cast<size_t>(n), std::string());
    for (auto& s : v) {
      if (!in.ReadString(s)) return false;
      if (g_bStripCR) StripCR(s);
    }
    return true;
  }
  static void Write(void* a, cRecordWriter& out) {
    auto& v = *static_cast<std::vector<std::string>*>(a);
    out.WriteI32(static_cast<int32_t>(v.size()));
    for (auto& s : v) {
      size_t nul = s.find('\0');
      if (nul != std::string::npos) s.resize(nul);
      out.WriteString(s);
    }
  }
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
}  // namespace

namespace {
struct ByteRowOps {
  static bool Read(void* a, cRecordReader& in) { return ReadByteRow(*static_cast<cByteRow*>(a), in); }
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
    if (!NumArrayOps<uint8_t, eNum::U8>::FromJson(&v, in, err)) return false;
    static_cast<cByteRow*>(a)->assign(v.data(), v.size());
    return true;
  }
  static void Copy(void* d, const void* s) { *static_cast<cByteRow*>(d) = *static_cast<const cByteRow*>(s); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};
}  // namespace

static cCachedLayout::eInline InlineKind(const cExtraOps* ops) {
  if (ops == &RawOps<int16_t>::kOps) return cCachedLayout::kRaw16;
  if (ops == &RawOps<int32_t>::kOps) return cCachedLayout::kRaw32;
  if (ops == &ByteRowOps::kOps) return cCachedLayout::kByteRow;
  return cCachedLayout::kCall;
}

void cDataRecord::AddByteArray(const char* name, cByteRow* v) { AddExtra(name, v, &ByteRowOps::kOps); }
void cDataRecord::AddRawI32(const char* name, int32_t* p) { AddExtra(name, p, &RawOps<int32_t>::kOps); }
void cDataRecord::AddRawI16(const char* name, int16_t* p) { AddExtra(name, p, &RawOps<int16_t>::kOps); }
void cDataRecord::AddByteArray(const char* name, std::vector<uint8_t>* v) {
  AddExtra(name, v, &NumArrayOps<uint8_t, eNum::U8>::kOps);
}
void cDataRecord::AddI32Array(const char* name, std::vector<int32_t>* v) {
  AddExtra(name, v, &NumArrayOps<int32_t, eNum::I32>::kOps);
}
void cDataRecord::AddStringArray(const char* name, std::vector<std::string>* v) {
  AddExtra(name, v, &StringArrayOps::kOps);
}
