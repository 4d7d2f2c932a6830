/*
 * Keeps a token bucket per key in a list ordered by last use, with a map from each key to its list
 * node. Allow and Spend go through Touch, which finds or makes the bucket, refills it and leaves
 * it at the front; CanSpend neither makes nor moves one. The mutex guards list and map together,
 * so Touch and Refill must run with it held. Once a shared keeper is set, spending, looking and
 * forgetting go to it instead.
 */
#include "accounts/rate_limiter.h"

#include <algorithm>

namespace kerrow::accounts {

RateLimiter::RateLimiter(double burst, double refillSeconds, std::size_t maxKeys)
    : burst_(burst),
      refillSeconds_(refillSeconds > 0 ? refillSeconds : 1),
      maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

// Adds the fraction of a token earned since the last update, so frequent calls lose nothing: at
// one token per 10 seconds, 9 seconds give 0.9 and one more makes it 1. An earlier time changes
// nothing.
void RateLimiter::Refill(Bucket& bucket, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  if (elapsed > 0) {
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed / refillSeconds_);
    bucket.updated = now;
  }
}

RateLimiter::Bucket& RateLimiter::Touch(const std::string& key, Clock::time_point now) {
  auto it = buckets_.find(key);
  if (it != buckets_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    Refill(*it->second, now);
    return *it->second;
  }
  if (buckets_.size() >= maxKeys_) {
    // The oldest bucket has waited longest and so is the fullest or the
    // least useful to keep; its node is reused for the newcomer.
    buckets_.erase(order_.back().key);
    // Splicing keeps iterators valid, so those held in buckets_ stay good. The old key had to
    // leave the map first, while the node still held it.
    order_.splice(order_.begin(), order_, std::prev(order_.end()));
    order_.front() = Bucket{key, burst_, now};
  } else {
    order_.push_front(Bucket{key, burst_, now});
  }
  buckets_.emplace(key, order_.begin());
  return order_.front();
}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
  if (burst_ <= 0) return true;
  if (shared_) return shared_->Take(limit_, key, burst_, refillSeconds_, false);
  std::lock_guard lock(mutex_);
  Bucket& bucket = Touch(key, now);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

bool RateLimiter::CanSpend(const std::string& key, Clock::time_point now) {
  if (burst_ <= 0) return true;
  if (shared_) return shared_->HasOne(limit_, key, burst_, refillSeconds_);
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return true;
  Refill(*it->second, now);
  return it->second->tokens >= 1;
}

void RateLimiter::Spend(const std::string& key, Clock::time_point now) {
  if (burst_ <= 0) return;
  if (shared_) {
    shared_->Take(limit_, key, burst_, refillSeconds_, true);
    return;
  }
  std::lock_guard lock(mutex_);
  Bucket& bucket = Touch(key, now);
  bucket.tokens = std::max(0.0, bucket.tokens - 1);
}

void RateLimiter::Forget(const std::string& key) {
  if (shared_) return shared_->Drop(limit_, key);
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return;
  order_.erase(it->second);
  buckets_.erase(it);
}

std::size_t RateLimiter::size() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace kerrow::accounts
