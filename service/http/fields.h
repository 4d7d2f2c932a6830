#pragma once
// Small pieces of reading HTTP header fields.

#include <string_view>

namespace kerrow::http {

// `text` without the optional white space (spaces and tabs) around it.
inline std::string_view TrimOws(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace kerrow::http
