// What the rate limits kept in PostgreSQL cost a sign-in, against the same
// limits kept in the process: the sign-in handler on a real PostgreSQL
// store, with the service's password hash and with the cheapest one (so
// that what is left is the store and the limits), succeeding (three checks
// and a clear) and failing (three checks and three spends). Rounds of each
// case take turns, so that the machine's drift falls on all alike. Prints
// figures; asserts nothing.
//
//   build/bench/kerrow_signin_bench [ROUNDS]   (40 rounds: 5 sign-ins a case with the service hash, 50 with the cheap one)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "handlers/account_handlers.h"
#include "handlers/context.h"
#include "mail/outbox_mailer.h"
#include "store/postgres_buckets.h"
#include "store/postgres_store.h"
#include "testing/postgres_cluster.h"
#include "testing/temp_dir.h"

using namespace kerrow;
using Clock = std::chrono::steady_clock;

namespace {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Budgets too large to run out: every call does the work of a real one.
constexpr double kEndless = 1e12;

void Share(handlers::RateLimits& limits, store::PostgresBuckets& shared) {
  limits.loginFailuresByPair.Share(&shared, "login-pair");
  limits.loginFailuresByLogin.Share(&shared, "login-account");
  limits.loginFailuresByClient.Share(&shared, "login-client");
}

struct Case {
  const char* name;
  handlers::Context* context;
  bool right;  // the right password
  int perRound;
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  if (!accounts::InitSecrets()) return 1;
  testing::PostgresCluster cluster;
  std::string error;
  if (!cluster.Start(&error)) {
    std::printf("postgres: %s\n", error.c_str());
    return 1;
  }
  std::string conninfo = cluster.CreateDatabase("signin_bench", &error);
  auto store = store::PostgresStore::Open(conninfo, 4, &error);
  if (!store) {
    std::printf("store: %s\n", error.c_str());
    return 1;
  }
  store::PostgresBuckets buckets(*store, [](const std::string& what) { std::printf("buckets: %s\n", what.c_str()); });
  testing::TempDir dir;
  mail::OutboxMailer mailer(dir.path() + "/outbox", "Kerrow <no-reply@example.org>");
  handlers::RateLimits local{{kEndless, 6}, {kEndless, 36}, {kEndless, 6}, {kEndless, 60}, {kEndless, 300}, {kEndless, 300}};
  handlers::RateLimits shared{{kEndless, 6}, {kEndless, 36}, {kEndless, 6}, {kEndless, 60}, {kEndless, 300}, {kEndless, 300}};
  Share(shared, buckets);
  const accounts::HashCost service{}, cheapest{1, 8192};
  handlers::Context contexts[] = {
      {*store, mailer, local, service, "https://accounts.example.org"},
      {*store, mailer, shared, service, "https://accounts.example.org"},
      {*store, mailer, local, cheapest, "https://accounts.example.org"},
      {*store, mailer, shared, cheapest, "https://accounts.example.org"},
  };
  const std::string client = "192.0.2.7";
  std::string body = nlohmann::json{{"newsletter", "False"}, {"name", "bench"}, {"email", "bench@example.org"},
                                    {"password", "right-password"}, {"lang", "EN"}}.dump();
  nlohmann::json parsed = nlohmann::json::parse(body);
  // The hash of the account is the service's; the cheap cases verify a cheap one's copy.
  if (handlers::Register(contexts[0], {parsed, body, client}).status != 200) {
    std::printf("register failed\n");
    return 1;
  }
  body = nlohmann::json{{"newsletter", "False"}, {"name", "cheap"}, {"email", "cheap@example.org"},
                        {"password", "right-password"}, {"lang", "EN"}}.dump();
  parsed = nlohmann::json::parse(body);
  handlers::Register(contexts[2], {parsed, body, client});

  std::vector<Case> cases = {
      {"service hash, in process, right", &contexts[0], true, 5, {}},
      {"service hash, PostgreSQL, right", &contexts[1], true, 5, {}},
      {"service hash, in process, wrong", &contexts[0], false, 5, {}},
      {"service hash, PostgreSQL, wrong", &contexts[1], false, 5, {}},
      {"cheap hash, in process, right", &contexts[2], true, 50, {}},
      {"cheap hash, PostgreSQL, right", &contexts[3], true, 50, {}},
      {"cheap hash, in process, wrong", &contexts[2], false, 50, {}},
      {"cheap hash, PostgreSQL, wrong", &contexts[3], false, 50, {}},
  };
  auto signIn = [&](Case& c, bool measured) {
    bool cheap = c.context == &contexts[2] || c.context == &contexts[3];
    std::string login = cheap ? "cheap" : "bench";
    std::string b = nlohmann::json{{"login", login}, {"password", c.right ? "right-password" : "wrong-password"}}.dump();
    nlohmann::json p = nlohmann::json::parse(b);
    auto start = Clock::now();
    int status = handlers::Login(*c.context, {p, b, client}).status;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (status != (c.right ? 200 : 401)) std::printf("%s: status %d\n", c.name, status);
    if (measured) c.ms.push_back(ms);
  };
  for (Case& c : cases) for (int i = 0; i < 5; ++i) signIn(c, false);  // connections and caches warm
  for (int round = 0; round < rounds; ++round)
    for (Case& c : cases) for (int i = 0; i < c.perRound; ++i) signIn(c, true);

  std::printf("%-34s %8s %9s %9s\n", "sign-in", "samples", "p50 ms", "p99 ms");
  for (const Case& c : cases)
    std::printf("%-34s %8zu %9.3f %9.3f\n", c.name, c.ms.size(), Percentile(c.ms, 0.5), Percentile(c.ms, 0.99));
  for (std::size_t i = 0; i + 1 < cases.size(); i += 2)
    std::printf("the table adds to a sign-in (%s): p50 %+.3f ms, p99 %+.3f ms\n",
                std::string(cases[i].name).replace(std::string(cases[i].name).find(" in process,"), 12, "").c_str(),
                Percentile(cases[i + 1].ms, 0.5) - Percentile(cases[i].ms, 0.5),
                Percentile(cases[i + 1].ms, 0.99) - Percentile(cases[i].ms, 0.99));
  return 0;
}
