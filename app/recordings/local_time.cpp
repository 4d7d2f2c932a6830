#include "recordings/local_time.h"

#include <ctime>

namespace kerrow {

std::chrono::seconds PresentUtcOffset() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The local calendar fields read as if they were UTC, minus the UTC instant.
  return std::chrono::seconds(timegm(&local) - now);
}

LocalTime ToLocal(std::chrono::system_clock::time_point utc, std::chrono::seconds offset) {
  auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(utc.time_since_epoch()) + offset;
  return LocalTime(sinceEpoch);
}

}  // namespace kerrow
