#pragma once
// The app's settings: defaults shipped with the content, overridden member
// by member by a user file. Read once at start.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kerrow {

// The settings the app reads, as the built-in defaults name them (see the
// README's "Settings of the app").
struct AppSettings {
  std::string accountServiceBaseAddress;
  std::string recordingsBaseAddress;
  std::string textBundleBucket;
  std::string identityPoolId;
  std::string companionSiteAddress;
  std::string facebookShareOrigin;
  std::string twitterShareOrigin;
  std::string extraCaFile;
  std::string s3Endpoint;
  std::string identityEndpoint;
  std::string dataFolder;
  bool muted = false;
  std::int64_t largestAccountAnswerBytes = 64 * 1024;
  std::int64_t largestRecordBytes = 1024 * 1024;
  std::int64_t accountAnswerSeconds = 60;
  std::int64_t largestRecordingBytes = 2LL << 30;
  bool liveUpdates = true;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AppSettings, accountServiceBaseAddress, recordingsBaseAddress,
                                                textBundleBucket, identityPoolId, companionSiteAddress,
                                                facebookShareOrigin, twitterShareOrigin, extraCaFile, s3Endpoint,
                                                identityEndpoint, dataFolder, muted, largestAccountAnswerBytes,
                                                largestRecordBytes, accountAnswerSeconds, largestRecordingBytes,
                                                liveUpdates)

class Settings {
 public:
  // Merges `overrides` (may be empty) over `defaults`. Each member of the
  // overrides must be one of the defaults and of the same kind (text,
  // number, true/false, list, object); a limit (a name beginning with
  // "largest" or ending in "Seconds") must be a whole number above 0. On a fault returns nothing and sets
  // `error` to a message naming the file and the fault. The app's values
  // are read here, once.
  static std::optional<Settings> Parse(const std::string& defaultsText, const std::string& defaultsName,
                                       const std::string& overridesText, const std::string& overridesName,
                                       std::string& error);

  const AppSettings& Values() const { return typed_; }
  const nlohmann::json& Json() const { return values_; }

 private:
  nlohmann::json values_ = nlohmann::json::object();
  AppSettings typed_;
};

}  // namespace kerrow
