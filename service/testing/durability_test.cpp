// Nothing acknowledged is lost: the service is killed with SIGKILL while
// many clients save, and after a restart every save that was answered 200
// is there (or a later one of the same client).

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

class DurabilityTest : public ::testing::TestWithParam<StoreKind> {};

TEST_P(DurabilityTest, EverySaveAnswered200SurvivesSigkill) {
  constexpr int kClients = 8;
  RunningService service(GetParam(), {"--register-burst", "0", "--threads", "4"});
  unsigned short port = service.process->port();

  std::vector<std::string> ids;
  for (int i = 0; i < kClients; ++i) {
    std::string name = "saver" + std::to_string(i);
    ids.push_back(IdOf(service.client->Post(
        "/userlogin/korbannuserregister",
        RegisterBody(false, name, name + "@example.org", "pass-word", "EN"))));
    ASSERT_FALSE(ids.back().empty());
  }

  // Each client saves its sequence number as the lead, one save after the
  // other, and remembers the last one answered 200.
  std::vector<std::atomic<long>> acknowledged(kClients);
  for (auto& a : acknowledged) a = -1;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      HttpClient client(port, 5);
      for (long seq = 0; !stop && seq < 1000000; ++seq) {
        HttpResult r = client.Post("/prod/saveusersettings", RecordBody(ids[i], std::to_string(seq)));
        if (r.status == 200) acknowledged[i] = seq;
        else if (r.status == 0) break;  // the service is gone
      }
    });
  }
  // Kill once every client has had a few saves acknowledged.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto enough = [&] {
    for (auto& a : acknowledged)
      if (a < 20) return false;
    return true;
  };
  while (!enough() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  service.process->Stop(SIGKILL);
  stop = true;
  for (auto& t : clients) t.join();
  ASSERT_TRUE(enough()) << "the clients did not get going";

  service.Start();
  for (int i = 0; i < kClients; ++i) {
    HttpResult loaded = service.client->Post("/prod/loaduser", IdBody(ids[i]));
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    auto record = nlohmann::json::parse(loaded.body);
    long stored = std::stol(record["puzzle0lead"]["S"].get<std::string>());
    EXPECT_GE(stored, acknowledged[i].load()) << "client " << i;
    // Whole: exactly the text of that save, not a torn one.
    EXPECT_EQ(loaded.body, RecordBody(ids[i], std::to_string(stored)));
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, DurabilityTest, ::testing::Values(StoreKind::kSqlite),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);
INSTANTIATE_TEST_SUITE_P(Postgres, DurabilityTest, ::testing::Values(StoreKind::kPostgres),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);

// Writes into the data folder fail (EFBIG, as a quota that is used up: a
// limit any user may set on their own process): the health check says so at
// once, no save is acknowledged, and both come back when writes do.
TEST(UnwritableDataFolderTest, HealthSaysSoAndNothingIsAcknowledged) {
  // Ignored here, ignored in the service it starts: a write over the limit
  // then fails instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  RunningService service(StoreKind::kSqlite);
  HttpClient& client = *service.client;
  std::string id = IdOf(client.Post("/userlogin/korbannuserregister",
                                    RegisterBody(false, "Ines", "ines@example.org", "pass-word", "EN")));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(client.Post("/prod/saveusersettings", RecordBody(id, "before")).status, 200);
  ASSERT_EQ(client.Get("/healthz").status, 200);

  rlimit none{0, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(service.process->pid(), RLIMIT_FSIZE, &none, nullptr), 0);
  HttpResult health = client.Get("/healthz");
  EXPECT_EQ(health.status, 503) << health.body;
  HttpResult save = client.Post("/prod/saveusersettings", RecordBody(id, std::string(20000, 'x')));
  EXPECT_GE(save.status, 500) << save.body;
  // The service's own log file takes no line either: the reason is not
  // looked for here.
  EXPECT_NE(health.body.find("serviceBusy"), std::string::npos) << health.body;

  rlimit any{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(service.process->pid(), RLIMIT_FSIZE, &any, nullptr), 0);
  EXPECT_EQ(client.Get("/healthz").status, 200);
  EXPECT_EQ(client.Post("/prod/saveusersettings", RecordBody(id, "after")).status, 200);
  HttpResult load = client.Post("/prod/loaduser", IdBody(id));
  EXPECT_NE(load.body.find("after"), std::string::npos) << load.body;
}

}  // namespace
}  // namespace kerrow::testing

namespace kerrow::testing {
namespace {

// The database files removed under the running service: the health check
// says so, and no save is acknowledged into a file that is gone.
TEST(RemovedDatabaseTest, IsNoticedAndNoSaveIsAcknowledged) {
  RunningService service(StoreKind::kSqlite);
  HttpClient& client = *service.client;
  std::string id = IdOf(client.Post("/userlogin/korbannuserregister",
                                    RegisterBody(false, "Ola", "ola@example.org", "pass-word", "EN")));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(client.Post("/prod/saveusersettings", RecordBody(id, "before")).status, 200);
  ASSERT_EQ(client.Get("/healthz").status, 200);

  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(service.process->dataDir() + "/kerrow.sqlite3" + suffix);
  HttpResult health = client.Get("/healthz");
  EXPECT_EQ(health.status, 503) << health.body;
  HttpResult save = client.Post("/prod/saveusersettings", RecordBody(id, "after"));
  EXPECT_GE(save.status, 500) << save.body;
  EXPECT_NE(service.process->ErrorLog().find("removed or replaced"), std::string::npos) << service.process->ErrorLog();
}

}  // namespace
}  // namespace kerrow::testing
