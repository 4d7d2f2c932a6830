#pragma once

#include <string>

#include "mail/mailer.h"

namespace kerrow::mail {

// Writes each message as one .eml file into a folder (for development and
// for a mail relay that picks files up). A file appears whole or not at all.
class OutboxMailer : public Mailer {
 public:
  OutboxMailer(std::string folder, std::string from);
  bool Send(const Message& message, std::string* error) override;

 private:
  std::string folder_;
  std::string from_;
};

}  // namespace kerrow::mail
