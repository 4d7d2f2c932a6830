#pragma once
// The system browser through QDesktopServices.

#include "platform/browser.h"
#include "platform/logs.h"

namespace kerrow::qt {

class QtBrowser : public platform::Browser {
 public:
  explicit QtBrowser(platform::Logs& logs) : logs_(logs) {}
  bool OpenAddress(std::string_view address) override;

 private:
  platform::Logs& logs_;
};

}  // namespace kerrow::qt
