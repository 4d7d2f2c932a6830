/*
 * Start runs the whole decision in a fixed order: language, network, then account. The language is
 * set and saved before either screen can open, and exactly one of the three steps is called per
 * run.
 */
#include "scene/login_checker.h"

#include <map>

namespace kerrow {

std::string LanguageCodeForDevice(const std::string& languageName) {
  static const std::map<std::string, std::string> codes{
      {"German", "DE"}, {"Russian", "RU"}, {"Ukrainian", "UA"}, {"French", "FR"}, {"Polish", "PL"},
      {"Spanish", "ES"}, {"Portuguese", "BR"}, {"Italian", "IT"},
  };
  auto it = codes.find(languageName);
  return it == codes.end() ? "EN" : it->second;
}

LoginChecker::LoginChecker(PlayerPrefsController& prefs, LanguageResolver& lr, GameState& gameState,
                           platform::Device& device, platform::Logs& logs, Steps steps)
    : prefs_(prefs), lr_(lr), gameState_(gameState), device_(device), logs_(logs), steps_(std::move(steps)) {}

void LoginChecker::Start() {
  logs_.Error("THIS IS STARTA");
  SetLanguage();
  if (!device_.IsNetworkReachable()) {
    // The stored ID is only handed along; `id` and the game state stay untouched without network.
    steps_.showNoInternet(StoredID());
    return;
  }
  SetID();
}

void LoginChecker::SetLanguage() {
  std::string code = prefs_.GetLanguage();
  if (code.empty()) code = LanguageCodeForDevice(device_.LanguageName());
  lr_.SetLanguage(code);
  prefs_.SaveLanguage(code);
}

std::string LoginChecker::StoredID() {
  // An old numeric ID wins over the text one; 0 counts as none, so "0" falls through to GetUserID.
  std::string stored = std::to_string(prefs_.GetOldUserID());
  if (stored.empty() || stored == "0") stored = prefs_.GetUserID();
  return stored;
}

void LoginChecker::SetID() {
  id = StoredID();
  if (id.empty()) {
    steps_.showLoginScreen();
    return;
  }
  // Set before loadUser, so that the step already finds the account in the game state.
  gameState_.SetUserID(id);
  steps_.loadUser(id);
}

}  // namespace kerrow
