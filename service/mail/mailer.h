#pragma once

#include <string>

namespace kerrow::mail {

struct Message {
  std::string to;
  std::string subject;
  std::string textBody;
};

// Sends e-mail. Safe from any thread. Send returns only after the message
// is handed over (written to disk or accepted by the server); false and
// *error (for the log) otherwise.
class Mailer {
 public:
  Mailer() = default;
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;
  virtual ~Mailer() = default;
  virtual bool Send(const Message& message, std::string* error) = 0;
};

// The RFC 5322 text of `message` from `from`, with a fresh Message-ID and
// the date of now. Header values are stripped of line breaks.
std::string FormatMessage(const Message& message, const std::string& from);

}  // namespace kerrow::mail
