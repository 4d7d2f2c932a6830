#pragma once
// Checks of the app content that the app itself would only show as empty
// labels or missing windows: the UI text table against the window
// templates and the template manifest.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kerrow::tools {

struct Finding {
  std::string file;
  std::size_t line = 0;  // 1-based
  std::string message;
};

struct CheckResult {
  std::vector<Finding> findings;  // in file order, then line order
  std::string error;              // non-empty when a file could not be read
};

// Checks contentDir/l18n.csv, contentDir/templates/*.ui and
// contentDir/templates/manifest.json. File names in findings are built
// from contentDir as given.
CheckResult CheckContent(const std::filesystem::path& contentDir);

// "FILE:LINE: message".
std::string FormatFinding(const Finding& finding);

// The rows of a table as the app reads them, one JSON object per line, each
// member {"kind": "integer"|"float"|"text", "value": ...} in header order.
std::string TableAsJsonLines(const std::string& tableText);

}  // namespace kerrow::tools
