#include "scene/content.h"

namespace kerrow {

namespace {

std::string ManifestText(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<Content> Content::Load(platform::ResourceStore& resources, std::string& error) {
  Content content;
  auto manifest = resources.LoadText("templates/manifest.json");
  if (!manifest) {
    error = "templates/manifest.json is missing from the content";
    return std::nullopt;
  }
  content.manifest = nlohmann::json::parse(*manifest, nullptr, false);
  if (!content.manifest.is_object()) {
    error = "templates/manifest.json is not a JSON object";
    return std::nullopt;
  }
  auto table = resources.LoadText("l18n.csv");
  if (!table) {
    error = "l18n.csv is missing from the content";
    return std::nullopt;
  }
  content.textTable = std::move(*table);
  return content;
}

FontFamilies Content::Fonts() const {
  FontFamilies fonts;
  auto it = manifest.find("fonts");
  if (it == manifest.end() || !it->is_object()) return fonts;
  fonts.roughScript = ManifestText(*it, "roughScript");
  fonts.compressedBold = ManifestText(*it, "compressedBold");
  fonts.typewriter = ManifestText(*it, "typewriter");
  fonts.compressedLight = ManifestText(*it, "compressedLight");
  fonts.menuFontRu = ManifestText(*it, "menuFontRu");
  fonts.likeKorolevBoldFontRu = ManifestText(*it, "likeKorolevBoldFontRu");
  fonts.menuFont = ManifestText(*it, "menuFont");
  return fonts;
}

nlohmann::json Content::Templates() const {
  auto it = manifest.find("templates");
  return it != manifest.end() && it->is_object() ? *it : nlohmann::json::object();
}

std::string Content::SceneTemplate(int index) const {
  return ManifestText(Templates(), ("scene" + std::to_string(index)).c_str());
}

std::vector<std::string> Content::ClickSounds() const {
  std::vector<std::string> clips;
  if (auto it = manifest.find("click"); it != manifest.end() && it->is_array()) {
    for (const auto& clip : *it) {
      if (clip.is_string()) clips.push_back(clip.get<std::string>());
    }
  }
  return clips;
}

}  // namespace kerrow
