#pragma once
// Ending the signed-in account on this device: sign-out by the player, or
// after the service deleted the account. Either way nothing of the progress
// stays in memory or on the device, and the sign-in screen opens.

#include "account/kerrow_services_handler.h"
#include "case/ui_manager.h"
#include "core/game_state.h"
#include "progress/aws_resources_controller.h"
#include "text/language_resolver.h"

namespace kerrow {

class AccountSession : public AccountDeletion {
 public:
  AccountSession(GameState& gameState, AWSResourcesController& progress, UIManager& ui, LanguageResolver& lr)
      : gameState_(gameState), progress_(progress), ui_(ui), lr_(lr) {}

  void SignOut() { End("signedOut"); }
  void AccountDeleted() override { End("accountDeleted"); }

 private:
  // Saves already handed to the saver still go out: they are the account's.
  void End(const char* messageKey) {
    gameState_.ForgetUser();
    progress_.ForgetRecord();
    ui_.ShowLoginScreen();
    ui_.ShowLoginError(lr_.FindUIText(messageKey));
  }

  GameState& gameState_;
  AWSResourcesController& progress_;
  UIManager& ui_;
  LanguageResolver& lr_;
};

}  // namespace kerrow
