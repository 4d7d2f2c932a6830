#pragma once
// Sends progress records to the account service until one is acknowledged.
// Lives for the whole run, so a save survives a scene change. Holds only the
// newest record not yet acknowledged: a newer save replaces it, one send is
// in flight at a time, so an older record never reaches the service after a
// newer one. Nothing is written to the device.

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

  CloudSaver(platform::Http& http, platform::Logs& logs) : http_(http), logs_(logs) {}

  // Queues `body` for `url`, replacing a record that has not been sent yet.
  void Save(std::string url, std::string body);
  // Advances the send in flight and the pause before the next try.
  void Frame(double deltaSeconds);
  // Nothing waits to be sent or acknowledged.
  bool Idle() const { return !pending_ && !inFlight_; }

 private:
  struct Record {
    std::string url;
    std::string body;
  };
  void Finish();

  platform::Http& http_;
  platform::Logs& logs_;
  std::optional<Record> pending_;
  std::unique_ptr<platform::HttpExchange> inFlight_;
  std::optional<Record> inFlightRecord_;
  double pauseLeft_ = 0;
  double nextPause_ = kFirstPauseSeconds;
};

}  // namespace kerrow
