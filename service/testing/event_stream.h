#pragma once
// A client of the change stream for tests and benchmarks: a plain socket
// to 127.0.0.1:port, the request written by hand, the answer read as it
// comes (chunk framing and all), events taken one at a time.

#include <chrono>
#include <optional>
#include <string>

namespace kerrow::testing {

class EventStream {
 public:
  EventStream() = default;
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Connects and asks for the stream of `accountId`; true once the answer's
  // header came (its status in status()). `extraHeaders` are whole lines.
  bool Open(unsigned short port, const std::string& accountId, const std::string& extraHeaders = {},
            std::chrono::milliseconds wait = std::chrono::seconds(10));
  int status() const { return status_; }
  const std::string& head() const { return head_; }

  // The next event or heartbeat ("event: …\ndata: …" without the blank
  // line); none after `wait` or when the stream ended.
  std::optional<std::string> Next(std::chrono::milliseconds wait);
  // The revision of the next revision event, skipping heartbeats.
  std::optional<long long> NextRevision(std::chrono::milliseconds wait);
  // Whether the server ended the stream (read within `wait`).
  bool EndsWithin(std::chrono::milliseconds wait);
  void Close();
  int fd() const { return fd_; }

 private:
  bool Fill(std::chrono::steady_clock::time_point until);
  void Unframe();
  bool headDone_ = false;
  int fd_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string head_;
  std::string raw_;     // body bytes with chunk framing
  std::string events_;  // unframed
};

}  // namespace kerrow::testing
