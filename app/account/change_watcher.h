#pragma once
// Holds the account's change stream while the case is shown: the service
// tells each revision of the record saved anywhere, and a revision this
// device does not have yet is loaded and handed on. The stream is opened
// again after it ends, after a pause that grows with each failure, and at
// once when the network comes back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/account_service.h"
#include "account/service_answer.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/logs.h"

namespace kerrow {

inline constexpr std::string_view kWatchUserPath = "/prod/watchuser";

// Reads server-sent events as they arrive: feeds of any size, "\n" or
// "\r\n" line ends. Only the revision events count.
class RevisionEvents {
 public:
  // The revisions told by the events completed by `bytes`, in order.
  std::vector<long long> Feed(const std::string& bytes);

 private:
  std::string pending_;  // an event not yet ended by a blank line
};

class ChangeWatcher {
 public:
  static constexpr double kFirstPauseSeconds = 1;
  static constexpr double kLongestPauseSeconds = 30;
  // The service sends a line every 20 s; three missed ones end the stream.
  static constexpr int kStallSeconds = 65;

  // Told the answer of a load of a revision this device did not have.
  using Loaded = std::function<void(const ServiceAnswer& answer)>;

  ChangeWatcher(AccountService& service, platform::Device& device, platform::Logs& logs, std::string accountId,
                Loaded loaded);

  void Frame(double deltaSeconds);
  // The stream is open and the service answered it.
  bool Connected() const { return stream_ && status_ == 200; }
  double PauseLeft() const { return pauseLeft_; }

 private:
  void Open();
  void Lost(const std::string& why);
  void Heard(long long revision);
  void LoadIfBehind();

  AccountService& service_;
  platform::Device& device_;
  platform::Logs& logs_;
  std::string accountId_;
  Loaded loaded_;
  std::unique_ptr<platform::HttpStream> stream_;
  RevisionEvents events_;
  int status_ = 0;
  bool heardOnce_ = false;  // on this stream
  double pauseLeft_ = 0;
  double nextPause_ = kFirstPauseSeconds;
  bool reachable_ = true;
  long long newestHeard_ = -1;
  long long asked_ = -1;  // the newest revision a load was started for
  std::unique_ptr<platform::HttpExchange> load_;
  bool gaveUp_ = false;  // the service refused the stream for good (no such account)
};

}  // namespace kerrow
