#pragma once
// A whole app on the real Qt layer, headless, with the shipped content and
// a fresh data folder for every test.

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/qt_runtime.h"
#include "platform/testing/test_browser.h"
#include "platform/testing/test_device.h"
#include "scene/app.h"

class QWidget;

namespace kerrow::qt {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes preferences before the app starts, as an earlier run would have.
  void SeedInt(const std::string& key, int value);
  void SeedText(const std::string& key, const std::string& value);
  // Settings the next StartApp merges over the shipped defaults.
  void OverrideSettings(const nlohmann::json& overrides) { overrides_ = overrides; }
  // Builds the app and starts the start scene.
  void StartApp();
  // Starts the app with "me" signed in on a fresh record at `mission` (no
  // service behind it) and presses the start button.
  void EnterCase(int mission, const std::string& language = "EN");
  // Ends the app as quitting would; the data folder stays for a restart.
  void StopApp();
  void Frames(int count = 1);
  // Runs frames until `done` holds or `seconds` pass; false on time-out.
  bool WaitUntil(const std::function<bool()>& done, double seconds = 10);

  App& app() { return *app_; }
  platform::TestDevice& device() { return *device_; }
  // What the app asked the browser to open.
  platform::TestBrowser& browser() { return *browser_; }
  QtWindowLayer& windows() { return runtime_->Windows(); }
  UIManager& ui() { return *app_->ui(); }
  // Preferences as a new run would read them from the data folder.
  QtPreferenceStore ReopenedPrefs() const;
  std::string DebugLog() const;

  // Widgets of the scene by name or by kind (active ones only).
  QWidget* Widget(const std::string& name) const;
  std::vector<QWidget*> Labels() const;
  std::string LabelText(const std::string& name) const;
  std::vector<platform::Element> OpenKind(const std::string& kind) { return windows().FindAllKind(kind); }
  // Clicks the button whose onClick binding is `binding` in the topmost window that has one.
  void Click(const std::string& binding);
  void Type(const std::string& inputName, const std::string& text);
  // Saves the canvas to build/screens/<name>.png.
  void Screenshot(const std::string& name);

  nlohmann::json overrides_ = nlohmann::json::object();
  int downloadStallMs_ = QtFileDownloads::kStallMs;  // set before StartApp
  bool networkReachable_ = true;  // what the next StartApp's device reports, when none runs
  QTemporaryDir dataFolder_;
  // Where the fixture's own preference stores log (not the app's log).
  mutable QtLogs fixtureLogs_{dataFolder_.filePath("fixture.log")};
  std::unique_ptr<QtRuntime> runtime_;
  // The real device but for the network: reachable unless a test says not,
  // whatever network the host has.
  std::unique_ptr<platform::TestDevice> device_;
  std::unique_ptr<platform::TestBrowser> browser_;
  std::unique_ptr<App> app_;
};

}  // namespace kerrow::qt
