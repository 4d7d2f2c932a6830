#pragma once
// The device the app runs on: language, platform, lifetime, input and
// reachability. All calls on the UI thread.

#include <string>

namespace kerrow::platform {

class Device {
 public:
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The UI language's name in English ("German", "Portuguese").
  virtual std::string LanguageName() = 0;
  virtual std::string PlatformName() = 0;  // "Android", "Linux", ...
  virtual void Quit() = 0;
  virtual void KeepAwake(bool on) = 0;
  // True when a mobile data or local network connection is up; sends nothing.
  virtual bool IsNetworkReachable() = 0;

 protected:
  Device() = default;
};

// Input state of the current frame, cleared after every frame.
struct FrameInput {
  bool backKeyDown = false;     // went down in this frame
  bool pointerPressed = false;  // primary button held
  bool pointerWentDown = false;  // the primary button was pressed in this frame
  bool pointerWentUp = false;    // and released in this frame, anywhere
  float pointerX = 0, pointerY = 0;
};

}  // namespace kerrow::platform
