#pragma once
// A preference store that lives in memory, for tests of the logic. Keeps
// the typed behaviour of the real store: an integer and a text under one key
// are different values, and the last one written wins.

#include <map>
#include <string>
#include <variant>

#include "platform/preference_store.h"

namespace kerrow::platform {

class MemoryPreferenceStore : public PreferenceStore {
 public:
  std::int32_t GetInt(std::string_view key) override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return 0;
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value ? *value : 0;
  }
  std::string GetString(std::string_view key) override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return {};
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string();
  }
  void SetInt(std::string_view key, std::int32_t value) override { values_[std::string(key)] = value; }
  void SetString(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
  }

  void Clear() { values_.clear(); }

 private:
  std::map<std::string, std::variant<std::int32_t, std::string>, std::less<>> values_;
};

}  // namespace kerrow::platform
