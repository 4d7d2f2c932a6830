#include "account/kerrow_services_handler.h"

#include "account/request_bodies.h"
#include "case/ui_manager.h"
#include "core/app.h"
#include "progress/aws_resources_controller.h"
#include "progress/cloud_saver.h"

namespace kerrow {

namespace {

constexpr std::string_view kAuthFailed = "{\"message\": \"Auth failed\"}";
constexpr std::string_view kUserNotFound = "{\"message\": \"user not found\"}";
constexpr std::string_view kDeletionSuccessful = "{\"message\": \"Deletion successful!\"}";

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3 && host.back() != '.';
}

std::string HostOf(const std::string& rest) {
  std::string authority = rest.substr(0, rest.find('/'));
  if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

bool HasText(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

std::string CheckedServiceOrigin(const std::string& address, std::string& why) {
  std::string origin = address;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  constexpr std::string_view https = "https://";
  constexpr std::string_view http = "http://";
  if (origin.rfind(https, 0) == 0 && origin.size() > https.size()) return origin;
  if (origin.rfind(http, 0) == 0 && IsLoopbackHost(HostOf(origin.substr(http.size())))) return origin;
  why = "the account service address \"" + address +
        "\" is refused: it must start with https:// (http:// only on a loopback address)";
  return {};
}

KerrowServicesHandler::KerrowServicesHandler(App& app)
    : gameState(&app.gameState()), uIManager(app.ui()), lr(&app.languageResolver()), aws(&app.awsController()), app_(app) {
  origin_ = CheckedServiceOrigin(app.settings().Text("accountServiceBaseAddress"), originRefusal_);
  if (origin_.empty()) app.platform().logs->Error(originRefusal_);
}

void KerrowServicesHandler::Start(std::string_view path, const std::string& body,
                                  std::function<void(const Answer&)> completion) {
  Task task;
  task.completion = std::move(completion);
  if (origin_.empty()) {
    task.refusal = originRefusal_;
  } else {
    task.exchange = app_.platform().http->Post(origin_ + std::string(path), body, "application/json");
  }
  tasks_.push_back(std::move(task));
}

void KerrowServicesHandler::Frame() {
  std::vector<Task> finished;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (!it->refusal.empty() || it->exchange->IsDone()) {
      finished.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  for (Task& task : finished) {
    Answer answer;
    if (task.exchange) {
      answer.body = task.exchange->Body();
      answer.error = task.exchange->Error();
      answer.status = task.exchange->Status();
    } else {
      answer.error = task.refusal;
    }
    if (task.completion) task.completion(answer);
  }
}

std::optional<Response> KerrowServicesHandler::Usable(const Answer& answer, bool closesCircle) {
  Response response = Response::FromBody(answer.body);
  if (closesCircle) uIManager->CloseLoadingCircle();
  if (!response.isObject) {
    // Nothing came, or an error page, or half an answer: nothing to act on.
    uIManager->ShowLoginError(lr->FindUIText("serviceUnavailable"));
    return std::nullopt;
  }
  if (!answer.error.empty()) {
    uIManager->ShowLoginError(response.error.value_or(""));
    return std::nullopt;
  }
  return response;
}

void KerrowServicesHandler::SignedIn(const std::string& body) {
  gameState->SetUser(body);
  // Looked up after SetUser, so that the name just received fills "[name]".
  uIManager->ShowLoginConfirm(lr->FindUIText("loggedAs"));
}

void KerrowServicesHandler::LogIn(const std::string& login, const std::string& password) {
  Start(AccountPath(AccountOperation::LogIn), LogInBody(login, password), [this](const Answer& answer) {
    auto response = Usable(answer, /*closesCircle=*/true);
    if (!response) return;
    if (answer.body == kAuthFailed) {
      uIManager->ShowLoginError(lr->FindUIText("badLogin"));
      return;
    }
    // Only an account object signs in; a rate limit or a server error does not.
    if (!HasText(response->id)) {
      uIManager->ShowLoginError(HasText(response->error) ? *response->error : lr->FindUIText("badLogin"));
      return;
    }
    SignedIn(answer.body);
  });
}

void KerrowServicesHandler::RegisterKSO(bool newsletter, const std::string& name, const std::string& email,
                                        const std::string& password, const std::string& language) {
  Start(AccountPath(AccountOperation::RegisterKSO), RegisterBody(newsletter, name, email, password, language),
        [this](const Answer& answer) {
          auto response = Usable(answer, /*closesCircle=*/true);
          if (!response) return;
          if (response->name == "loginTaken") {
            uIManager->ShowLoginError(lr->FindUIText("loginTaken"));
          } else if (response->name == "emailTaken") {
            uIManager->ShowLoginError(lr->FindUIText("emailTaken"));
          } else if (response->name && HasText(response->id)) {
            SignedIn(answer.body);
          } else {
            uIManager->ShowLoginError(HasText(response->error) ? *response->error : lr->FindUIText("enterYourEmail"));
          }
        });
}

void KerrowServicesHandler::PasswordReset(const std::string& email) {
  Start(AccountPath(AccountOperation::PasswordReset), PasswordResetBody(email), [this](const Answer& answer) {
    auto response = Usable(answer, /*closesCircle=*/false);
    if (!response) return;
    if (answer.body == kUserNotFound) {
      uIManager->ShowLoginError(lr->FindUIText("enterYourEmail"));
    } else if (HasText(response->error)) {
      // A refusal (too many requests, a server fault) is no sent message.
      uIManager->ShowLoginError(*response->error);
    } else {
      uIManager->ShowLoginError(lr->FindUIText("messageSent"));
    }
  });
}

void KerrowServicesHandler::DeleteUser(const std::string& id) {
  Start(AccountPath(AccountOperation::DeleteUser), DeleteUserBody(id), [this](const Answer& answer) {
    if (!Usable(answer, /*closesCircle=*/true)) return;
    if (answer.body == kDeletionSuccessful) {
      gameState->SetUserID("");
      gameState->SetDeleteUserStatus(false);
      uIManager->ShowLoginScreen();
    } else {
      uIManager->ShowLoginError(answer.body);
    }
  });
}

void KerrowServicesHandler::LoadUser(const std::string& id, bool ownAccount) {
  Start(AccountPath(AccountOperation::LoadUser), LoadUserBody(id), [this, ownAccount](const Answer& answer) {
    aws->SetLoadedStats(answer.body, ownAccount, answer.error);
  });
}

void KerrowServicesHandler::SaveUserSettings(const std::string& record) {
  if (origin_.empty()) {
    app_.platform().logs->Error(originRefusal_);
    return;
  }
  app_.cloudSaver().Save(origin_ + std::string(AccountPath(AccountOperation::SaveUserSettings)),
                         SaveUserSettingsBody(record));
}

void KerrowServicesHandler::FinishScenario() {
  Start(AccountPath(AccountOperation::FinishScenario),
        FinishScenarioBody(gameState->GetUserID(), gameState->GetCurrentScenario()), {});
}

void KerrowServicesHandler::ResetCampaign() {
  Start(AccountPath(AccountOperation::ResetCampaign), ResetCampaignBody(gameState->GetUserID()), {});
}

}  // namespace kerrow
