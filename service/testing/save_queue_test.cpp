// Saves wait for their commit off the network threads: a full queue is
// refused at once, the drain on SIGTERM waits for saves in flight, and the
// thread pools follow the CPUs the process may use.

#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Holds the write lock of the service's SQLite file, as a long commit
// would: the service's writer waits behind it until Release.
class WriteLock {
 public:
  explicit WriteLock(const std::string& dataDir) {
    std::string path = dataDir + "/kerrow.sqlite3";
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() {
    Release();
    sqlite3_close(db_);
  }
  void Release() {
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
  }
  // The stored record of `id`, read past the lock (WAL readers never wait).
  static std::string StoredRecord(const std::string& dataDir, const std::string& id) {
    sqlite3* db = nullptr;
    std::string path = dataDir + "/kerrow.sqlite3", body;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT body FROM records WHERE account_id = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW)
      body.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return body;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = true;
};

std::string Register(RunningService& service, const std::string& name) {
  return IdOf(service.client->Post("/userlogin/korbannuserregister",
                                   RegisterBody(false, name, name + "@example.org", "pass-word", "EN")));
}

std::future<HttpResult> SaveLater(unsigned short port, const std::string& body) {
  return std::async(std::launch::async, [port, body] {
    HttpClient client(port, 30);
    return client.Post("/prod/saveusersettings", body);
  });
}

// True when `requests` API requests are read and not yet answered (the
// metrics request counts itself).
bool InFlight(RunningService& service, int requests) {
  HttpClient counters(service.process->metricsPort());
  return counters.Get("/metrics").body.find("kerrow_requests_in_flight " + std::to_string(requests + 1) +
                                            "\n") != std::string::npos;
}

TEST(SaveQueueTest, AFullQueueAnswers503AtOnceAndTheNetworkThreadKeepsServing) {
  RunningService service(StoreKind::kSqlite, {"--threads", "1", "--save-queue", "2"});
  unsigned short port = service.process->port();
  std::string id = Register(service, "queued");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(service.client->Post("/prod/saveusersettings", RecordBody(id, "before")).status, 200);

  WriteLock lock(service.process->dataDir());
  // The writer takes the first save and waits for the lock; two more wait
  // in the queue; every later one is refused.
  std::vector<std::future<HttpResult>> saves;
  saves.push_back(SaveLater(port, RecordBody(id, "save 0")));
  ASSERT_TRUE(WaitUntil([&] { return InFlight(service, 1); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // taken by the writer
  for (int i = 1; i <= 2; ++i) {
    saves.push_back(SaveLater(port, RecordBody(id, "save " + std::to_string(i))));
    ASSERT_TRUE(WaitUntil([&] { return InFlight(service, i + 1); }));
  }
  HttpClient late(port, 5);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    HttpResult refused = late.Post("/prod/saveusersettings", RecordBody(id, "refused"));
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.header("retry-after"), "1");
    EXPECT_NE(refused.body.find("\"code\":\"serviceBusy\""), std::string::npos) << refused.body;
  }
  // The one network thread answers everything else meanwhile.
  HttpResult load = late.Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(load.status, 200);
  EXPECT_NE(load.body.find("before"), std::string::npos);
  EXPECT_EQ(late.Get("/healthz").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (auto& s : saves)
    EXPECT_EQ(s.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "no save is answered before its commit";

  lock.Release();
  for (auto& s : saves) EXPECT_EQ(s.get().status, 200);
  EXPECT_NE(late.Post("/prod/loaduser", IdBody(id)).body.find("save 2"), std::string::npos)
      << "the last one queued wins";
  std::string metrics = HttpClient(service.process->metricsPort()).Get("/metrics").body;
  EXPECT_NE(metrics.find("kerrow_http_requests_total{endpoint=\"/prod/saveusersettings\",status=\"503\"} 3"),
            std::string::npos);
  EXPECT_NE(metrics.find("kerrow_save_batches_count "), std::string::npos);
}

TEST(SaveQueueTest, SigtermWaitsForTheSaveInFlightAndItsCommit) {
  struct Case {
    const char* what;
    const char* drainSeconds;
    bool answered;  // the drain outlasts the commit
  };
  const Case cases[] = {{"drain long enough", "10", true}, {"drain time runs out", "1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningService service(StoreKind::kSqlite, {"--drain-seconds", c.drainSeconds});
    unsigned short port = service.process->port();
    std::string id = Register(service, "drained");
    ASSERT_FALSE(id.empty());
    auto lock = std::make_unique<WriteLock>(service.process->dataDir());
    auto save = SaveLater(port, RecordBody(id, "in flight"));
    ASSERT_TRUE(WaitUntil([&] { return InFlight(service, 1); }));
    auto stopped = std::async(std::launch::async, [&] { return service.process->Stop(SIGTERM, 20); });
    ASSERT_TRUE(WaitUntil([&] { return service.process->ErrorLog().find("draining") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the process waits for the commit";
    lock.reset();
    HttpResult answer = save.get();
    if (c.answered) {
      EXPECT_EQ(answer.status, 200) << answer.error;
    }
    int status = stopped.get();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(WriteLock::StoredRecord(service.process->dataDir(), id).find("in flight"), std::string::npos)
        << "committed before the process ended";
  }
}

// Starts the service under masks of `cases` CPUs (first: the CPU count,
// second: the threads it must take).
void ExpectThreadsUnderMasks(StoreKind store, const std::vector<std::pair<std::size_t, int>>& cases) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> usable;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) usable.push_back(cpu);
  for (const auto& [cpus, threads] : cases) {
    if (cpus > usable.size()) continue;
    SCOPED_TRACE(std::to_string(cpus) + " CPUs");
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < cpus; ++i) CPU_SET(usable[i], &some);
    // The child inherits the mask of the thread that starts it.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    RunningService service(store, {"--threads", "0"});
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_NE(service.process->ErrorLog().find(", " + std::to_string(threads) + " threads\""),
              std::string::npos)
        << service.process->ErrorLog();
  }
}

TEST(SaveQueueTest, ThreadsFollowTheCpusTheProcessMayUse) {
  // A quarter of the CPUs of the mask, at least two where there are two.
  ExpectThreadsUnderMasks(StoreKind::kSqlite, {{1, 1}, {2, 2}, {8, 2}, {12, 3}});
}

TEST(PostgresSaveQueueTest, ThreadsFollowTheCpusTheProcessMayUseOnePerCpu) {
  // Each pool thread waits out a round trip to the server.
  ExpectThreadsUnderMasks(StoreKind::kPostgres, {{1, 1}, {8, 8}});
}

}  // namespace
}  // namespace kerrow::testing
