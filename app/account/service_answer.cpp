#include "account/service_answer.h"

#include <map>

namespace kerrow {

std::string RefusalKey(const std::string& code) {
  static const std::map<std::string, std::string, std::less<>> keys{
      {"badRequest", "serviceBadRequest"},
      {"langInvalid", "serviceBadRequest"},
      {"newsletterInvalid", "serviceBadRequest"},
      {"bodyTooLarge", "serviceBadRequest"},
      {"headerTooLarge", "serviceBadRequest"},
      {"notFound", "serviceBadRequest"},
      {"methodNotAllowed", "serviceBadRequest"},
      {"nameMissing", "enterYourName"},
      {"nameTooLong", "nameTooLong"},
      {"nameInvalid", "nameInvalid"},
      {"emailMissing", "enterYourEmail"},
      {"emailTooLong", "emailTooLong"},
      {"emailInvalid", "emailInvalid"},
      {"passwordMissing", "enterPassword"},
      {"passwordTooShort", "passwordTooShort"},
      {"passwordTooLong", "passwordTooLong"},
      {"loginTooLong", "loginTooLong"},
      {"idInvalid", "idNotValid"},
      {"loginTaken", "loginTaken"},
      {"emailTaken", "emailTaken"},
      {"accountNotFound", "accountNotFound"},
      {"tooManyAttempts", "tooManyAttempts"},
      {"serviceBusy", "serviceTryLater"},
      {"internalError", "serviceTryLater"},
      {"timeout", "serviceTryLater"},
      {"mailFailed", "mailFailed"},
  };
  auto it = keys.find(code);
  return it == keys.end() ? std::string() : it->second;
}

std::string FailureText(const ServiceAnswer& answer, const Response& response, const LanguageResolver& lr) {
  switch (answer.fault) {
    case platform::ExchangeFault::kTooLarge:
      return lr.FindUIText("serviceAnswerTooLarge");
    case platform::ExchangeFault::kTooSlow:
      return lr.FindUIText("serviceTooSlow");
    case platform::ExchangeFault::kRedirected:
      return lr.FindUIText("serviceRedirected");
    case platform::ExchangeFault::kNone:
    case platform::ExchangeFault::kTransfer:
      break;
  }
  if (!response.isObject) return lr.FindUIText(answer.Answered() ? "serviceUnavailable" : "serviceUnreachable");
  if (response.code) {
    std::string key = RefusalKey(*response.code);
    if (!key.empty()) return lr.FindUIText(key);
  }
  if (response.error && !response.error->empty()) return *response.error;
  return lr.FindUIText("serviceUnavailable");
}

}  // namespace kerrow
