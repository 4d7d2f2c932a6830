#pragma once
// What the app reads from its content at start.

#include <optional>
#include <string>
#include <vector>

#include "core/manifest.h"
#include "platform/resource_store.h"

namespace kerrow {

struct Content {
  Manifest manifest;       // templates/manifest.json
  std::string textTable;   // l18n.csv

  // Reads the manifest and the text table from the resource store; none,
  // with `error` set, when either is missing or malformed.
  static std::optional<Content> Load(platform::ResourceStore& resources, std::string& error);
  const FontFamilies& Fonts() const { return manifest.fonts.families; }
  const ManifestTemplates& Templates() const { return manifest.templates; }
  // The template of scene `index` (0 or 1), or "".
  std::string SceneTemplate(int index) const;
  // The click sounds, as resource paths.
  const std::vector<std::string>& ClickSounds() const { return manifest.clickSounds; }
};

}  // namespace kerrow
