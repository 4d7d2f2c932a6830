/*
 * Checks the offset between local time and UTC under zones set through TZ, and the plain shift
 * done by ToLocal.
 */
#include "recordings/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kerrow {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneTest : public ::testing::Test {
 protected:
  void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    // localtime_r need not read TZ again by itself, so each change is followed by tzset.
    tzset();
  }
  void TearDown() override {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Read when the fixture is built, before a test can change TZ.
  std::optional<std::string> old_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

using LocalTimeTest = ZoneTest;

TEST_F(LocalTimeTest, PresentOffsetFollowsTheZone) {
  SetZone("UTC0");
  EXPECT_EQ(PresentUtcOffset(), std::chrono::seconds(0));
  // POSIX zones count westward, so -5:30 is ahead of UTC: 5 * 60 + 30 = 330 minutes.
  SetZone("<+0530>-5:30");
  EXPECT_EQ(PresentUtcOffset(), std::chrono::minutes(330));
  SetZone("<-03>3");
  EXPECT_EQ(PresentUtcOffset(), std::chrono::hours(-3));
}

TEST_F(LocalTimeTest, ToLocalShiftsByTheGivenOffset) {
  auto utc = std::chrono::sys_days(std::chrono::year(2026) / 3 / 29) + std::chrono::hours(0) +
             std::chrono::milliseconds(250);
  LocalTime local = ToLocal(utc, std::chrono::hours(2));
  EXPECT_EQ(local.time_since_epoch(), utc.time_since_epoch() + std::chrono::hours(2));
}

}  // namespace
}  // namespace kerrow
