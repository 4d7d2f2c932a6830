#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handlers/context.h"
#include "mail/outbox_mailer.h"
#include "store/sqlite_store.h"
#include "testing/faulty_store.h"
#include "testing/temp_dir.h"

namespace kerrow::testing {

// Handlers wired to a real SQLite store and outbox in a temporary folder,
// with a clock the test moves. The store is reached through a FaultyStore,
// healthy until a test tells it to fail; what the handlers log is kept.
class HandlerFixture {
 public:
  HandlerFixture();
  handlers::Context& context() { return *context_; }
  store::Store& store() { return *faulty_; }
  FaultyStore& faults() { return *faulty_; }
  std::vector<std::string> logged() const;
  handlers::RateLimits& limits() { return *limits_; }
  std::string outbox() const { return dir_.path() + "/outbox"; }
  int64_t now = 1700000000;

  // Calls a handler with a body given as JSON text.
  handlers::Reply Call(handlers::Reply (*handler)(handlers::Context&, const handlers::Request&),
                       const std::string& body, const std::string& client = "192.0.2.1");

 private:
  TempDir dir_;
  std::unique_ptr<store::SqliteStore> store_;
  std::unique_ptr<FaultyStore> faulty_;
  mutable std::mutex logMutex_;
  std::vector<std::string> logged_;
  std::unique_ptr<mail::OutboxMailer> mailer_;
  std::unique_ptr<handlers::RateLimits> limits_;
  std::unique_ptr<handlers::Context> context_;
};

}  // namespace kerrow::testing
