#pragma once
// Content built into the app, by path relative to the content folder.

#include <optional>
#include <string>
#include <string_view>

namespace kerrow::platform {

class ResourceStore {
 public:
  virtual ~ResourceStore() = default;
  ResourceStore(const ResourceStore&) = delete;
  ResourceStore& operator=(const ResourceStore&) = delete;

  // The resource's bytes as UTF-8 text, or nothing when it does not exist.
  virtual std::optional<std::string> LoadText(std::string_view path) = 0;

  // A text resource of a mission by language, mission and name
  // ("EN/2/solvedPuzzle"): the file texts/<path>.txt, as it is. Nothing when
  // it does not exist or the path holds anything but letters, digits and
  // single slashes between them (so no name can leave the texts folder).
  std::optional<std::string> LoadTextResource(std::string_view path) {
    if (!IsResourcePath(path)) return std::nullopt;
    return LoadText("texts/" + std::string(path) + ".txt");
  }

  static bool IsResourcePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    char before = '/';
    for (char c : path) {
      bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!letterOrDigit && !(c == '/' && before != '/')) return false;
      before = c;
    }
    return true;
  }

 protected:
  ResourceStore() = default;
};

}  // namespace kerrow::platform
