#pragma once

#include <string>

#include "mail/mailer.h"

namespace kerrow::mail {

struct SmtpSettings {
  std::string url;       // smtp://host:587 (STARTTLS required) or smtps://host:465
  std::string user;      // empty: no authentication
  std::string password;  // from the environment only
  std::string from;      // envelope and header sender
  long timeoutSeconds = 20;
};

// Sends through an SMTP server with libcurl. On smtp:// the connection
// must be upgraded with STARTTLS; certificates are always verified.
class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings);
  bool Send(const Message& message, std::string* error) override;

 private:
  SmtpSettings settings_;
};

}  // namespace kerrow::mail
