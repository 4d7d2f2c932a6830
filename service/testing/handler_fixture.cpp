/*
 * Builds the handlers' surroundings from the bottom up, since the context refers to the faulty
 * store, mailer and limits made before it, and runs a handler directly, without a server.
 */
#include "testing/handler_fixture.h"

#include <gtest/gtest.h>

namespace kerrow::testing {

HandlerFixture::HandlerFixture() {
  EXPECT_TRUE(accounts::InitSecrets());
  std::string error;
  store_ = store::SqliteStore::Open(dir_.path() + "/db.sqlite3", 2, &error);
  EXPECT_TRUE(store_) << error;
  faulty_ = std::make_unique<FaultyStore>(*store_);
  mailer_ = std::make_unique<mail::OutboxMailer>(outbox(), "Kerrow <no-reply@example.org>");
  limits_ = std::make_unique<handlers::RateLimits>();
  context_ = std::make_unique<handlers::Context>(handlers::Context{
      *faulty_, *mailer_, *limits_, accounts::HashCost{1, 8192}, "https://accounts.example.org"});
  // The member is read at each call, so a test moves the clock by assigning `now`.
  context_->nowSeconds = [this] { return now; };
  context_->logError = [this](const std::string& line) {
    std::lock_guard lock(logMutex_);
    logged_.push_back(line);
  };
}

std::vector<std::string> HandlerFixture::logged() const {
  std::lock_guard lock(logMutex_);
  return logged_;
}

handlers::Reply HandlerFixture::Call(
    handlers::Reply (*handler)(handlers::Context&, const handlers::Request&),
    const std::string& body, const std::string& client) {
  // Text that is not JSON throws here, before the handler is reached.
  nlohmann::json parsed = nlohmann::json::parse(body);
  return handler(*context_, handlers::Request{parsed, body, client});
}

}  // namespace kerrow::testing
