#pragma once
// Start of the start scene: settles the language, tests the network, and
// either opens the sign-in screen or takes the stored account.

#include <functional>
#include <string>

#include "core/game_state.h"
#include "core/player_prefs_controller.h"
#include "platform/device.h"
#include "platform/logs.h"
#include "text/language_resolver.h"

namespace kerrow {

class LoginChecker {
 public:
  // Where the start-up leads; each is called at most once, from Start.
  struct Steps {
    // The stored account's ID ("" for none) goes along: what it left on
    // the device can be played without network.
    std::function<void(const std::string& storedId)> showNoInternet;
    std::function<void()> showLoginScreen;
    std::function<void(const std::string& id)> loadUser;  // the stored account's record
  };

  // All references must outlive the checker.
  LoginChecker(PlayerPrefsController& prefs, LanguageResolver& lr, GameState& gameState, platform::Device& device,
               platform::Logs& logs, Steps steps);
  void Start();

  std::string id;

 private:
  void SetLanguage();
  void SetID();
  std::string StoredID();

  PlayerPrefsController& prefs_;
  LanguageResolver& lr_;
  GameState& gameState_;
  platform::Device& device_;
  platform::Logs& logs_;
  Steps steps_;
};

// The code of one of the nine languages for a device language named in
// English; "EN" for any other.
std::string LanguageCodeForDevice(const std::string& languageName);

}  // namespace kerrow
