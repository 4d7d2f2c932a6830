#pragma once
// Local wall-clock times as the text bundle sync compares them.

#include <chrono>

namespace kerrow {

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// Local time now minus UTC now, from the C library's time zone (TZ).
std::chrono::seconds PresentUtcOffset();

// `utc` read on a local clock that stands `offset` ahead of UTC.
LocalTime ToLocal(std::chrono::system_clock::time_point utc, std::chrono::seconds offset);

}  // namespace kerrow
