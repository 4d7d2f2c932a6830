#include "accounts/rate_limiter.h"

#include <gtest/gtest.h>

namespace kerrow::accounts {
namespace {

using Clock = RateLimiter::Clock;
using std::chrono::seconds;

TEST(RateLimiterTest, BurstThenOneAttemptPerRefillPeriod) {
  RateLimiter limiter(3, 10);
  Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(limiter.Allow("a", t0));
  EXPECT_TRUE(limiter.Allow("a", t0));
  EXPECT_TRUE(limiter.Allow("a", t0));
  EXPECT_FALSE(limiter.Allow("a", t0));
  EXPECT_TRUE(limiter.Allow("b", t0)) << "keys are independent";
  EXPECT_FALSE(limiter.Allow("a", t0 + seconds(9)));
  EXPECT_TRUE(limiter.Allow("a", t0 + seconds(10)));
  EXPECT_FALSE(limiter.Allow("a", t0 + seconds(10)));
  // A long pause refills to the burst, not beyond.
  Clock::time_point later = t0 + seconds(1000);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("a", later));
  EXPECT_FALSE(limiter.Allow("a", later));
}

TEST(RateLimiterTest, ZeroBurstMeansNoLimit) {
  RateLimiter limiter(0, 10);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("a"));
}

TEST(RateLimiterTest, TableStaysBoundedUnderAFloodOfKeys) {
  RateLimiter limiter(2, 10, 100);
  Clock::time_point t0 = Clock::now();
  int allowed = 0;
  for (int i = 0; i < 1000; ++i) allowed += limiter.Allow("k" + std::to_string(i), t0);
  EXPECT_EQ(allowed, 100) << "new keys beyond the bound are refused while all buckets are in use";
  // Once buckets are full again they are dropped and new keys get room.
  EXPECT_TRUE(limiter.Allow("fresh", t0 + seconds(100)));
}

}  // namespace
}  // namespace kerrow::accounts
