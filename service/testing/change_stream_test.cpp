// The change stream of an account against the real binary: what it tells,
// when, what it costs in connections, and how it ends.

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/event_stream.h"
#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ChangeStreamTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void Start(std::vector<std::string> extraArgs = {}) {
    service = std::make_unique<RunningService>(GetParam(), std::move(extraArgs));
  }
  std::string Register(const std::string& name) {
    HttpResult r = service->client->Post("/userlogin/korbannuserregister",
                                         RegisterBody(false, name, name + "@example.org", "secret-word", "EN"));
    EXPECT_EQ(r.status, 200) << r.body;
    return IdOf(r);
  }
  HttpResult Save(HttpClient& client, const std::string& id, const std::string& lead) {
    return client.Post("/prod/saveusersettings", RecordBody(id, lead));
  }
  std::unique_ptr<RunningService> service;
};

TEST_P(ChangeStreamTest, TellsTheStoredRevisionAtOnceThenEverySaveOfThatAccountOnceCommitted) {
  Start();
  std::string id = Register("Ann"), other = Register("Bob");
  EventStream stream;
  ASSERT_TRUE(stream.Open(service->process->port(), id));
  EXPECT_EQ(stream.status(), 200);
  EXPECT_NE(stream.head().find("text/event-stream"), std::string::npos) << stream.head();
  EXPECT_NE(stream.head().find("X-Accel-Buffering: no"), std::string::npos) << stream.head();
  EXPECT_EQ(stream.NextRevision(5s), 0) << "no record yet";

  HttpClient second(service->process->port());
  for (int revision = 1; revision <= 3; ++revision) {
    ASSERT_EQ(Save(revision % 2 ? *service->client : second, id, "lead " + std::to_string(revision)).status, 200);
    EXPECT_EQ(stream.NextRevision(5s), revision);
    // Told after the commit: a load on hearing it finds that revision.
    EXPECT_EQ(service->client->Post("/prod/loaduser", IdBody(id)).header("etag"),
              "\"" + std::to_string(revision) + "\"");
  }
  ASSERT_EQ(Save(second, other, "not Ann's").status, 200);
  EXPECT_EQ(stream.NextRevision(1500ms), std::nullopt) << "another account's save is not told";

  // A stream opened later starts at the stored revision.
  EventStream late;
  ASSERT_TRUE(late.Open(service->process->port(), id));
  EXPECT_EQ(late.NextRevision(5s), 3);
  // The account ID never reaches the access log: it travels in the body.
  EXPECT_EQ(ReadFileText(service->process->accessLogPath()).find(id), std::string::npos);
}

TEST_P(ChangeStreamTest, RefusesWhatNamesNoAccountAsTheOtherIdEndpointsDo) {
  Start();
  struct Case {
    std::string method, body;
    int status;
    std::string code;
  } cases[] = {
      {"POST", IdBody(std::string(32, 'a')), 404, "accountNotFound"},
      {"POST", "{\"id\": 7}", 400, "badRequest"},
      {"POST", IdBody("a\u0001b"), 400, "idInvalid"},
      {"POST", "not json", 400, "badRequest"},
      {"GET", "", 405, "methodNotAllowed"},
  };
  for (const Case& c : cases) {
    HttpResult r = service->client->Send(c.method, "/prod/watchuser", c.body, {});
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(json::parse(r.body, nullptr, false).value("code", ""), c.code) << c.body;
  }
}

TEST_P(ChangeStreamTest, AnIdleStreamGetsHeartbeatsAndAClosedOneFreesItsConnection) {
  Start({"--stream-heartbeat", "1", "--max-connections", "3", "--max-client-connections", "0"});
  std::string id = Register("Cy");
  EventStream first, second;
  ASSERT_TRUE(first.Open(service->process->port(), id));
  ASSERT_EQ(first.NextRevision(5s), 0);
  EXPECT_EQ(first.Next(2500ms), ": keep-alive");
  EXPECT_EQ(first.Next(2500ms), ": keep-alive");

  // Streams count against the connection cap like any connection: with
  // the client's kept-alive one and two streams the service is full.
  ASSERT_TRUE(second.Open(service->process->port(), id));
  ASSERT_EQ(second.NextRevision(5s), 0);
  EventStream refused;
  EXPECT_FALSE(refused.Open(service->process->port(), id, {}, 3s) && refused.status() == 200);
  second.Close();
  bool reopened = false;
  for (int i = 0; i < 50 && !reopened; ++i) {
    EventStream again;
    reopened = again.Open(service->process->port(), id, {}, 2s) && again.NextRevision(2s) == 0;
    if (!reopened) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(reopened) << "the closed stream's slot came back";
}

TEST_P(ChangeStreamTest, DrainingEndsStreamsSoTheirClientsGoElsewhere) {
  Start();
  std::string id = Register("Dee");
  EventStream stream;
  ASSERT_TRUE(stream.Open(service->process->port(), id));
  ASSERT_EQ(stream.NextRevision(5s), 0);
  auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(service->process->Stop(SIGTERM, 10), 0);
  EXPECT_TRUE(stream.EndsWithin(1s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s) << "a stream does not hold the drain up";
}

// Several processes on one PostgreSQL database.
TEST(PostgresChangeFeedTest, ASaveOnOneProcessReachesStreamsOnTheOthersAlsoAfterTheDatabaseRestarts) {
  RunningService first(StoreKind::kPostgres);
  RunningService second(first, "");
  HttpResult r = first.client->Post("/userlogin/korbannuserregister",
                                    RegisterBody(false, "Fan", "fan@example.org", "secret-word", "EN"));
  std::string id = IdOf(r);
  ASSERT_FALSE(id.empty()) << r.body;
  EventStream here, there;
  ASSERT_TRUE(here.Open(first.process->port(), id));
  ASSERT_TRUE(there.Open(second.process->port(), id));
  ASSERT_EQ(here.NextRevision(5s), 0);
  ASSERT_EQ(there.NextRevision(5s), 0);
  // The listening connection may still be on its way up.
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(first.client->Post("/prod/saveusersettings", RecordBody(id, "one")).status, 200);
  EXPECT_EQ(here.NextRevision(5s), 1);
  EXPECT_EQ(there.NextRevision(5s), 1) << "the other process heard it";
  ASSERT_EQ(second.client->Post("/prod/saveusersettings", RecordBody(id, "two")).status, 200);
  EXPECT_EQ(here.NextRevision(5s), 2);
  EXPECT_EQ(there.NextRevision(5s), 2);

  // The database goes away: saves fail (never a false "saved"), the
  // streams stay, and once it is back LISTEN works again by itself.
  ASSERT_TRUE(SharedCluster().StopServer());
  HttpResult down = first.client->Post("/prod/saveusersettings", RecordBody(id, "lost"));
  EXPECT_NE(down.status, 200) << down.body;
  ASSERT_TRUE(SharedCluster().StartServer());
  // A pooled connection that died with the server fails its next use once.
  auto saveUntilTaken = [](RunningService& service, const std::string& body) {
    for (int i = 0; i < 100; ++i) {
      if (service.client->Post("/prod/saveusersettings", body).status == 200) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  ASSERT_TRUE(saveUntilTaken(first, RecordBody(id, "three"))) << first.process->ErrorLog();
  EXPECT_EQ(here.NextRevision(5s), 3);
  // The other process either heard the NOTIFY or caught up on listening again.
  std::optional<long long> heard;
  for (auto next = there.NextRevision(8s); next; next = there.NextRevision(1s)) heard = next;
  EXPECT_EQ(heard, 3) << second.process->ErrorLog();
  ASSERT_TRUE(saveUntilTaken(second, RecordBody(id, "four"))) << second.process->ErrorLog();
  EXPECT_EQ(here.NextRevision(8s), 4) << first.process->ErrorLog();
}

TEST(PostgresChangeFeedTest, ABurstOfSavesOnOneProcessEndsAtTheLastRevisionOnTheOthers) {
  RunningService first(StoreKind::kPostgres);
  RunningService second(first, "");
  constexpr int kAccounts = 4, kSavesEach = 150;  // more than one statement of announcements
  std::vector<std::string> ids;
  std::vector<std::unique_ptr<EventStream>> streams;
  for (int a = 0; a < kAccounts; ++a) {
    std::string name = "burst" + std::to_string(a);
    HttpResult r = first.client->Post("/userlogin/korbannuserregister",
                                      RegisterBody(false, name, name + "@example.org", "secret-word", "EN"));
    ids.push_back(IdOf(r));
    ASSERT_FALSE(ids.back().empty()) << r.body;
    streams.push_back(std::make_unique<EventStream>());
    ASSERT_TRUE(streams.back()->Open(second.process->port(), ids.back()));
    ASSERT_EQ(streams.back()->NextRevision(5s), 0);
  }
  std::this_thread::sleep_for(500ms);  // the listening connection may still be on its way up
  std::vector<std::thread> savers;
  for (int a = 0; a < kAccounts; ++a)
    savers.emplace_back([&, a] {
      HttpClient client(first.process->port(), 30);
      for (int i = 1; i <= kSavesEach; ++i)
        EXPECT_EQ(client.Post("/prod/saveusersettings", RecordBody(ids[a], "lead " + std::to_string(i))).status, 200);
    });
  for (std::thread& t : savers) t.join();
  // A stream tells the newest revision it heard of: rising, and in the end the last.
  for (int a = 0; a < kAccounts; ++a) {
    SCOPED_TRACE(ids[a]);
    long long last = 0;
    while (last < kSavesEach) {
      std::optional<long long> next = streams[a]->NextRevision(5s);
      if (!next) break;
      EXPECT_GT(*next, last);
      last = *next;
    }
    EXPECT_EQ(last, kSavesEach) << second.process->ErrorLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ChangeStreamTest, ::testing::Values(StoreKind::kSqlite),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);
INSTANTIATE_TEST_SUITE_P(Postgres, ChangeStreamTest, ::testing::Values(StoreKind::kPostgres),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);

}  // namespace
}  // namespace kerrow::testing
