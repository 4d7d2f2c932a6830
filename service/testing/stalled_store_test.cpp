// A database that stops answering: the health check and the counters still
// answer at once, requests fail within the store's time-out, the log names
// the reason once and counts its repeats, and all recovers once the
// database answers again.

#include <signal.h>

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PostgresFrozenTest, HealthAnswersAtOnceRequestsFailInTimeAllRecovers) {
  // A server of its own: the others of this process must not freeze.
  PostgresCluster cluster;
  std::string error;
  ASSERT_TRUE(cluster.Start(&error)) << error;
  std::string conninfo = cluster.CreateDatabase("frozen", &error);
  ASSERT_FALSE(conninfo.empty()) << error;
  constexpr int kTimeout = 2;
  RunningService service(StoreKind::kSqlite, {"--store", "postgres", "--postgres", conninfo,
                                              "--store-timeout", std::to_string(kTimeout)});
  const unsigned short port = service.process->port();
  std::string id = IdOf(service.client->Post(
      "/userlogin/korbannuserregister", RegisterBody(false, "Frost", "frost@example.org", "pass-word", "EN")));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(service.client->Post("/prod/saveusersettings", RecordBody(id, "kept")).status, 200);
  ASSERT_EQ(service.client->Get("/healthz").status, 200);

  ASSERT_TRUE(cluster.SignalAll(SIGSTOP));
  // Loads from several clients, each waiting on the frozen database.
  std::vector<std::future<std::pair<HttpResult, double>>> loads;
  for (int i = 0; i < 4; ++i)
    loads.push_back(std::async(std::launch::async, [port, id] {
      HttpClient client(port, 30);
      auto start = Clock::now();
      HttpResult r = client.Post("/prod/loaduser", IdBody(id));
      return std::make_pair(r, SecondsSince(start));
    }));
  // A sign-in asks the rate limits in the database first: they too give up in time.
  auto login = std::async(std::launch::async, [port] {
    HttpClient client(port, 60);
    return client.Post("/userlogin/korbanuserlogin", LoginBody("Frost", "pass-word"));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  for (int round = 0; round < 3; ++round) {
    HttpClient health(port, 10);
    auto start = Clock::now();
    HttpResult r = health.Get("/healthz");
    EXPECT_EQ(r.status, 503) << "round " << round << ": " << r.body;
    EXPECT_LT(SecondsSince(start), 1.5) << "round " << round;
    start = Clock::now();
    EXPECT_EQ(service.metricsClient->Get("/metrics").status, 200);
    EXPECT_LT(SecondsSince(start), 0.5) << "round " << round;
  }
  for (auto& load : loads) {
    auto [r, seconds] = load.get();
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_NE(r.body.find("internalError"), std::string::npos) << r.body;
    // The statement's wait and maybe a reconnect, each bounded.
    EXPECT_LT(seconds, 3 * kTimeout + 2.0);
  }

  // Before the database thaws: a wait without a bound would still be waiting.
  const bool signInEnded = login.wait_for(std::chrono::seconds(40)) == std::future_status::ready;
  EXPECT_TRUE(signInEnded) << "the sign-in waits on the frozen database";

  ASSERT_TRUE(cluster.SignalAll(SIGCONT));
  if (signInEnded) {
    HttpResult signIn = login.get();
    EXPECT_EQ(signIn.status, 500) << signIn.body;
  }
  auto start = Clock::now();
  bool healthy = false;
  while (!healthy && SecondsSince(start) < 20) {
    healthy = service.client->Get("/healthz").status == 200;
    if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(healthy);
  HttpResult load = service.client->Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(load.status, 200) << load.body;
  EXPECT_NE(load.body.find("kept"), std::string::npos);
  EXPECT_EQ(service.client->Post("/prod/saveusersettings", RecordBody(id, "after")).status, 200);

  // The reason is in the log, and the same failure repeated is one line
  // with its count, not a line per request.
  const std::string log = service.process->ErrorLog();
  EXPECT_NE(log.find("no answer from the server in time"), std::string::npos) << log;
  EXPECT_LE(Count(log, "\n"), 12u) << log;
}

// The database stopped: each failure is logged with its reason, and the
// same failure again and again is one line and a count.
TEST(PostgresOutageTest, TheReasonIsLoggedAndRepeatsAreCounted) {
  PostgresCluster cluster;
  std::string error;
  ASSERT_TRUE(cluster.Start(&error)) << error;
  std::string conninfo = cluster.CreateDatabase("outage", &error);
  ASSERT_FALSE(conninfo.empty()) << error;
  RunningService service(StoreKind::kSqlite, {"--store", "postgres", "--postgres", conninfo,
                                              "--store-timeout", "2", "--threads", "1"});
  std::string id = IdOf(service.client->Post(
      "/userlogin/korbannuserregister", RegisterBody(false, "Odin", "odin@example.org", "pass-word", "EN")));
  ASSERT_FALSE(id.empty());

  ASSERT_TRUE(cluster.StopServer());
  constexpr int kLoads = 20;
  for (int i = 0; i < kLoads; ++i)
    EXPECT_EQ(service.client->Post("/prod/loaduser", IdBody(id)).status, 500) << "load " << i;
  // Another failure ends the run of repeats, which is then counted.
  EXPECT_EQ(service.client->Get("/healthz").status, 503);
  ASSERT_TRUE(cluster.StartServer());

  std::string log;
  for (int i = 0; i < 60 && log.find("more times") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = service.process->ErrorLog();
  }
  EXPECT_NE(log.find("more times"), std::string::npos) << log;
  EXPECT_LT(Count(log, "\n"), kLoads / 2u) << log;
  // Every error line says what failed and why, none is cut to its step.
  for (size_t at = log.find("\"error\""); at != std::string::npos; at = log.find("\"error\"", at + 1)) {
    std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(line.find(": \""), std::string::npos) << line;
  }
  EXPECT_NE(log.find("load record"), std::string::npos) << log;
}

}  // namespace
}  // namespace kerrow::testing
