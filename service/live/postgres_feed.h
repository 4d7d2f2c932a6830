#pragma once
// Carries the revisions of saves between the service processes that share
// one PostgreSQL database: each save is announced with NOTIFY, and one
// connection per process LISTENs and hands what others announced to the
// local hub. Both connections come back by themselves after the database
// restarts; what was announced meanwhile is recovered by `caughtUp`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "live/change_hub.h"

namespace kerrow::live {

class PostgresFeed {
 public:
  static constexpr const char* kChannel = "kerrow_changes";
  static constexpr std::size_t kLargestQueue = 10000;
  // Announcements sent in one statement at most.
  static constexpr std::size_t kLargestBatch = 256;

  // `caughtUp` runs on the listening thread each time listening starts
  // again after a lost connection, so that the streams of this process can
  // be told what they may have missed.
  PostgresFeed(std::string conninfo, ChangeHub& hub, std::function<void()> caughtUp,
               std::function<void(const std::string&)> logError, std::function<void(const std::string&)> logInfo);
  ~PostgresFeed();
  PostgresFeed(const PostgresFeed&) = delete;
  PostgresFeed& operator=(const PostgresFeed&) = delete;

  void Start();
  void Stop();
  // Queues the announcement of a save of this process (never blocks; a
  // full queue drops the oldest, which the catch-up mends).
  void Announce(const std::string& accountId, int64_t revision);
  bool Listening() const { return listening_.load(); }

  // The payload of an announcement and its reading; false for another's form.
  static std::string Payload(const std::string& origin, int64_t revision, const std::string& accountId);
  static bool ReadPayload(std::string_view payload, std::string* origin, int64_t* revision, std::string* accountId);

 private:
  void Listen();
  void Send();

  const std::string conninfo_;
  ChangeHub& hub_;
  std::function<void()> caughtUp_;
  std::function<void(const std::string&)> logError_, logInfo_;
  const std::string origin_;  // this process, so that its own announcements are skipped
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::thread listener_, sender_;
};

}  // namespace kerrow::live
