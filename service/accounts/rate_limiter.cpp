#include "accounts/rate_limiter.h"

#include <algorithm>

namespace kerrow::accounts {

RateLimiter::RateLimiter(double burst, double refillSeconds, std::size_t maxKeys)
    : burst_(burst), refillSeconds_(refillSeconds > 0 ? refillSeconds : 1), maxKeys_(maxKeys) {}

void RateLimiter::Refill(Bucket& bucket, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  if (elapsed > 0) {
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed / refillSeconds_);
    bucket.updated = now;
  }
}

void RateLimiter::Prune(Clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    Refill(it->second, now);
    it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
  }
}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
  if (burst_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    // Under a flood of distinct keys the table stays bounded; a key that
    // cannot get a bucket is refused rather than let through unmetered.
    if (buckets_.size() >= maxKeys_) {
      Prune(now);
      if (buckets_.size() >= maxKeys_) return false;
    }
    it = buckets_.emplace(key, Bucket{burst_, now}).first;
  }
  Refill(it->second, now);
  if (it->second.tokens < 1) return false;
  it->second.tokens -= 1;
  return true;
}

}  // namespace kerrow::accounts
