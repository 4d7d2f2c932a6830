#pragma once
// Integers read from texts (records, templates, settings, captions): the
// whole text a decimal number of the type's range, nothing around it.
// Never throws.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace kerrow {

template <typename Integer>
std::optional<Integer> WholeNumber(std::string_view text) {
  Integer value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace kerrow
