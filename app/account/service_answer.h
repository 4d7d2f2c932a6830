#pragma once
// One finished exchange with the account service, and the texts a player
// reads when it did not go through.

#include <string>

#include "account/response.h"
#include "platform/http.h"
#include "text/language_resolver.h"

namespace kerrow {

struct ServiceAnswer {
  std::string body;
  std::string error;  // transfer error; "" when an answer came
  int status = 0;     // HTTP status, 0 when no answer came
  platform::ExchangeFault fault = platform::ExchangeFault::kNone;
  std::string revision;  // its ETag header: the revision of a loaded record

  bool Answered() const { return status != 0; }
};

// The UI text key for a refusal code of the service, or "" for a code the
// app does not know.
std::string RefusalKey(const std::string& code);

// What the player reads for an answer that brought nothing to act on: the
// service could not be reached, its answer was unreadable, or it refused
// (the text of the refusal's code, else the service's own "error" text).
// Never the raw body.
std::string FailureText(const ServiceAnswer& answer, const Response& response, const LanguageResolver& lr);

}  // namespace kerrow
