#pragma once
// The name rule of the term base (terms.csv): in every text of the content,
// a word that begins like a name of the base must be one of the forms the
// base lists for the text's language.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/content_check.h"

namespace kerrow::tools {

// Reads contentDir/terms.csv (nothing to check without it) and checks the
// cells of the UI text table (`tableText`, read from `tableFile`) and the
// text resources under contentDir/texts/<LANG>/.
void CheckNames(const std::filesystem::path& contentDir, const std::string& tableFile, const std::string& tableText,
                std::vector<Finding>& findings);

}  // namespace kerrow::tools
