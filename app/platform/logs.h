#pragma once
// Diagnostics the player never sees: the debug log and the console.

#include <string>
#include <string_view>

#include "platform/placeholders.h"

namespace kerrow::platform {

// A console line as every Logs writes it: each "{0}" of `format` replaced
// by `argument` (an argument holding "{0}" is not filled again).
inline std::string ConsoleLine(std::string_view format, std::string_view argument) {
  return FillPlaceholders(format, {argument});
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
