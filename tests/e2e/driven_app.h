#pragma once
// The real app binary in a process of its own, headless, worked through its
// --drive commands: several can run side by side on one account, and one
// can be killed outright.

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kerrow::e2e {

class DrivenApp {
 public:
  DrivenApp();
  ~DrivenApp();
  QString DataFolder() const { return dir_.path(); }
  void SeedPreferences(const QJsonObject& preferences);

  // Starts the app with `settings` (dataFolder and muted are added).
  bool Start(QJsonObject settings);
  // Sends one command; its answer without the "@@ " ("" when none came).
  std::string Command(const std::string& line, int timeoutMs = 10000);
  nlohmann::json State();
  // Asks for the state until `done` holds it; false after `seconds`.
  bool WaitFor(const std::function<bool(const nlohmann::json&)>& done, double seconds = 20);
  // Clicks `binding` `times` times; false at the first refusal.
  bool Click(const std::string& binding, int times = 1);
  void Kill();  // SIGKILL: nothing of the app runs any more
  int Quit();   // the app's exit code, -1 when it did not end by itself
  const std::string& Output() const { return output_; }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QByteArray unread_;
  std::string output_;
};

// The digit `colour` of puzzle `puzzle` of a record in its wire form.
std::string DigitOf(const nlohmann::json& record, int puzzle, const char* colour);
std::string LeadOf(const nlohmann::json& record, int puzzle);

}  // namespace kerrow::e2e
