#pragma once
// The rate limits' buckets in a table of the PostgreSQL database, so that
// every service process spends from the same budgets. Each operation is
// one statement, atomic in the database; its clock is the database's.

#include <libpq-fe.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/rate_limiter.h"

namespace kerrow::store {

class PostgresBuckets : public accounts::SharedBuckets {
 public:
  // Up to `connections` connections of its own, opened as needed.
  PostgresBuckets(std::string conninfo, int connections, std::function<void(const std::string&)> logError);
  ~PostgresBuckets() override;

  bool Take(const std::string& limit, const std::string& key, double burst, double refillSeconds,
            bool always) override;
  bool HasOne(const std::string& limit, const std::string& key, double burst, double refillSeconds) override;
  void Drop(const std::string& limit, const std::string& key) override;

 private:
  // Runs `sql` with `values` on a pooled connection; null on failure
  // (logged). The caller clears the result.
  PGresult* Exec(const char* sql, const std::vector<std::string>& values, bool* ok);
  PGconn* Acquire();
  void Release(PGconn* conn, bool healthy);

  const std::string conninfo_;
  const int connections_;
  std::function<void(const std::string&)> logError_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<PGconn*> idle_;
  int open_ = 0;
  std::atomic<uint64_t> calls_{0};
};

}  // namespace kerrow::store
