#pragma once
// Moves a side element of a screen outward on a screen wider than 16:9, by
// the margin beyond a 1920x1080 layout scaled to the screen's height, when
// it starts and again whenever the window changes size (a resized desktop
// window, a folded phone, a split screen). "RightButtons" and
// "SettingsButton" go right, every other element left; a "Scroll View"
// widens instead and keeps its middle.

#include "case/behaviour.h"
#include "platform/window_layer.h"

namespace kerrow {

// The shift of a screen `width` x `height` pixels in scene units, where one
// canvas pixel is 0.00625 (1/160); 0 for 16:9 or narrower.
double WideScreenShift(double width, double height);

class CanvasDimensionController : public Behaviour {
 public:
  static constexpr double kUnitsPerCanvasPixel = 0.00625;

  CanvasDimensionController(platform::Element element, platform::WindowLayer& windows)
      : Behaviour("CanvasDimensionController", element), windows_(windows) {}
  void Start() override { SetDimensionToCanvas(); }
  // Follows a change of the window's size since the last fit.
  void Frame(double /*deltaSeconds*/) override { SetDimensionToCanvas(); }
  // Puts the element at the margin of the current size; moves it only by
  // what differs from the margin it was last put at.
  void SetDimensionToCanvas();

 private:
  platform::WindowLayer& windows_;
  int appliedPixels_ = 0;
};

}  // namespace kerrow
