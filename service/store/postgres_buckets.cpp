#include "store/postgres_buckets.h"

#include <cstdio>

namespace kerrow::store {
namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The bucket's tokens now: what it held plus what it regained, at most full.
constexpr const char* kRefilled =
    "LEAST($3::float8, rate_buckets.tokens + "
    "GREATEST(0, extract(epoch FROM clock_timestamp()) - rate_buckets.updated) / $4::float8)";

}  // namespace

PostgresBuckets::PostgresBuckets(std::string conninfo, int connections,
                                 std::function<void(const std::string&)> logError)
    : conninfo_(std::move(conninfo)), connections_(std::max(1, connections)), logError_(std::move(logError)) {}

PostgresBuckets::~PostgresBuckets() {
  for (PGconn* conn : idle_) PQfinish(conn);
}

PGconn* PostgresBuckets::Acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return !idle_.empty() || open_ < connections_; });
  if (!idle_.empty()) {
    PGconn* conn = idle_.back();
    idle_.pop_back();
    return conn;
  }
  ++open_;
  lock.unlock();
  return PQconnectdb(conninfo_.c_str());
}

void PostgresBuckets::Release(PGconn* conn, bool healthy) {
  std::lock_guard lock(mutex_);
  if (healthy && PQstatus(conn) == CONNECTION_OK) {
    idle_.push_back(conn);
  } else {
    PQfinish(conn);
    --open_;
  }
  freed_.notify_one();
}

PGresult* PostgresBuckets::Exec(const char* sql, const std::vector<std::string>& values, bool* ok) {
  PGconn* conn = Acquire();
  std::vector<const char*> params;
  for (const std::string& v : values) params.push_back(v.c_str());
  PGresult* result = PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                                  nullptr, 0);
  ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  *ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
  if (!*ok) logError_(std::string("rate limits: ") + PQerrorMessage(conn));
  Release(conn, *ok);
  return result;
}

bool PostgresBuckets::Take(const std::string& limit, const std::string& key, double burst, double refillSeconds,
                           bool always) {
  // Buckets not used for a day are full again: they go now and then.
  if (++calls_ % 1000 == 0) {
    bool ok = false;
    PQclear(Exec("DELETE FROM rate_buckets WHERE updated < extract(epoch FROM clock_timestamp()) - 86400", {}, &ok));
  }
  std::string sql =
      std::string("INSERT INTO rate_buckets AS rate_buckets (limit_name, key, tokens, updated) "
                  "VALUES ($1, $2, $3::float8 - 1, extract(epoch FROM clock_timestamp())) "
                  "ON CONFLICT (limit_name, key) DO UPDATE SET tokens = GREATEST(0, ") +
      kRefilled + " - 1), updated = extract(epoch FROM clock_timestamp())" +
      (always ? std::string() : std::string(" WHERE ") + kRefilled + " >= 1") + " RETURNING tokens";
  bool ok = false;
  PGresult* result = Exec(sql.c_str(), {limit, key, Number(burst), Number(refillSeconds)}, &ok);
  // A database that does not answer refuses nothing: the request it guards fails on the store anyway.
  bool had = !ok || always || PQntuples(result) == 1;
  PQclear(result);
  return had;
}

bool PostgresBuckets::HasOne(const std::string& limit, const std::string& key, double burst, double refillSeconds) {
  std::string sql = std::string("SELECT ") + kRefilled +
                    " >= 1 FROM rate_buckets WHERE limit_name = $1 AND key = $2 AND $3::float8 > 0 AND $4::float8 > 0";
  bool ok = false;
  PGresult* result = Exec(sql.c_str(), {limit, key, Number(burst), Number(refillSeconds)}, &ok);
  bool has = !ok || PQntuples(result) == 0 || std::string(PQgetvalue(result, 0, 0)) == "t";
  PQclear(result);
  return has;
}

void PostgresBuckets::Drop(const std::string& limit, const std::string& key) {
  bool ok = false;
  PQclear(Exec("DELETE FROM rate_buckets WHERE limit_name = $1 AND key = $2", {limit, key}, &ok));
}

}  // namespace kerrow::store
