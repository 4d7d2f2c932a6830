#pragma once
// The app's settings: defaults shipped with the content, overridden member
// by member by a user file. Read once at start.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kerrow {

class Settings {
 public:
  // Merges `overrides` (may be empty) over `defaults`. Each member of the
  // overrides must be one of the defaults and of the same kind (text,
  // number, true/false, list, object); a limit (a name beginning with
  // "largest" or ending in "Seconds") must be a whole number above 0. On a fault returns nothing and sets
  // `error` to a message naming the file and the fault.
  static std::optional<Settings> Parse(const std::string& defaultsText, const std::string& defaultsName,
                                       const std::string& overridesText, const std::string& overridesName,
                                       std::string& error);

  std::string Text(const std::string& name) const;  // "" when unset or not a text
  bool Flag(const std::string& name) const;         // false when unset or not true/false
  std::int64_t Count(const std::string& name) const;  // 0 when unset or not a whole number
  const nlohmann::json& Json() const { return values_; }

 private:
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace kerrow
