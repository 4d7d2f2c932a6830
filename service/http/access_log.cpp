#include "http/access_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

namespace kerrow::http {
namespace {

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
  return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool AccessLog::Open(const std::string& target, std::string* error) {
  if (target == "off") return true;
  if (target == "-" || target.empty()) {
    out_ = stdout;
    return true;
  }
  out_ = std::fopen(target.c_str(), "a");
  if (!out_) {
    *error = "access log " + target + ": " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

AccessLog::~AccessLog() {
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
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

namespace {
void Log(const char* level, std::string_view what) {
  std::string line = "{\"time\":\"" + Now() + "\",\"level\":\"" + level +
                     "\",\"message\":" + Safe(what) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

void LogError(std::string_view what) { Log("error", what); }
void LogInfo(std::string_view what) { Log("info", what); }

}  // namespace kerrow::http
