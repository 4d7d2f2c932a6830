/*
 * Each operation builds a body, queues it as a task through Start and returns at once; the answer
 * is dealt with in a later call of Frame. Frame takes the finished tasks out of the shared list,
 * turns each exchange into a ServiceAnswer and runs the task's completion. Sign-in, registration,
 * reset and deletion pass that answer through Usable first and then choose a window text or a
 * state change. A record load hands its answer on as it came, and the two progress calls ignore
 * theirs.
 */
#include "account/kerrow_services_handler.h"

#include "account/request_bodies.h"

namespace kerrow {

namespace {

// These texts are compared with the whole body byte for byte, so the space after the colon counts:
// a body without it does not match and goes on to the later checks.
constexpr std::string_view kAuthFailed = "{\"message\": \"Auth failed\"}";
constexpr std::string_view kUserNotFound = "{\"message\": \"user not found\"}";
constexpr std::string_view kDeletionSuccessful = "{\"message\": \"Deletion successful!\"}";

bool HasText(const std::optional<std::string>& value) { return value && !value->empty(); }

// Either field is enough: {"code":"serviceBusy"} is a refusal though it has no error text.
bool IsRefusal(const Response& response) { return HasText(response.error) || HasText(response.code); }

}  // namespace

KerrowServicesHandler::KerrowServicesHandler(AccountService& service, GameState& gameState, LanguageResolver& lr,
                                             AccountWindows& windows, RecordLoads& records,
                                             AccountDeletion& deletion)
    : service_(service),
      gameState_(gameState),
      lr_(lr),
      windows_(windows),
      records_(records),
      deletion_(deletion) {}

// A request that could not be sent is queued too, with a null exchange, so the completion runs
// from Frame and not inside the caller's own call.
void KerrowServicesHandler::Start(std::string_view path, const std::string& body,
                                  std::function<void(const ServiceAnswer&)> completion) {
  Task task;
  task.completion = std::move(completion);
  task.exchange = service_.Post(path, body, task.refusal);
  tasks_.push_back(std::move(task));
}

void KerrowServicesHandler::Frame() {
  // Finished tasks leave the list before a completion runs, because a completion that calls Start
  // would push into tasks_ and invalidate the iterator of this loop.
  std::vector<Task> finished;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (!it->exchange || it->exchange->IsDone()) {
      finished.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  for (Task& task : finished) {
    ServiceAnswer answer;
    if (task.exchange) {
      answer.body = task.exchange->Body();
      answer.error = task.exchange->Error();
      answer.status = task.exchange->Status();
      answer.fault = task.exchange->Fault();
      answer.revision = task.exchange->Header("ETag");
    } else {
      // The refusal travels as the error, so Usable treats an unsent request like a failed one.
      answer.error = task.refusal;
    }
    // FinishScenario and ResetCampaign pass an empty function, and calling that would throw
    // std::bad_function_call.
    if (task.completion) task.completion(answer);
  }
}

// The HTTP status is not tested here: a 409 with {"name":"loginTaken"} passes, and the caller
// picks the text.
std::optional<Response> KerrowServicesHandler::Usable(const ServiceAnswer& answer, bool closesCircle) {
  Response response = Response::FromBody(answer.body);
  if (closesCircle) windows_.CloseLoadingCircle();
  if (!response.isObject || !answer.error.empty()) {
    // Nothing came, or an error page, or half an answer: nothing to act on.
    windows_.ShowLoginError(FailureText(answer, response, lr_));
    return std::nullopt;
  }
  return response;
}

// Callers check for a non-empty ID first, since the raw body goes to SetUser as it is.
void KerrowServicesHandler::SignedIn(const std::string& body) {
  gameState_.SetUser(body);
  // Looked up after SetUser, so that the name just received fills "[name]".
  windows_.ShowLoginConfirm(lr_.FindUIText("loggedAs"));
}

void KerrowServicesHandler::LogIn(const std::string& login, const std::string& password) {
  Start(AccountPath(AccountOperation::LogIn), LogInBody(login, password), [this](const ServiceAnswer& answer) {
    auto response = Usable(answer, /*closesCircle=*/true);
    if (!response) return;
    if (answer.body == kAuthFailed) {
      windows_.ShowLoginError(lr_.FindUIText("badLogin"));
      return;
    }
    // Only an account object signs in; a rate limit or a server error does not.
    if (!HasText(response->id)) {
      windows_.ShowLoginError(IsRefusal(*response) ? FailureText(answer, *response, lr_) : lr_.FindUIText("badLogin"));
      return;
    }
    SignedIn(answer.body);
  });
}

void KerrowServicesHandler::RegisterKSO(bool newsletter, const std::string& name, const std::string& email,
                                        const std::string& password, const std::string& language) {
  Start(AccountPath(AccountOperation::RegisterKSO), RegisterBody(newsletter, name, email, password, language),
        [this](const ServiceAnswer& answer) {
          auto response = Usable(answer, /*closesCircle=*/true);
          if (!response) return;
          // The service reports a taken login or email in the name field, so both are tested
          // before the sign-in branch.
          if (response->name == "loginTaken") {
            windows_.ShowLoginError(lr_.FindUIText("loginTaken"));
          } else if (response->name == "emailTaken") {
            // The name only has to be present, while the ID must also have text.
            windows_.ShowLoginError(lr_.FindUIText("emailTaken"));
          } else if (response->name && HasText(response->id)) {
            SignedIn(answer.body);
          } else {
            windows_.ShowLoginError(IsRefusal(*response) ? FailureText(answer, *response, lr_)
                                                         : lr_.FindUIText("enterYourEmail"));
          }
        });
}

void KerrowServicesHandler::PasswordReset(const std::string& email) {
  Start(AccountPath(AccountOperation::PasswordReset), PasswordResetBody(email), [this](const ServiceAnswer& answer) {
    auto response = Usable(answer, /*closesCircle=*/false);
    if (!response) return;
    if (answer.body == kUserNotFound) {
      // The reset form has the one field: no name to ask for.
      windows_.ShowLoginError(lr_.FindUIText("emailNotRegistered"));
    } else if (IsRefusal(*response)) {
      // A refusal (too many requests, a server fault) is no sent message.
      windows_.ShowLoginError(FailureText(answer, *response, lr_));
    } else {
      // Success is told through the same window call as the failures.
      windows_.ShowLoginError(lr_.FindUIText("messageSent"));
    }
  });
}

void KerrowServicesHandler::DeleteUser(const std::string& id) {
  Start(AccountPath(AccountOperation::DeleteUser), DeleteUserBody(id), [this](const ServiceAnswer& answer) {
    auto response = Usable(answer, /*closesCircle=*/true);
    if (!response) return;
    if (answer.body == kDeletionSuccessful) {
      // The status is cleared first, so AccountDeleted already finds it false.
      gameState_.SetDeleteUserStatus(false);
      deletion_.AccountDeleted();
    } else {
      windows_.ShowLoginError(FailureText(answer, *response, lr_));
    }
  });
}

// No Usable here: the record controller also receives failed answers. The flag is captured by
// value because the completion runs after this call has returned.
void KerrowServicesHandler::LoadUser(const std::string& id, bool ownAccount) {
  Start(AccountPath(AccountOperation::LoadUser), LoadUserBody(id),
        [this, ownAccount](const ServiceAnswer& answer) { records_.SetLoadedStats(answer, ownAccount); });
}

// ID and scenario are read now, so a later change of the game state does not alter the request.
void KerrowServicesHandler::FinishScenario() {
  Start(AccountPath(AccountOperation::FinishScenario),
        FinishScenarioBody(gameState_.GetUserID(), gameState_.GetCurrentScenario()), {});
}

void KerrowServicesHandler::ResetCampaign() {
  Start(AccountPath(AccountOperation::ResetCampaign), ResetCampaignBody(gameState_.GetUserID()), {});
}

}  // namespace kerrow
