/*
 * Converts between Shift-JIS (CP932) bytes and UTF-8 through tables that Tables() fills once, on
 * first use, by asking iconv for the code point of each single byte and each lead/trail pair. The
 * decoders turn invalid bytes, and bytes whose character would encode back differently, into
 * U+F700 + byte. The encoders turn that range back into the byte, so a round trip returns the
 * input unchanged. NextUtf8CodePoint and AppendSjisChar serve typed text and refuse bad input
 * instead of replacing it.
 */
#include "base/text_codec.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {
// Start of the 256 private-use code points that stand for raw bytes: byte 0x8A becomes U+F78A.
constexpr uint32_t kEscapeBase = 0xF700;

// Code point of every single byte and every lead/trail pair, built once through iconv.
// 0 means "no character" (escape it).
struct SjisTables {
  std::array<uint32_t, 256> single{};
  std::unique_ptr<uint32_t[]> pair;  // index (lead << 8) | trail
  std::unordered_map<uint32_t, uint16_t> encode;  // code point -> bytes (one or two)
};

// Accepts only a string that is exactly one UTF-8 character, else 0, so an iconv result of two
// characters counts as none; E3 81 82 gives 3, then 0xC1, then 0x3042.
uint32_t DecodeUtf8One(const std::string& s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return s.size() == 1 ? c : 0;
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (static_cast<int>(s.size()) != n) return 0;
  uint32_t cp = c & (0xFF >> (n + 1));
  for (int i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0x3F);
  return cp;
}

// Resetting the state first keeps one probe from affecting the next; an error or unconverted input
// yields an empty string, which DecodeUtf8One makes 0.
std::string IconvOne(iconv_t cd, const char* in, size_t len) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[16];
  char* inp = const_cast<char*>(in);
  size_t inLeft = len;
  char* outp = buf;
  size_t outLeft = sizeof buf;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
  return std::string(buf, static_cast<size_t>(outp - buf));
}

const SjisTables& Tables() {
  static SjisTables tables;
  static std::once_flag once;
  std::call_once(once, [] {
    // The pair table starts all zero, so pairs never probed stay "no character"; if iconv cannot
    // open CP932, every table stays empty and SjisToUtf8 escapes every byte from 0x80 up.
    tables.pair.reset(new uint32_t[65536]());
    iconv_t dec = iconv_open("UTF-8", "CP932");
    if (dec == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0; b < 256; ++b) {
      if (IsSjisLead(static_cast<unsigned char>(b))) continue;
      char c = static_cast<char>(b);
      tables.single[static_cast<size_t>(b)] = DecodeUtf8One(IconvOne(dec, &c, 1));
      // Byte 0 stays 0 so the reverse table never holds U+0000; the decoder treats NUL on its own.
      if (b == 0) tables.single[0] = 0;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        tables.pair[static_cast<size_t>((lead << 8) | trail)] = DecodeUtf8One(IconvOne(dec, two, 2));
      }
    }
    iconv_close(dec);
    // The reverse table keeps the first byte sequence that produces each code point;
    // duplicates (NEC and IBM extension twins) are then escaped by the decoder so that
    // a round trip gives back the same bytes.
    for (int b = 1; b < 256; ++b)
      if (uint32_t cp = tables.single[static_cast<size_t>(b)]) tables.encode.emplace(cp, static_cast<uint16_t>(b));
    // 0x81 is the lowest lead byte. Because emplace keeps an existing key, a single byte wins over
    // a pair with the same code point.
    for (int code = 0x8100; code < 0x10000; ++code)
      if (uint32_t cp = tables.pair[static_cast<size_t>(code)]) tables.encode.emplace(cp, static_cast<uint16_t>(code));
  });
  return tables;
}

// A second byte sequence for an already mapped code point fails here, and the decoder escapes it.
bool RoundTrips(const SjisTables& t, uint32_t cp, uint16_t code) {
  auto it = t.encode.find(cp);
  return it != t.encode.end() && it->second == code;
}
}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Requires pos < s.size(). A lead as the last byte, or a lead whose pair is unmapped, is escaped
// alone and advances one byte, so the byte after it is decoded again on the next call.
uint32_t NextSjisCodePoint(std::string_view s, size_t& pos) {
  const SjisTables& t = Tables();
  unsigned char b = static_cast<unsigned char>(s[pos]);
  if (b == 0) {
    ++pos;
    return 0;
  }
  if (IsSjisLead(b) && pos + 1 < s.size()) {
    unsigned char trail = static_cast<unsigned char>(s[pos + 1]);
    uint16_t code = static_cast<uint16_t>((b << 8) | trail);
    uint32_t cp = IsSjisTrail(trail) ? t.pair[code] : 0;
    if (cp && RoundTrips(t, cp, code)) {
      pos += 2;
      return cp;
    }
  } else if (!IsSjisLead(b)) {
    uint32_t cp = t.single[b];
    if (cp && RoundTrips(t, cp, b)) {
      ++pos;
      return cp;
    }
  }
  ++pos;
  return kEscapeBase + b;
}

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  size_t pos = 0;
  while (pos < sjis.size()) {
    unsigned char b = static_cast<unsigned char>(sjis[pos]);
    if (b < 0x80) {  // fast path; CP932 maps ASCII onto itself
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    AppendUtf8(out, NextSjisCodePoint(sjis, pos));
  }
  return out;
}

// Leads 110xxxxx, 1110xxxx and 11110xxx give lengths 2, 3 and 4; any other byte from 0x80 up, or a
// sequence running past the end, becomes '?'.
std::string Utf8ToSjis(std::string_view utf8) {
  const SjisTables& t = Tables();
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = n != 0 && i + static_cast<size_t>(n) <= utf8.size();
    uint32_t cp = ok ? static_cast<uint32_t>(c & (0xFF >> (n + 1))) : 0;
    for (int k = 1; ok && k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the first byte is dropped, so the bytes after it are tried again as the start of a
    // character.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(n);
    if (cp >= kEscapeBase && cp < kEscapeBase + 0x100) {
      out += static_cast<char>(cp - kEscapeBase);
      continue;
    }
    auto it = t.encode.find(cp);
    if (it == t.encode.end()) {
      out += '?';
    } else if (it->second > 0xFF) {
      out += static_cast<char>(it->second >> 8);
      out += static_cast<char>(it->second & 0xFF);
    } else {
      out += static_cast<char>(it->second);
    }
  }
  return out;
}

// The trail is not checked: a lead byte with any byte after it counts as one character together
// with that byte, and a lead as the last byte counts alone.
size_t SjisCharCount(std::string_view sjis) {
  size_t n = 0;
  for (size_t i = 0; i < sjis.size();) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    i += (IsSjisLead(c) && i + 1 < sjis.size()) ? 2 : 1;
    ++n;
  }
  return n;
}

// Requires pos < utf8.size(). On failure only one byte is consumed and cp is 0, so the caller can
// skip the byte and go on.
bool NextUtf8CodePoint(std::string_view utf8, size_t& pos, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(utf8[pos]);
  if (c < 0x80) {
    cp = c;
    ++pos;
    return true;
  }
  const int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  bool ok = n != 0 && pos + static_cast<size_t>(n) <= utf8.size();
  uint32_t v = ok ? static_cast<uint32_t>(c & (0xFF >> (n + 1))) : 0;
  for (int k = 1; ok && k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(utf8[pos + static_cast<size_t>(k)]);
    if ((cc & 0xC0) != 0x80) ok = false;
    v = (v << 6) | (cc & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // E.g. C0 80 gives 0, below kMin[2] = 0x80, and ED A0 80 gives 0xD800, a surrogate; both fail. A
  // lead from 0xF8 up has n = 0 and has already failed.
  if (ok && (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))) ok = false;
  if (!ok) {
    ++pos;
    cp = 0;
    return false;
  }
  pos += static_cast<size_t>(n);
  cp = v;
  return true;
}

bool AppendSjisChar(uint32_t cp, std::string& out) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= kEscapeBase && cp < kEscapeBase + 0x100) return false;
  const SjisTables& t = Tables();
  auto it = t.encode.find(cp);
  if (it == t.encode.end()) return false;
  if (it->second > 0xFF) {
    out += static_cast<char>(it->second >> 8);
    out += static_cast<char>(it->second & 0xFF);
  } else {
    out += static_cast<char>(it->second);
  }
  return true;
}
