#pragma once
// Documents the player keeps: files written into the user's documents
// folder. Called on the UI thread; each call returns when the file is
// complete.

#include <optional>
#include <string>
#include <string_view>

namespace kerrow::platform {

class Documents {
 public:
  virtual ~Documents() = default;
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  // Writes a PDF named `baseName` (letters, digits and '_' only) with a
  // heading and a text in label markup (line feeds, inline-icon tags). An
  // existing file is never overwritten: a number is added to the name.
  // Returns the full path, or nothing with `error` set.
  virtual std::optional<std::string> SavePdf(std::string_view baseName, std::string_view heading,
                                             std::string_view text, std::string& error) = 0;

 protected:
  Documents() = default;
};

}  // namespace kerrow::platform
