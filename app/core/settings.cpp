#include "core/settings.h"

namespace kerrow {

namespace {
void MergeInto(nlohmann::json& target, const nlohmann::json& overrides) {
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    auto existing = target.find(it.key());
    if (existing != target.end() && existing->is_object() && it->is_object()) {
      MergeInto(*existing, *it);
    } else {
      target[it.key()] = *it;
    }
  }
}

std::optional<nlohmann::json> ParseObject(const std::string& text, const std::string& name,
                                          std::string& error) {
  try {
    auto value = nlohmann::json::parse(text);
    if (!value.is_object()) {
      error = name + ": the settings must be one JSON object";
      return std::nullopt;
    }
    return value;
  } catch (const nlohmann::json::parse_error& e) {
    error = name + ": not valid JSON (" + e.what() + ")";
    return std::nullopt;
  }
}
}  // namespace

std::optional<Settings> Settings::Parse(const std::string& defaultsText, const std::string& defaultsName,
                                        const std::string& overridesText, const std::string& overridesName,
                                        std::string& error) {
  auto defaults = ParseObject(defaultsText, defaultsName, error);
  if (!defaults) return std::nullopt;
  Settings settings;
  settings.values_ = *defaults;
  if (!overridesName.empty()) {
    auto overrides = ParseObject(overridesText, overridesName, error);
    if (!overrides) return std::nullopt;
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
      if (!settings.values_.contains(it.key())) {
        error = overridesName + ": unknown setting \"" + it.key() + "\"";
        return std::nullopt;
      }
    }
    MergeInto(settings.values_, *overrides);
  }
  return settings;
}

std::string Settings::Text(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace kerrow
