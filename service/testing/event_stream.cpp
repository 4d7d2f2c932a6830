/*
 * Speaks HTTP to a loopback port over a blocking socket and turns the answer into separate events.
 * Bytes move one way: Fill receives into raw_, Unframe moves whole chunks from there to events_,
 * and Next cuts events off the front at a blank line. Open has to come first, since it connects
 * and takes the head off raw_ before unframing may start. Each wait becomes a fixed deadline that
 * the repeated reads share, so a slow trickle of bytes cannot stretch it.
 */
#include "testing/event_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace kerrow::testing {

EventStream::~EventStream() { Close(); }

void EventStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool EventStream::Open(unsigned short port, const std::string& accountId, const std::string& extraHeaders,
                       std::chrono::milliseconds wait) {
  // Dropping the old socket and its buffers lets one object be opened again without leftovers of
  // the earlier answer.
  Close();
  status_ = 0;
  ended_ = headDone_ = false;
  head_.clear();
  raw_.clear();
  events_.clear();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  std::string body = "{\"id\":\"" + accountId + "\"}";
  std::string request = "POST /prod/watchuser HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n"
                        "Content-Type: application/json\r\n" + extraHeaders +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // MSG_NOSIGNAL turns a connection closed by the peer into a failed send instead of a SIGPIPE
  // that would end the test process. A partial send counts as failure.
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  auto until = std::chrono::steady_clock::now() + wait;
  while (raw_.find("\r\n\r\n") == std::string::npos) {
    if (!Fill(until)) return false;
  }
  auto end = raw_.find("\r\n\r\n");
  head_ = raw_.substr(0, end);
  raw_.erase(0, end + 4);
  // In "HTTP/1.1 200 OK" the code starts at index 9, and atoi stops at the space after it.
  status_ = head_.size() > 12 ? std::atoi(head_.c_str() + 9) : 0;
  headDone_ = true;
  if (head_.find("chunked") != std::string::npos) Unframe();
  else events_ = std::exchange(raw_, std::string());  // an error answer: its body as it is
  return status_ > 0;
}

bool EventStream::Fill(std::chrono::steady_clock::time_point until) {
  if (fd_ < 0 || ended_) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // Leaving here also keeps a negative time-out from poll, which would take it as waiting without
  // end.
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[4096];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  raw_.append(chunk, static_cast<std::size_t>(n));
  // Until the head is complete the bytes stay in raw_, where Open searches for the blank line.
  if (headDone_) Unframe();
  return true;
}

// Whole chunks ("size\r\ndata\r\n") become events text.
void EventStream::Unframe() {
  for (;;) {
    auto line = raw_.find("\r\n");
    if (line == std::string::npos) break;
    std::size_t size = std::strtoul(raw_.substr(0, line).c_str(), nullptr, 16);
    if (raw_.size() < line + 2 + size + 2) break;
    events_ += raw_.substr(line + 2, size);
    raw_.erase(0, line + 2 + size + 2);
    if (size == 0) ended_ = true;
  }
}

std::optional<std::string> EventStream::Next(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto end = events_.find("\n\n");
    if (end != std::string::npos) {
      std::string event = events_.substr(0, end);
      events_.erase(0, end + 2);
      return event;
    }
    if (!Fill(until)) return std::nullopt;
  }
}

std::optional<long long> EventStream::NextRevision(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Even with no time left, Next still hands out an event that is already buffered.
    auto event = Next(left.count() > 0 ? left : std::chrono::milliseconds(0));
    if (!event) return std::nullopt;
    // The searched text is 11 characters long, so the number starts at at + 11.
    auto at = event->find("\"revision\":");
    if (event->starts_with("event: revision") && at != std::string::npos)
      return std::atoll(event->c_str() + at + 11);
  }
}

bool EventStream::EndsWithin(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  while (!ended_) {
    // Fill returns false both for a time-out and for the end of the stream; ended_ tells them
    // apart.
    if (!Fill(until) && !ended_) return false;
  }
  return true;
}

}  // namespace kerrow::testing
