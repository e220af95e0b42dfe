/*
 * Implements versioned records. DefineInto runs a record's DefineFields against a per-thread
 * registration target to get a layout of byte offsets for one version. cLayoutScope gives each
 * operation either a layout shared through the class's cLayoutCache or a per-thread scratch layout
 * picked by nesting depth. ReadStored, Write, Clear and CopyFrom then work by adding those offsets
 * to the record's address, and whole files are a raw int32 version followed by the record.
 */
#include "data/data_record.h"

#include <bit>
#include <cstring>
#include <deque>

#include "base/file_util.h"
#include "base/report.h"
#include "base/safe_at.h"

// Members are written and read as their bytes lie in memory, which matches the stored
// little-endian form only on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "records are stored as they lie in memory");

int32_t g_nReadVersion = kProgramVersion;

// ---------------------------------------------------------------- layouts

void cDataRecord::DefineInto(cDataRecord& rec, int version, cRecordLayout& out) {
  out.clear();
  // Saving and restoring the target lets a definition start while another is filling on the same
  // thread; Finish runs last because runs come from the completed field list.
  const Defining saved = t_Defining;
  t_Defining = {&out, &rec};
  rec.DefineFields(version);
  t_Defining = saved;
  out.basePart = rec.StoresBasePart();
  out.Finish();
}

// Adjacent fields merge into one run; e.g. 4-byte fields at offsets 8 and 12 and a 2-byte field at
// 20 give runs {8, from 0, 8 bytes} and {20, from 8, 2 bytes}, with fieldBytes 10.
void cRecordLayout::Finish() {
  runs.clear();
  fieldBytes = 0;
  for (const cFieldDesc& f : fields) {
    if (!runs.empty() && runs.back().offset + static_cast<std::ptrdiff_t>(runs.back().bytes) == f.offset)
      runs.back().bytes += f.bytes;
    else
      runs.push_back({f.offset, static_cast<uint32_t>(fieldBytes), f.bytes});
    fieldBytes += f.bytes;
  }
}

const cRecordLayout* cLayoutCache::Build(cDataRecord& rec, int version) {
  std::atomic<const cRecordLayout*>& slot = m_Layouts[static_cast<size_t>(version)];
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_bUncacheable) return nullptr;
  // Checked again under the lock because another thread may have built this version after Get's
  // unlocked load.
  if (const cRecordLayout* L = slot.load(std::memory_order_acquire)) return L;
  auto L = std::make_unique<cRecordLayout>();
  cDataRecord::DefineInto(rec, version, *L);
  // Every registered offset must lie inside sizeof the class. One outside marks the whole cache
  // uncacheable, so every later Build returns null and records fall back to scratch layouts.
  auto inside = [&](std::ptrdiff_t offset, size_t bytes) {
    return offset >= 0 && static_cast<size_t>(offset) + bytes <= m_nSize;
  };
  bool ok = true;
  for (const cFieldDesc& f : L->fields) ok = ok && inside(f.offset, f.bytes);
  for (const cStringDesc& s : L->strings) ok = ok && inside(s.offset, sizeof(std::string));
  for (const cExtraDesc& e : L->extras) ok = ok && inside(e.offset, 1);
  if (!ok) {
    m_bUncacheable = true;
    return nullptr;
  }
  const cRecordLayout* raw = L.get();
  m_Owned.push_back(std::move(L));
  // The release store pairs with Get's acquire load, so a reader that sees the pointer sees the
  // finished layout; m_Owned keeps it alive.
  slot.store(raw, std::memory_order_release);
  return raw;
}

namespace {
// Scratch layouts by nesting depth, one set per thread.
struct LayoutPool {
  // A deque keeps existing elements in place when it grows, so an outer scope's pointer stays
  // valid when a nested read adds a deeper level.
  std::deque<cRecordLayout> layouts;
  size_t depth = 0;
};
LayoutPool& Pool() {
  static thread_local LayoutPool pool;
  return pool;
}
}  // namespace

// Each live scope takes the slot of its depth, so a record reading nested records gets a fresh
// list per level, and scopes that follow one another reuse the same one.
const cRecordLayout* cLayoutScope::DefineScratch(cDataRecord& rec, int version) {
  LayoutPool& pool = Pool();
  if (pool.depth == pool.layouts.size()) pool.layouts.emplace_back();
  cRecordLayout& scratch = pool.layouts[pool.depth++];
  m_bScratch = true;
  cDataRecord::DefineInto(rec, version, scratch);
  return &scratch;
}

void cLayoutScope::ReleaseScratch() { --Pool().depth; }

// Returned by value because the scratch list is reused once the scope ends.
cRecordLayout cDataRecord::DescribeLayout(int version) {
  cLayoutScope scope(*this, version);
  return scope.layout();
}

// ---------------------------------------------------------------- reading and writing

// A stored count of members or strings that this version does not have: the same
// report as any access outside a list, and the file is refused rather than read past
// the layout.
static bool RefuseStoredCount(cRecordReader& in, size_t known, size_t descBytes, const char* what, int32_t n) {
  if (n < 0) return in.Fail(Format("negative %s count %d", what, n));
  ReportSafeAtError(false, static_cast<long long>(known), static_cast<long long>(known),
                    static_cast<long long>(descBytes));
  return in.Fail(Format("%d %ss stored, %zu known", n, what, known));
}

// The count of members or strings stored ahead of them.
static inline bool ReadStoredCount(cRecordReader& in, size_t known, size_t descBytes, const char* what,
                                   int32_t& n) {
  if (!in.ReadI32(n)) return false;
  // A count equal to the known size is accepted: with 5 known, a stored 3 reads three members and
  // leaves two as they were, and a stored 7 is refused.
  return (n >= 0 && static_cast<size_t>(n) <= known) || RefuseStoredCount(in, known, descBytes, what, n);
}

// Members and runs of members are short: up to 16 bytes are two fixed-size moves that
// may overlap in the middle, where a copy of any size would call memcpy.
[[gnu::always_inline]] static inline void CopyMember(void* to, const uint8_t* from, size_t bytes) {
  auto* d = static_cast<uint8_t*>(to);
  // E.g. 12 bytes copy bytes 0..7 and 4..11, writing the overlap 4..7 twice with the same values;
  // sizes above 16 take the plain memcpy.
  if (bytes >= 8 && bytes <= 16) {
    std::memcpy(d, from, 8);
    std::memcpy(d + bytes - 8, from + bytes - 8, 8);
  } else if (bytes >= 4 && bytes < 8) {
    std::memcpy(d, from, 4);
    std::memcpy(d + bytes - 4, from + bytes - 4, 4);
  } else if (bytes >= 2 && bytes < 4) {
    std::memcpy(d, from, 2);
    std::memcpy(d + bytes - 2, from + bytes - 2, 2);
  } else if (bytes == 1) {
    *d = *from;
  } else if (bytes) {
    std::memcpy(d, from, bytes);
  }
}

bool cDataRecord::ReadStored(cRecordReader& in) {
  cLayoutScope scope(*this, in.Version());
  const cRecordLayout& L = scope.layout();
  if (L.basePart) {
    // Files of older programs may store fewer members or strings than the layout has;
    // the rest keep their values.
    int32_t n = 0;
    if (!ReadStoredCount(in, L.fields.size(), sizeof(cFieldDesc), "member", n)) return false;
    // The stored members are one run of bytes: copied from there, and the run skipped.
    // A run cut short gives the members that are whole in it, and fails on the next.
    const uint8_t* const start = in.Cursor();
    // The fast path needs the full count because the runs describe all fields; a shorter count, or
    // too few bytes left, takes the member-by-member path.
    if (static_cast<size_t>(n) == L.fields.size() && L.fieldBytes <= in.Left()) {
      // Every member is there: copied a run at a time.
      for (const sCopyRun& r : L.runs) CopyMember(scope.At(r.offset), start + r.from, r.bytes);
      in.Skip(L.fieldBytes);
    } else {
      const uint8_t* p = start;
      size_t left = in.Left(), i = 0;
      for (; i < static_cast<size_t>(n) && L.fields[i].bytes <= left; ++i) {
        CopyMember(scope.At(L.fields[i].offset), p, L.fields[i].bytes);
        p += L.fields[i].bytes;
        left -= L.fields[i].bytes;
      }
      in.Skip(static_cast<size_t>(p - start));
      if (i < static_cast<size_t>(n)) return in.Skip(L.fields[i].bytes);
    }
    if (!ReadStoredCount(in, L.strings.size(), sizeof(cStringDesc), "string", n)) return false;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
      if (!in.ReadText(*scope.At<std::string>(L.strings[i].offset))) return false;
  }
  // Extras are read even when there is no base part, in registration order, stopping at the first
  // failure.
  for (const cExtraDesc& e : L.extras)
    if (!e.ops->read(scope.At(e.offset), in)) return false;
  return true;
}

void cDataRecord::Write(cRecordWriter& out) {
  cLayoutScope scope(*this, out.Version());
  const cRecordLayout& L = scope.layout();
  if (L.basePart) {
    // The full count is written, so a reader of the same version takes the fast path.
    out.WriteI32(static_cast<int32_t>(L.fields.size()));
    for (const cFieldDesc& f : L.fields) out.WriteBytes(scope.At(f.offset), f.bytes);
    out.WriteI32(static_cast<int32_t>(L.strings.size()));
    for (const cStringDesc& s : L.strings) {
      std::string& str = *scope.At<std::string>(s.offset);
      size_t nul = str.find('\0');
      if (nul != std::string::npos) str.resize(nul);
      out.WriteString(str);
    }
  }
  for (const cExtraDesc& e : L.extras) e.ops->write(scope.At(e.offset), out);
}

void cDataRecord::Clear() {
  // The current layout is used, so scratch members registered only for older versions are left
  // alone.
  cLayoutScope scope(*this, kProgramVersion);
  for (const cFieldDesc& f : scope.layout().fields) std::memset(scope.At(f.offset), 0, f.bytes);
  for (const cStringDesc& s : scope.layout().strings) scope.At<std::string>(s.offset)->clear();
}

bool cDataRecord::CopyFrom(const cDataRecord& other) {
  if (&other == this) return true;
  // Records of different classes are refused with nothing copied; the same class gives the same
  // current layout, so members pair by index.
  if (typeid(other) != typeid(*this)) return false;
  cLayoutScope mine(*this, kProgramVersion);
  cLayoutScope theirs(const_cast<cDataRecord&>(other), kProgramVersion);
  const cRecordLayout& A = mine.layout();
  const cRecordLayout& B = theirs.layout();
  for (size_t i = 0; i < A.fields.size() && i < B.fields.size(); ++i)
    std::memmove(mine.At(A.fields[i].offset), theirs.At(B.fields[i].offset), A.fields[i].bytes);
  for (size_t i = 0; i < A.strings.size() && i < B.strings.size(); ++i)
    *mine.At<std::string>(A.strings[i].offset) = *theirs.At<std::string>(B.strings[i].offset);
  for (size_t i = 0; i < A.extras.size() && i < B.extras.size(); ++i)
    A.extras[i].ops->copy(mine.At(A.extras[i].offset), theirs.At(B.extras[i].offset));
  return true;
}

// ---------------------------------------------------------------- whole files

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
  // The version is the first four bytes as they lie, little-endian per the static_assert; the
  // reader then starts after them.
  std::memcpy(&version, bytes.data(), 4);
  g_nReadVersion = version;
  st.version = version;
  cRecordReader in(bytes.data() + 4, bytes.size() - 4, version);
  // A reader failure supplies the message; otherwise Read or AfterRead refused the data.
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
