#pragma once
// The one way texts get their values: "{0}", "{1}", ... of a text (a
// player's text, a console line) replaced by the value at that place.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kerrow::platform {

// In one pass, so a value holding a mark is never filled again; a mark
// without a value stays as it is.
inline std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      std::size_t end = i + 1;
      std::size_t index = 0;
      while (end < text.size() && end - i <= 3 && text[end] >= '0' && text[end] <= '9') {
        index = index * 10 + static_cast<std::size_t>(text[end] - '0');
        ++end;
      }
      if (end > i + 1 && end < text.size() && text[end] == '}' && index < values.size()) {
        out += values.begin()[index];
        i = end + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace kerrow::platform
