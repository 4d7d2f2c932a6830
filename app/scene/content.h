#pragma once
// What the app reads from its content at start.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/resource_store.h"
#include "text/language_resolver.h"

namespace kerrow {

struct Content {
  nlohmann::json manifest;  // templates/manifest.json
  std::string textTable;    // l18n.csv

  // Reads the manifest and the text table from the resource store; none,
  // with `error` set, when either is missing or malformed.
  static std::optional<Content> Load(platform::ResourceStore& resources, std::string& error);
  FontFamilies Fonts() const;
  // The manifest's "templates" object (empty when it has none).
  nlohmann::json Templates() const;
  // The template of scene `index` ("scene0", "scene1"), or "".
  std::string SceneTemplate(int index) const;
  // The click sounds, as resource paths.
  std::vector<std::string> ClickSounds() const;
};

}  // namespace kerrow
