/*
 * Expands variable fields in Shift-JIS message text. FormatVariableFields scans byte by byte and
 * parses '#', a C or S kind, the number, an optional '_' width digit, P and Z flags and a closing
 * '.'. It then hands the value to FormatFieldValue for padding and sign. Fields that do not name
 * an existing variable are copied unchanged.
 */
#include "engine/message_format.h"

#include "base/text_codec.h"

namespace {
constexpr int kMaxVariable = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FormatFieldValue(int64_t value, int width, bool plus, bool zeros) {
  const bool negative = value < 0;
  // Computed as -(value+1)+1 so the lowest int64 value, magnitude 2^63, does not overflow when
  // negated.
  uint64_t magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (width > 0 && digits.size() < static_cast<size_t>(width))
    digits.insert(0, static_cast<size_t>(width) - digits.size(), zeros ? '0' : ' ');
  if (negative) return "-" + digits;
  if (plus) return "+" + digits;
  return digits;
}

std::string FormatVariableFields(std::string_view text, const std::vector<int32_t>& common,
                                 const std::vector<int32_t>& stage) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(b)) {
      // A double-byte character is copied whole, so its second byte is never taken for
      // '#'; a lead byte that ends the text is copied alone.
      out += text.substr(i, i + 1 < n ? 2 : 1);
      i += 2;
      continue;
    }
    if (b != '#' || i + 1 >= n) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const char kind = text[i + 1];
    const std::vector<int32_t>* vars = nullptr;
    if (kind == 'C' || kind == 'c') vars = &common;
    if (kind == 'S' || kind == 's') vars = &stage;
    size_t j = i + 2;
    if (!vars || j >= n || !IsDigit(text[j])) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int64_t number = 0;
    // Stops growing past 1000, so a long digit run cannot overflow and then fails the range check;
    // e.g. "#C12345" stops at 1234 and is copied as written.
    for (; j < n && IsDigit(text[j]); ++j)
      if (number <= kMaxVariable) number = number * 10 + (text[j] - '0');
    int width = 0;
    bool plus = false, zeros = false;
    // Only one width digit is read, so widths run 0 to 9; e.g. "#C3_4Z." with value 7 gives
    // "0007".
    if (j + 1 < n && text[j] == '_' && IsDigit(text[j + 1])) {
      width = text[j + 1] - '0';
      j += 2;
    }
    // P and Z may come in either order, each at most once.
    for (;;) {
      if (j < n && !plus && (text[j] == 'P' || text[j] == 'p')) {
        plus = true;
        ++j;
      } else if (j < n && !zeros && (text[j] == 'Z' || text[j] == 'z')) {
        zeros = true;
        ++j;
      } else {
        break;
      }
    }
    if (j < n && text[j] == '.') ++j;
    if (number < 1 || number > kMaxVariable || static_cast<size_t>(number) >= vars->size()) {
      // Not a variable the stage has: the field stays as written.
      out += text.substr(i, j - i);
    } else {
      out += FormatFieldValue((*vars)[static_cast<size_t>(number)], width, plus, zeros);
    }
    i = j;
  }
  return out;
}
