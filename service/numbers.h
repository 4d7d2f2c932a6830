#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace kerrow {

// The number `text` spells, all of it and nothing else (no space, no '+',
// no leading '.'); nullopt when it spells none or one out of T's range.
// Never throws.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace kerrow
