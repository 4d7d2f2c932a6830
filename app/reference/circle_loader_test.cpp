/*
 * Drives CircleLoaderState through scripted frames and checks its timer, fill and open flag. Step
 * plays one frame in the order the state needs, and the tests chain such steps into whole holds,
 * early releases and repeated presses. The expected numbers follow from the fill lagging one frame
 * and from a press starting the timer only for the next frame.
 */
#include "reference/circle_loader.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

// One frame: the frame step, then the pointer step if the pointer is over.
struct Input {
  bool over = false, pressed = false, released = false;
};

// CircleLoader::Frame keeps the same order. Turned round, the time of the press's own frame would
// already count towards the hold.
void Step(CircleLoaderState& circle, double dt, Input in) {
  circle.Frame(dt, in.released);
  if (in.over) circle.PointerOver(in.pressed);
}

TEST(CircleLoaderTest, AHeldPressOpensAfterTheTimeWithTheFillOneFrameBehind) {
  CircleLoaderState circle(2);
  Step(circle, 0.5, {.over = true, .pressed = true});
  EXPECT_TRUE(circle.startTimer);
  EXPECT_EQ(circle.timer, 0) << "the press is seen after this frame's time";
  Step(circle, 0.5, {.over = true});
  EXPECT_FLOAT_EQ(circle.Fill(), 0) << "the fill shows the timer before this frame";
  EXPECT_DOUBLE_EQ(circle.timer, 0.5);
  Step(circle, 0.5, {.over = true});
  EXPECT_FLOAT_EQ(circle.Fill(), 0.25f);
  Step(circle, 0.5, {.over = true});
  EXPECT_FLOAT_EQ(circle.Fill(), 0.5f);
  EXPECT_FALSE(circle.IsOpened);
  // The fourth counted half second brings the timer to 2 and opens the circle, while the fill
  // still shows 1.5 / 2. So the fill need not reach 1 before the opening.
  Step(circle, 0.5, {.over = true});
  EXPECT_FLOAT_EQ(circle.Fill(), 0.75f);
  EXPECT_TRUE(circle.IsOpened);
  EXPECT_FALSE(circle.startTimer);
  EXPECT_EQ(circle.timer, 0);
  Step(circle, 0.5, {.over = true});
  EXPECT_FLOAT_EQ(circle.Fill(), 0) << "open, the fill is empty again";
  EXPECT_TRUE(circle.IsOpened);
}

TEST(CircleLoaderTest, AnEarlyReleaseAnywhereEmptiesIt) {
  CircleLoaderState circle(2);
  Step(circle, 0.1, {.over = true, .pressed = true});
  Step(circle, 1.0, {.over = true});
  Step(circle, 0.5, {.over = false, .released = true});
  EXPECT_FALSE(circle.startTimer);
  EXPECT_EQ(circle.timer, 0);
  EXPECT_FALSE(circle.IsOpened);
  // The release frame had already set the fill to 1.0 / 2 before it cleared the timer, so the
  // empty fill shows one frame later.
  Step(circle, 0.5, {});
  EXPECT_FLOAT_EQ(circle.Fill(), 0);
}

TEST(CircleLoaderTest, SlidingOffWhileHeldKeepsCounting) {
  CircleLoaderState circle(1);
  Step(circle, 0.1, {.over = true, .pressed = true});
  Step(circle, 0.6, {.over = false});
  // The press frame adds nothing, so the two frames off the circle make 1.2 seconds, past the 1
  // needed.
  Step(circle, 0.6, {.over = false});
  EXPECT_TRUE(circle.IsOpened);
}

TEST(CircleLoaderTest, APressOnAnOpenCircleStartsTheNextHold) {
  CircleLoaderState circle(1);
  circle.IsOpened = true;
  Step(circle, 0.1, {.over = false, .released = true});
  Step(circle, 0.1, {.over = true});
  EXPECT_TRUE(circle.IsOpened) << "without a press it stays open";
  Step(circle, 0.1, {.over = true, .pressed = true});
  EXPECT_FALSE(circle.IsOpened);
  EXPECT_TRUE(circle.startTimer) << "the press holds at once";
}

TEST(CircleLoaderTest, EveryHoldOpensItAgain) {
  CircleLoaderState circle(1);
  for (int hold = 0; hold < 3; ++hold) {
    SCOPED_TRACE(hold);
    // The pointer stays over the circle between the holds, as on the reset button.
    Step(circle, 0.1, {.over = true, .pressed = true});
    Step(circle, 0.6, {.over = true});
    EXPECT_FALSE(circle.IsOpened);
    // The timer goes from 0.6 to 1.2 here; the flag still set by the hold before was cleared by
    // the new press.
    Step(circle, 0.6, {.over = true});
    EXPECT_TRUE(circle.IsOpened) << "opened by this hold";
    Step(circle, 0.1, {.over = true, .released = true});
    Step(circle, 0.1, {.over = true});
  }
}

}  // namespace
}  // namespace kerrow
