/*
 * Settles the language first, so that it is set before the network error or the sign-in screen is
 * shown. Without a network the stored account is not looked up; with one, a stored ID is loaded
 * and a missing one opens the sign-in screen.
 */
#include "core/login_checker.h"

#include <map>

#include "case/ui_manager.h"
#include "core/app.h"

namespace kerrow {

std::string LanguageCodeForDevice(const std::string& languageName) {
  static const std::map<std::string, std::string> codes{
      {"German", "DE"}, {"Russian", "RU"}, {"Ukrainian", "UA"}, {"French", "FR"}, {"Polish", "PL"},
      {"Spanish", "ES"}, {"Portuguese", "BR"}, {"Italian", "IT"},
  };
  auto it = codes.find(languageName);
  return it == codes.end() ? "EN" : it->second;
}

void LoginChecker::Start() {
  app_.platform().logs->Error("THIS IS STARTA");
  SetLanguage();
  if (!app_.platform().device->IsNetworkReachable()) {
    app_.ui()->ShowNoInternetError();
    return;
  }
  SetID();
}

void LoginChecker::SetLanguage() {
  std::string code = app_.prefs().GetLanguage();
  if (code.empty()) code = LanguageCodeForDevice(app_.platform().device->LanguageName());
  app_.languageResolver().SetLanguage(code);
  app_.prefs().SaveLanguage(code);
}

void LoginChecker::SetID() {
  // An integer ID goes first; 0 means there is none, and the text ID is read instead.
  id = std::to_string(app_.prefs().GetOldUserID());
  if (id.empty() || id == "0") id = app_.prefs().GetUserID();
  if (id.empty()) {
    app_.ui()->ShowLoginScreen();
    return;
  }
  // Saving here rewrites an integer ID such as 42 as the text "42".
  app_.gameState().SetUserID(id);
  app_.LoadStoredUser(id);
}

}  // namespace kerrow
