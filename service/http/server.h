#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/access_log.h"
#include "http/metrics.h"
#include "http/router.h"
#include "live/change_hub.h"

namespace kerrow::http {

// Whether `peer`, as its socket gives it, is one of `proxies`. Compared as
// addresses: a listener on "::" sees an IPv4 client as ::ffff:a.b.c.d,
// which is taken as a.b.c.d; entries that are no address name nobody.
bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& proxies);

struct ServerLimits {
  std::size_t bodyBytes = 64 * 1024;
  std::size_t headerBytes = 8 * 1024;
  std::chrono::seconds readTimeout{15};
  std::chrono::seconds idleTimeout{60};  // between requests; a new connection has readTimeout
  std::chrono::seconds writeTimeout{15};  // without progress, not for the whole answer
  int maxClientConnections = 64;  // per peer address (a trusted proxy has none); 0: no cap
  int maxConnections = 10000;
  std::chrono::seconds streamHeartbeat{20};  // a comment line on an idle change stream
};

// What every connection shares: the router, the limits, the logs and the
// set of open connections (for the drain).
class SharedState {
 public:
  SharedState(Router& router, Metrics& metrics, AccessLog& accessLog, ServerLimits limits,
              std::vector<std::string> trustedProxies, boost::asio::thread_pool& slowWork)
      : router(router),
        metrics(metrics),
        accessLog(accessLog),
        limits(limits),
        trustedProxies(std::move(trustedProxies)),
        slowWork(slowWork) {}

  Router& router;
  Metrics& metrics;
  AccessLog& accessLog;
  const ServerLimits limits;
  const std::vector<std::string> trustedProxies;
  // Where requests that hash a password are answered, so that a slow hash
  // never holds up the other connections of a network thread.
  boost::asio::thread_pool& slowWork;
  // Where change streams wait for saves; null: none are served.
  live::ChangeHub* changes = nullptr;

  // Open connections. A connection registers when it starts and leaves when
  // it ends; Drain asks each to finish its request and close.
  class Connection {
   public:
    virtual ~Connection() = default;
    virtual void Drain() = 0;
  };
  // False when the connection limit, or that of the peer's address, is reached.
  bool Register(const std::shared_ptr<Connection>& connection, const std::string& peer, uint64_t* ticket);
  void Unregister(uint64_t ticket);
  // Closes idle connections now and the others after their current answer;
  // `onEmpty` runs (once, on some thread) when the last one has gone.
  void Drain(std::function<void()> onEmpty);
  bool draining() const { return draining_.load(); }
  // A slot for answering one refused connection; false when all are taken.
  bool TakeRefusal() {
    if (answeringRefusals_.fetch_add(1) < kAnsweredRefusals) return true;
    answeringRefusals_.fetch_sub(1);
    return false;
  }
  void ReturnRefusal() { answeringRefusals_.fetch_sub(1); }

 private:
  std::mutex mutex_;
  struct Open {
    std::weak_ptr<Connection> connection;
    std::string peer;
  };
  std::unordered_map<uint64_t, Open> open_;
  std::unordered_map<std::string, int> perPeer_;
  uint64_t next_ = 0;
  std::atomic<bool> draining_{false};
  std::function<void()> onEmpty_;
  // Each holds a descriptor for up to 2 s: well within the reserve that
  // the default connection limit leaves.
  static constexpr int kAnsweredRefusals = 16;
  std::atomic<int> answeringRefusals_{0};
};

// Accepts connections on one endpoint and starts a session for each, with
// TLS when `tls` is given. Connections are dealt out in turn to the given
// contexts, each of which is run by one thread: a connection lives on one
// thread, which spares the locking of a shared context.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(std::vector<boost::asio::io_context*> contexts, boost::asio::ssl::context* tls,
           SharedState& state);
  // Binds and listens. False and *error on failure.
  bool Listen(const boost::asio::ip::tcp::endpoint& endpoint, std::string* error);
  unsigned short port() const;
  void Start();
  // Stops accepting; open connections are not touched.
  void Stop();

 private:
  void Accept();
  static constexpr std::chrono::milliseconds kAcceptPause{50};
  std::vector<boost::asio::io_context*> contexts_;
  std::size_t next_ = 0;
  boost::asio::ssl::context* tls_;
  SharedState& state_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer pause_;
  uint64_t failedAccepts_ = 0;
};

// The client in an X-Forwarded-For value from a trusted proxy: its last
// entry (the proxy's own), as an IP address in its usual form; nullopt when
// that entry is no address.
std::optional<std::string> ForwardedClient(std::string_view value);

}  // namespace kerrow::http
