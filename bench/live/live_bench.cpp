// Live updates measured: how long after a save's acknowledgement a second
// client's stream tells it (one process on SQLite, and across two
// processes on PostgreSQL), and what idle streams cost one process (memory
// per stream, the load endpoint's p99 with them open). Prints figures;
// asserts nothing.
//
//   build/bench/kerrow_live_bench [SAVES] [IDLE_STREAMS] [TURNS]   (200, 10000, 3)
//
// The load p99 with and without idle streams comes from two twin
// processes loaded in turns, request by request, over four kept-alive
// connections each (500 loads a connection to warm up, then 5,000
// measured), one process holding the streams, which change sides each of
// the TURNS turns; memory per stream is its holder's RSS growth.

#include <sys/resource.h>

#include <algorithm>
#include <array>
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

constexpr int kLoadClients = 4;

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

// Connections the service holds now, from its own gauge.
long OpenConnections(unsigned short metricsPort) {
  HttpClient metrics(metricsPort);
  std::string text = metrics.Get("/metrics").body;
  auto at = text.find("\nkerrow_open_connections ");
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 25);
}

// Loads of `ids[side]` on two twin processes, taking turns request by
// request on each of kLoadClients threads (one kept-alive connection per
// thread and process), so that whatever else the machine does falls on
// both alike. `warmUp` loads a side are dropped; the times of the next
// `perClient` a thread and side are returned, in ms, per side.
std::array<std::vector<double>, 2> PairedLoads(std::array<std::vector<std::unique_ptr<HttpClient>>, 2>& clients,
                                               const std::array<std::string, 2>& ids, int warmUp, int perClient) {
  std::vector<std::array<std::vector<double>, 2>> each(kLoadClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kLoadClients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < warmUp + perClient; ++i) {
        for (int k = 0; k < 2; ++k) {
          int side = (i + c + k) % 2;  // each side goes first as often as the other
          auto start = Clock::now();
          HttpResult r = clients[side][c]->Post("/prod/loaduser", IdBody(ids[side]));
          double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          if (i >= warmUp && r.status == 200) each[c][side].push_back(ms);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  std::array<std::vector<double>, 2> all;
  for (auto& e : each)
    for (int side = 0; side < 2; ++side) all[side].insert(all[side].end(), e[side].begin(), e[side].end());
  return all;
}

// Streams of `id` on `port` until `count` are open; fewer when one fails.
void OpenStreams(std::vector<std::unique_ptr<EventStream>>& streams, unsigned short port, const std::string& id,
                 int count) {
  for (int i = 0; i < count; ++i) {
    auto stream = std::make_unique<EventStream>();
    if (!stream->Open(port, id) || !stream->NextRevision(5s)) {
      std::printf("stream %d did not open\n", i);
      return;
    }
    streams.push_back(std::move(stream));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int saves = argc > 1 ? std::atoi(argv[1]) : 200;
  int idle = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int turns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const int warmUp = 500, perClient = 5000;
  // One end of every stream lives here, the other in the service, which inherits the limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t wanted = static_cast<rlim_t>(idle) + 4096;
  if (files.rlim_max < wanted) {
    rlimit raised{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < wanted) {
    std::printf("file limit %llu allows %llu streams, not %d\n", static_cast<unsigned long long>(files.rlim_cur),
                static_cast<unsigned long long>(files.rlim_cur - 4096), idle);
    idle = static_cast<int>(files.rlim_cur - 4096);
  }

  {
    TempDir dir;
    const std::vector<std::string> args = {"--max-connections", std::to_string(idle + 1000), "--max-client-connections",
                                           "0", "--threads", "2", "--register-burst", "0"};
    ServiceProcess service(dir.path(), args);
    std::string error;
    if (!service.Start(&error)) {
      std::printf("service: %s\n", error.c_str());
      return 1;
    }
    HttpClient client(service.port());
    Latency("one process (SQLite)", client, service.port(), saves);

    // Idle streams, as phones at many tables: two twin processes answer
    // the same loads in turns, one of them holding the streams; the
    // streams change sides each turn.
    TempDir twinDir;
    ServiceProcess twin(twinDir.path(), args);
    if (!twin.Start(&error)) {
      std::printf("service: %s\n", error.c_str());
      return 1;
    }
    std::array<ServiceProcess*, 2> sides{&service, &twin};
    std::array<std::string, 2> ids;
    std::array<std::vector<std::unique_ptr<HttpClient>>, 2> loaders;
    for (int side = 0; side < 2; ++side) {
      HttpClient setup(sides[side]->port());
      ids[side] = Register(setup, "idle");
      setup.Post("/prod/saveusersettings", RecordBody(ids[side], "x"));
      for (int i = 0; i < kLoadClients; ++i) loaders[side].push_back(std::make_unique<HttpClient>(sides[side]->port()));
    }
    PairedLoads(loaders, ids, 2000, 0);  // first answers and allocations of both
    std::vector<double> without, with;
    std::vector<std::unique_ptr<EventStream>> streams;
    std::string id;
    int holder = 0;
    for (int turn = 0; turn < turns; ++turn) {
      const int busy = turn % 2, quiet = 1 - busy;
      id = ids[busy];
      holder = busy;
      long rssBefore = RssKib(sides[busy]->pid());
      auto opened = Clock::now();
      OpenStreams(streams, sides[busy]->port(), id, idle);
      double openSeconds = std::chrono::duration<double>(Clock::now() - opened).count();
      std::this_thread::sleep_for(1s);
      long rssOpen = RssKib(sides[busy]->pid());
      auto times = PairedLoads(loaders, ids, warmUp, perClient);
      without.insert(without.end(), times[quiet].begin(), times[quiet].end());
      with.insert(with.end(), times[busy].begin(), times[busy].end());
      std::printf("turn %d: %zu streams on process %d opened in %.1f s, its RSS %ld -> %ld KiB (%.2f KiB a stream); "
                  "load p99 %.3f ms without, %.3f ms with (x%.2f)\n",
                  turn + 1, streams.size(), busy + 1, openSeconds, rssBefore, rssOpen,
                  streams.empty() ? 0.0 : static_cast<double>(rssOpen - rssBefore) / static_cast<double>(streams.size()),
                  Percentile(times[quiet], 0.99), Percentile(times[busy], 0.99),
                  Percentile(times[busy], 0.99) / Percentile(times[quiet], 0.99));
      if (turn + 1 == turns) break;  // the last streams hear one save below
      streams.clear();
      for (int i = 0; i < 100 && OpenConnections(sides[busy]->metricsPort()) > kLoadClients + 2; ++i)
        std::this_thread::sleep_for(50ms);
    }
    double p99Without = Percentile(without, 0.99), p99With = Percentile(with, 0.99);
    std::printf("load over %d connections a process, %zu loads each way: p50 %.3f vs %.3f ms, p99 %.3f ms without "
                "streams, %.3f ms with %d (x%.2f; target x1.20)\n",
                kLoadClients, without.size(), Percentile(without, 0.5), Percentile(with, 0.5), p99Without, p99With,
                idle, p99With / p99Without);
    // One save told to the last turn's streams.
    HttpClient saver(sides[holder]->port());
    auto saved = Clock::now();
    saver.Post("/prod/saveusersettings", RecordBody(id, "to everyone"));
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
