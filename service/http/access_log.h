#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>

namespace kerrow::http {

// One JSON line per answered request. Never given bodies, queries or
// headers, so no password, token or record reaches it. Safe from any thread.
// Lines go out from a thread of their own: a reader that stops reading
// (a full pipe, a stalled disk) costs log lines, never an answer. While
// the queue is full, lines are dropped and counted, and the count is
// written once the output moves again.
class AccessLog {
 public:
  static constexpr std::size_t kQueuedLines = 10000;

  // `target`: "-" for stdout, "off" for nothing, else a file to append to.
  // False and *error when the file cannot be opened.
  bool Open(const std::string& target, std::string* error);
  ~AccessLog();

  void Write(std::string_view client, std::string_view method, std::string_view path,
             unsigned status, std::size_t bytesIn, double seconds);
  // Lines dropped so far because the output did not keep up.
  std::uint64_t Dropped() const { return droppedTotal_; }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::uint64_t dropped_ = 0;  // since the last note in the log
  std::atomic<std::uint64_t> droppedTotal_{0};
  bool stopping_ = false;
  std::thread writer_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

// Log lines (JSON) to stderr. An error repeated word for word within 10 s
// is counted rather than written again: an outage of the store would
// otherwise write one line per request.
void LogError(std::string_view what);
void LogInfo(std::string_view what);

}  // namespace kerrow::http
