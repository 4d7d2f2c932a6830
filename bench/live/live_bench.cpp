// Live updates measured: how long after a save's acknowledgement a second
// client's stream tells it (one process on SQLite, and across two
// processes on PostgreSQL), and what idle streams cost one process (memory
// per stream, the load endpoint's p99 with them open). Prints figures;
// asserts nothing.
//
//   build/bench/live/kerrow_live_bench [SAVES] [IDLE_STREAMS]   (200, 10000)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/event_stream.h"
#include "testing/http_client.h"
#include "testing/postgres_cluster.h"
#include "testing/service_fixture.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

using namespace kerrow::testing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

long RssKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string Register(HttpClient& client, const std::string& name) {
  return IdOf(client.Post("/userlogin/korbannuserregister",
                          RegisterBody(false, name, name + "@example.org", "secret-word", "EN")));
}

// Save on `saver`, wait for the event on a stream of `watcher`'s port.
void Latency(const char* what, HttpClient& saver, unsigned short watcherPort, int saves) {
  static int made = 0;
  std::string id = Register(saver, "latency" + std::to_string(++made));
  EventStream stream;
  if (!stream.Open(watcherPort, id) || !stream.NextRevision(5s)) {
    std::printf("%s: no stream\n", what);
    return;
  }
  std::this_thread::sleep_for(300ms);
  std::vector<double> ms;
  for (int i = 0; i < saves; ++i) {
    HttpResult r = saver.Post("/prod/saveusersettings", RecordBody(id, "save " + std::to_string(i)));
    auto acknowledged = Clock::now();
    if (r.status != 200) continue;
    if (!stream.NextRevision(5s)) continue;
    // An event read after the acknowledgement may have arrived before it: then 0.
    ms.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(Clock::now() - acknowledged).count()));
  }
  std::printf("%-28s saves %zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", what, ms.size(), Percentile(ms, 0.5),
              Percentile(ms, 0.99), Percentile(ms, 1.0));
}

double LoadP99(HttpClient& client, const std::string& id, int loads) {
  std::vector<double> ms;
  for (int i = 0; i < loads; ++i) {
    auto start = Clock::now();
    client.Post("/prod/loaduser", IdBody(id));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Percentile(ms, 0.99);
}

}  // namespace

int main(int argc, char** argv) {
  int saves = argc > 1 ? std::atoi(argv[1]) : 200;
  int idle = argc > 2 ? std::atoi(argv[2]) : 10000;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(idle) * 2 + 4096);
  setrlimit(RLIMIT_NOFILE, &files);

  {
    TempDir dir;
    ServiceProcess service(dir.path(), {"--max-connections", std::to_string(idle + 1000), "--max-client-connections",
                                        "0", "--threads", "2", "--register-burst", "0"});
    std::string error;
    if (!service.Start(&error)) {
      std::printf("service: %s\n", error.c_str());
      return 1;
    }
    HttpClient client(service.port());
    Latency("one process (SQLite)", client, service.port(), saves);

    // Idle streams of one account each, as phones at many tables.
    std::string id = Register(client, "idle");
    client.Post("/prod/saveusersettings", RecordBody(id, "x"));
    double before = LoadP99(client, id, 2000);
    long rssBefore = RssKib(service.pid());
    std::vector<std::unique_ptr<EventStream>> streams;
    auto opened = Clock::now();
    for (int i = 0; i < idle; ++i) {
      auto s = std::make_unique<EventStream>();
      if (!s->Open(service.port(), id) || !s->NextRevision(5s)) {
        std::printf("stream %d did not open\n", i);
        break;
      }
      streams.push_back(std::move(s));
    }
    double openSeconds = std::chrono::duration<double>(Clock::now() - opened).count();
    std::this_thread::sleep_for(1s);
    long rssAfter = RssKib(service.pid());
    double with = LoadP99(client, id, 2000);
    std::printf("idle streams %zu opened in %.1f s: RSS %ld -> %ld KiB, %.2f KiB per stream\n", streams.size(),
                openSeconds, rssBefore, rssAfter,
                streams.empty() ? 0.0 : static_cast<double>(rssAfter - rssBefore) / static_cast<double>(streams.size()));
    std::printf("load p99 without streams %.3f ms, with them %.3f ms (x%.2f)\n", before, with, with / before);
    // One save told to all of them.
    auto saved = Clock::now();
    client.Post("/prod/saveusersettings", RecordBody(id, "to everyone"));
    std::size_t told = 0;
    for (auto& s : streams) told += s->NextRevision(10s).has_value();
    std::printf("one save told to %zu streams in %.1f ms\n", told,
                std::chrono::duration<double, std::milli>(Clock::now() - saved).count());
  }

  {
    PostgresCluster cluster;
    std::string error;
    if (!cluster.Start(&error)) {
      std::printf("postgres: %s\n", error.c_str());
      return 0;
    }
    std::string conninfo = cluster.CreateDatabase("live_bench", &error);
    TempDir a, b;
    std::vector<std::string> args = {"--store", "postgres", "--postgres", conninfo, "--threads", "2"};
    ServiceProcess first(a.path(), args), second(b.path(), args);
    if (!first.Start(&error) || !second.Start(&error)) {
      std::printf("service: %s\n", error.c_str());
      return 1;
    }
    HttpClient client(first.port());
    Latency("one process (PostgreSQL)", client, first.port(), saves);
    Latency("across processes (NOTIFY)", client, second.port(), saves);
  }
  return 0;
}
