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

 protected:
  ResourceStore() = default;
};

}  // namespace kerrow::platform
