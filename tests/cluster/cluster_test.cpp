// The cluster of scripts/cluster: PostgreSQL, three service processes and
// nginx in front, all on loopback. What one process takes reaches the
// others, a killed process costs no acknowledged save, the database may go
// away and come back, and the sign-in budget holds over all processes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/event_stream.h"
#include "testing/http_client.h"
#include "testing/service_fixture.h"
#include "testing/temp_dir.h"

namespace kerrow::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Process {
  unsigned short port;
  pid_t pid;
};

// scripts/cluster in the background, stopped (and everything with it) at the end.
class Cluster {
 public:
  // Starts the script in a child and blocks until its ready file is complete, for up to 600 polls
  // of 100 ms, about a minute. A timeout does not throw; it leaves ready_ false, so each test
  // checks ready() first.
  explicit Cluster(const std::string& extraServiceArgs = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      // A process group of its own keeps a Ctrl+C in the terminal from reaching the script
      // directly; the destructor is what ends it.
      setpgid(0, 0);
      // Set after the fork, so the variable exists in the child alone and the test process keeps
      // its own environment.
      setenv("KERROW_CLUSTER_ARGS", extraServiceArgs.c_str(), 1);
      execl("/bin/bash", "bash", KERROW_CLUSTER_SCRIPT, "--dir", dir_.path().c_str(), "--service",
            KERROW_SERVICE_BINARY, static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
      // from the parent, which learns of the failure by the missing ready file.
      _exit(127);
    }
    for (int i = 0; i < 600 && !ready_; ++i) {
      std::ifstream in(dir_.path() + "/ready");
      unsigned short port = 0;
      // The ready file holds the nginx port and then a port and a pid for each service process.
      // With fewer than three pairs the cluster does not count as ready.
      if (in >> port) {
        nginx = port;
        Process p{};
        while (in >> p.port >> p.pid) processes.push_back(p);
        ready_ = processes.size() == 3;
      }
      if (!ready_) std::this_thread::sleep_for(100ms);
    }
  }
  // Waits for the script to end before dir_ is destroyed, as members go after this body and the
  // script's files live there. The check on pid_ matters too: after a failed fork it is -1, and
  // kill(-1) would signal every process the user may signal.
  ~Cluster() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }
  // Takes an index into processes, while the folders count from 1: Log(2) reads
  // service3/service.log. A log that cannot be opened gives an empty string.
  std::string Log(int process) const {
    std::ifstream in(dir_.path() + "/service" + std::to_string(process + 1) + "/service.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Blocks until the pg-restart command has returned and hands back the status of std::system, 0
  // on success.
  int RestartDatabase(int pauseSeconds) {
    return std::system((dir_.path() + "/pg-restart " + std::to_string(pauseSeconds)).c_str());
  }
  unsigned short nginx = 0;
  std::vector<Process> processes;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

std::string Register(HttpClient& client, const std::string& name) {
  return IdOf(client.Post("/userlogin/korbannuserregister",
                          RegisterBody(false, name, name + "@example.org", "secret-word", "EN")));
}

// After a database restart each pooled connection that died with it fails
// its next use once; a client tries again.
HttpResult PostUntilAnswered(HttpClient& client, const std::string& path, const std::string& body) {
  HttpResult r;
  // At most 50 tries with 100 ms between them. The last answer is returned even if it is still an
  // error, so callers check the status or the content.
  for (int i = 0; i < 50; ++i) {
    r = client.Post(path, body);
    if (r.status != 500 && r.status != 503 && r.status != 502) break;
    std::this_thread::sleep_for(100ms);
  }
  return r;
}

// Reads the number out of a quoted ETag: for "12" with its quotes the size is 4, reading starts
// after the first quote and atoll stops at the closing one, giving 12. A missing tag or a bare
// pair of quotes gives -1, which is below any real revision.
long long Revision(const HttpResult& r) {
  std::string tag = r.header("etag");
  return tag.size() > 2 ? std::atoll(tag.c_str() + 1) : -1;
}

TEST(ClusterTest, ASaveThroughOneProcessReachesStreamsOnTheOthersAndThroughNginx) {
  Cluster cluster;
  ASSERT_TRUE(cluster.ready());
  HttpClient front(cluster.nginx);
  std::string id = Register(front, "Round");
  ASSERT_FALSE(id.empty());
  EventStream second, third, throughNginx;
  ASSERT_TRUE(second.Open(cluster.processes[1].port, id));
  ASSERT_TRUE(third.Open(cluster.processes[2].port, id));
  ASSERT_TRUE(throughNginx.Open(cluster.nginx, id));
  // Taking the opening revision 0 from each stream first proves that all three are connected
  // before the save, so the 1 awaited below can come only from that save.
  for (EventStream* s : {&second, &third, &throughNginx}) ASSERT_EQ(s->NextRevision(5s), 0);
  HttpClient first(cluster.processes[0].port);
  ASSERT_EQ(first.Post("/prod/saveusersettings", RecordBody(id, "one")).status, 200);
  for (EventStream* s : {&second, &third, &throughNginx}) EXPECT_EQ(s->NextRevision(5s), 1);
}

TEST(ClusterTest, AKilledProcessLosesNoAcknowledgedSaveAndItsStreamsReconnectElsewhere) {
  Cluster cluster("--register-burst 50");
  ASSERT_TRUE(cluster.ready());
  HttpClient front(cluster.nginx);
  constexpr int kWriters = 6;
  std::vector<std::string> ids;
  for (int i = 0; i < kWriters; ++i) {
    ids.push_back(Register(front, "Load" + std::to_string(i)));
    ASSERT_FALSE(ids.back().empty());
  }
  // Streams through nginx: round robin puts some on each process.
  std::vector<std::unique_ptr<EventStream>> streams;
  for (int i = 0; i < 6; ++i) {
    streams.push_back(std::make_unique<EventStream>());
    ASSERT_TRUE(streams.back()->Open(cluster.nginx, ids[0]));
    ASSERT_EQ(streams.back()->NextRevision(5s), 0);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> failedAfterKill{0};
  std::atomic<long long> killedAt{0};
  // Each writer thread touches only its own element of the vector below, and the test reads them
  // after join, so no lock is needed.
  struct Acknowledged {
    long long revision = 0;
    std::string body;
  };
  std::vector<Acknowledged> last(kWriters);
  std::vector<std::thread> writers;
  // Dividing the duration by 1ms yields a plain count of milliseconds on the steady clock, which
  // wall clock changes do not move.
  auto now = [] { return std::chrono::steady_clock::now().time_since_epoch() / 1ms; };
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      HttpClient client(cluster.nginx, 5);
      for (int n = 0; !stop; ++n) {
        long long started = now();
        std::string body = RecordBody(ids[w], "save " + std::to_string(n));
        HttpResult r = client.Post("/prod/saveusersettings", body);
        if (r.status == 200) {
          last[w] = {Revision(r), body};
          HttpResult loaded = client.Post("/prod/loaduser", IdBody(ids[w]));
          // Requests begun within 500 ms of the kill may fail. With the kill at 10000, a failure
          // begun at 10400 is forgiven and one begun at 10600 counts. The load is judged by the
          // start of the save before it.
          if (loaded.status != 200 && killedAt && started > killedAt + 500) ++failedAfterKill;
        } else if (killedAt && started > killedAt + 500) {
          ++failedAfterKill;
        }
      }
    });
  }
  std::this_thread::sleep_for(1500ms);
  // Stored before the signal goes out, so the writers can never see a dead process while killedAt
  // is still 0, which means not killed yet.
  killedAt = now();
  ASSERT_EQ(kill(cluster.processes[0].pid, SIGKILL), 0);
  std::this_thread::sleep_for(2500ms);
  stop = true;
  for (auto& t : writers) t.join();

  EXPECT_EQ(failedAfterKill, 0) << "requests well after the kill all went to living processes";
  for (int w = 0; w < kWriters; ++w) {
    HttpResult stored = front.Post("/prod/loaduser", IdBody(ids[w]));
    ASSERT_EQ(stored.status, 200);
    ASSERT_GT(last[w].revision, 0);
    // Saves of one writer go one after another: the stored one is the last
    // acknowledged, or a later one whose answer the kill cut off.
    EXPECT_GE(Revision(stored), last[w].revision);
    // At a higher revision the stored body belongs to a save whose answer was lost, so there is no
    // acknowledged body to compare it with.
    if (Revision(stored) == last[w].revision) {
      EXPECT_EQ(stored.body, last[w].body);
    }
  }
  // The streams the killed process held ended; opened again through nginx
  // they land on a living process and hear saves.
  int ended = 0;
  for (auto& s : streams) {
    if (!s->EndsWithin(300ms)) continue;
    ++ended;
    ASSERT_TRUE(s->Open(cluster.nginx, ids[0]));
    EXPECT_EQ(s->status(), 200);
    // The writers have raised this account's revision by an unknown amount, so any number will do.
    // A timeout still fails, because an empty optional compares less than 0.
    EXPECT_GE(s->NextRevision(5s), 0);
  }
  EXPECT_GE(ended, 1) << "round robin put a stream on the killed process";
  ASSERT_EQ(front.Post("/prod/saveusersettings", RecordBody(ids[0], "after the kill")).status, 200);
  // Streams that survived may still have unread revisions from the writers, so this asks only that
  // something arrives.
  for (auto& s : streams) EXPECT_TRUE(s->NextRevision(5s).has_value());
}

TEST(ClusterTest, WhileTheDatabaseIsDownNothingIsSavedAndAfterwardsStreamsHearSavesAgain) {
  Cluster cluster;
  ASSERT_TRUE(cluster.ready());
  HttpClient front(cluster.nginx);
  std::string id = Register(front, "Outage");
  EventStream elsewhere;
  ASSERT_TRUE(elsewhere.Open(cluster.processes[2].port, id));
  ASSERT_EQ(elsewhere.NextRevision(5s), 0);

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::pair<long long, std::string>> acknowledged;
  int refused = 0;
  std::thread writer([&] {
    HttpClient client(cluster.processes[0].port, 5);
    for (int n = 0; !stop; ++n) {
      std::string body = RecordBody(id, "try " + std::to_string(n));
      HttpResult r = client.Post("/prod/saveusersettings", body);
      // The lock is taken after the request has been answered, so it covers only the bookkeeping.
      // Any status but 200 counts as refused.
      std::lock_guard lock(mutex);
      if (r.status == 200) acknowledged.emplace_back(Revision(r), body);
      else ++refused;
      std::this_thread::sleep_for(20ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  // The writer keeps saving before, during and after this call, so both acknowledged and refused
  // saves come together.
  ASSERT_EQ(cluster.RestartDatabase(2), 0);
  std::this_thread::sleep_for(1500ms);
  stop = true;
  writer.join();
  EXPECT_GT(refused, 0) << "saves while it was down were refused";
  ASSERT_FALSE(acknowledged.empty());
  HttpResult stored = PostUntilAnswered(front, "/prod/loaduser", IdBody(id));
  EXPECT_EQ(Revision(stored), acknowledged.back().first);
  EXPECT_EQ(stored.body, acknowledged.back().second) << "the last save acknowledged is the one stored";

  // The stream on process 3 stayed; LISTEN came back without a restart.
  HttpClient second(cluster.processes[1].port);
  ASSERT_EQ(PostUntilAnswered(second, "/prod/saveusersettings", RecordBody(id, "after")).status, 200);
  std::optional<long long> heard;
  // Drains the backlog of the writer's saves until a second passes in silence and keeps the last
  // revision. If the last acknowledged save was 40, the one above must be heard as 41; a refused
  // save that had still raised the number would show here.
  for (auto next = elsewhere.NextRevision(8s); next; next = elsewhere.NextRevision(1s)) heard = next;
  EXPECT_EQ(heard, acknowledged.back().first + 1) << cluster.Log(2);
}

TEST(ClusterTest, TheFailedSignInBudgetOfOneLoginHoldsOverAllProcesses) {
  // With a burst of 4, nine wrong passwords must give four 401 and five 429. Were the count kept
  // in each process, three attempts on each would stay under 4 and all nine would come back as
  // 401.
  Cluster cluster("--login-burst 4 --login-refill 600");
  ASSERT_TRUE(cluster.ready());
  HttpClient front(cluster.nginx);
  ASSERT_FALSE(Register(front, "Budget").empty());
  int failed = 0, refused = 0;
  for (int attempt = 0; attempt < 9; ++attempt) {
    // A fresh connection each time: nginx deals them out over the processes.
    HttpResult r = HttpClient(cluster.nginx).Post("/userlogin/korbanuserlogin", LoginBody("Budget", "wrong-word"));
    // Each comparison adds 0 or 1. As 4 and 5 make up all nine attempts, any other status fails
    // the sums below.
    failed += r.status == 401;
    refused += r.status == 429;
  }
  EXPECT_EQ(failed, 4);
  EXPECT_EQ(refused, 5);
  // What a client writes into X-Forwarded-For itself does not buy a new budget.
  HttpResult spoofed = front.Post("/userlogin/korbanuserlogin", LoginBody("Budget", "wrong-word"),
                                  {{"X-Forwarded-For", "198.51.100.7"}});
  EXPECT_EQ(spoofed.status, 429);
}

}  // namespace
}  // namespace kerrow::testing
