#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace kerrow::http {

// One JSON line per answered request. Never given bodies, queries or
// headers, so no password, token or record reaches it. Safe from any thread.
class AccessLog {
 public:
  // `target`: "-" for stdout, "off" for nothing, else a file to append to.
  // False and *error when the file cannot be opened.
  bool Open(const std::string& target, std::string* error);
  ~AccessLog();

  void Write(std::string_view client, std::string_view method, std::string_view path,
             unsigned status, std::size_t bytesIn, double seconds);

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

// Log lines (JSON) to stderr.
void LogError(std::string_view what);
void LogInfo(std::string_view what);

}  // namespace kerrow::http
