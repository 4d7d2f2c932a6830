/*
 * Feeds the limiter times counted from one starting point wherever time matters, so refills are
 * tested without waiting. The cases cover the burst and its refill, the limit turned off, the
 * table under a flood of new keys, and the look, spend and forget calls used for counting
 * failures.
 */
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
  // Nine seconds earn 0.9 of an attempt, which is refused but kept; the tenth second completes it.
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

TEST(RateLimiterTest, AFloodOfKeysPushesOutTheOldestAndRefusesNobody) {
  RateLimiter limiter(2, 10, 100);
  Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(limiter.Allow("busy", t0));
  EXPECT_TRUE(limiter.Allow("busy", t0));
  EXPECT_FALSE(limiter.Allow("busy", t0));
  int allowed = 0;
  for (int i = 0; i < 1000; ++i) {
    allowed += limiter.Allow("k" + std::to_string(i), t0);
    // A key in use stays in the table however many others come.
    if (i % 50 == 0) {
      // Even a refused call moves the bucket to the front, and at most 50 new keys arrive between
      // two of these calls, so in a table of 100 "busy" does not become the oldest. Pushed out, it
      // would return with a full burst and be allowed.
      EXPECT_FALSE(limiter.Allow("busy", t0));
    }
  }
  EXPECT_EQ(allowed, 1000) << "every newcomer gets a bucket";
  EXPECT_EQ(limiter.size(), 100u);
  // "k0" was pushed out long ago and starts again with a full bucket.
  EXPECT_TRUE(limiter.Allow("k0", t0));
  EXPECT_TRUE(limiter.Allow("k0", t0));
}

TEST(RateLimiterTest, FailuresAreCountedAndForgottenOnSuccess) {
  RateLimiter failures(3, 60);
  Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(failures.CanSpend("pair", t0));
  EXPECT_EQ(failures.size(), 0u) << "looking does not make a bucket";
  for (int i = 0; i < 3; ++i) failures.Spend("pair", t0);
  EXPECT_FALSE(failures.CanSpend("pair", t0));
  // Sixty seconds earn back exactly one attempt, which the next Spend uses up.
  EXPECT_TRUE(failures.CanSpend("pair", t0 + seconds(60)));
  failures.Spend("pair", t0 + seconds(60));
  EXPECT_FALSE(failures.CanSpend("pair", t0 + seconds(60)));
  failures.Forget("pair");
  EXPECT_TRUE(failures.CanSpend("pair", t0 + seconds(60)));
  EXPECT_EQ(failures.size(), 0u);
}

}  // namespace
}  // namespace kerrow::accounts
