#pragma once

#include <boost/beast/http.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "handlers/context.h"
#include "http/metrics.h"
#include "store/store_probe.h"

namespace kerrow::http {

namespace beast_http = boost::beast::http;
using Request = beast_http::request<beast_http::string_body>;

// The paths of the account endpoints, as the app writes them.
inline constexpr const char* kLoginPath = "/userlogin/korbanuserlogin";
inline constexpr const char* kRegisterPath = "/userlogin/korbannuserregister";
inline constexpr const char* kResetPath = "/userlogin/korbanreset";
inline constexpr const char* kDeletePath = "/test/deleteuser";
inline constexpr const char* kLoadPath = "/prod/loaduser";
inline constexpr const char* kSavePath = "/prod/saveusersettings";
inline constexpr const char* kWatchPath = "/prod/watchuser";
inline constexpr const char* kFinishPath = "/userlogin/finishscenario";
inline constexpr const char* kResetCampaignPath = "/userlogin/resetcampaign";

// The endpoint labels the router reports to Metrics.
const std::vector<std::string>& EndpointNames();

// An answer ready to be written, and what the access log needs of it.
struct Routed {
  beast_http::message_generator message;
  unsigned status;
  std::string endpoint;
  // A change stream: the connection turns into one for this account
  // (`message` is then unused).
  std::string streamAccount;
  int64_t streamRevision = 0;
};

// Turns a whole request into its answer: checks method, path and body
// shape, calls the endpoint's handler and maps its reply to HTTP. Safe from
// any thread; the referenced objects must outlive it.
class Router {
 public:
  // The API port serves everything but /metrics; the metrics port serves
  // /metrics (and /healthz) alone, so the counters never reach a client of
  // the API.
  enum class Role { kApi, kMetrics };

  // /healthz asks `probe` and waits `healthWait` at most, so that it
  // answers while the store hangs.
  Router(handlers::Context& context, Metrics& metrics, store::StoreProbe& probe,
         std::filesystem::path recordingsRoot, Role role = Role::kApi,
         std::chrono::milliseconds healthWait = std::chrono::milliseconds(1000))
      : context_(context),
        metrics_(metrics),
        probe_(probe),
        healthWait_(healthWait),
        recordingsRoot_(std::move(recordingsRoot)),
        role_(role) {}

  using RouteDone = std::function<void(Routed)>;
  // Answers `request` through `done`, called exactly once: before
  // RouteAsync returns for most requests, or later on a store thread for a
  // save (after its commit). `request` need only live until RouteAsync
  // returns. Never blocks on a commit. `keepAlive` false closes the
  // connection after the answer whatever the client asked for.
  void RouteAsync(const Request& request, const std::string& clientAddress, bool keepAlive,
                  RouteDone done);
  // The same, returning the answer; waits for a save's commit.
  Routed Route(const Request& request, const std::string& clientAddress, bool keepAlive = true);

  // True for requests that wait on the store or hash a password: they run
  // off the network threads, which then keep answering /healthz and
  // /metrics while the store hangs. A save is not one: it waits in the
  // writer's queue, not on a thread.
  bool IsSlow(const Request& request) const;

 private:
  // Every answer that is ready at once.
  Routed RouteNow(const Request& request, const std::string& clientAddress, bool keepAlive);
  Routed Recording(const Request& request, std::string_view path, bool keepAlive);
  handlers::Context& context_;
  Metrics& metrics_;
  store::StoreProbe& probe_;
  std::chrono::milliseconds healthWait_;
  std::filesystem::path recordingsRoot_;
  Role role_;
};

// The error answer for a request that could not be read (too large, bad
// syntax), so that the client learns why the connection closes.
beast_http::response<beast_http::string_body> ReadFailureReply(unsigned status,
                                                               const std::string& message,
                                                               unsigned version);

}  // namespace kerrow::http
