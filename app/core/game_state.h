#pragma once
// Where the player stands: who is signed in, the current mission and
// puzzle, and the flags of a pending question. One instance for the run.

#include <cstdint>
#include <optional>
#include <string>

#include "core/player_prefs_controller.h"

namespace kerrow {

class GameState {
 public:
  struct User {
    std::string id;
    std::string name;
    std::string email;
  };

  explicit GameState(PlayerPrefsController& prefs) : prefs_(prefs) {}

  std::int32_t GetCurrentScenario() const { return currentScenario; }
  void SetCurrentScenario(std::int32_t v) { currentScenario = v; }
  std::int32_t GetCurrentPuzzle() const { return currentPuzzle; }
  void SetCurrentPuzzle(std::int32_t v) { currentPuzzle = v; }

  const std::string& GetUserID() const { return userID; }
  // Sets the ID and keeps it on the device for the next start.
  void SetUserID(const std::string& id);
  // Takes the account object of a sign-in or registration answer: sets the
  // user record and the ID and keeps the ID. False, with nothing changed,
  // when the text is no JSON object.
  bool SetUser(const std::string& json);
  std::string GetUserName() const { return user ? user->name : std::string(); }
  std::string GetUserEmail() const { return user ? user->email : std::string(); }
  // Nobody is signed in any more, here or at the next start.
  void ForgetUser();

  bool GetHasLanguageChanged() const { return hasLanguageChanged; }
  void SetHasLanguageChaged(bool v) { hasLanguageChanged = v; }
  bool GetDeleteUserStatus() const { return deleteUser; }
  void SetDeleteUserStatus(bool v) { deleteUser = v; }
  bool GetResetCampaignStatus() const { return resetCampaign; }
  void SetResetCampaignStatus(bool v) { resetCampaign = v; }

 private:
  PlayerPrefsController& prefs_;
  std::int32_t currentScenario = 0;
  std::int32_t currentPuzzle = 0;
  std::string userID;
  bool hasLanguageChanged = false;
  std::optional<User> user;
  bool deleteUser = false;
  bool resetCampaign = false;
};

}  // namespace kerrow
