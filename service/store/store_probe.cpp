/*
 * A worker thread pings the store whenever Check raises a flag, and Check waits on the shared
 * condition variable until the count of finished pings moves on or its time runs out.
 */
#include "store/store_probe.h"

#include <string>

namespace kerrow::store {

// thread_ is declared last, so the mutex, flags and counter exist before Run can touch them.
StoreProbe::StoreProbe(Store& store) : store_(store), thread_([this] { Run(); }) {}

StoreProbe::~StoreProbe() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

Status StoreProbe::Check(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (pinging_ && std::chrono::steady_clock::now() - pingStarted_ >= wait)
    return Status::Error("no answer for " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - pingStarted_)
                                            .count()) +
                         " ms");
  const uint64_t target = finished_ + 1;
  wanted_ = true;
  changed_.notify_all();
  if (!changed_.wait_for(lock, wait, [&] { return finished_ >= target || stop_; }) || stop_)
    return Status::Error("no answer within " + std::to_string(wait.count()) + " ms");
  return last_;
}

void StoreProbe::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return wanted_ || stop_; });
    if (stop_) return;
    wanted_ = false;
    pinging_ = true;
    pingStarted_ = std::chrono::steady_clock::now();
    // The ping runs unlocked, so Check can still take the mutex and time out while the store
    // hangs.
    lock.unlock();
    Status s = store_.Ping();
    lock.lock();
    last_ = std::move(s);
    pinging_ = false;
    ++finished_;
    changed_.notify_all();
  }
}

}  // namespace kerrow::store
