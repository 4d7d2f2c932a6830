#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "store/status.h"
#include "store/store.h"

namespace kerrow::store {

// Pings the store on a thread of its own, so that a health check learns of
// a store that hangs without hanging itself.
class StoreProbe {
 public:
  explicit StoreProbe(Store& store);
  ~StoreProbe();
  StoreProbe(const StoreProbe&) = delete;
  StoreProbe& operator=(const StoreProbe&) = delete;

  // The result of a ping that ended after this call began (a ping already
  // under way counts), or an error when none ends within `wait`; at once
  // when the ping under way has taken `wait` already.
  Status Check(std::chrono::milliseconds wait);

 private:
  void Run();

  Store& store_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool wanted_ = false;
  uint64_t finished_ = 0;
  bool pinging_ = false;
  std::chrono::steady_clock::time_point pingStarted_;
  Status last_;
  std::thread thread_;
};

}  // namespace kerrow::store
