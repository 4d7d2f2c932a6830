// Fingers on the real Qt layer: touch events from Qt's touch test device,
// never mouse events. Taps on and beside the drawings, the hold-to-open
// circle, a swipe between puzzles, and the touch areas themselves.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointingDevice>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/canvas_view.h"
#include "qt/qt_touch.h"
#include "qt/qt_video.h"
#include "qt/ui_fixture.h"
#include "progress/aws_resources_controller.h"

namespace kerrow::qt {
namespace {

// Compares whole rectangles, so the order of the answers counts too: area i belongs to drawing i.
// In these cases a short side grows to 155: 80 px at 100 gains 75, and 37 of them go before it,
// which gives 63. Between drawings at 0 to 80 and 100 to 180 the border falls at 90, and the
// growth lost there moves to the outer side, so the first area starts at 90 - 155 = -65. The
// middle one of three has no outer side and stays at 100.
TEST(SpreadTouchAreasTest, GrowsSmallDrawingsAndSplitsTheGapsBetweenThem) {
  struct Case {
    const char* what;
    std::vector<QRect> drawn;
    std::vector<QRect> areas;
  };
  const std::vector<Case> cases = {
      {"a large drawing keeps its size", {QRect(0, 0, 400, 200)}, {QRect(0, 0, 400, 200)}},
      {"a small one grows about its middle", {QRect(100, 100, 80, 80)}, {QRect(63, 63, 155, 155)}},
      {"neighbours far apart grow freely",
       {QRect(0, 0, 80, 80), QRect(300, 0, 80, 80)},
       {QRect(-37, -37, 155, 155), QRect(263, -37, 155, 155)}},
      {"neighbours side by side share the gap and grow outwards",
       {QRect(0, 0, 80, 80), QRect(100, 0, 80, 80)},
       {QRect(-65, -37, 155, 155), QRect(90, -37, 155, 155)}},
      {"one above the other share it in height",
       {QRect(0, 0, 300, 80), QRect(0, 100, 300, 80)},
       {QRect(0, -65, 300, 155), QRect(0, 90, 300, 155)}},
      {"an area cut short grows only into free room",
       {QRect(0, 0, 300, 80), QRect(0, 100, 300, 80), QRect(0, 200, 300, 80)},
       {QRect(0, -65, 300, 155), QRect(0, 90, 300, 100), QRect(0, 190, 300, 155)}},
      {"overlapping drawings keep their areas",
       {QRect(0, 0, 80, 80), QRect(40, 0, 80, 80)},
       {QRect(-37, -37, 155, 155), QRect(3, -37, 155, 155)}},
  };
  for (const Case& c : cases) EXPECT_EQ(SpreadTouchAreas(c.drawn), c.areas) << c.what;
}

// Turns canvas points into real touch events for the app that UiFixture runs. The helpers take
// canvas coordinates, the same ones Middle and the touch areas use, and only ViewPoint changes
// them to viewport pixels. Press, MoveTo and Lift each send one event for touch point 0 and then
// run Frames, so the app has reacted before the next line of a test looks at it.
class TouchTest : public UiFixture {
 protected:
  // The static local makes one touch device on first use and shares it between the tests of this
  // program, so it outlives each fixture and must not be deleted by one.
  static QPointingDevice* Finger() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
  }
  QWidget* Canvas() { return windows().CanvasWidget(); }
  QPoint ViewPoint(QPoint canvasPoint) { return runtime_->View().mapFromScene(QPointF(canvasPoint)); }
  // A missing or hidden widget records a failure and yields the canvas origin, so the test runs on
  // and may report follow-up failures; the first one names the widget.
  QPoint Middle(const std::string& name) {
    QWidget* w = Widget(name);
    EXPECT_NE(w, nullptr) << name;
    return w ? w->mapTo(Canvas(), w->rect().center()) : QPoint();
  }
  void Press(QPoint at) {
    // The temporary event sequence is sent when it is destroyed at the end of this statement,
    // which is before Frames runs. Keeping it in a variable would delay the touch past the frame
    // meant to handle it.
    QTest::touchEvent(runtime_->View().viewport(), Finger()).press(0, ViewPoint(at));
    Frames();
  }
  void MoveTo(QPoint at) {
    QTest::touchEvent(runtime_->View().viewport(), Finger()).move(0, ViewPoint(at));
    Frames();
  }
  void Lift(QPoint at) {
    QTest::touchEvent(runtime_->View().viewport(), Finger()).release(0, ViewPoint(at));
    Frames();
  }
  void Tap(QPoint at) {
    Press(at);
    Lift(at);
  }
  void Swipe(QPoint from, QPoint to) {
    Press(from);
    // The finger travels in quarters, so the view sees a drag and not a jump: 400 px across
    // becomes steps of 100. Multiplying before dividing makes the fourth step land exactly on the
    // end point, where Lift follows.
    for (int i = 1; i <= 4; ++i) MoveTo(from + (to - from) * i / 4);
    Lift(to);
  }
  // The up arrow only serves as a way in: AreasOf gets a widget of the window and answers with the
  // areas of the controls around it.
  std::vector<TouchArea> PuzzlesAreas() { return windows().Touch().AreasOf(Widget("greenUpButton")); }
  // The screen with each touch area in blue over its drawing in red.
  void SaveAreas(const std::vector<TouchArea>& areas, const std::string& name) {
    QImage picture = windows().Screenshot();
    {
      // The inner block ends the painter before the image is saved, since a QImage should not be
      // written out while a painter is still active on it.
      QPainter painter(&picture);
      for (const TouchArea& a : areas) {
        painter.fillRect(a.area, QColor(0, 120, 255, 60));
        painter.setPen(QPen(QColor(0, 80, 200), 2));
        // drawRect with a pen outlines one pixel more than the rectangle's width and height, so
        // both outlines are pulled in by one to stay on the edge they show.
        painter.drawRect(a.area.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(QColor(220, 0, 0), 2));
        painter.drawRect(a.drawn.adjusted(0, 0, -1, -1));
      }
    }
    QDir().mkpath(KERROW_SCREENS_DIR);
    EXPECT_TRUE(picture.save(QString::fromStdString(KERROW_SCREENS_DIR "/" + name + ".png")));
  }
};

TEST_F(TouchTest, TapsOnAndBesideTheArrowsStepTheDigit) {
  EnterCase(1);
  ui().ShowPuzzles();
  Frames();
  // An unset digit shows as a single space, not as an empty text; the first step up turns it into
  // 0.
  ASSERT_EQ(LabelText("greenPuzzleTXT"), " ");
  struct Case {
    const char* where;
    QPoint offset;  // from the middle of the up arrow (80 px across)
    std::string after;
  };
  // The rows build on each other and must stay in this order: each hit adds one to the digit the
  // row before left. The drawing reaches 40 px from its middle, so 72 lies 32 px outside it and
  // still counts, while 120 must leave the 3 alone.
  const std::vector<Case> taps = {
      {"on the drawing", {0, 0}, "0"},
      {"beside it, left", {-72, 0}, "1"},
      {"beside it, above", {0, -72}, "2"},
      {"beside it, right and below", {70, 10}, "3"},
      {"past its touch area", {0, -120}, "3"},
  };
  QPoint up = Middle("greenUpButton");
  for (const Case& tap : taps) {
    Tap(up + tap.offset);
    EXPECT_EQ(LabelText("greenPuzzleTXT"), tap.after) << tap.where;
  }
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), " ") << "no neighbour took a tap";
  // The down arrow is also tapped beside its drawing, and takes the digit from 3 back to 2.
  Tap(Middle("greenDownButton") + QPoint(0, 70));
  EXPECT_EQ(LabelText("greenPuzzleTXT"), "2");
}

// The boxes of a lead stand closer than a finger: the word is one touch
// area, and the box nearest the finger takes the focus.
TEST_F(TouchTest, ATapOnTheLeadWordFocusesTheBoxNearestTheFinger) {
  EnterCase(1);
  ui().ShowPuzzles();
  Frames();
  std::vector<QWidget*> boxes;
  // Widget finds only widgets that are visible to the canvas, so the count ends at the first index
  // without a shown box, and the boxes are gathered from left to right by index.
  for (int i = 0; Widget("leadBox" + std::to_string(i)); ++i) {
    if (Widget("leadBox" + std::to_string(i))->isVisibleTo(Canvas())) boxes.push_back(Widget("leadBox" + std::to_string(i)));
  }
  // The cases below reach up to boxes[4], so fewer than five boxes must stop the test before they
  // are indexed.
  ASSERT_GE(boxes.size(), 5u);
  auto middle = [&](std::size_t i) { return boxes[i]->mapTo(Canvas(), boxes[i]->rect().center()); };
  // The distance from one box's middle to the next. Half of it past box 3 is the point between
  // boxes 3 and 4, and 3 px to either side of that decides which of the two is nearer.
  int pitch = middle(1).x() - middle(0).x();
  struct Case {
    const char* where;
    QPoint at;
    QWidget* focused;
  };
  const std::vector<Case> taps = {
      {"on a box", middle(2), boxes[2]},
      {"below a box", middle(3) + QPoint(0, 60), boxes[3]},
      {"above a box", middle(1) - QPoint(0, 65), boxes[1]},
      {"in a gap, nearer the right box", middle(3) + QPoint(pitch / 2 + 3, 0), boxes[4]},
      {"in a gap, nearer the left box", middle(3) + QPoint(pitch / 2 - 3, 0), boxes[3]},
      {"below the last box", middle(boxes.size() - 1) + QPoint(30, 60), boxes.back()},
  };
  for (const Case& tap : taps) {
    // Taking the focus away first keeps a box from passing on the focus an earlier tap gave it.
    Canvas()->setFocus();
    Tap(tap.at);
    EXPECT_TRUE(tap.focused->hasFocus()) << tap.where;
  }
  // Past the word's touch area nothing is focused.
  Canvas()->setFocus();
  // 60 px below a box still focused it in the cases above; 100 px must be outside the word's area.
  Tap(middle(2) + QPoint(0, 100));
  for (QWidget* box : boxes) EXPECT_FALSE(box->hasFocus());
}

TEST_F(TouchTest, ATapOnTheSoundCaptionSwitchesTheSound) {
  StartApp();
  ui().CloseAll();
  Click("ShowSettingsMenu");
  Frames();
  auto* toggle = qobject_cast<QAbstractButton*>(Widget("soundToggle"));
  ASSERT_NE(toggle, nullptr);
  bool before = toggle->isChecked();
  // Each of the three taps flips the state once, so the expected values alternate: changed, back
  // to the start, changed again. A tap counted twice would show up as no change.
  Tap(Middle("soundCaption"));
  EXPECT_NE(toggle->isChecked(), before) << "on the caption";
  // The point is given in the toggle's own coordinates, from its top left corner, and then mapped
  // to the canvas.
  Tap(toggle->mapTo(Canvas(), QPoint(24, 44)));
  EXPECT_EQ(toggle->isChecked(), before) << "on the box";
  Tap(Middle("soundCaption") + QPoint(0, 70));
  EXPECT_NE(toggle->isChecked(), before) << "below the caption";
}

TEST_F(TouchTest, SwipesMoveAlongTheRingWithoutSaving) {
  EnterCase(1);
  ui().ShowPuzzles();
  Frames();
  auto& gs = app().gameState();
  ASSERT_EQ(gs.GetCurrentPuzzle(), 0);
  // Steps the first puzzle's digit without saving, so that coming back later can show the step was
  // dropped.
  Tap(Middle("greenUpButton"));
  ASSERT_EQ(LabelText("greenPuzzleTXT"), "0");

  QPoint mid = Middle("bluePuzzleTXT");
  Swipe(mid, mid - QPoint(400, 30));
  EXPECT_EQ(gs.GetCurrentPuzzle(), 1) << "leftwards brings the next puzzle";
  Swipe(mid, mid + QPoint(400, 0));
  EXPECT_EQ(gs.GetCurrentPuzzle(), 0);
  EXPECT_EQ(LabelText("greenPuzzleTXT"), " ") << "the step before the move was not saved";
  Swipe(mid, mid + QPoint(400, 0));
  // The puzzles are numbered 0 to 4 here, so one step back from 0 wraps round to 4.
  EXPECT_EQ(gs.GetCurrentPuzzle(), 4) << "previous from the first is the last of the ring";

  // Short, or more down than across: no move.
  Swipe(mid, mid - QPoint(120, 0));
  // This swipe goes 300 px left and 200 px up and must not change the puzzle, whereas 400 px
  // across with 30 px of rise did above.
  Swipe(mid, mid - QPoint(300, 200));
  EXPECT_EQ(gs.GetCurrentPuzzle(), 4);
  // Still exactly one puzzle window: the swipes changed its content and neither closed it nor
  // stacked another on top.
  EXPECT_EQ(OpenKind("Puzzle").size(), 1u);
}

TEST_F(TouchTest, AFingerHoldsTheResetCircleAndLiftingAnywhereEndsIt) {
  EnterCase(2);
  ui().CloseAll();
  Frames();
  auto* bar = qobject_cast<QProgressBar*>(Widget("Loading"));
  ASSERT_NE(bar, nullptr);
  auto questions = [&] { return OpenKind("BadEntry").size(); };
  QPoint circle = Middle("resetHoldCircle");
  // Moves the app's clock by a chosen time in a single frame, so a hold of seconds takes no real
  // waiting.
  auto step = [&](double s) { runtime_->StepFrame(app(), s); };

  Press(circle);
  step(0.5);
  step(0.5);
  step(0.5);
  EXPECT_GT(bar->value(), 0) << "the circle fills under the finger";
  // The circle has to learn of the release although the finger is no longer over it; otherwise the
  // hold would run on in the next steps and open the question.
  Lift(QPoint(1500, 200));  // far from the circle
  step(0.5);
  step(0.5);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(questions(), 0u);

  // Beside the drawing, inside its touch area, held to the end.
  Press(circle + QPoint(0, 40));
  // Five steps make 2.5 s, enough to complete the hold, whereas the 1.5 s above were not. The
  // count of exactly one also shows that holding on past the end does not ask again.
  for (int i = 0; i < 5; ++i) step(0.5);
  EXPECT_EQ(questions(), 1u);
  Lift(circle + QPoint(0, 40));
}

TEST_F(TouchTest, ThePuzzlesWindowsTouchAreasAreLargeAndApart) {
  EnterCase(1);
  ui().ShowPuzzles();
  Frames();
  auto areas = PuzzlesAreas();
  // A lower bound on the number of controls, so the checks in the loop cannot pass merely because
  // few or no areas were found.
  ASSERT_GE(areas.size(), 13u);
  int smallest = 10000;
  std::string smallestName;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const TouchArea& a = areas[i];
    std::string name = a.control->objectName().toStdString();
    EXPECT_TRUE(a.area.contains(a.drawn)) << name;
    // Starting at i + 1 compares each pair once and never an area with itself.
    for (std::size_t j = i + 1; j < areas.size(); ++j) {
      EXPECT_FALSE(a.area.intersects(areas[j].area)) << name << " and " << areas[j].control->objectName().toStdString();
    }
    int side = std::min(a.area.width(), a.area.height());
    if (side < smallest) smallest = side, smallestName = name;
    EXPECT_GE(side, kMinTouchSide) << name;
  }
  std::printf("smallest touch area of the puzzles window: %s, %d canvas px\n", smallestName.c_str(), smallest);

  SaveAreas(areas, "puzzles_touch_areas_en");
}

// What each screen leaves to a finger: no two areas of a screen overlap,
// and each is a finger wide.
TEST_F(TouchTest, NoTwoTouchAreasOverlapOnAnyScreen) {
  // The ASSERT in here leaves only the lambda, so a screen that cannot be found is reported and
  // the remaining screens are still checked. The widget passed in merely picks the window whose
  // areas are listed.
  auto check = [&](const std::string& screen, QWidget* inside) {
    ASSERT_NE(inside, nullptr) << screen;
    auto areas = windows().Touch().AreasOf(inside);
    int smallest = 100000;
    std::string which;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      int side = std::min(areas[i].area.width(), areas[i].area.height());
      if (side < smallest) smallest = side, which = areas[i].control->objectName().toStdString();
      for (std::size_t j = i + 1; j < areas.size(); ++j) {
        EXPECT_FALSE(areas[i].area.intersects(areas[j].area))
            << screen << ": " << areas[i].control->objectName().toStdString() << " and "
            << areas[j].control->objectName().toStdString();
      }
    }
    std::printf("%-16s %2zu controls, smallest touch area %s: %d canvas px\n", screen.c_str(), areas.size(),
                which.c_str(), smallest);
    EXPECT_GE(smallest, kMinTouchSide) << screen << ": " << which;
    // Spaces in the screen's name become underscores, so "change id" is saved as
    // touch_areas_change_id.
    std::string file = "touch_areas_" + screen;
    std::replace(file.begin(), file.end(), ' ', '_');
    SaveAreas(areas, file);
  };
  SeedText("ln", "EN");
  StartApp();
  check("sign-in", Widget("loginScreenButton"));
  Click("ShowRegister");
  check("register", Widget("closeScreenButton"));
  Click("ShowLogin");
  Click("ShowChangeID");
  check("change id", Widget("closeScreenButton"));
  Click("ShowEnterIDPopup");
  check("enter id", Widget("confirmMessageButton"));
  Click("CloseBadEntryWindow");
  ui().CloseAll();
  check("start scene", Widget("startGameButton"));
  Click("ShowSettingsMenu");
  check("settings menu", Widget("closeMenuButton"));
  ui().CloseAll();
  ui().ShowNoInternetError(true);
  Frames();
  check("no internet", Widget("playOfflineButton"));
  // EnterCase starts the app anew, so the running one is taken down first, in the order StopApp
  // keeps.
  StopApp();
  EnterCase(1);
  ui().CloseAll();
  check("case menu", Widget("puzzlesMenuButton"));
  Click("ShowCaseFileMenu");
  check("case file menu", Widget("caseFileHeader"));
  ui().CloseAll();
  app().progress().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
  Click("FinalReportStage1");
  check("report", Widget("closeReportButton"));
  Click("FinalReportStage2");
  check("report actions", Widget("closeQuestionButton"));
  ui().CloseAll();
  Click("ShowRecordings");
  check("recordings", Widget("playVideoButton"));
  ui().CloseAll();
  Click("ShowCaseFileMenu");
  Click("OpenSolutions");
  check("solutions", Widget("closeSolutionsButton"));
  ui().CloseAll();
  Click("ShowCaseFileMenu");
  Click("ShowErrataScreen");
  check("errata", Widget("errata1MenuButton"));
  ui().CloseAll();
  Click("ShowCaseFileMenu");
  Click("ShowInstructions puzzles");
  check("instructions", Widget("closeInstructionButton"));
  ui().CloseAll();
  ui().ShowPuzzles();
  Click("PuzzleArrowUp green");
  Click("SavePuzzle");
  // The message is reached through the window that is exclusive at this moment, not through one of
  // its buttons.
  check("message", windows().ExclusiveWindow());
}

// The open mission list draws on the canvas too: each mission a finger tall.
TEST_F(TouchTest, TheOpenMissionListsItemsAreAFingerTall) {
  EnterCase(1);
  ui().CloseAll();
  auto* list = qobject_cast<QComboBox*>(Widget("missionList"));
  ASSERT_NE(list, nullptr);
  // The list has to be open and have had its frames before the rows are measured, because
  // visualRect reports the rows as the view has laid them out.
  list->showPopup();
  Frames();
  QAbstractItemView* view = list->view();
  ASSERT_TRUE(view->isVisible());
  int smallest = 100000;
  for (int row = 0; row < list->count(); ++row) {
    QRect item = view->visualRect(list->model()->index(row, 0));
    // Takes the shorter side over all the rows, so one narrow or low row is enough to fail the
    // test.
    smallest = std::min({smallest, item.width(), item.height()});
  }
  std::printf("open mission list: %d items, smallest %d canvas px\n", list->count(), smallest);
  EXPECT_GE(smallest, kMinTouchSide);
  QDir().mkpath(KERROW_SCREENS_DIR);
  EXPECT_TRUE(view->window()->grab().save(QStringLiteral(KERROW_SCREENS_DIR "/mission_list_open.png")));
  list->hidePopup();
}

// The full-screen player is a window of its own: its controls are measured
// against its height, which the canvas's 1080 rows fill on a phone.
TEST_F(TouchTest, TheFullScreenPlayersControlsAreAFingerWide) {
  StartApp();
  QtMoviePlayer& movies = runtime_->Movies();
  // The test puts no film at this path; it looks only at the player's window and controls, not at
  // playback.
  movies.PlayFullScreen(dataFolder_.filePath("none.mp4").toStdString());
  Frames();
  QWidget* window = movies.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_GT(window->height(), 0);
  // Converts window pixels to canvas rows so the same minimum applies: in a window 540 px high the
  // factor is 2, and a control of 80 px counts as 160.
  double canvasPerPixel = 1080.0 / window->height();
  int smallest = 100000;
  std::string which;
  for (const char* name : {"playPause", "position", "volume", "captions", "closePlayer"}) {
    QWidget* control = window->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    // All five controls must exist, but one that is hidden at the moment is not measured.
    if (!control->isVisible()) continue;
    EXPECT_TRUE(window->rect().contains(control->geometry())) << name << " stays on screen";
    // The cast drops the fraction, so a control just under the minimum is never rounded up to it.
    int side = static_cast<int>(std::min(control->width(), control->height()) * canvasPerPixel);
    if (side < smallest) smallest = side, which = name;
  }
  std::printf("full-screen player %dx%d: smallest control %s, %d canvas px\n", window->width(), window->height(),
              which.c_str(), smallest);
  EXPECT_GE(smallest, kMinTouchSide) << which;
  QDir().mkpath(KERROW_SCREENS_DIR);
  EXPECT_TRUE(window->grab().save(QStringLiteral(KERROW_SCREENS_DIR "/full_screen_player_controls.png")));
  movies.Close();
  Frames();
}

}  // namespace
}  // namespace kerrow::qt
