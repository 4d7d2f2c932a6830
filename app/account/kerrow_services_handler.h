#pragma once
// The client of the account service: each operation posts its body as one
// request task; the task's completion step runs on a later frame and turns
// the answer into game state, stored ID and windows. One per scene; its
// tasks die with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/response.h"
#include "platform/http.h"

namespace kerrow {

class App;
class AWSResourcesController;
class GameState;
class LanguageResolver;
class UIManager;

// The account service base address: an https origin, or http on a
// loopback host. Returns "" and sets `why` when the address is refused.
std::string CheckedServiceOrigin(const std::string& address, std::string& why);

class KerrowServicesHandler {
 public:
  using Response = kerrow::Response;

  // Looks up the game state, window manager, text resolver and progress
  // record controller of the running app, in that order.
  explicit KerrowServicesHandler(App& app);

  void LogIn(const std::string& login, const std::string& password);
  void RegisterKSO(bool newsletter, const std::string& name, const std::string& email, const std::string& password,
                   const std::string& language);
  void PasswordReset(const std::string& email);
  void DeleteUser(const std::string& id);
  // `ownAccount`: the ID is the signed-in account's own (start-up, "confirm
  // login"), not one typed by hand.
  void LoadUser(const std::string& id, bool ownAccount = true);
  // Hands the record to the saver that outlives scenes and repeats failed sends.
  void SaveUserSettings(const std::string& record);
  void FinishScenario();
  void ResetCampaign();

  // Runs the completion steps of the exchanges that have finished.
  void Frame();
  std::size_t PendingTasks() const { return tasks_.size(); }

  GameState* gameState;
  UIManager* uIManager;
  LanguageResolver* lr;
  AWSResourcesController* aws;

 private:
  struct Answer {
    std::string body;
    std::string error;  // transfer error; "" when an answer came
    int status = 0;
  };
  struct Task {
    std::unique_ptr<platform::HttpExchange> exchange;
    std::function<void(const Answer&)> completion;  // may be empty
    std::string refusal;  // set when the request could not be sent at all
  };

  void Start(std::string_view path, const std::string& body, std::function<void(const Answer&)> completion);
  // The answer read as a Response, after closing the operation's loading
  // circle; none, with the message shown, when the exchange failed or the
  // answer is no JSON object.
  std::optional<Response> Usable(const Answer& answer, bool closesCircle);
  void SignedIn(const std::string& body);

  App& app_;
  std::string origin_;
  std::string originRefusal_;
  std::vector<Task> tasks_;
};

}  // namespace kerrow
