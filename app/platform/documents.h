#pragma once
// Documents the player keeps: files written into the user's documents
// folder. Called on the UI thread; each call returns when the file is
// complete.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerrow::platform {

// A case file: a letterhead (title, the mission's name, the date of the
// given language) and sections of text in label markup (line feeds,
// inline-icon tags).
struct CaseFile {
  struct Section {
    std::string heading, text;
  };
  std::string title, mission, language;
  std::vector<Section> sections;
};

class Documents {
 public:
  virtual ~Documents() = default;
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  // Writes the case file as a PDF named `baseName` (letters, digits and '_'
  // only), typeset in the app's fonts. An existing file is never
  // overwritten: a number is added to the name. Returns the full path, or
  // nothing with `error` set.
  virtual std::optional<std::string> SavePdf(std::string_view baseName, const CaseFile& file,
                                             std::string& error) = 0;

 protected:
  Documents() = default;
};

}  // namespace kerrow::platform
