#pragma once
// Shift-JIS (code page 932) texts. Strings from game data stay Shift-JIS bytes in
// memory; they are converted only where they meet the operating system or the screen.
#include <cstdint>
#include <string>
#include <string_view>

inline bool IsSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Shift-JIS to UTF-8. Bytes that do not form a valid CP932 character, and characters
// that would not come back as the same bytes, become U+F700 + byte (a private-use
// range that CP932 never produces), so Utf8ToSjis restores them exactly.
std::string SjisToUtf8(std::string_view sjis);
// UTF-8 to Shift-JIS. U+F700..U+F7FF become the byte they stand for; characters that
// CP932 cannot express become '?'. Invalid UTF-8 bytes also become '?'.
std::string Utf8ToSjis(std::string_view utf8);
// Decodes one UTF-8 character at `pos`, advancing `pos` past it (one byte when it is
// not valid UTF-8: then false).
bool NextUtf8CodePoint(std::string_view utf8, size_t& pos, uint32_t& cp);
// The Shift-JIS bytes of one character, appended to `out`; false (nothing appended) when
// CP932 has no such character. Unlike Utf8ToSjis nothing is put in its place: the
// private-use stand-ins for raw bytes and control characters are refused too, so
// typed text never yields a byte that is not a whole character.
bool AppendSjisChar(uint32_t cp, std::string& out);
// Decodes one Shift-JIS character starting at `pos` to a code point, advancing `pos`.
// Invalid bytes decode to U+F700 + byte.
uint32_t NextSjisCodePoint(std::string_view sjis, size_t& pos);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t cp);
// Length as shown on screen: a double-byte character counts as one, a line break (CR or
// LF) as none.
size_t SjisCharCount(std::string_view sjis);
