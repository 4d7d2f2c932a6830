#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/access_log.h"
#include "http/metrics.h"
#include "http/router.h"

namespace kerrow::http {

struct ServerLimits {
  std::size_t bodyBytes = 64 * 1024;
  std::size_t headerBytes = 8 * 1024;
  std::chrono::seconds readTimeout{15};
  std::chrono::seconds idleTimeout{60};
  int maxConnections = 10000;
};

// What every connection shares: the router, the limits, the logs and the
// set of open connections (for the drain).
class SharedState {
 public:
  SharedState(Router& router, Metrics& metrics, AccessLog& accessLog, ServerLimits limits,
              std::vector<std::string> trustedProxies)
      : router(router),
        metrics(metrics),
        accessLog(accessLog),
        limits(limits),
        trustedProxies(std::move(trustedProxies)) {}

  Router& router;
  Metrics& metrics;
  AccessLog& accessLog;
  const ServerLimits limits;
  const std::vector<std::string> trustedProxies;

  // Open connections. A connection registers when it starts and leaves when
  // it ends; Drain asks each to finish its request and close.
  class Connection {
   public:
    virtual ~Connection() = default;
    virtual void Drain() = 0;
  };
  // False when the connection limit is reached.
  bool Register(const std::shared_ptr<Connection>& connection, uint64_t* ticket);
  void Unregister(uint64_t ticket);
  // Closes idle connections now and the others after their current answer;
  // `onEmpty` runs (once, on some thread) when the last one has gone.
  void Drain(std::function<void()> onEmpty);
  bool draining() const { return draining_.load(); }

 private:
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::weak_ptr<Connection>> open_;
  uint64_t next_ = 0;
  std::atomic<bool> draining_{false};
  std::function<void()> onEmpty_;
};

// Accepts connections on one endpoint and starts a session for each,
// with TLS when `tls` is given.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::io_context& io, boost::asio::ssl::context* tls, SharedState& state);
  // Binds and listens. False and *error on failure.
  bool Listen(const boost::asio::ip::tcp::endpoint& endpoint, std::string* error);
  unsigned short port() const;
  void Start();
  // Stops accepting; open connections are not touched.
  void Stop();

 private:
  void Accept();
  boost::asio::io_context& io_;
  boost::asio::ssl::context* tls_;
  SharedState& state_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace kerrow::http
