#pragma once
// A browser that keeps the addresses it is asked to open instead of
// opening them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/browser.h"

namespace kerrow::platform {

class TestBrowser : public Browser {
 public:
  bool OpenAddress(std::string_view address) override {
    addresses.emplace_back(address);
    return opens;
  }
  std::vector<std::string> addresses;
  bool opens = true;  // false: as on a machine where no browser takes it
};

}  // namespace kerrow::platform
