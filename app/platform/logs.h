#pragma once
// Diagnostics the player never sees: the debug log and the console.

#include <string>
#include <string_view>

namespace kerrow::platform {

// A console line as every Logs writes it: each "{0}" of `format` replaced
// by `argument` (an argument holding "{0}" is not filled again).
inline std::string ConsoleLine(std::string_view format, std::string_view argument) {
  std::string text(format);
  for (auto at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + argument.size())) {
    text.replace(at, 3, argument);
  }
  return text;
}

class Logs {
 public:
  virtual ~Logs() = default;
  Logs(const Logs&) = delete;
  Logs& operator=(const Logs&) = delete;

  virtual void Info(std::string_view line) = 0;
  virtual void Error(std::string_view line) = 0;
  // A console line: `format` with "{0}" replaced by `argument`.
  virtual void Console(std::string_view format, std::string_view argument) = 0;

 protected:
  Logs() = default;
};

}  // namespace kerrow::platform
