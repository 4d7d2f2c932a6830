/*
 * Checks WideScreenShift on 16:9, narrower, wider and zero-height screens.
 */
#include "reference/canvas_dimension_controller.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(WideScreenShiftTest, MarginBeyondSixteenByNineInSceneUnits) {
  const struct {
    double width, height, shift;
  } cases[] = {
      {1920, 1080, 0}, {1440, 1080, 0}, {2340, 1080, 1.3125}, {2400, 1080, 1.5}, {4800, 2160, 1.5},
      {1080, 1920, 0}, {3840, 2160, 0}, {100, 0, 0},
  };
  // At 4800x2160 the scale is 2, so the margin of 480 pixels is 240 canvas pixels, or 1.5 units.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(WideScreenShift(c.width, c.height), c.shift) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace kerrow
