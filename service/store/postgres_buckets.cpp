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

PostgresBuckets::PostgresBuckets(PostgresStore& store, std::function<void(const std::string&)> logError)
    : store_(store), logError_(std::move(logError)) {}

bool PostgresBuckets::Exec(const char* sql, const std::vector<std::string>& values, Rows* rows) {
  Status s = store_.Query("rate limits", sql, values, rows);
  if (!s.ok()) logError_(s.message());
  return s.ok();
}

bool PostgresBuckets::Take(const std::string& limit, const std::string& key, double burst, double refillSeconds,
                           bool always) {
  // Buckets not used for a day are full again: they go now and then.
  if (++calls_ % 1000 == 0) {
    Exec("DELETE FROM rate_buckets WHERE updated < extract(epoch FROM clock_timestamp()) - 86400", {}, nullptr);
  }
  std::string sql =
      std::string("INSERT INTO rate_buckets AS rate_buckets (limit_name, key, tokens, updated) "
                  "VALUES ($1, $2, $3::float8 - 1, extract(epoch FROM clock_timestamp())) "
                  "ON CONFLICT (limit_name, key) DO UPDATE SET tokens = GREATEST(0, ") +
      kRefilled + " - 1), updated = extract(epoch FROM clock_timestamp())" +
      (always ? std::string() : std::string(" WHERE ") + kRefilled + " >= 1") + " RETURNING tokens";
  Rows rows;
  bool ok = Exec(sql.c_str(), {limit, key, Number(burst), Number(refillSeconds)}, &rows);
  // A database that does not answer refuses nothing: the request it guards fails on the store anyway.
  return !ok || always || rows.size() == 1;
}

bool PostgresBuckets::HasOne(const std::string& limit, const std::string& key, double burst, double refillSeconds) {
  std::string sql = std::string("SELECT ") + kRefilled +
                    " >= 1 FROM rate_buckets WHERE limit_name = $1 AND key = $2 AND $3::float8 > 0 AND $4::float8 > 0";
  Rows rows;
  bool ok = Exec(sql.c_str(), {limit, key, Number(burst), Number(refillSeconds)}, &rows);
  return !ok || rows.empty() || (!rows[0].empty() && rows[0][0] == "t");
}

void PostgresBuckets::Drop(const std::string& limit, const std::string& key) {
  Exec("DELETE FROM rate_buckets WHERE limit_name = $1 AND key = $2", {limit, key}, nullptr);
}

}  // namespace kerrow::store
