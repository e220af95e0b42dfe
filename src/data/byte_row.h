#pragma once
// A row of bytes that reads like a std::vector<uint8_t>, kept inside its owner when short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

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
