#pragma once
// Logs kept in memory, for tests of the logic: every line as the real logs
// would write it, with its level.

#include <string>
#include <vector>

#include "platform/logs.h"

namespace kerrow::platform {

class MemoryLogs : public Logs {
 public:
  void Info(std::string_view line) override { lines.push_back("INFO " + std::string(line)); }
  void Error(std::string_view line) override { lines.push_back("ERROR " + std::string(line)); }
  void Console(std::string_view format, std::string_view argument) override {
    lines.push_back("CONSOLE " + ConsoleLine(format, argument));
  }

  bool Has(const std::string& line) const {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }

  std::vector<std::string> lines;
};

}  // namespace kerrow::platform
