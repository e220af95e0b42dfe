// Any message text with variable fields is formatted without reading past its end, and
// a text without '#' comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/message_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy ends exactly at the text, so a read past it is caught.
  std::vector<char> text(data, data + size);
  const std::string_view view(text.data(), text.size());
  static const std::vector<int32_t> common = [] {
    std::vector<int32_t> v(1000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 7919 % 1999999) - 999999;
    return v;
  }();
  static const std::vector<int32_t> stage{0, 5, -5, 999999};
  const std::string out = FormatVariableFields(view, common, stage);
  if (view.find('#') == std::string_view::npos && out != view) std::abort();
  return 0;
}
