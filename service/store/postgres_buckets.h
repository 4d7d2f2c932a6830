#pragma once
// The rate limits' buckets in a table of the PostgreSQL database, so that
// every service process spends from the same budgets. Each operation is
// one statement, atomic in the database; its clock is the database's.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "accounts/rate_limiter.h"
#include "store/postgres_store.h"

namespace kerrow::store {

class PostgresBuckets : public accounts::SharedBuckets {
 public:
  // On the connections of `store` (which made the table), with its
  // time-outs; `store` must outlive this object.
  PostgresBuckets(PostgresStore& store, std::function<void(const std::string&)> logError);

  bool Take(const std::string& limit, const std::string& key, double burst, double refillSeconds,
            bool always) override;
  bool HasOne(const std::string& limit, const std::string& key, double burst, double refillSeconds) override;
  void Drop(const std::string& limit, const std::string& key) override;

 private:
  using Rows = std::vector<std::vector<std::string>>;
  // Runs `sql` with `values`; false on failure (logged).
  bool Exec(const char* sql, const std::vector<std::string>& values, Rows* rows);

  PostgresStore& store_;
  std::function<void(const std::string&)> logError_;
  std::atomic<uint64_t> calls_{0};
};

}  // namespace kerrow::store
