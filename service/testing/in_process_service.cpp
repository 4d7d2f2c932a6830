/*
 * Builds the service out of its own classes in a temporary directory and runs its listener on one
 * background thread. Handlers and the health probe reach SQLite through the FaultyStore, while
 * store() hands out the SQLite store itself. The client is made after the parts because it needs
 * the port the listener was given, and it goes before them.
 */
#include "testing/in_process_service.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>

#include "handlers/context.h"
#include "http/access_log.h"
#include "http/metrics.h"
#include "http/router.h"
#include "http/server.h"
#include "mail/outbox_mailer.h"
#include "store/sqlite_store.h"
#include "store/store_probe.h"
#include "testing/temp_dir.h"

namespace kerrow::testing {

namespace asio = boost::asio;

// In the order they are made; they go in reverse.
struct InProcessService::Parts {
  explicit Parts(accounts::HashCost hashCost) {
    EXPECT_TRUE(accounts::InitSecrets());
    std::string error;
    sqlite = store::SqliteStore::Open(dir.path() + "/kerrow.sqlite3", 4, &error);
    EXPECT_TRUE(sqlite) << error;
    faulty = std::make_unique<FaultyStore>(*sqlite);
    mailer = std::make_unique<mail::OutboxMailer>(dir.path() + "/outbox", "Kerrow <no-reply@example.org>");
    context = std::make_unique<handlers::Context>(
        handlers::Context{*faulty, *mailer, limits, hashCost, "http://127.0.0.1"});
    context->logError = [](const std::string&) {};  // the test looks at the answers
    // The probe is given the faulty store too, so a ping fault set by a test reaches it.
    probe = std::make_unique<store::StoreProbe>(*faulty);
    router = std::make_unique<http::Router>(*context, metrics, *probe, "");
    EXPECT_TRUE(accessLog.Open("off", &error)) << error;
    state = std::make_unique<http::SharedState>(*router, metrics, accessLog, http::ServerLimits{},
                                                std::vector<std::string>{}, slowWork);
    listener = std::make_shared<http::Listener>(std::vector<asio::io_context*>{&io}, nullptr, *state);
    // Port 0 lets the system pick a free one, so several instances can run side by side; port()
    // tells which it was.
    EXPECT_TRUE(listener->Listen({asio::ip::make_address("127.0.0.1"), 0}, &error)) << error;
    listener->Start();
    // Started last, when everything a request may touch exists.
    thread = std::thread([this] { io.run(); });
  }
  // Both the io thread and the slow-work pool are joined before any member is destroyed, since
  // their work may still use the router, the state and the stores. Destroying a std::thread that
  // is still joinable would end the process.
  ~Parts() {
    listener->Stop();
    keepRunning.reset();
    io.stop();
    thread.join();
    slowWork.join();
  }

  TempDir dir;
  std::unique_ptr<store::SqliteStore> sqlite;
  std::unique_ptr<FaultyStore> faulty;
  std::unique_ptr<mail::OutboxMailer> mailer;
  handlers::RateLimits limits;
  std::unique_ptr<handlers::Context> context;
  http::Metrics metrics{http::EndpointNames(), {}};
  std::unique_ptr<store::StoreProbe> probe;
  std::unique_ptr<http::Router> router;
  http::AccessLog accessLog;
  asio::thread_pool slowWork{2};
  std::unique_ptr<http::SharedState> state;
  asio::io_context io{1};
  // Keeps run() from returning whenever the context has nothing pending.
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(io);
  std::shared_ptr<http::Listener> listener;
  std::thread thread;
};

InProcessService::InProcessService(accounts::HashCost hashCost)
    : parts_(std::make_unique<Parts>(hashCost)),
      client_(std::make_unique<HttpClient>(parts_->listener->port())) {}

InProcessService::~InProcessService() {
  client_.reset();
  parts_.reset();
}

FaultyStore& InProcessService::faults() { return *parts_->faulty; }
store::Store& InProcessService::store() { return *parts_->sqlite; }
unsigned short InProcessService::port() const { return parts_->listener->port(); }

}  // namespace kerrow::testing
