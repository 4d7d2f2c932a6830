#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kerrow::accounts {

// Buckets kept where every process of the service sees them (a table of
// the database), each operation one atomic step there. The clock is the
// keeper's, so processes need not agree on theirs.
class SharedBuckets {
 public:
  virtual ~SharedBuckets() = default;
  // Spends one attempt of bucket (`limit`, `key`) when it has one, or
  // (`always`) down to none; whether it had one. A full bucket holds
  // `burst` and regains one every `refillSeconds`.
  virtual bool Take(const std::string& limit, const std::string& key, double burst, double refillSeconds,
                    bool always) = 0;
  // Whether the bucket has an attempt left; spends nothing.
  virtual bool HasOne(const std::string& limit, const std::string& key, double burst, double refillSeconds) = 0;
  virtual void Drop(const std::string& limit, const std::string& key) = 0;
};

// Token buckets keyed by text (a client address, an account key). Each key
// may spend `burst` attempts at once and regains one every
// `refillSeconds`. Safe from any thread. The table holds at most `maxKeys`
// buckets: a new key pushes out the one used longest ago, in constant time,
// so a flood of keys never shuts out a newcomer.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `burst` 0 turns the limiter off (every attempt allowed).
  RateLimiter(double burst, double refillSeconds, std::size_t maxKeys = 100000);

  // Spends one attempt for `key`; false when none is left.
  bool Allow(const std::string& key, Clock::time_point now = Clock::now());
  // True when `key` has an attempt left; spends nothing.
  bool CanSpend(const std::string& key, Clock::time_point now = Clock::now());
  // Spends one attempt for `key` if it has one left.
  void Spend(const std::string& key, Clock::time_point now = Clock::now());
  // Gives `key` its full burst again.
  void Forget(const std::string& key);

  // Buckets in the table.
  std::size_t size();

  // From now on the buckets are kept in `shared` under the name `limit`
  // (which must outlive the limiter), not in this process.
  void Share(SharedBuckets* shared, std::string limit) {
    shared_ = shared;
    limit_ = std::move(limit);
  }

 private:
  struct Bucket {
    std::string key;
    double tokens;
    Clock::time_point updated;
  };
  using Order = std::list<Bucket>;  // most recently used first
  void Refill(Bucket& bucket, Clock::time_point now) const;
  // The bucket of `key`, made (or taken over from the oldest) when missing.
  Bucket& Touch(const std::string& key, Clock::time_point now);

  const double burst_;
  const double refillSeconds_;
  const std::size_t maxKeys_;
  std::mutex mutex_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> buckets_;
  SharedBuckets* shared_ = nullptr;
  std::string limit_;
};

}  // namespace kerrow::accounts
