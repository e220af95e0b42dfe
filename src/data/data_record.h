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
// VSN_CACHED_LAYOUT(cStepRecord) to their body: their layouts are then built once per
// version and class, not once per record.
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
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

constexpr int32_t kProgramVersion = 772;
// The version of the file being read most recently (kept for code that consults it
// outside a reader; records use cRecordReader::Version()).
extern int32_t g_nReadVersion;
// Carriage returns (byte 13) are removed from every string read. Start-up turns it on
// before any data file is read and nothing turns it off, so it starts on here.
extern bool g_bStripCR;

// Reads from bytes held in memory. Every read checks the bytes left; the first failure
// sticks (later reads fail too) and keeps its message and offset. The small reads are
// forced inline: a stage is read a few bytes at a time, a hundred thousand records long.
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

  [[gnu::always_inline]] bool ReadBytes(void* out, size_t n) {
    if (n > Left() || (n == 0 && m_bFailed)) return Short(n);
    if (n) std::memcpy(out, m_pCur, n);
    m_pCur += n;
    return true;
  }
  [[gnu::always_inline]] bool Skip(size_t n) {
    if (n > Left() || (n == 0 && m_bFailed)) return Short(n);
    m_pCur += n;
    return true;
  }
  [[gnu::always_inline]] bool ReadI32(int32_t& v) {
    if (Left() < 4) return Short(4);
    std::memcpy(&v, m_pCur, 4);
    m_pCur += 4;
    return true;
  }
  bool ReadI16(int16_t& v) { return ReadBytes(&v, 2); }
  bool ReadU32(uint32_t& v) { return ReadBytes(&v, 4); }
  // Whether the next four bytes are the int32 0 (nothing is read).
  [[gnu::always_inline]] bool NextIsZero() const {
    return Left() >= 4 && std::memcmp(m_pCur, "\0\0\0\0", 4) == 0;
  }
  // Reads an element count and checks that `count` elements of at least `minBytes`
  // each can still be in the file. Negative or too large: failure.
  [[gnu::always_inline]] bool ReadCount(int32_t& count, size_t minBytes) {
    int32_t n = 0;
    if (!ReadI32(n)) return false;
    if (n < 0 || (minBytes && static_cast<uint64_t>(n) * minBytes > Left())) return BadCount(n);
    count = n;
    return true;
  }
  // A string as records store it: int32 length including the NUL (1 = empty).
  [[gnu::always_inline]] bool ReadString(std::string& out) {
    // Most strings of a stage are empty (the int32 1) or short.
    if (Left() >= 4) {
      int32_t len;
      std::memcpy(&len, m_pCur, 4);
      if (len == 1) {
        m_pCur += 4;
        out.clear();
        return true;
      }
    }
    return ReadLongString(out);
  }
  bool Fail(const std::string& message);

  // Pointer to the next n bytes, which are consumed; null (and failure) when short.
  [[gnu::always_inline]] const uint8_t* Take(size_t n) {
    if (n > Left() || (n == 0 && m_bFailed)) {
      Short(n);
      return nullptr;
    }
    const uint8_t* p = m_pCur;
    m_pCur += n;
    return p;
  }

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
  bool ReadLongString(std::string& out);
  const uint8_t* m_pBegin;
  const uint8_t* m_pCur;
  const uint8_t* m_pEnd;  // the end of the bytes; brought to the cursor when a read fails
  int32_t m_nVersion;
  int m_nDepth = 0;
  bool m_bFailed = false;
  std::string m_Error;
};

// Appends to a byte string; writing never fails (the file is written in one go). The
// layout written is that of Version(): always 772 in the program; tests make files of
// older versions with the same records.
class cRecordWriter {
 public:
  explicit cRecordWriter(int32_t version = kProgramVersion) : m_nVersion(version) {}
  int32_t Version() const { return m_nVersion; }
  void WriteBytes(const void* p, size_t n) { m_Bytes.append(static_cast<const char*>(p), n); }
  void WriteI32(int32_t v) { WriteBytes(&v, 4); }
  void WriteI16(int16_t v) { WriteBytes(&v, 2); }
  void WriteU32(uint32_t v) { WriteBytes(&v, 4); }
  void WriteString(std::string_view s);  // cut at NUL by the caller
  const std::string& Bytes() const { return m_Bytes; }
  std::string& Bytes() { return m_Bytes; }

 private:
  int32_t m_nVersion;
  std::string m_Bytes;
};

// A short row of bytes kept inside its owner: a stage places a hundred thousand blocks,
// each with a switch row of 11 bytes (items 13), so a heap block per row would dominate
// loading. Longer rows (the 37 of a character) move to the heap. Reads like a vector.
class cByteRow {
 public:
  static constexpr uint32_t kInline = 16;
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  cByteRow() = default;
  cByteRow(size_t n, uint8_t v) { assign(n, v); }
  cByteRow(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
  cByteRow(const cByteRow& o) { assign(o.data(), o.size()); }
  cByteRow(cByteRow&& o) noexcept { Take(o); }
  cByteRow& operator=(const cByteRow& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  cByteRow& operator=(cByteRow&& o) noexcept {
    if (this != &o) {
      Release();
      Take(o);
    }
    return *this;
  }
  cByteRow& operator=(std::initializer_list<uint8_t> bytes) {
    assign(bytes.begin(), bytes.size());
    return *this;
  }
  ~cByteRow() { Release(); }

  size_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }
  uint8_t* data() { return OnHeap() ? m_pHeap : m_aInline; }
  const uint8_t* data() const { return OnHeap() ? m_pHeap : m_aInline; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + m_nSize; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + m_nSize; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  const uint8_t& operator[](size_t i) const { return data()[i]; }
  void clear() { m_nSize = 0; }
  // New bytes are `v`; the bytes kept are unchanged.
  void resize(size_t n, uint8_t v = 0) {
    if (n > m_nSize) {
      Reserve(n);
      std::memset(data() + m_nSize, v, n - m_nSize);
    }
    m_nSize = static_cast<uint32_t>(n);
  }
  void assign(size_t n, uint8_t v) {
    m_nSize = 0;
    resize(n, v);
  }
  void assign(const uint8_t* p, size_t n) {
    Reserve(n);
    if (n) std::memmove(data(), p, n);
    m_nSize = static_cast<uint32_t>(n);
  }
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }

  friend bool operator==(const cByteRow& a, const cByteRow& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }
  friend bool operator==(const cByteRow& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }

 private:
  bool OnHeap() const { return m_nCap > kInline; }
  void Reserve(size_t n) {
    if (n <= m_nCap) return;
    // Callers bound n by the bytes of a file or by a constant.
    uint32_t cap = static_cast<uint32_t>(std::max<size_t>(n, size_t{m_nCap} * 2));
    auto* p = new uint8_t[cap];
    if (m_nSize) std::memcpy(p, data(), m_nSize);
    if (OnHeap()) delete[] m_pHeap;
    m_pHeap = p;
    m_nCap = cap;
  }
  void Release() {
    if (OnHeap()) delete[] m_pHeap;
    m_nCap = kInline;
    m_nSize = 0;
  }
  void Take(cByteRow& o) {
    m_nSize = o.m_nSize;
    m_nCap = o.m_nCap;
    if (o.OnHeap()) {
      m_pHeap = o.m_pHeap;
      o.m_nCap = kInline;
    } else {
      std::memcpy(m_aInline, o.m_aInline, m_nSize);
    }
    o.m_nSize = 0;
  }
  uint32_t m_nSize = 0;
  uint32_t m_nCap = kInline;  // above kInline: the bytes are on the heap
  union {
    uint8_t* m_pHeap;
    uint8_t m_aInline[kInline];
  };
};

// Number kinds of binary members; the bytes are the same, the JSON form differs.
enum class eNum : uint8_t { I32, U32, I16, U16, I8, U8, Text, F64 };

struct cFieldDesc {
  const char* name;
  void* addr;
  int32_t count;
  int8_t elemSize;  // 1, 2 or 4 (8 for a double)
  eNum kind;
};

struct cStringDesc {
  const char* name;
  std::string* addr;
};

// How an extra is read, written, copied and shown as JSON. The built-in kinds below
// cover the data files; a class may supply its own table for anything else.
struct cExtraOps {
  bool (*read)(void* addr, cRecordReader& in);
  void (*write)(void* addr, cRecordWriter& out);
  void (*toJson)(void* addr, Json& out);
  bool (*fromJson)(void* addr, const Json& in, std::string& err);
  void (*copy)(void* dst, const void* src);
  // For a list stored as an int32 count and its elements: whether the list at `addr`
  // holds nothing, so that a stored count of 0 needs no read at all. Null otherwise.
  bool (*empty)(const void* addr) = nullptr;
};

struct cExtraDesc {
  const char* name;
  void* addr;
  const cExtraOps* ops;
};

struct cRecordLayout {
  std::vector<cFieldDesc> fields;
  std::vector<cStringDesc> strings;
  std::vector<cExtraDesc> extras;
  void clear() {
    fields.clear();
    strings.clear();
    extras.clear();
  }
};

// What a load did: the file could not be opened, or it was damaged (message says how).
struct cLoadStatus {
  bool opened = false;
  bool ok = false;
  int32_t version = 0;
  std::string message;
};

class cDataRecord;

// A class's layouts by version, as offsets into the object: reading and writing many
// records of one class then costs no registration per record. Only for classes whose
// DefineFields depends on the version alone and registers members of the object (see
// VSN_CACHED_LAYOUT); anything else is found out when the layout is first built, and
// the class then keeps registering per record.
struct cCachedLayout {
  struct Field {
    uint32_t offset, bytes;
  };
  std::vector<Field> fields;  // stored order
  size_t fieldBytes = 0;
  // The same members as copies from a position in the stored block, grouped by width:
  // a whole block is then copied by a few tight loops with no per-member branch.
  struct Copy {
    uint32_t offset, at;
  };
  std::vector<Copy> copies[4];  // 1, 2, 4 and 8 bytes
  std::vector<Field> otherCopies;  // arrays of other widths (`offset`, `bytes`), and...
  std::vector<uint32_t> otherAt;   // ...where each starts in the block
  // The same copies again as byte permutes of 64-byte windows of the object, for
  // processors that permute bytes across two registers: a block of up to 128 stored
  // bytes then lands in a few instructions. Empty when the block does not fit.
  struct Window {
    alignas(64) uint8_t index[64];  // stored byte for each byte of the window
    uint64_t mask;                  // the window's bytes that are members
    uint32_t dst;
  };
  std::vector<Window> windows;
  std::vector<uint32_t> strings;
  // Extras of the built-in kinds that are read in place (no call through the table).
  enum eInline : uint8_t { kCall, kRaw16, kRaw32, kByteRow };
  struct Extra {
    uint32_t offset;
    const cExtraOps* ops;
    eInline how;
  };
  std::vector<Extra> extras;
  bool basePart = true;
};

class cLayoutCache {
 public:
  static constexpr int kVersions = 1024;
  cLayoutCache(const std::type_info& type, size_t size) : m_Type(type), m_nSize(size) {}
  // The layout of `version` for `rec`, or null when it cannot be cached.
  inline const cCachedLayout* Get(cDataRecord& rec, int version);

 private:
  const cCachedLayout* Build(cDataRecord& rec, int version);
  const std::type_info& m_Type;
  size_t m_nSize;
  std::array<std::atomic<const cCachedLayout*>, kVersions> m_Layouts{};
  std::mutex m_Mutex;
  std::vector<std::unique_ptr<cCachedLayout>> m_Owned;
  bool m_bUncacheable = false;
};

// Put in a record class whose DefineFields depends on the version only and registers
// members of the object only (scratch values included): its records are then read and
// written from a cached layout. A class derived from it must repeat the line (without
// it, it is simply not cached).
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
  // Writes the layout of out.Version() (the current one). Strings are cut at their first NUL (the record's own
  // string is changed).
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

  // The stored members by a cached layout of this record's class (for readers of
  // arrays, which look the layout up once for all their elements).
  bool ReadCached(cRecordReader& in, const cCachedLayout& L);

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
    if (t_pDefining) t_pDefining->strings.push_back({name, s});
  }
  // Extras, stored after the base part in registration order.
  void AddExtra(const char* name, void* addr, const cExtraOps* ops) {
    if (t_pDefining) t_pDefining->extras.push_back({name, addr, ops});
  }
  void AddRawI32(const char* name, int32_t* p);                  // 4 bytes outside the registry
  void AddRawI16(const char* name, int16_t* p);                  // 2 bytes outside the registry
  void AddByteArray(const char* name, std::vector<uint8_t>* v);  // int32 count, bytes
  void AddByteArray(const char* name, cByteRow* v);              // the same, kept inline
  void AddI32Array(const char* name, std::vector<int32_t>* v);   // int32 count, int32s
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
  void WriteCached(cRecordWriter& out, const cCachedLayout& L);
  void Add(const char* name, void* p, int count, int elemSize, eNum kind) {
    if (t_pDefining) t_pDefining->fields.push_back({name, p, count, static_cast<int8_t>(elemSize), kind});
  }
  // The list DefineFields is filling (set by cLayoutScope, one per thread): records
  // carry no list of their own, since a stage holds a hundred thousand of them.
  static inline thread_local cRecordLayout* t_pDefining = nullptr;
};

const cCachedLayout* cLayoutCache::Get(cDataRecord& rec, int version) {
  if (version < 0 || version >= kVersions || typeid(rec) != m_Type) return nullptr;
  const cCachedLayout* L = m_Layouts[static_cast<size_t>(version)].load(std::memory_order_acquire);
  return L ? L : Build(rec, version);
}

// Defines a record's layout into a scratch list for the duration of one operation.
// Scratch lists are reused per nesting depth, so no record carries its own lists.
class cLayoutScope {
 public:
  cLayoutScope(cDataRecord& rec, int version);
  ~cLayoutScope();
  cLayoutScope(const cLayoutScope&) = delete;
  cLayoutScope& operator=(const cLayoutScope&) = delete;
  const cRecordLayout& layout() const { return *m_pLayout; }

 private:
  cDataRecord& m_Rec;
  cRecordLayout* m_pLayout;
};

// Writes `bytes` to a temporary file in the folder of `path`, flushes and syncs it,
// checks every step and renames it over `path`. On failure the old file is untouched.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file (false when it cannot be opened or read).
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// JSON helpers shared by record classes with extras of their own.
Json SjisJson(std::string_view sjis);
bool JsonToSjis(const Json& j, std::string& out, std::string& err, const char* what);

// --- Built-in record extras ---
namespace record_extras {
template <class T>
bool ReadOne(T& rec, cRecordReader& in) {
  if (!in.Enter()) return false;
  bool ok = rec.Read(in);
  in.Leave();
  return ok;
}

template <class T>
concept HasClassLayoutCache = requires { T::ClassLayoutCache(); };

template <class T, bool kReserved>
struct RecordArrayOps {
  static bool Read(void* addr, cRecordReader& in) {
    auto& v = *static_cast<std::vector<T>*>(addr);
    int32_t n = 0;
    // Every record holds at least its two counts (a list without a base part, at
    // least its own count).
    if (!in.ReadCount(n, kReserved ? 8 : 4)) return false;
    v.clear();
    if (n == 0) return true;
    // Grow as elements actually arrive: a record in memory can be far larger than its
    // smallest stored form, so the count alone must not size the allocation.
    v.reserve(std::min<size_t>(static_cast<size_t>(n), in.Left() / 64 + 16));
    if (!in.Enter()) return false;
    bool ok = ReadElements(v, n, in);
    in.Leave();
    return ok;
  }
  // Every element is a T made here, so the class's layout is looked up once and the
  // fix-ups are called directly: a stage holds a hundred thousand placed blocks.
  static bool ReadElements(std::vector<T>& v, int32_t n, cRecordReader& in) {
    const cCachedLayout* L = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      if (kReserved && !in.Skip(4)) return false;
      T& e = v.emplace_back();
      if constexpr (HasClassLayoutCache<T>)
        if (i == 0) L = T::ClassLayoutCache()->Get(e, in.Version());
      const bool ok = L ? e.ReadCached(in, *L) : e.ReadStored(in);
      if (!e.T::AfterRead(in, ok)) return false;
    }
    return true;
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
  static bool Empty(const void* addr) { return static_cast<const std::vector<T>*>(addr)->empty(); }
  static constexpr cExtraOps kOps{Read, Write, ToJson, FromJson, Copy, Empty};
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
