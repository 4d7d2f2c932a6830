#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kerrow::accounts {

// Token buckets keyed by text (a client address, an account key). Each key
// may spend `burst` attempts at once and regains one every
// `refillSeconds`. Safe from any thread. Memory is bounded: full buckets
// are dropped when the table grows past `maxKeys`.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `burst` 0 turns the limiter off (every attempt allowed).
  RateLimiter(double burst, double refillSeconds, std::size_t maxKeys = 100000);

  // Spends one attempt for `key`; false when none is left.
  bool Allow(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  void Refill(Bucket& bucket, Clock::time_point now) const;
  void Prune(Clock::time_point now);

  const double burst_;
  const double refillSeconds_;
  const std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace kerrow::accounts
