#pragma once
// Versioned records: the one binary form of every data file.
//
// A file is an int32 format version (772 for everything we write) followed by the
// top-level record(s). A record stores its "base part" (an int32 count of binary
// members, the members' raw little-endian bytes, an int32 count of strings, the
// strings) and then its "extras" (arrays, nested records, loose integers).
//
// How a record class declares its fields
// --------------------------------------
// Derive from cDataRecord, give the members their defaults with ordinary member
// initialisers, and override DefineFields(version). DefineFields registers the members
// in STORED order for the given version; that one list drives binary reading, binary
// writing, Clear, CopyFrom and the JSON form (the names are the JSON keys). Rules:
//   * Binary members and strings may be registered in any interleaving: the base part
//     always stores all binary members first, then all strings, each in registration
//     order. Extras are stored after the base part, in registration order.
//   * Register a member only when `version` has it ("if (version > 118)"). For reading,
//     DefineFields gets the file's version; for writing, JSON and Clear it gets 772, so
//     every extra is always written.
//   * A member that existed only for a range of versions is registered, for those
//     versions, with the address of a scratch member of the record (read and dropped).
//   * DefineFields depends on `version` only and registers members of this object only.
//   * Names are unique within a record (scratch members are never seen by JSON, since
//     JSON always uses the current layout).
// Example:
//   class cStepRecord : public cDataRecord {
//    public:
//     int32_t m_nValue = 0, m_nTime = 0;
//     std::string m_Name;
//     std::vector<cOtherRecord> m_Items;
//     void DefineFields(int version) override {
//       AddI32("value", &m_nValue);
//       if (version >= 138) AddI32("time", &m_nTime);  // older files keep the default
//       AddString("name", &m_Name);
//       AddRecordArray("items", &m_Items);              // int32 count, then each record
//     }
//   };
// Classes that are read by the thousand (list entries, placed objects) add
// VSN_CACHED_LAYOUT(cStepRecord) to their body: their list of registered members is then
// built once per version and class and shared by all their records, instead of once per
// record. Reading and writing are the same either way.
// A class with version fix-ups overrides AfterRead and tests in.Version() there. A
// class whose file has no base part (a plain list of records, as the database files)
// overrides StoresBasePart() to return false.
//
// Bad input: every count and length is checked against the bytes left before anything
// is allocated, nesting is capped, and a short or damaged file stops the read: members
// read so far are kept, the others keep their values (their defaults), and the read
// reports failure.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "data/byte_row.h"
#include "data/record_json.h"
#include "data/record_reader.h"
#include "data/record_writer.h"

// The version of the file being read most recently (kept for code that consults it
// outside a reader; records use cRecordReader::Version()).
extern int32_t g_nReadVersion;

class cDataRecord;

// Where a registered value lies: its distance in bytes from the start of the record
// whose DefineFields registered it. A layout can so serve every record of its class.
struct cFieldDesc {
  const char* name;
  std::ptrdiff_t offset;
  int32_t count;
  uint32_t bytes;   // count * elemSize
  int8_t elemSize;  // 1, 2 or 4 (8 for a double)
  eNum kind;
};

struct cStringDesc {
  const char* name;
  std::ptrdiff_t offset;
};

// How an extra is read, written, copied and shown as JSON. The built-in kinds below
// cover the data files; a class may supply its own table for anything else.
struct cExtraOps {
  bool (*read)(void* addr, cRecordReader& in);
  void (*write)(void* addr, cRecordWriter& out);
  void (*toJson)(void* addr, Json& out);
  bool (*fromJson)(void* addr, const Json& in, std::string& err);
  void (*copy)(void* dst, const void* src);
};

struct cExtraDesc {
  const char* name;
  std::ptrdiff_t offset;
  const cExtraOps* ops;
};

// The registered members of a record for one version, in stored order.
// Stored members are one packed run of bytes; in memory, members declared in stored
// order lie side by side but for alignment gaps. A copy run is a stretch of members that
// lie side by side in both, so a whole record's members are read in a few copies.
struct sCopyRun {
  std::ptrdiff_t offset;  // in the record
  uint32_t from;          // in the stored run
  uint32_t bytes;
};

struct cRecordLayout {
  std::vector<cFieldDesc> fields;
  std::vector<cStringDesc> strings;
  std::vector<cExtraDesc> extras;
  bool basePart = true;  // the record's StoresBasePart()
  // The fields as copy runs, and the bytes all of them store (made by Finish).
  std::vector<sCopyRun> runs;
  size_t fieldBytes = 0;
  void clear() {
    fields.clear();
    strings.clear();
    extras.clear();
    runs.clear();
    fieldBytes = 0;
  }
  void Finish();
};

// What a load did: the file could not be opened, or it was damaged (message says how).
struct cLoadStatus {
  bool opened = false;
  bool ok = false;
  int32_t version = 0;
  std::string message;
};

// A class's layouts by version, each built once from the first record that asks and
// kept for the life of the program. A record that is not exactly of the class, and a
// class that registers anything outside its own object, get none (their records then
// define their layout each time).
class cLayoutCache {
 public:
  static constexpr int kVersions = 1024;
  cLayoutCache(const std::type_info& type, size_t size) : m_Type(type), m_nSize(size) {}
  inline const cRecordLayout* Get(cDataRecord& rec, int version);

 private:
  const cRecordLayout* Build(cDataRecord& rec, int version);
  const std::type_info& m_Type;
  size_t m_nSize;
  std::array<std::atomic<const cRecordLayout*>, kVersions> m_Layouts{};
  std::mutex m_Mutex;  // held while building
  std::vector<std::unique_ptr<cRecordLayout>> m_Owned;
  bool m_bUncacheable = false;
};

// Put in a record class whose DefineFields depends on the version only and registers
// members of the object only (scratch values included): its layouts are then shared
// (see cLayoutCache). A class derived from it must repeat the line (without it, it is
// simply not cached).
#define VSN_CACHED_LAYOUT(Class)                                        \
  static cLayoutCache* ClassLayoutCache() {                             \
    static cLayoutCache cache(typeid(Class), sizeof(Class));            \
    return &cache;                                                      \
  }                                                                     \
  cLayoutCache* LayoutCache() override { return ClassLayoutCache(); }

class cDataRecord {
 public:
  cDataRecord() = default;
  cDataRecord(const cDataRecord&) : cDataRecord() {}
  cDataRecord& operator=(const cDataRecord&) { return *this; }
  virtual ~cDataRecord() = default;

  // Registers the stored members for `version` (see the header comment).
  virtual void DefineFields(int version) { (void)version; }
  // False for a file that is only a list of records (no counts of its own).
  virtual bool StoresBasePart() const { return true; }
  // The class's layout cache (VSN_CACHED_LAYOUT), or null.
  virtual cLayoutCache* LayoutCache() { return nullptr; }

  // Reads the record where `in` stands: the stored members, then AfterRead. False when
  // the data is short or damaged; what was read is kept.
  bool Read(cRecordReader& in) { return AfterRead(in, ReadStored(in)); }
  // The stored members only.
  bool ReadStored(cRecordReader& in);
  // Runs after the stored members are read, whether that succeeded (`ok`) or not: a
  // class brings members of older versions to today's meaning here. Returns the read's
  // result (a class may refuse what it read).
  virtual bool AfterRead(cRecordReader& in, bool ok) {
    (void)in;
    return ok;
  }
  // Writes the layout of out.Version() (the current one). Strings are cut at their
  // first NUL (the record's own string is changed).
  virtual void Write(cRecordWriter& out);
  // JSON form of the current layout, and back. FromJson keeps members the object does
  // not name; unknown names and values that do not fit are errors.
  virtual void ToJson(Json& out);
  virtual bool FromJson(const Json& in, std::string& err);

  // Zero bytes in every binary member, every string empty (extras are left alone).
  void Clear();
  // Copies every member, extras included, from a record of the same class.
  bool CopyFrom(const cDataRecord& other);

  // Whole files: version header, then the record. LoadFile with an empty path opens
  // "err" (a name that normally does not exist). SaveFile writes a temporary file in
  // the same folder, flushes it and renames it into place.
  bool LoadFile(const std::filesystem::path& path, cLoadStatus* status = nullptr);
  bool LoadBytes(std::string_view bytes, cLoadStatus* status = nullptr);
  bool SaveFile(const std::filesystem::path& path);
  std::string SaveBytes(int32_t version = kProgramVersion);

  // The layout for a version, as DefineFields gives it (for tests and tools).
  cRecordLayout DescribeLayout(int version);

 protected:
  // Registration, only inside DefineFields.
  void AddI32(const char* name, int32_t* p, int count = 1) { Add(name, p, count, 4, eNum::I32); }
  void AddU32(const char* name, uint32_t* p, int count = 1) { Add(name, p, count, 4, eNum::U32); }
  void AddI16(const char* name, int16_t* p, int count = 1) { Add(name, p, count, 2, eNum::I16); }
  void AddU16(const char* name, uint16_t* p, int count = 1) { Add(name, p, count, 2, eNum::U16); }
  void AddI8(const char* name, int8_t* p, int count = 1) { Add(name, p, count, 1, eNum::I8); }
  void AddU8(const char* name, uint8_t* p, int count = 1) { Add(name, p, count, 1, eNum::U8); }
  // A fixed-size character array (shown as text in JSON when it is NUL padded).
  void AddChars(const char* name, char* p, int count) { Add(name, p, count, 1, eNum::Text); }
  // An IEEE double, stored as its 8 bytes (JSON: a number; a non-finite value as the
  // string "0x" + 16 hex digits of its bits, so every value comes back unchanged).
  void AddF64(const char* name, double* p, int count = 1) { Add(name, p, count, 8, eNum::F64); }
  void AddString(const char* name, std::string* s) {
    if (t_Defining.layout) t_Defining.layout->strings.push_back({name, OffsetOf(s)});
  }
  // Extras, stored after the base part in registration order.
  void AddExtra(const char* name, void* addr, const cExtraOps* ops) {
    if (t_Defining.layout) t_Defining.layout->extras.push_back({name, OffsetOf(addr), ops});
  }
  void AddRawI32(const char* name, int32_t* p);                  // 4 bytes outside the registry
  void AddRawI16(const char* name, int16_t* p);                  // 2 bytes outside the registry
  void AddByteArray(const char* name, std::vector<uint8_t>* v);  // int32 count, bytes
  void AddByteArray(const char* name, cByteRow* v);              // the same, kept inline
  void AddI32Array(const char* name, std::vector<int32_t>* v);   // int32 count, int32s
  void AddI16Array(const char* name, std::vector<int16_t>* v);   // int32 count, int16s
  void AddStringArray(const char* name, std::vector<std::string>* v);  // int32 count, strings
  template <class T>
  void AddRecord(const char* name, T* rec);  // a nested record, no count
  // int32 count, then each element (a fresh T, then its Read). With `reserved`, every
  // element is preceded by an int32 written as 0 and ignored on reading.
  template <class T>
  void AddRecordArray(const char* name, std::vector<T>* v);
  template <class T>
  void AddRecordArrayReserved(const char* name, std::vector<T>* v);

 private:
  friend class cLayoutScope;
  friend class cLayoutCache;
  // Runs rec.DefineFields(version) into `out` (offsets from `rec`).
  static void DefineInto(cDataRecord& rec, int version, cRecordLayout& out);
  void Add(const char* name, void* p, int count, int elemSize, eNum kind) {
    if (t_Defining.layout)
      t_Defining.layout->fields.push_back({name, OffsetOf(p), count, static_cast<uint32_t>(count * elemSize),
                                           static_cast<int8_t>(elemSize), kind});
  }
  static std::ptrdiff_t OffsetOf(const void* p) {
    return static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(t_Defining.record));
  }
  // The list DefineFields is filling and the record it describes (one per thread):
  // records carry no list of their own, since a stage holds a hundred thousand of them.
  // (Zero-initialised, as every thread_local: no list at first.)
  struct Defining {
    cRecordLayout* layout;
    const cDataRecord* record;
  };
  static inline thread_local Defining t_Defining;
};

const cRecordLayout* cLayoutCache::Get(cDataRecord& rec, int version) {
  if (version < 0 || version >= kVersions || typeid(rec) != m_Type) return nullptr;
  const cRecordLayout* L = m_Layouts[static_cast<size_t>(version)].load(std::memory_order_acquire);
  return L ? L : Build(rec, version);
}

// The layout of a record for one operation: the class's shared one (VSN_CACHED_LAYOUT),
// or one defined now into a scratch list. Scratch lists are reused per nesting depth, so
// no record carries its own lists.
class cLayoutScope {
 public:
  cLayoutScope(cDataRecord& rec, int version) : m_nBase(reinterpret_cast<uintptr_t>(&rec)) {
    cLayoutCache* cache = rec.LayoutCache();
    m_pLayout = cache ? cache->Get(rec, version) : nullptr;
    if (!m_pLayout) m_pLayout = DefineScratch(rec, version);
  }
  ~cLayoutScope() {
    if (m_bScratch) ReleaseScratch();
  }
  cLayoutScope(const cLayoutScope&) = delete;
  cLayoutScope& operator=(const cLayoutScope&) = delete;
  const cRecordLayout& layout() const { return *m_pLayout; }
  // Where a registered value of `rec` lies.
  template <class T = void>
  T* At(std::ptrdiff_t offset) const {
    return reinterpret_cast<T*>(m_nBase + static_cast<uintptr_t>(offset));
  }

 private:
  const cRecordLayout* DefineScratch(cDataRecord& rec, int version);
  static void ReleaseScratch();
  const cRecordLayout* m_pLayout;
  uintptr_t m_nBase;
  bool m_bScratch = false;
};

// --- Built-in record extras ---
namespace record_extras {
template <class T>
bool ReadOne(T& rec, cRecordReader& in) {
  if (!in.Enter()) return false;
  bool ok = rec.Read(in);
  in.Leave();
  return ok;
}

template <class T, bool kReserved>
struct RecordArrayOps {
  static bool Read(void* addr, cRecordReader& in) {
    auto& v = *static_cast<std::vector<T>*>(addr);
    int32_t n = 0;
    // Every record holds at least its two counts (a list without a base part, at
    // least its own count).
    if (!in.ReadCount(n, kReserved ? 8 : 4)) return false;
    v.clear();
    // Most lists of a placed object are empty: their reading stays short.
    return n == 0 || ReadElements(v, n, in);
  }
  [[gnu::noinline]] static bool ReadElements(std::vector<T>& v, int32_t n, cRecordReader& in) {
    // Grow as elements actually arrive: a record in memory can be far larger than its
    // smallest stored form, so the count alone must not size the allocation.
    v.reserve(std::min<size_t>(static_cast<size_t>(n), in.Left() / 64 + 16));
    if (!in.Enter()) return false;
    bool ok = true;
    for (int32_t i = 0; ok && i < n; ++i) {
      if (kReserved && !in.Skip(4)) ok = false;
      else ok = v.emplace_back().Read(in);
    }
    in.Leave();
    return ok;
  }
  static void Write(void* addr, cRecordWriter& out) {
    auto& v = *static_cast<std::vector<T>*>(addr);
    out.WriteI32(static_cast<int32_t>(v.size()));
    for (auto& e : v) {
      if (kReserved) out.WriteI32(0);
      e.Write(out);
    }
  }
  static void ToJson(void* addr, Json& out) {
    auto& v = *static_cast<std::vector<T>*>(addr);
    out = Json::array();
    for (auto& e : v) {
      Json j;
      e.ToJson(j);
      out.push_back(std::move(j));
    }
  }
  static bool FromJson(void* addr, const Json& in, std::string& err) {
    if (!in.is_array()) {
      err = "expected an array of records";
      return false;
    }
    std::vector<T> v;
    v.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      v.emplace_back();
      if (!v.back().FromJson(in[i], err)) {
        err = "[" + std::to_string(i) + "]." + err;
        return false;
      }
    }
    *static_cast<std::vector<T>*>(addr) = std::move(v);
    return true;
  }
  static void Copy(void* dst, const void* src) {
    auto& d = *static_cast<std::vector<T>*>(dst);
    const auto& s = *static_cast<const std::vector<T>*>(src);
    d.clear();
    d.reserve(s.size());
    for (const auto& e : s) {
      d.emplace_back();
      d.back().CopyFrom(e);
    }
  }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};

template <class T>
struct RecordOps {
  static bool Read(void* addr, cRecordReader& in) { return ReadOne(*static_cast<T*>(addr), in); }
  static void Write(void* addr, cRecordWriter& out) { static_cast<T*>(addr)->Write(out); }
  static void ToJson(void* addr, Json& out) { static_cast<T*>(addr)->ToJson(out); }
  static bool FromJson(void* addr, const Json& in, std::string& err) {
    return static_cast<T*>(addr)->FromJson(in, err);
  }
  static void Copy(void* dst, const void* src) { static_cast<T*>(dst)->CopyFrom(*static_cast<const T*>(src)); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy};
};
}  // namespace record_extras

template <class T>
void cDataRecord::AddRecord(const char* name, T* rec) {
  AddExtra(name, rec, &record_extras::RecordOps<T>::kOps);
}
template <class T>
void cDataRecord::AddRecordArray(const char* name, std::vector<T>* v) {
  AddExtra(name, v, &record_extras::RecordArrayOps<T, false>::kOps);
}
template <class T>
void cDataRecord::AddRecordArrayReserved(const char* name, std::vector<T>* v) {
  AddExtra(name, v, &record_extras::RecordArrayOps<T, true>::kOps);
}
