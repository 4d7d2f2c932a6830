#pragma once
// Small typed values kept across runs. An integer and a text under one key
// are different values: reading a key as the other type gives the default.

#include <cstdint>
#include <string>
#include <string_view>

namespace kerrow::platform {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  virtual std::int32_t GetInt(std::string_view key) = 0;     // 0 when absent or a text
  virtual std::string GetString(std::string_view key) = 0;   // "" when absent or an integer
  virtual void SetInt(std::string_view key, std::int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;

 protected:
  PreferenceStore() = default;
};

}  // namespace kerrow::platform
