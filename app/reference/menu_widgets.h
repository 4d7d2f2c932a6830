#pragma once
// The pointer-driven menu widgets: the hover look of menu and erratum
// buttons and the hold-to-open circle on the window layer.

#include <functional>
#include <string>

#include "case/behaviour.h"
#include "platform/device.h"
#include "platform/window_layer.h"
#include "reference/circle_loader.h"

namespace kerrow {

inline constexpr platform::WindowLayer::Colour kHoverGrey{0.7358491f, 0.7358491f, 0.7358491f, 1};

// Over a menu button: the pointer picture, its image and text light grey
// (a "reset" text red); on leaving: the image white, the text's colour
// from before the hover.
class MenuButtons : public Behaviour {
 public:
  MenuButtons(platform::Element element, platform::WindowLayer& windows);
  void Frame(double deltaSeconds) override;

  platform::Element text = platform::kNoElement;
  platform::Element button = platform::kNoElement;
  platform::WindowLayer::Colour color;
  bool mouseOver = false;
  std::string cursorTexture;  // content path; the template's "cursorTexture"
  float hotSpotX = 0, hotSpotY = 0;  // the template's "hotSpot", "x,y"

 private:
  void Find();
  void Hover();
  void Leave();
  platform::WindowLayer& windows_;
};

// An erratum button's label: light grey under the pointer, dark grey after.
class ErrataButtons : public Behaviour {
 public:
  static constexpr platform::WindowLayer::Colour kOver{0.735849f, 0.735849f, 0.735849f, 1};
  static constexpr platform::WindowLayer::Colour kLeft{0.1960784f, 0.1960784f, 0.1960784f, 1};

  ErrataButtons(platform::Element element, platform::WindowLayer& windows)
      : Behaviour("ErrataButtons", element), windows_(windows) {}
  void Frame(double deltaSeconds) override;

 private:
  platform::WindowLayer& windows_;
  bool over_ = false;
};

// The hold-to-open circle on its element: the fill goes to the element's
// child "Loading" (else its first image). When it opens, the element's
// "onOpen" binding runs, if it has one.
class CircleLoader : public Behaviour {
 public:
  using Dispatch = std::function<void(platform::Element, const std::string& binding)>;
  // `input` is the running frame's input; it outlives the circle.
  CircleLoader(platform::Element element, platform::WindowLayer& windows, const platform::FrameInput& input,
               Dispatch dispatch);
  void Frame(double deltaSeconds) override;
  void CloseCircle() { windows_.Destroy(ElementId()); }
  const CircleLoaderState& State() const { return state_; }

 private:
  platform::WindowLayer& windows_;
  const platform::FrameInput& input_;
  Dispatch dispatch_;
  CircleLoaderState state_;
  platform::Element loading_ = platform::kNoElement;
};

}  // namespace kerrow
