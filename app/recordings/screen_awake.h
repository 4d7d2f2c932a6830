#pragma once
// The screen stays awake while any download of the scene runs: each one
// keeps a Hold, and when the last hold goes the device may sleep again.
// The ScreenAwake must outlive its holds.

#include <utility>

#include "platform/device.h"

namespace kerrow {

class ScreenAwake {
 public:
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : awake_(std::exchange(other.awake_, nullptr)) {}
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        Release();
        awake_ = std::exchange(other.awake_, nullptr);
      }
      return *this;
    }
    ~Hold() { Release(); }
    explicit operator bool() const { return awake_ != nullptr; }
    void Release() {
      if (awake_) std::exchange(awake_, nullptr)->Let();
    }

   private:
    friend class ScreenAwake;
    explicit Hold(ScreenAwake& awake) : awake_(&awake) {}
    ScreenAwake* awake_ = nullptr;
  };

  explicit ScreenAwake(platform::Device& device) : device_(device) {}
  ScreenAwake(const ScreenAwake&) = delete;
  ScreenAwake& operator=(const ScreenAwake&) = delete;

  [[nodiscard]] Hold Keep() {
    if (holds_++ == 0) device_.KeepAwake(true);
    return Hold(*this);
  }
  int Holds() const { return holds_; }

 private:
  void Let() {
    if (--holds_ == 0) device_.KeepAwake(false);
  }

  platform::Device& device_;
  int holds_ = 0;
};

}  // namespace kerrow
