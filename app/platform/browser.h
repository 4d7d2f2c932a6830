#pragma once
// The system browser. Called on the UI thread.

#include <string_view>

namespace kerrow::platform {

class Browser {
 public:
  virtual ~Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Opens `address` exactly as given (nothing is percent-encoded on the
  // way); false when no browser took it (the failure is logged).
  virtual bool OpenAddress(std::string_view address) = 0;

 protected:
  Browser() = default;
};

}  // namespace kerrow::platform
