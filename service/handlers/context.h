#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/rate_limiter.h"
#include "accounts/secrets.h"
#include "mail/mailer.h"
#include "store/store.h"

namespace kerrow::handlers {

// What a handler answers: a status and a body, JSON unless told otherwise.
struct Reply {
  Reply(unsigned status = 200, std::string body = {}, std::string contentType = "application/json")
      : status(status), body(std::move(body)), contentType(std::move(contentType)) {}
  unsigned status;
  std::string body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set when the answer is a change stream of this account, starting at
  // `streamRevision`, rather than a body.
  std::string streamAccount;
  int64_t streamRevision = 0;
};

// The rate limits of the account endpoints. Only failed sign-ins count:
// per login and client address together (a success clears that pair), much
// more loosely per login over all addresses, so that a stranger cannot lock
// an owner out, and per client address over all logins, against guesses
// spread over many logins.
struct RateLimits {
  accounts::RateLimiter loginFailuresByPair{10, 6};
  accounts::RateLimiter loginFailuresByLogin{100, 36};
  accounts::RateLimiter loginFailuresByClient{30, 6};
  accounts::RateLimiter registerByClient{5, 60};
  accounts::RateLimiter resetByClient{3, 300};
  accounts::RateLimiter resetByAccount{3, 300};
};

// What the handlers work with. The referenced objects outlive every call;
// handlers may run on many threads at once.
struct Context {
  store::Store& store;
  mail::Mailer& mailer;
  RateLimits& limits;
  accounts::HashCost hashCost;
  std::string publicUrl;  // origin of links in mails, without trailing slash
  std::function<int64_t()> nowSeconds = [] { return static_cast<int64_t>(std::time(nullptr)); };
  std::function<void(const std::string&)> logError = [](const std::string&) {};
  // Told every save once it is committed, for the change streams.
  std::function<void(const std::string& accountId, int64_t revision)> recordSaved;
};

// A request as the handlers see it: the parsed body (a JSON object), the
// client's address for rate limits, and the If-Match and If-None-Match
// headers ("" without).
struct Request {
  const nlohmann::json& body;
  const std::string& rawBody;
  const std::string& clientAddress;
  std::string_view ifMatch = {};
  std::string_view ifNoneMatch = {};
};

// {"code": code, "error": message} with `status`. `code` is one of the
// stable camelCase names the app translates (README of the service).
Reply ErrorReply(unsigned status, std::string_view code, const std::string& message);

// The answer for a store failure: logged, and a 500 without details.
Reply StoreFailure(const Context& context, const char* step, const store::Status& status);

// *out = the string member `name` of the body; false and *error otherwise.
bool StringMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error);

// *out = the account id in member `name`; false and *error (400
// badRequest, or idInvalid for an id that no account can have).
bool IdMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error);

// True when `id` may be an account id: printable ASCII (space included),
// at most 64 bytes.
bool IsPossibleId(std::string_view id);

}  // namespace kerrow::handlers
