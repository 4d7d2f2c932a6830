#pragma once
// The layout check: no decoration of a window's pictures (rules, margin
// lines, clips, pins, stamps) lies over the text of a label, in any
// language, measured with the fonts the content ships. A picture marks its
// decorations by giving them ids that start with "decoration".
//
// Needs a QGuiApplication (the offscreen platform will do) for the fonts.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/content_check.h"

namespace kerrow::tools {

// The texts of a key in every language of the table: key -> texts.
using TextsByKey = std::map<std::string, std::vector<std::string>, std::less<>>;

// Registers contentDir/fonts/* and checks every template in
// contentDir/templates; a template whose root names other templates in
// its "opensOver" property (comma list) is also checked against their
// decorations, at the same origin.
void CheckLayout(const std::filesystem::path& contentDir, const std::vector<std::filesystem::path>& templates,
                 const std::vector<std::string>& templateTexts, const TextsByKey& texts,
                 std::vector<Finding>& findings);

}  // namespace kerrow::tools
