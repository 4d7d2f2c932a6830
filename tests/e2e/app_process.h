#pragma once
// Runs the real app binary headless with its own data folder and settings,
// lets it quit by itself and reads what it left behind.

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace kerrow::e2e {

struct AppRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

class AppProcess {
 public:
  AppProcess();
  QString DataFolder() const { return dir_.path(); }
  // Settings written to a file and passed with --settings; dataFolder and muted are added.
  void SetSettings(QJsonObject settings) { settings_ = std::move(settings); }
  void SeedPreferences(const QJsonObject& preferences);
  QJsonObject Preferences() const;
  std::string DebugLog() const;

  // Runs the app for `seconds`, saving the canvas to screens/<screenshot>.png
  // when given. `prefix` runs the app under another command (unshare -n).
  AppRun Run(double seconds, const QStringList& environment = {}, const std::string& screenshot = {},
             const QStringList& prefix = {}, const QStringList& extraArguments = {});

 private:
  QTemporaryDir dir_;
  QJsonObject settings_;
};

}  // namespace kerrow::e2e
