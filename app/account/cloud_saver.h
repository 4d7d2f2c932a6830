#pragma once
// Sends progress records to the account service until each is acknowledged.
// Lives for the whole run, so a save survives a scene change. Holds the
// newest record not yet acknowledged of each account: a newer save of an
// account replaces its waiting one, and one send is in flight at a time, so
// an older record never reaches the service after a newer one of the same
// account, and one account's save never drops another's. Nothing is
// written to the device.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/http.h"
#include "platform/logs.h"

namespace kerrow {

class CloudSaver {
 public:
  static constexpr double kFirstPauseSeconds = 0.5;
  static constexpr double kLongestPauseSeconds = 15;

  CloudSaver(platform::Http& http, platform::Logs& logs, platform::AnswerLimits limits = {})
      : http_(http), logs_(logs), limits_(limits) {}

  // Queues `body` for `url` as the newest record of `accountId`.
  void Save(const std::string& accountId, std::string url, std::string body);
  // Advances the send in flight and the pause before the next try.
  void Frame(double deltaSeconds);
  // Nothing waits to be sent or acknowledged.
  bool Idle() const { return waiting_.empty() && !inFlight_; }
  // How long saves have been waiting without one landing (0 when idle).
  double UnsavedSeconds() const { return Idle() ? 0 : unsavedSeconds_; }

 private:
  struct Record {
    std::string accountId;
    std::string url;
    std::string body;
  };
  Record* WaitingOf(const std::string& accountId);
  void Finish();

  platform::Http& http_;
  platform::Logs& logs_;
  platform::AnswerLimits limits_;
  std::deque<Record> waiting_;  // one per account, in the order they began to wait
  std::unique_ptr<platform::HttpExchange> inFlight_;
  std::optional<Record> inFlightRecord_;
  double pauseLeft_ = 0;
  double nextPause_ = kFirstPauseSeconds;
  double unsavedSeconds_ = 0;  // since the last save landed or the saver was idle
};

}  // namespace kerrow
