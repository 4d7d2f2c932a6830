#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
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
};

// The rate limits of the account endpoints.
struct RateLimits {
  accounts::RateLimiter loginByClient{10, 6};
  accounts::RateLimiter loginByAccount{10, 6};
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
};

// A request as the handlers see it: the parsed body (a JSON object) and
// the client's address for rate limits.
struct Request {
  const nlohmann::json& body;
  const std::string& rawBody;
  const std::string& clientAddress;
};

// {"error": message} with `status`.
Reply ErrorReply(unsigned status, const std::string& message);

// The answer for a store failure: logged, and a 500 without details.
Reply StoreFailure(const Context& context, const char* step, const store::Status& status);

// *out = the string member `name` of the body; false and *error otherwise.
bool StringMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error);

}  // namespace kerrow::handlers
