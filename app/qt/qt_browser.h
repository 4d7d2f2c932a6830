#pragma once
// The system browser through QDesktopServices.

#include <QUrl>

#include "platform/browser.h"
#include "platform/logs.h"

namespace kerrow::qt {

class QtBrowser : public platform::Browser {
 public:
  explicit QtBrowser(platform::Logs& logs) : logs_(logs) {}
  bool OpenAddress(std::string_view address) override;
  // The address as it goes to the system: read in its encoded form, so
  // nothing valid in it is encoded again. Invalid for a malformed one.
  static QUrl UrlFor(std::string_view address);

 private:
  platform::Logs& logs_;
};

}  // namespace kerrow::qt
