#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testing/http_client.h"
#include "testing/postgres_cluster.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

namespace kerrow::testing {

enum class StoreKind { kSqlite, kPostgres };

// "sqlite" or "postgres", for test names.
std::string StoreName(StoreKind kind);
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << StoreName(kind); }
template <class Info>
std::string StoreParamName(const Info& info) {
  return StoreName(info.param);
}

// The cluster of this test process, started on first use and stopped when
// the process ends.
PostgresCluster& SharedCluster();

// Flags that give a service a fresh, empty store of `kind`.
std::vector<std::string> FreshStoreArgs(StoreKind kind);

// A started service with its own data folder and a client for it.
struct RunningService {
  explicit RunningService(StoreKind kind, std::vector<std::string> extraArgs = {});
  // Same flags and folder, another process (restarts after a stop, or a
  // second process on the same PostgreSQL database).
  RunningService(const RunningService& other, std::string dataDir);
  std::unique_ptr<TempDir> dir;
  std::vector<std::string> args;
  std::unique_ptr<ServiceProcess> process;
  std::unique_ptr<HttpClient> client;
  std::unique_ptr<HttpClient> metricsClient;  // the /metrics listener
  // Starts (again); fails the current test when it cannot.
  void Start();
};

// The request bodies exactly as the app writes them; values are escaped as
// the content of a JSON string.
std::string JsonText(const std::string& value);
std::string LoginBody(const std::string& login, const std::string& password);
std::string RegisterBody(bool newsletter, const std::string& name, const std::string& email,
                         const std::string& password, const std::string& lang);
std::string ResetBody(const std::string& email);
std::string IdBody(const std::string& id);  // delete and load
std::string FinishScenarioBody(const std::string& id, int scenario);
std::string ResetCampaignBody(const std::string& id);
// A fresh progress record for `id` as the app serialises it, with `lead`
// as the lead of puzzle 0.
std::string RecordBody(const std::string& id, const std::string& lead = " ");

// The "id" member of a sign-in or registration answer.
std::string IdOf(const HttpResult& result);
// The files of the outbox folder, oldest first.
std::vector<std::string> OutboxMails(const std::string& outbox);
// The reset token in a mail text.
std::string TokenInMail(const std::string& mail);

}  // namespace kerrow::testing
