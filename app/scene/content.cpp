/*
 * Loads the manifest first and the text table second and stops at the first failure, so a caller
 * gets either a complete Content or none with the reason in `error`.
 */
#include "scene/content.h"

namespace kerrow {

std::optional<Content> Content::Load(platform::ResourceStore& resources, std::string& error) {
  Content content;
  constexpr const char* kManifest = "templates/manifest.json";
  auto text = resources.LoadText(kManifest);
  if (!text) {
    error = std::string(kManifest) + " is missing from the content";
    return std::nullopt;
  }
  // Parse writes `error` itself; it is given the path so that its messages can name the file.
  auto manifest = Manifest::Parse(*text, kManifest, error);
  if (!manifest) return std::nullopt;
  content.manifest = std::move(*manifest);
  auto table = resources.LoadText("l18n.csv");
  if (!table) {
    error = "l18n.csv is missing from the content";
    return std::nullopt;
  }
  content.textTable = std::move(*table);
  return content;
}

std::string Content::SceneTemplate(int index) const {
  switch (index) {
    case 0: return manifest.templates.scene0;
    case 1: return manifest.templates.scene1;
    default: return {};
  }
}

}  // namespace kerrow
