/*
 * Writes log lines as JSON objects, one per line. Request lines are built by Write on the caller's
 * thread and queued under mutex_; the thread that Open starts takes the whole queue at once and
 * writes it without holding the lock. LogError and LogInfo bypass the queue and write to stderr
 * directly. Open has to finish before other threads call Write, which reads out_ without the lock.
 */
#include "http/access_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>
#include <nlohmann/json.hpp>

namespace kerrow::http {
namespace {

// Seconds and milliseconds come from one clock reading, so they belong to the same instant: 1.5 s
// after the epoch gives 1970-01-01T00:00:01.500Z.
std::string Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", millis);
  return text;
}

// Client-given text may be any bytes; the log stays valid JSON.
std::string Safe(std::string_view text) {
  // The result already includes its quotes. With the default error handler, dump would throw on
  // invalid UTF-8; `replace` puts U+FFFD there instead.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool AccessLog::Open(const std::string& target, std::string* error) {
  // out_ stays null and no thread starts, so Write returns at once and the destructor has nothing
  // to join.
  if (target == "off") return true;
  if (target == "-" || target.empty()) {
    out_ = stdout;
  } else {
    out_ = std::fopen(target.c_str(), "a");
    if (!out_) {
      *error = "access log " + target + ": " + std::strerror(errno);
      return false;
    }
    owned_ = true;
  }
  writer_ = std::thread([this] { Run(); });
  return true;
}

AccessLog::~AccessLog() {
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, or the writer could miss the wake-up between testing its condition
      // and going to sleep.
      stopping_ = true;
    }
    wake_.notify_one();
    // The writer still drains the queue here, so the file may be closed only after the join.
    writer_.join();
  }
  if (owned_) std::fclose(out_);
}

void AccessLog::Write(std::string_view client, std::string_view method, std::string_view path,
                      unsigned status, std::size_t bytesIn, double seconds) {
  if (!out_) return;
  char tail[96];
  std::snprintf(tail, sizeof tail, ",\"status\":%u,\"bytes_in\":%zu,\"ms\":%.3f}\n", status,
                bytesIn, seconds * 1000);
  std::string line = "{\"time\":\"" + Now() + "\",\"client\":" + Safe(client) +
                     ",\"method\":" + Safe(method) + ",\"path\":" + Safe(path) + tail;
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueuedLines) {
      // Run resets dropped_ with each note, while droppedTotal_ keeps growing and is atomic
      // because Dropped() reads it without the lock.
      ++dropped_;
      ++droppedTotal_;
      return;
    }
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

void AccessLog::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping alone does not end the loop: lines queued before the stop are written first.
    if (queue_.empty() && stopping_) return;
    std::deque<std::string> lines;
    lines.swap(queue_);
    std::uint64_t dropped = std::exchange(dropped_, 0);
    // Output may block for long; holding the lock meanwhile would make callers of Write wait for
    // it.
    lock.unlock();
    if (dropped > 0) {
      std::string note = "{\"time\":\"" + Now() + "\",\"dropped_lines\":" + std::to_string(dropped) + "}\n";
      std::fwrite(note.data(), 1, note.size(), out_);
    }
    for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    lock.lock();
  }
}

namespace {
void Log(const char* level, std::string_view what) {
  std::string line = "{\"time\":\"" + Now() + "\",\"level\":\"" + level +
                     "\",\"message\":" + Safe(what) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

struct Repeats {
  std::mutex mutex;
  std::string last;
  std::chrono::steady_clock::time_point since;
  std::uint64_t count = 0;  // repeats of `last` not written
};
}  // namespace

// `since` is the time of the last written line and repeats do not move it, so a lasting error
// still appears every 10 s. With the same error each second from 0 s, the one at 0 s is written,
// nine are counted, and the one at 10 s writes "(9 more times)" and then itself. The summary waits
// for the next call that gets past the window or brings another text.
void LogError(std::string_view what) {
  static Repeats repeats;
  constexpr auto kWindow = std::chrono::seconds(10);
  auto now = std::chrono::steady_clock::now();
  std::string summary;
  {
    std::lock_guard lock(repeats.mutex);
    if (what == repeats.last && now - repeats.since < kWindow) {
      ++repeats.count;
      return;
    }
    if (repeats.count > 0)
      summary = repeats.last + " (" + std::to_string(repeats.count) + " more times)";
    repeats.last = std::string(what);
    repeats.since = now;
    repeats.count = 0;
  }
  if (!summary.empty()) Log("error", summary);
  Log("error", what);
}

void LogInfo(std::string_view what) { Log("info", what); }

}  // namespace kerrow::http
