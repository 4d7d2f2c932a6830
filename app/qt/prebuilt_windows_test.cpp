// Windows built ahead in quiet moments: the next open takes one, and it is
// as fresh as one built at the open; none is ever found by a lookup.

#include <QElapsedTimer>

#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

class PrebuiltWindowsTest : public UiFixture {
 protected:
  // A player's pause: frames for `ms` of real time, the layer left alone.
  void Pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) Frames();
  }
};

TEST_F(PrebuiltWindowsTest, WindowsOpenedAfterAPauseAreFreshAndAlone) {
  EnterCase(1);
  Pause(400);
  Click("ShowPuzzles");
  const std::string blank = LabelText("greenPuzzleTXT");  // nothing entered yet
  Click("PuzzleArrowUp green");
  const std::string pressed = LabelText("greenPuzzleTXT");
  EXPECT_NE(pressed, blank);
  Pause(400);  // the next page is built meanwhile
  Click("NextPuzzle");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), blank) << "a page never shown before";
  Pause(400);
  Click("PreviousPuzzle");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), blank) << "the unsaved digit went with its page";
  Click("PuzzleArrowUp green");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), pressed) << "the arrows of a prepared page work";
  EXPECT_EQ(OpenKind("Puzzles").size(), 1u) << "copies built ahead are found by no lookup";
  Screenshot("puzzles_after_pauses_en");
}

}  // namespace
}  // namespace kerrow::qt
