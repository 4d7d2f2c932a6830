#pragma once
// A behaviour attached to an element of a window or scene. It lives as
// long as its element; the scene drops it when the element is gone.

#include <string>

#include "platform/window_layer.h"

namespace kerrow {

class Behaviour {
 public:
  Behaviour(std::string name, platform::Element element) : name_(std::move(name)), element_(element) {}
  virtual ~Behaviour() = default;
  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;

  const std::string& Name() const { return name_; }
  platform::Element ElementId() const { return element_; }
  virtual void Start() {}
  virtual void Frame(double /*deltaSeconds*/) {}

 private:
  std::string name_;
  platform::Element element_;
};

// The input field through which handlers read a typed code or ID.
class InputVideo : public Behaviour {
 public:
  InputVideo(platform::Element element, platform::WindowLayer& windows)
      : Behaviour("InputVideo", element), windows_(windows) {}
  // The field's text exactly as typed.
  std::string GetInput() const;

 private:
  platform::WindowLayer& windows_;
};

}  // namespace kerrow
