// kerrow-service: the account service of the companion app.

#include <sys/stat.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "accounts/secrets.h"
#include "handlers/context.h"
#include "http/access_log.h"
#include "http/metrics.h"
#include "http/router.h"
#include "http/server.h"
#include "mail/outbox_mailer.h"
#include "mail/smtp_mailer.h"
#include "settings.h"
#include "store/postgres_store.h"
#include "store/sqlite_store.h"
#include "store/timed_store.h"

namespace {

namespace asio = boost::asio;
using kerrow::http::LogError;
using kerrow::http::LogInfo;

bool WritePortFile(const std::string& path, unsigned short port) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::unique_ptr<kerrow::store::Store> OpenStore(const kerrow::Settings& s, int threads) {
  // Network threads and the hashing pool may both be in the store at once.
  int connections = s.storeConnections > 0 ? s.storeConnections : threads * 2;
  std::string error;
  std::unique_ptr<kerrow::store::Store> store;
  if (s.store == "postgres") {
    store = kerrow::store::PostgresStore::Open(s.postgres, connections, &error);
  } else {
    std::error_code ec;
    std::filesystem::create_directories(s.dataDir, ec);
    ::chmod(s.dataDir.c_str(), 0700);
    store = kerrow::store::SqliteStore::Open(s.dataDir + "/kerrow.sqlite3", connections, &error);
  }
  if (!store) LogError("store: " + error);
  return store;
}

std::unique_ptr<kerrow::mail::Mailer> MakeMailer(const kerrow::Settings& s) {
  if (!s.smtpUrl.empty()) {
    return std::make_unique<kerrow::mail::SmtpMailer>(
        kerrow::mail::SmtpSettings{s.smtpUrl, s.smtpUser, s.smtpPassword, s.mailFrom});
  }
  std::string outbox = s.outbox.empty() ? s.dataDir + "/outbox" : s.outbox;
  return std::make_unique<kerrow::mail::OutboxMailer>(outbox, s.mailFrom);
}

}  // namespace

int main(int argc, char** argv) {
  kerrow::Settings settings;
  bool helpShown = false;
  if (int code = kerrow::ParseSettings(argc, argv, &settings, &helpShown); code != 0 || helpShown)
    return code;
  std::signal(SIGPIPE, SIG_IGN);
  if (!kerrow::accounts::InitSecrets()) {
    LogError("libsodium cannot be initialised");
    return 1;
  }

  const int threads = settings.threads > 0
                          ? settings.threads
                          : std::max(1u, std::thread::hardware_concurrency());

  std::vector<std::string> operations = {"create_account", "find_account",    "update_password",
                                         "delete_account", "load_record",     "save_record",
                                         "add_event",      "add_reset_token", "peek_reset_token",
                                         "use_reset_token", "ping"};
  kerrow::http::Metrics metrics(kerrow::http::EndpointNames(), operations);

  std::unique_ptr<kerrow::store::Store> backing = OpenStore(settings, threads);
  if (!backing) return 1;
  kerrow::store::TimedStore store(*backing, [&metrics](std::string_view op, double s, bool ok) {
    metrics.ObserveStore(op, s, ok);
  });
  std::unique_ptr<kerrow::mail::Mailer> mailer = MakeMailer(settings);

  kerrow::handlers::RateLimits limits{
      {settings.loginBurst, settings.loginRefillSeconds},
      {settings.loginBurst, settings.loginRefillSeconds},
      {settings.registerBurst, settings.registerRefillSeconds},
      {settings.resetBurst, settings.resetRefillSeconds},
      {settings.resetBurst, settings.resetRefillSeconds},
  };

  kerrow::http::AccessLog accessLog;
  std::string error;
  if (!accessLog.Open(settings.accessLog, &error)) {
    LogError(error);
    return 1;
  }

  std::unique_ptr<asio::ssl::context> tls;
  if (!settings.tlsCert.empty()) {
    tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    boost::system::error_code ec;
    tls->use_certificate_chain_file(settings.tlsCert, ec);
    if (!ec) tls->use_private_key_file(settings.tlsKey, asio::ssl::context::pem, ec);
    if (ec) {
      LogError("tls: " + ec.message());
      return 1;
    }
  }

  boost::system::error_code ec;
  auto address = asio::ip::make_address(settings.listen, ec);
  if (ec) {
    LogError("--listen " + settings.listen + ": " + ec.message());
    return 2;
  }

  kerrow::handlers::Context context{store, *mailer, limits,
                                    {settings.argon2Ops, settings.argon2MemKib * 1024}, ""};
  context.logError = [](const std::string& what) { LogError(what); };
  kerrow::http::Router router(context, metrics, settings.recordings);
  kerrow::http::ServerLimits serverLimits{settings.bodyLimit, settings.headerLimit,
                                          std::chrono::seconds(settings.readTimeoutSeconds),
                                          std::chrono::seconds(settings.idleTimeoutSeconds),
                                          settings.maxConnections};
  asio::thread_pool slowWork(threads);
  kerrow::http::SharedState state(router, metrics, accessLog, serverLimits,
                                  settings.trustedProxies, slowWork);
  // One context per network thread. Declared after everything the
  // connections use, so that connections still queued in them go first.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::io_context*> contextPointers;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
  for (int i = 0; i < threads; ++i) {
    contexts.push_back(std::make_unique<asio::io_context>(1));
    contextPointers.push_back(contexts.back().get());
    keepRunning.push_back(asio::make_work_guard(*contexts.back()));
  }
  asio::io_context& io = *contexts.front();
  auto stopAll = [&contexts] {
    for (auto& c : contexts) c->stop();
  };
  auto listener = std::make_shared<kerrow::http::Listener>(contextPointers, tls.get(), state);
  if (!listener->Listen({address, static_cast<unsigned short>(settings.port)}, &error)) {
    LogError(error);
    return 1;
  }
  const unsigned short port = listener->port();
  if (!settings.publicUrl.empty()) {
    context.publicUrl = settings.publicUrl;
    while (context.publicUrl.ends_with('/')) context.publicUrl.pop_back();
  } else {
    std::string host = address.is_unspecified() ? "127.0.0.1" : settings.listen;
    if (address.is_v6()) host = "[" + host + "]";
    context.publicUrl = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port);
  }
  // Make the slow first hash now rather than on the first unknown sign-in.
  kerrow::accounts::DecoyHash(context.hashCost);
  listener->Start();

  // SIGTERM and SIGINT: stop accepting, let open requests finish, then end.
  asio::signal_set signals(io, SIGTERM, SIGINT);
  asio::steady_timer deadline(io);
  signals.async_wait([&](const boost::system::error_code& e, int signal) {
    if (e) return;
    LogInfo("signal " + std::to_string(signal) + ": draining");
    listener->Stop();
    deadline.expires_after(std::chrono::seconds(settings.drainSeconds));
    deadline.async_wait([&](const boost::system::error_code& e2) {
      if (!e2) {
        LogInfo("drain time over");
        stopAll();
      }
    });
    state.Drain(stopAll);
  });

  if (!settings.portFile.empty() && !WritePortFile(settings.portFile, port)) {
    LogError("cannot write --port-file " + settings.portFile);
    return 1;
  }
  LogInfo("listening on " + settings.listen + ":" + std::to_string(port) +
          (tls ? " (TLS)" : "") + ", store " + settings.store + ", " + std::to_string(threads) +
          " threads");

  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&contexts, i] { contexts[i]->run(); });
  io.run();
  for (std::thread& t : pool) t.join();
  slowWork.join();
  LogInfo("stopped");
  return 0;
}
