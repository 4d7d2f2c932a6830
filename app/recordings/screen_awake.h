#pragma once
// The screen stays awake while any download of the scene runs: each holds
// it, and the last one to let go lets the device sleep again.

#include "platform/device.h"

namespace kerrow {

class ScreenAwake {
 public:
  explicit ScreenAwake(platform::Device& device) : device_(device) {}
  void Hold() {
    if (holds_++ == 0) device_.KeepAwake(true);
  }
  void Release() {
    if (holds_ > 0 && --holds_ == 0) device_.KeepAwake(false);
  }

 private:
  platform::Device& device_;
  int holds_ = 0;
};

}  // namespace kerrow
