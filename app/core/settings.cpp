#include "core/settings.h"

namespace kerrow {

namespace {
const char* KindName(const nlohmann::json& value) {
  if (value.is_string()) return "a text";
  if (value.is_boolean()) return "true or false";
  if (value.is_number()) return "a number";
  if (value.is_object()) return "an object";
  if (value.is_array()) return "a list";
  return "null";
}

bool SameKind(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return true;
  return a.type() == b.type();
}

// Limits (largest sizes, time-outs) are counts: a fraction, 0 or less would
// switch a guard off or make every exchange fail.
bool IsLimit(const std::string& name) {
  return name.starts_with("largest") || (name.size() > 7 && name.ends_with("Seconds"));
}

// Every member of `overrides` must exist in `defaults` with a value of the
// same kind, so that reading a setting never meets a surprise.
bool CheckMembers(const nlohmann::json& defaults, const nlohmann::json& overrides, const std::string& path,
                  const std::string& fileName, std::string& error) {
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    std::string name = path.empty() ? it.key() : path + "." + it.key();
    auto known = defaults.find(it.key());
    if (known == defaults.end()) {
      error = fileName + ": unknown setting \"" + name + "\"";
      return false;
    }
    if (!SameKind(*known, *it)) {
      error = fileName + ": the setting \"" + name + "\" must be " + KindName(*known) + ", not " + KindName(*it);
      return false;
    }
    if (IsLimit(it.key()) && !(it->is_number_unsigned() && it->get<std::uint64_t>() > 0)) {
      error = fileName + ": the setting \"" + name + "\" must be a whole number above 0";
      return false;
    }
    if (it->is_object() && !CheckMembers(*known, *it, name, fileName, error)) return false;
  }
  return true;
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
    // Every member checked first: a merge patch would take a null as a removal.
    if (!CheckMembers(settings.values_, *overrides, "", overridesName, error)) return std::nullopt;
    settings.values_.merge_patch(*overrides);
  }
  try {
    settings.typed_ = settings.values_.get<AppSettings>();
  } catch (const nlohmann::json::exception& e) {
    // Only the defaults can hold a member of another kind: the overrides are checked against them.
    error = defaultsName + ": " + e.what();
    return std::nullopt;
  }
  return settings;
}

}  // namespace kerrow
