#pragma once
// The Qt implementations of the small platform services: preferences,
// resources, device, audio, random numbers, logs and HTTP.

#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <future>
#include <memory>

#include "platform/device.h"
#include "platform/http.h"
#include "platform/logs.h"
#include "platform/preference_store.h"
#include "platform/resource_store.h"
#include "platform/sound.h"

namespace kerrow::qt {

// Preferences in one JSON file, rewritten atomically on every change. Each
// value keeps its type: {"uid": {"text": "42"}, "ln": {"text": "EN"}}.
// Preferences in one JSON file; what cannot be read or written goes to
// `logs`, which must outlive the store.
class QtPreferenceStore : public platform::PreferenceStore {
 public:
  QtPreferenceStore(QString path, platform::Logs& logs);
  std::int32_t GetInt(std::string_view key) override;
  std::string GetString(std::string_view key) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetString(std::string_view key, std::string_view value) override;

 private:
  void Put(const QString& key, const QJsonObject& value);
  void Save();
  QString path_;
  platform::Logs* logs_;
  QJsonObject values_;
  bool saved_ = true;  // the file holds values_ (as far as this run knows)
};

// Content compiled into the app as Qt resources under ":/content/".
class QtResourceStore : public platform::ResourceStore {
 public:
  std::optional<std::string> LoadText(std::string_view path) override;
};

class QtDevice : public platform::Device {
 public:
  // `logs` (may be null) hears what keeping the screen awake did. Begins
  // loading the libraries the first reachability question needs.
  explicit QtDevice(platform::Logs* logs = nullptr);
  std::string LanguageName() override;
  std::string PlatformName() override;
  void Quit() override;
  void KeepAwake(bool on) override;
  bool IsNetworkReachable() override;

 private:
  void Note(const std::string& line);
  platform::Logs* logs_;
  bool awake_ = false;
  unsigned cookie_ = 0;  // of the screen saver's inhibit, 0 for none
  std::future<void> backendsLoaded_;
};

class QtAudio : public platform::Audio {
 public:
  explicit QtAudio(bool muted) : muted_(muted) {}
  std::unique_ptr<platform::SoundSource> NewSource() override;

 private:
  bool muted_;
};

class QtRandom : public platform::RandomSource {
 public:
  int Range(int minInclusive, int maxExclusive) override;
};

// The debug log goes to a file in the data folder and to standard error;
// the console to standard output.
class QtLogs : public platform::Logs {
 public:
  explicit QtLogs(const QString& logFile);
  void Info(std::string_view line) override;
  void Error(std::string_view line) override;
  void Console(std::string_view format, std::string_view argument) override;

 private:
  void Write(const char* level, std::string_view line);
  QFile file_;
};

class QtHttp : public platform::Http {
 public:
  // `extraCaFile`: PEM certificates trusted besides the system's ("" for none).
  // `transferTimeoutMs`: how long an answer that ends may go without a byte.
  QtHttp(const QString& extraCaFile, platform::Logs& logs, int transferTimeoutMs = kTransferTimeoutMs);
  std::unique_ptr<platform::HttpExchange> Post(const std::string& url, const std::string& body,
                                               const std::string& contentType,
                                               const platform::AnswerLimits& limits,
                                               const platform::HttpHeaders& headers = {}) override;
  std::unique_ptr<platform::HttpExchange> Get(const std::string& url, const platform::AnswerLimits& limits) override;
  std::unique_ptr<platform::HttpStream> PostStream(const std::string& url, const std::string& body,
                                                   const std::string& contentType, int stallSeconds) override;

  static constexpr int kTransferTimeoutMs = 20000;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace kerrow::qt
