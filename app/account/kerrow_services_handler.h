#pragma once
// The client of the account service in a scene: each operation posts its
// body as one request task; the task's completion step runs on a later
// frame and turns the answer into game state, stored ID and windows. Its
// tasks die with it, and their completions never run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/account_service.h"
#include "account/account_windows.h"
#include "account/response.h"
#include "account/service_answer.h"
#include "core/game_state.h"
#include "platform/http.h"
#include "text/language_resolver.h"

namespace kerrow {

// Takes the answers of record loads; the progress record controller.
class RecordLoads {
 public:
  virtual ~RecordLoads() = default;
  // `ownAccount`: the signed-in account's own ID was asked for, not one
  // typed by hand.
  virtual void SetLoadedStats(const ServiceAnswer& answer, bool ownAccount) = 0;
};

// What the client does after the service confirmed a deletion.
class AccountDeletion {
 public:
  virtual ~AccountDeletion() = default;
  virtual void AccountDeleted() = 0;
};

class KerrowServicesHandler {
 public:
  // All must outlive the handler.
  KerrowServicesHandler(AccountService& service, GameState& gameState, LanguageResolver& lr,
                        AccountWindows& windows, RecordLoads& records, AccountDeletion& deletion);

  void LogIn(const std::string& login, const std::string& password);
  void RegisterKSO(bool newsletter, const std::string& name, const std::string& email, const std::string& password,
                   const std::string& language);
  void PasswordReset(const std::string& email);
  void DeleteUser(const std::string& id);
  void LoadUser(const std::string& id, bool ownAccount = true);
  void FinishScenario();
  void ResetCampaign();

  // Runs the completion steps of the exchanges that have finished.
  void Frame();
  std::size_t PendingTasks() const { return tasks_.size(); }

 private:
  struct Task {
    std::unique_ptr<platform::HttpExchange> exchange;
    std::function<void(const ServiceAnswer&)> completion;  // may be empty
    std::string refusal;  // set when the request could not be sent at all
  };

  void Start(std::string_view path, const std::string& body, std::function<void(const ServiceAnswer&)> completion);
  // The answer read as a Response, after closing the operation's loading
  // circle; none, with the message shown, when nothing usable came.
  std::optional<Response> Usable(const ServiceAnswer& answer, bool closesCircle);
  void SignedIn(const std::string& body);

  AccountService& service_;
  GameState& gameState_;
  LanguageResolver& lr_;
  AccountWindows& windows_;
  RecordLoads& records_;
  AccountDeletion& deletion_;
  std::vector<Task> tasks_;
};

}  // namespace kerrow
