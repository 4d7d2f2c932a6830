#pragma once
// The app on the headless Qt layer against the real account service binary,
// with the steps the end-to-end tests share.

#include <string>

#include <nlohmann/json.hpp>

#include "qt/ui_fixture.h"
#include "service_process.h"

namespace kerrow::e2e {

class ServiceAppFixture : public qt::UiFixture {
 protected:
  void SetUp() override;

  // Starts the service (HTTPS with a test CA when `tls`) and points the next
  // StartApp at it.
  void StartService(bool tls = false);
  std::string Text(const char* key) { return app().languageResolver().FindUIText(key); }
  // Waits until a message shows `text`.
  bool MessageShows(const std::string& text);
  // No request and no save waits.
  bool Idle();
  // Fills the registration screen and presses its button.
  void RegisterThroughScreens(const std::string& name, const std::string& email, const std::string& password);
  // Registers, confirms and waits for the fresh record to be saved; the new
  // ID, or "" when a step did not come.
  std::string SignUpAndConfirm(const std::string& name, const std::string& email, const std::string& password);
  // The record the service holds for `id`.
  nlohmann::json StoredRecord(const std::string& id);

  ServiceProcess service_;
};

}  // namespace kerrow::e2e
