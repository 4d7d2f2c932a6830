/*
 * Builds what the service tests share: store flags, running processes, request bodies and readers
 * for answers and mails. A RunningService joins store flags with the caller's own, starts a
 * ServiceProcess on them and then makes its clients from the ports that process reported.
 * PostgreSQL stores are separate databases in one lazily started cluster, while SQLite needs no
 * flags here. The body builders pass their text through JSON escaping, so quotes in a name or
 * password cannot break the request.
 */
#include "testing/service_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kerrow::testing {

std::string StoreName(StoreKind kind) { return kind == StoreKind::kSqlite ? "sqlite" : "postgres"; }

// The start is tried once per test process. Its message stays in a static, so after a failed start
// later callers record the same test failure too and still get the reference back.
PostgresCluster& SharedCluster() {
  static PostgresCluster cluster;
  static std::once_flag once;
  static std::string error;
  std::call_once(once, [] {
    // An empty message means success to the check below, so a failure without a text is given one.
    if (!cluster.Start(&error)) error = error.empty() ? "cluster did not start" : error;
  });
  if (!error.empty()) ADD_FAILURE() << "PostgreSQL: " << error;
  return cluster;
}

std::vector<std::string> FreshStoreArgs(StoreKind kind) {
  if (kind == StoreKind::kSqlite) return {};
  static std::atomic<int> counter{0};
  std::string error;
  // The counter keeps names apart within one process: with pid 4242 the first two databases are
  // kerrow_4242_1 and kerrow_4242_2.
  std::string conninfo = SharedCluster().CreateDatabase(
      "kerrow_" + std::to_string(getpid()) + "_" + std::to_string(++counter), &error);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_FALSE(conninfo.empty()) << error;
  return {"--store", "postgres", "--postgres", conninfo};
}

RunningService::RunningService(StoreKind kind, std::vector<std::string> extraArgs)
    : dir(std::make_unique<TempDir>()) {
  args = FreshStoreArgs(kind);
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  Start();
}

// Copying the flags instead of asking for fresh ones keeps the same connection string, which is
// how two processes come to share one PostgreSQL database. With a folder given, dir stays null and
// the caller must keep that folder alive.
RunningService::RunningService(const RunningService& other, std::string dataDir)
    : args(other.args) {
  if (dataDir.empty()) {
    dir = std::make_unique<TempDir>();
    dataDir = dir->path();
  }
  // Must be set before Start, which would otherwise build the path from dir, and dir may be null
  // here.
  process = std::make_unique<ServiceProcess>(dataDir, args);
  Start();
}

// A later call reuses the same ServiceProcess, so folder and flags stay. The clients are made anew
// because the default port 0 can give other ports on each start.
void RunningService::Start() {
  if (!process) process = std::make_unique<ServiceProcess>(dir->path() + "/data", args);
  std::string error;
  ASSERT_TRUE(process->Start(&error)) << error;
  client = std::make_unique<HttpClient>(process->port());
  metricsClient = std::make_unique<HttpClient>(process->metricsPort());
}

std::string JsonText(const std::string& value) {
  // dump adds the surrounding quotes and the escapes; the quotes are then cut off. For example a"b
  // becomes "a\"b" and then a\"b. Text that is not valid UTF-8 makes dump throw.
  std::string quoted = nlohmann::json(value).dump();
  return quoted.substr(1, quoted.size() - 2);
}

std::string LoginBody(const std::string& login, const std::string& password) {
  return "{\"login\": \"" + JsonText(login) + "\",\"password\":\"" + JsonText(password) + "\" }";
}

std::string RegisterBody(bool newsletter, const std::string& name, const std::string& email,
                         const std::string& password, const std::string& lang) {
  return std::string("{\"newsletter\": \"") + (newsletter ? "True" : "False") + "\",\"name\":\"" +
         JsonText(name) + "\",\"email\":\"" + JsonText(email) + "\",\"password\":\"" +
         JsonText(password) + "\",\"lang\":\"" + JsonText(lang) + "\" }";
}

std::string ResetBody(const std::string& email) {
  return "{\"email\": \"" + JsonText(email) + "\"}";
}

std::string IdBody(const std::string& id) { return "{\"id\": \"" + JsonText(id) + "\"}"; }

std::string FinishScenarioBody(const std::string& id, int scenario) {
  return "{\"id\": \"" + JsonText(id) + "\",\"scenario\": \"" + std::to_string(scenario) + "\"}";
}

std::string ResetCampaignBody(const std::string& id) {
  return "{\"id\" : \"" + JsonText(id) + "\"}";
}

std::string RecordBody(const std::string& id, const std::string& lead) {
  // ordered_json keeps the keys in the order they are added; plain json would sort them.
  nlohmann::ordered_json r;
  auto text = [](const std::string& s) { return nlohmann::ordered_json{{"S", s}}; };
  r["userID"] = id;
  r["scenarioID"] = text("1");
  for (int i = 1; i <= 4; ++i)
    r["Action" + std::to_string(i)] = nlohmann::ordered_json{{"SS", "{' ', 'A'}"}};
  r["missionFinished"] = text("0");
  for (int i = 0; i <= 10; ++i) {
    nlohmann::ordered_json colours;
    for (const char* c : {"green", "yellow", "red", "blue", "black"}) colours[c] = text(" ");
    r["Puzzle" + std::to_string(i)] = nlohmann::ordered_json{{"M", colours}};
  }
  // These lower-case keys are separate from the Puzzle ones above. The lead goes into puzzle0lead
  // and the other ten hold a single space, so a test can find its own text in a loaded record.
  for (int i = 0; i <= 10; ++i) r["puzzle" + std::to_string(i) + "lead"] = text(i == 0 ? lead : " ");
  return r.dump();
}

std::string IdOf(const HttpResult& result) {
  // With exceptions off, a body that is not JSON parses to a discarded value, which is no object
  // and so gives an empty id.
  auto body = nlohmann::json::parse(result.body, nullptr, false);
  if (!body.is_object() || !body.contains("id") || !body["id"].is_string()) return "";
  return body["id"].get<std::string>();
}

std::vector<std::string> OutboxMails(const std::string& outbox) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(outbox, ec))
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  // Sorting is by path, so the result is in time order only as far as the file names are.
  std::sort(files.begin(), files.end());
  std::vector<std::string> mails;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    mails.push_back(text.str());
  }
  return mails;
}

std::string TokenInMail(const std::string& mail) {
  auto at = mail.find("token=");
  // Skips the 6 characters of "token=" and takes up to 64 after them; a shorter rest is returned
  // as it is.
  return at == std::string::npos ? "" : mail.substr(at + 6, 64);
}

}  // namespace kerrow::testing
