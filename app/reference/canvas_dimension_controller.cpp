#include "reference/canvas_dimension_controller.h"

#include <cmath>

namespace kerrow {

double WideScreenShift(double width, double height) {
  if (height <= 0) return 0;
  double scale = height / 1080;
  double margin = (width - 1920 * scale) * 0.5;
  if (margin <= 0) return 0;
  return margin * CanvasDimensionController::kUnitsPerCanvasPixel / scale;
}

void CanvasDimensionController::SetDimensionToCanvas() {
  auto screen = windows_.ScreenSize();
  double shift = WideScreenShift(screen.width, screen.height);
  // The canvas is as many pixels wider than 1920 as the margins: a shift
  // in scene units is that many canvas pixels times 160.
  auto pixels = static_cast<int>(std::lround(shift / kUnitsPerCanvasPixel));
  int delta = pixels - appliedPixels_;
  if (delta == 0) return;
  appliedPixels_ = pixels;
  const std::string name = windows_.NameOf(ElementId());
  auto d = static_cast<float>(delta);
  if (name == "Scroll View") {
    auto size = windows_.SizeOf(ElementId());
    windows_.MoveBy(ElementId(), -d, 0);
    windows_.Resize(ElementId(), {size.width + 2 * d, size.height});
    return;
  }
  bool right = name == "RightButtons" || name == "SettingsButton";
  windows_.MoveBy(ElementId(), right ? d : -d, 0);
}

}  // namespace kerrow
