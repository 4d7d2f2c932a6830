#pragma once
// A device whose reachability and language the test sets. With a `base`
// device it forwards everything else to it, so a test of the real platform
// changes only what it needs (the network the host happens to have).

#include <string>

#include "platform/device.h"

namespace kerrow::platform {

class TestDevice : public Device {
 public:
  // `base` may be null; it must outlive this device.
  explicit TestDevice(Device* base = nullptr) : base_(base) {}

  std::string LanguageName() override {
    if (!languageName.empty() || !base_) return languageName.empty() ? "English" : languageName;
    return base_->LanguageName();
  }
  std::string PlatformName() override { return base_ ? base_->PlatformName() : platformName; }
  void Quit() override {
    ++quits;
    if (base_) base_->Quit();
  }
  void KeepAwake(bool on) override {
    awake = on;
    if (base_) base_->KeepAwake(on);
  }
  bool IsNetworkReachable() override { return reachable; }

  bool reachable = true;
  std::string languageName;  // "" for the base device's, or "English"
  std::string platformName = "Linux";
  int quits = 0;
  bool awake = false;

 private:
  Device* base_;
};

}  // namespace kerrow::platform
