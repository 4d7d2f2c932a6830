/*
 * Drives the app through its screens while the real service runs beside it. StartService has to
 * come before the app starts, because the service's address reaches the app through overridden
 * settings. The later steps click and type, then poll app state until the service's answers have
 * taken effect.
 */
#include "service_app_fixture.h"

namespace kerrow::e2e {

void ServiceAppFixture::SetUp() {
  UiFixture::SetUp();
  SeedText("ln", "EN");
}

void ServiceAppFixture::StartService(bool tls) {
  // A failed assertion leaves only this function, before any setting is overridden, and prints the
  // service's log.
  ASSERT_TRUE(service_.Start(tls)) << service_.Log();
  nlohmann::json settings = {{"accountServiceBaseAddress", service_.Origin().toStdString()}};
  if (tls) settings["extraCaFile"] = service_.CaFile().toStdString();
  OverrideSettings(settings);
}

bool ServiceAppFixture::MessageShows(const std::string& text) {
  return WaitUntil([&] { return !OpenKind("BadEntry").empty() && LabelText("entryError") == text; });
}

bool ServiceAppFixture::Idle() { return app().PendingRequests() == 0 && app().accountService().SavesIdle(); }

void ServiceAppFixture::RegisterThroughScreens(const std::string& name, const std::string& email,
                                               const std::string& password) {
  Click("ShowRegister");
  Type("Nick InputField (TMP)", name);
  Type("Email InputField (TMP)", email);
  Type("Password InputField (TMP)", password);
  Type("ConfirmPassword InputField (TMP)", password);
  Click("Register");
}

std::string ServiceAppFixture::SignUpAndConfirm(const std::string& name, const std::string& email,
                                                const std::string& password) {
  RegisterThroughScreens(name, email, password);
  // A user ID appears only after registration has gone through, so it gates the confirming click.
  if (!WaitUntil([&] { return !app().gameState().GetUserID().empty(); })) return {};
  Click("ClickButton confirm login");
  if (!WaitUntil([&] { return Idle() && app().progress().userSettings.has_value() && OpenKind("BadEntry").empty(); })) {
    return {};
  }
  return app().gameState().GetUserID();
}

nlohmann::json ServiceAppFixture::StoredRecord(const std::string& id) {
  auto reply = service_.Post("/prod/loaduser", "{\"id\": \"" + id + "\"}");
  // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

}  // namespace kerrow::e2e
