/*
 * Stores a mail by writing it under a hidden temporary name, syncing it and renaming it to its
 * .eml name in the same folder. Whoever picks up .eml files thus does not meet a half-written one.
 */
#include "mail/outbox_mailer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "accounts/secrets.h"

namespace kerrow::mail {

OutboxMailer::OutboxMailer(std::string folder, std::string from)
    : folder_(std::move(folder)), from_(std::move(from)) {}

bool OutboxMailer::Send(const Message& message, std::string* error) {
  std::error_code ec;
  // The result is not looked at: if the folder cannot be made, the open below fails and reports
  // it.
  std::filesystem::create_directories(folder_, ec);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // The random part keeps apart mails written within the same millisecond.
  std::string name = std::to_string(millis) + "-" + accounts::RandomHex(6) + ".eml";
  std::string final = folder_ + "/" + name;
  std::string temporary = folder_ + "/." + name + ".tmp";
  std::string text = FormatMessage(message, from_);
  // Only the owner may read: the file carries a live reset link.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "outbox " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  // Kept because close and unlink may change errno before the message is built.
  int saved = errno;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), final.c_str()) != 0) {
    *error = "outbox " + final + ": " + std::strerror(written ? errno : saved);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kerrow::mail
