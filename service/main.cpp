// kerrow-service: the account service of the companion app.

#include <openssl/ssl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "accounts/secrets.h"
#include "handlers/account_handlers.h"
#include "handlers/context.h"
#include "http/access_log.h"
#include "http/metrics.h"
#include "http/router.h"
#include "http/server.h"
#include "live/change_hub.h"
#include "live/postgres_feed.h"
#include "mail/outbox_mailer.h"
#include "mail/smtp_mailer.h"
#include "settings.h"
#include "store/postgres_buckets.h"
#include "store/postgres_store.h"
#include "store/sqlite_store.h"
#include "store/timed_store.h"

namespace {

namespace asio = boost::asio;
constexpr std::chrono::hours kSweepInterval{1};
constexpr std::chrono::seconds kTrimInterval{2};
constexpr int64_t kTrimAfterClosed = 256;
using kerrow::http::LogError;
using kerrow::http::LogInfo;

bool WritePortFile(const std::string& path, unsigned short port, unsigned short metricsPort) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (metricsPort > 0) out << metricsPort << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The CPUs this process may run on (a container or taskset may allow
// fewer than the machine has).
int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Network threads when none are set. On SQLite a quarter of the usable
// CPUs, at least two where there are two: a request for the store passes
// from a network thread to the pool and back; with a thread per CPU in
// each, most hand-overs wake a sleeping thread, and on 15 CPUs a load
// cost twice the CPU time it does with four threads. On PostgreSQL a pool
// thread waits out a round trip to the server with each request, so the
// loads in flight are the pool's threads: one per CPU.
int DefaultThreads(const std::string& store) {
  const int cpus = UsableCpus();
  if (store == "postgres") return cpus;
  return std::min(cpus, std::max(2, (cpus + 3) / 4));
}

// The store the settings name; on PostgreSQL also as such, for the rate
// limits that share its pool.
struct OpenedStore {
  std::unique_ptr<kerrow::store::Store> store;
  kerrow::store::PostgresStore* postgres = nullptr;
};

OpenedStore OpenStore(const kerrow::Settings& s, int connections, kerrow::store::SaveQueueOptions saves) {
  std::string error;
  OpenedStore opened;
  std::unique_ptr<kerrow::store::Store>& store = opened.store;
  if (s.store == "postgres") {
    auto postgres = kerrow::store::PostgresStore::Open(s.postgres, connections, &error, std::move(saves),
                                                       s.storeTimeoutSeconds);
    opened.postgres = postgres.get();
    store = std::move(postgres);
  } else {
    std::error_code ec;
    std::filesystem::create_directories(s.dataDir, ec);
    ::chmod(s.dataDir.c_str(), 0700);
    store = kerrow::store::SqliteStore::Open(s.dataDir + "/kerrow.sqlite3", connections, &error,
                                             std::move(saves));
  }
  if (!store) LogError("store: " + error);
  return opened;
}

// Gives old accounts the keys of today's rules; false when the store fails.
bool RenewKeys(kerrow::store::Store& store) {
  int renewed = 0, kept = 0;
  kerrow::store::Status s = kerrow::handlers::RenewAccountKeys(store, &renewed, &kept);
  if (!s.ok()) {
    LogError("renewing account keys: " + s.message());
    return false;
  }
  if (renewed + kept > 0)
    LogInfo("account keys renewed: " + std::to_string(renewed) + "; kept as they were, because "
            "another account holds the new key: " + std::to_string(kept));
  return true;
}

kerrow::handlers::RateLimits MakeLimits(const kerrow::Settings& settings) {
  const std::size_t keys = settings.rateLimitKeys;
  return kerrow::handlers::RateLimits{
      {settings.loginBurst, settings.loginRefillSeconds, keys},
      {settings.loginAccountBurst, settings.loginAccountRefillSeconds, keys},
      {settings.loginClientBurst, settings.loginClientRefillSeconds, keys},
      {settings.registerBurst, settings.registerRefillSeconds, keys},
      {settings.resetBurst, settings.resetRefillSeconds, keys},
      {settings.resetBurst, settings.resetRefillSeconds, keys},
  };
}

// On PostgreSQL the budgets live in the database, on the store's
// connections, so that they hold whichever process a request reaches.
void ShareLimits(kerrow::handlers::RateLimits& limits, kerrow::store::PostgresBuckets* shared) {
  if (!shared) return;
  limits.loginFailuresByPair.Share(shared, "login-pair");
  limits.loginFailuresByLogin.Share(shared, "login-account");
  limits.loginFailuresByClient.Share(shared, "login-client");
  limits.registerByClient.Share(shared, "register-client");
  limits.resetByClient.Share(shared, "reset-client");
  limits.resetByAccount.Share(shared, "reset-account");
}

std::unique_ptr<kerrow::mail::Mailer> MakeMailer(const kerrow::Settings& s) {
  if (!s.smtpUrl.empty()) {
    return std::make_unique<kerrow::mail::SmtpMailer>(
        kerrow::mail::SmtpSettings{s.smtpUrl, s.smtpUser, s.smtpPassword, s.mailFrom});
  }
  std::string outbox = s.outbox.empty() ? s.dataDir + "/outbox" : s.outbox;
  return std::make_unique<kerrow::mail::OutboxMailer>(outbox, s.mailFrom);
}

// Connections the file limit leaves room for, after the store's files, the
// logs and the outbox, two descriptors each.
int ConnectionsForFileLimit(int storeConnections) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 10000;
  long long room = static_cast<long long>(limit.rlim_cur) - 64 - 4LL * storeConnections;
  // A download holds the recording's file besides its socket.
  return static_cast<int>(std::clamp(room / 2, 16LL, 1000000LL));
}

// Mozilla's "intermediate" server profile: TLS 1.2 with ECDHE and AEAD
// suites only, TLS 1.3 as the client offers it, the server's order first.
bool ConfigureTls(asio::ssl::context& tls, std::string* error) {
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  SSL_CTX* ctx = tls.native_handle();
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(ctx,
                              "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                              "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                              "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1 ||
      SSL_CTX_set1_groups_list(ctx, "X25519:prime256v1:secp384r1") != 1) {
    *error = "tls: the cipher settings are refused by OpenSSL";
    return false;
  }
  return true;
}

// The TLS context of --tls-cert and --tls-key; null without them, or with
// *failed set when they cannot be used.
std::unique_ptr<asio::ssl::context> LoadTls(const kerrow::Settings& settings, bool* failed) {
  *failed = false;
  if (settings.tlsCert.empty()) return nullptr;
  auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  std::string error;
  if (!ConfigureTls(*tls, &error)) {
    LogError(error);
    *failed = true;
    return nullptr;
  }
  boost::system::error_code ec;
  tls->use_certificate_chain_file(settings.tlsCert, ec);
  if (!ec) tls->use_private_key_file(settings.tlsKey, asio::ssl::context::pem, ec);
  if (ec) {
    LogError("tls: " + ec.message());
    *failed = true;
    return nullptr;
  }
  return tls;
}

// Where links in mails point: --public-url, else this listener.
std::string PublicUrl(const kerrow::Settings& settings, const asio::ip::address& address, bool tls,
                      unsigned short port) {
  std::string url = settings.publicUrl;
  if (!url.empty()) {
    while (url.ends_with('/')) url.pop_back();
    return url;
  }
  std::string host = address.is_unspecified() ? "127.0.0.1" : settings.listen;
  if (address.is_v6()) host = "[" + host + "]";
  return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port);
}

// On PostgreSQL the saves of every process reach the streams of every
// other; null on SQLite.
std::unique_ptr<kerrow::live::PostgresFeed> StartFeed(const kerrow::Settings& settings,
                                                      kerrow::live::ChangeHub& changes,
                                                      kerrow::store::Store& store) {
  if (settings.store != "postgres") return nullptr;
  auto feed = std::make_unique<kerrow::live::PostgresFeed>(
      settings.postgres, changes,
      [&changes, &store] {
        // What was saved while the feed was deaf: each stream hears the stored revision.
        for (const std::string& id : changes.Accounts()) {
          // A pooled connection that died with the database fails once.
          for (int attempt = 0; attempt < 3; ++attempt) {
            kerrow::store::StoredRecord record;
            kerrow::store::Status s = store.LoadRecord(id, &record);
            if (s.ok()) changes.Deliver(id, record.revision);
            if (s.ok() || s.kind() == kerrow::store::Status::Kind::kNoRecord ||
                s.kind() == kerrow::store::Status::Kind::kNotFound)
              break;
          }
        }
      },
      [](const std::string& what) { LogError(what); }, [](const std::string& what) { LogInfo(what); });
  kerrow::live::PostgresFeed* forward = feed.get();
  changes.SetForward([forward](const std::string& id, int64_t revision) { forward->Announce(id, revision); });
  feed->Start();
  return feed;
}

kerrow::http::ServerLimits MakeServerLimits(const kerrow::Settings& settings, int storeConnections) {
  return kerrow::http::ServerLimits{settings.bodyLimit, settings.headerLimit,
                                    std::chrono::seconds(settings.readTimeoutSeconds),
                                    std::chrono::seconds(settings.idleTimeoutSeconds),
                                    std::chrono::seconds(settings.writeTimeoutSeconds),
                                    settings.maxClientConnections,
                                    settings.maxConnections > 0 ? settings.maxConnections
                                                                : ConnectionsForFileLimit(storeConnections),
                                    std::chrono::seconds(settings.streamHeartbeatSeconds)};
}

// One context per network thread, each run by a thread of its own: a
// connection lives on one of them.
class NetworkThreads {
 public:
  explicit NetworkThreads(int count) {
    for (int i = 0; i < count; ++i) {
      contexts_.push_back(std::make_unique<asio::io_context>(1));
      pointers_.push_back(contexts_.back().get());
      keepRunning_.push_back(asio::make_work_guard(*contexts_.back()));
    }
  }
  const std::vector<asio::io_context*>& contexts() const { return pointers_; }
  // Where the process's own timers and signals run.
  asio::io_context& first() { return *contexts_.front(); }
  void StopAll() {
    for (auto& c : contexts_) c->stop();
  }
  // Runs every context until StopAll, the first on the calling thread.
  void Run() {
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < contexts_.size(); ++i) threads.emplace_back([this, i] { contexts_[i]->run(); });
    contexts_.front()->run();
    for (std::thread& t : threads) t.join();
  }

 private:
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<asio::io_context*> pointers_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
};

// Runs `work` now and then every `interval` on `io`, until Cancel.
class Every {
 public:
  Every(asio::io_context& io, std::chrono::steady_clock::duration interval, std::function<void()> work)
      : timer_(io), interval_(interval), work_(std::move(work)) {
    Tick();
  }
  void Cancel() { timer_.cancel(); }

 private:
  void Tick() {
    work_();
    timer_.expires_after(interval_);
    timer_.async_wait([this](const boost::system::error_code& e) {
      if (!e) Tick();
    });
  }
  asio::steady_timer timer_;
  std::chrono::steady_clock::duration interval_;
  std::function<void()> work_;
};

int Run(int argc, char** argv);

}  // namespace

// No exception may end the process unexplained.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    LogError(std::string("fatal: ") + e.what());
  } catch (...) {
    LogError("fatal: unknown exception");
  }
  return 1;
}

namespace {

int Run(int argc, char** argv) {
  kerrow::Settings settings;
  bool helpShown = false;
  if (int code = kerrow::ParseSettings(argc, argv, &settings, &helpShown); code != 0 || helpShown)
    return code;
  std::signal(SIGPIPE, SIG_IGN);
  if (!kerrow::accounts::InitSecrets()) {
    LogError("libsodium cannot be initialised");
    return 1;
  }

  const int threads = settings.threads > 0 ? settings.threads : DefaultThreads(settings.store);
  // Freed memory stays in the arenas up to 16 MiB: the save writer frees a
  // batch's bodies and statements on every commit, and giving that back at
  // once cost it page faults and a TLB flush of every thread each time.
  // Bursts of closed connections are still given back (malloc_trim below).
  mallopt(M_TRIM_THRESHOLD, 16 << 20);

  std::vector<std::string> operations = {"create_account", "find_account",    "update_password",
                                         "delete_account", "load_record",     "save_record",
                                         "add_event",      "add_reset_token", "peek_reset_token",
                                         "use_reset_token", "delete_expired_tokens", "update_keys", "ping",
                                         "save_commit"};
  kerrow::http::Metrics metrics(kerrow::http::EndpointNames(), operations);

  const int connections = settings.storeConnections > 0 ? settings.storeConnections : threads * 2;
  kerrow::store::SaveQueueOptions saves{static_cast<std::size_t>(settings.saveQueue),
                                        settings.saveWriters,
                                        [&metrics](std::size_t n, std::size_t rows, double seconds) {
                                          metrics.ObserveSaveBatch(n, rows);
                                          // Beside save_record (queued to committed): the commit alone.
                                          metrics.ObserveStore("save_commit", seconds, true);
                                        }};
  // Network threads and the hashing pool may both be in the store at once,
  // hence twice the threads by default; the rate limits take their turns
  // on the same connections.
  OpenedStore opened = OpenStore(settings, connections, std::move(saves));
  std::unique_ptr<kerrow::store::Store>& backing = opened.store;
  if (!backing) return 1;
  kerrow::store::TimedStore store(*backing, [&metrics](std::string_view op, double s, bool ok) {
    metrics.ObserveStore(op, s, ok);
  });
  std::unique_ptr<kerrow::mail::Mailer> mailer = MakeMailer(settings);
  if (!RenewKeys(store)) return 1;

  kerrow::handlers::RateLimits limits = MakeLimits(settings);
  std::unique_ptr<kerrow::store::PostgresBuckets> sharedBuckets;
  if (opened.postgres)
    sharedBuckets = std::make_unique<kerrow::store::PostgresBuckets>(*opened.postgres,
                                                                     [](const std::string& what) { LogError(what); });
  ShareLimits(limits, sharedBuckets.get());

  kerrow::http::AccessLog accessLog;
  std::string error;
  if (!accessLog.Open(settings.accessLog, &error)) {
    LogError(error);
    return 1;
  }

  bool tlsFailed = false;
  std::unique_ptr<asio::ssl::context> tls = LoadTls(settings, &tlsFailed);
  if (tlsFailed) return 1;

  boost::system::error_code ec;
  auto address = asio::ip::make_address(settings.listen, ec);
  if (ec) {
    LogError("--listen " + settings.listen + ": " + ec.message());
    return 2;
  }

  kerrow::handlers::Context context{store, *mailer, limits,
                                    {settings.argon2Ops, settings.argon2MemKib * 1024}, ""};
  context.logError = [](const std::string& what) { LogError(what); };
  kerrow::live::ChangeHub changes;
  context.recordSaved = [&changes](const std::string& id, int64_t revision) { changes.Saved(id, revision); };
  std::unique_ptr<kerrow::live::PostgresFeed> feed = StartFeed(settings, changes, store);
  kerrow::store::StoreProbe probe(context.store);
  kerrow::http::Router router(context, metrics, probe, settings.recordings);
  const kerrow::http::ServerLimits serverLimits = MakeServerLimits(settings, connections);
  asio::thread_pool slowWork(threads);
  kerrow::http::SharedState state(router, metrics, accessLog, serverLimits,
                                  settings.trustedProxies, slowWork);
  state.changes = &changes;
  // Declared after everything the connections use, so that connections
  // still queued in their contexts go first.
  NetworkThreads network(threads);
  asio::io_context& io = network.first();
  auto stopAll = [&network] { network.StopAll(); };
  auto listener = std::make_shared<kerrow::http::Listener>(network.contexts(), tls.get(), state);
  if (!listener->Listen({address, static_cast<unsigned short>(settings.port)}, &error)) {
    LogError(error);
    return 1;
  }
  const unsigned short port = listener->port();
  context.publicUrl = PublicUrl(settings, address, tls != nullptr, port);
  // The counters go out on a listener of their own (plain HTTP, loopback
  // by default), never to a client of the API.
  kerrow::http::Router metricsRouter(context, metrics, probe, "",
                                     kerrow::http::Router::Role::kMetrics);
  kerrow::http::SharedState metricsState(metricsRouter, metrics, accessLog, serverLimits, {}, slowWork);
  std::shared_ptr<kerrow::http::Listener> metricsListener;
  unsigned short metricsPort = 0;
  if (settings.metricsListen != "off") {
    auto metricsAddress = asio::ip::make_address(settings.metricsListen, ec);
    if (ec) {
      LogError("--metrics-listen " + settings.metricsListen + ": " + ec.message());
      return 2;
    }
    metricsListener = std::make_shared<kerrow::http::Listener>(network.contexts(), nullptr, metricsState);
    if (!metricsListener->Listen({metricsAddress, static_cast<unsigned short>(settings.metricsPort)}, &error)) {
      LogError("metrics: " + error);
      return 1;
    }
    metricsPort = metricsListener->port();
    metricsListener->Start();
  }
  // Make the slow first hash now rather than on the first unknown sign-in.
  kerrow::accounts::DecoyHash(context.hashCost);
  listener->Start();

  // Expired reset links are of no use; they go at start and every hour.
  Every sweep(io, kSweepInterval, [&store] {
    int64_t removed = 0;
    kerrow::store::Status s =
        store.DeleteExpiredResetTokens(static_cast<int64_t>(std::time(nullptr)), &removed);
    if (!s.ok()) LogError("expired reset links: " + s.message());
  });

  // What many connections took (a flood of TLS handshakes: about 90 KiB
  // each) is free once they close, but stays in the allocator's arenas of
  // the network threads; after such a burst it goes back to the system.
  Every trim(io, kTrimInterval, [&metrics] {
    int64_t peak = metrics.TakePeakConnections();
    if (peak - metrics.OpenConnections() >= kTrimAfterClosed) malloc_trim(0);
  });

  // SIGTERM and SIGINT: stop accepting, let open requests finish, then end.
  asio::signal_set signals(io, SIGTERM, SIGINT);
  asio::steady_timer deadline(io);
  signals.async_wait([&](const boost::system::error_code& e, int signal) {
    if (e) return;
    LogInfo("signal " + std::to_string(signal) + ": draining");
    listener->Stop();
    if (metricsListener) {
      metricsListener->Stop();
      metricsState.Drain({});
    }
    sweep.Cancel();
    trim.Cancel();
    deadline.expires_after(std::chrono::seconds(settings.drainSeconds));
    deadline.async_wait([&](const boost::system::error_code& e2) {
      if (!e2) {
        LogInfo("drain time over");
        stopAll();
      }
    });
    state.Drain(stopAll);
  });

  if (!settings.portFile.empty() && !WritePortFile(settings.portFile, port, metricsPort)) {
    LogError("cannot write --port-file " + settings.portFile);
    return 1;
  }
  LogInfo("listening on " + settings.listen + ":" + std::to_string(port) +
          (tls ? " (TLS)" : "") +
          (metricsPort > 0 ? ", metrics on " + settings.metricsListen + ":" + std::to_string(metricsPort) : "") +
          ", store " + settings.store + ", " + std::to_string(threads) + " threads");

  network.Run();
  // Before the connections' contexts go: the feed hands events to them.
  if (feed) feed->Stop();
  slowWork.join();
  // Saves still queued (the drain time ran out) are committed before the
  // process ends, though their answers can no longer go out.
  backing.reset();
  LogInfo("stopped");
  return 0;
}
}  // namespace
