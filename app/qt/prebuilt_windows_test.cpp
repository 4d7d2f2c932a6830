// Windows built ahead in quiet moments: the next open takes one, and it is
// as fresh as one built at the open; none is ever found by a lookup.

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollBar>

#include "qt/canvas_view.h"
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

TEST_F(PrebuiltWindowsTest, ACopyBuiltBeforeTheTextSizeChangedOpensAtTheNewSize) {
  EnterCase(1);
  Pause(400);  // the question stage is built at 100 %
  windows().SetTextSize(150);
  const int before = windows().PreparedCount();
  Click("FinalReportStage1");
  ASSERT_EQ(windows().PreparedCount(), before - 1) << "the question stage came from a copy";
  QWidget* stage = windows().WidgetOf(windows().FindKind("FinalReport"));
  ASSERT_NE(stage, nullptr);
  int checked = 0;
  for (QLabel* label : stage->findChildren<QLabel*>()) {
    bool known = false;
    double design = label->property("kerrowDesignPointSize").toDouble(&known);
    if (!known || label->property("textShrinks").toBool()) continue;
    EXPECT_NEAR(label->font().pointSizeF(), design * 1.5, 0.01) << label->objectName().toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// What a window shows and says, widget by widget, and its picture.
struct Fingerprint {
  std::vector<std::string> widgets;
  QImage picture;
};

Fingerprint Take(QWidget* root) {
  Fingerprint print;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    QRect at = w->geometry();
    QString line = QStringLiteral("%1 %2 shown=%3 at=%4,%5 %6x%7 enabled=%8 font=%9/%10 spoken=%11 sheet=%12")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                       .arg(w->isVisibleTo(root))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height())
                       .arg(w->isEnabled())
                       .arg(w->font().family())
                       .arg(w->font().pointSizeF())
                       .arg(w->accessibleName(), w->styleSheet());
    if (auto* label = qobject_cast<QLabel*>(w)) line += QStringLiteral(" text=") + label->property("kerrowText").toString() + "|" + label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) line += QStringLiteral(" on=%1").arg(button->isChecked());
    if (auto* bar = qobject_cast<QScrollBar*>(w)) line += QStringLiteral(" value=%1/%2").arg(bar->value()).arg(bar->maximum());
    print.widgets.push_back(line.toStdString());
  }
  return print;
}

// A road through the case screens to the window it ends in.
struct Road {
  const char* name;
  int mission;
  const char* language;
  std::vector<std::string> steps;  // bindings to click; "tick NAME" ticks an action
  const char* kind;                // of the window compared
};

class PreparedRoadTest : public PrebuiltWindowsTest, public ::testing::WithParamInterface<Road> {
 protected:
  void Step(const std::string& step) {
    if (step.starts_with("tick ")) {
      auto* box = qobject_cast<QAbstractButton*>(Widget(step.substr(5)));
      ASSERT_NE(box, nullptr) << step;
      box->click();
      Frames();
    } else {
      Click(step);
    }
  }
  // Walks the road, each window built ahead in a pause or all at their
  // opens, and fingerprints where it ends.
  Fingerprint Walk(bool ahead) {
    const Road& road = GetParam();
    EnterCase(road.mission, road.language);
    // The missions before it are finished: its report is the one open.
    app().progress().userSettings->missionFinished = Map{std::to_string(road.mission - 1)};
    int before = 0;
    for (const std::string& step : road.steps) {
      if (ahead) Pause(400);
      else windows().DropPrepared();
      before = windows().PreparedCount();
      Step(step);
    }
    if (ahead) EXPECT_EQ(windows().PreparedCount(), before - 1) << "the last window came from a copy";
    else EXPECT_EQ(windows().PreparedCount(), 0) << "the last window was built at its open";
    QWidget* window = windows().WidgetOf(windows().FindKind(road.kind));
    EXPECT_NE(window, nullptr) << "no window of kind " << road.kind;
    // A picture first drawn at a new size is scaled from another rendering
    // until its own follows: both runs are compared once it has.
    Pause(400);
    Fingerprint print = window ? Take(window) : Fingerprint{};
    if (window) {
      // As the player sees it, through the view.
      CanvasView& view = runtime_->View();
      QRect area(window->mapTo(windows().CanvasWidget(), QPoint(0, 0)), window->size());
      print.picture = view.viewport()->grab(view.mapFromScene(QRectF(area)).boundingRect()).toImage();
    }
    StopApp();
    return print;
  }
};

TEST_P(PreparedRoadTest, ACopyBuiltAheadOpensAsOneBuiltAtTheOpen) {
  Fingerprint fresh = Walk(false);
  Fingerprint ahead = Walk(true);
  ASSERT_FALSE(fresh.widgets.empty());
  ASSERT_EQ(ahead.widgets.size(), fresh.widgets.size());
  for (std::size_t i = 0; i < fresh.widgets.size(); ++i) EXPECT_EQ(ahead.widgets[i], fresh.widgets[i]);
  if (ahead.picture != fresh.picture) {
    QDir().mkpath(KERROW_SCREENS_DIR);
    const QString base = QStringLiteral(KERROW_SCREENS_DIR "/prepared_%1_").arg(QString::fromLatin1(GetParam().name));
    fresh.picture.save(base + "fresh.png");
    ahead.picture.save(base + "ahead.png");
    QRect differs;
    int count = 0;
    QImage a = ahead.picture.convertToFormat(QImage::Format_ARGB32), f = fresh.picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < std::min(a.height(), f.height()); ++y) {
      for (int x = 0; x < std::min(a.width(), f.width()); ++x) {
        if (a.pixel(x, y) != f.pixel(x, y)) differs |= QRect(x, y, 1, 1), ++count;
      }
    }
    ADD_FAILURE() << "the copy built ahead looks different in " << count << " pixels within " << differs.x() << ","
                  << differs.y() << " " << differs.width() << "x" << differs.height() << "; see " << base.toStdString()
                  << "*.png";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PreparedRoadTest,
    ::testing::Values(Road{"questionStage", 1, "EN", {"FinalReportStage1"}, "FinalReport"},
                      Road{"questionStageCyrillic", 2, "RU", {"FinalReportStage1"}, "FinalReport"},
                      Road{"actionsReport", 4, "EN", {"FinalReportStage1", "tick M4A", "FinalReport"}, "FinalReport"},
                      // The last mission's win screen loses its next-mission button.
                      Road{"winScreenLastMission", 4, "IT", {"FinalReportStage1", "tick M4A", "FinalReport", "ShowWinScreen"}, "FinalReport"},
                      Road{"winScreen", 2, "FR", {"FinalReportStage1", "tick M2A", "tick M2C", "FinalReport", "ShowWinScreen"}, "FinalReport"},
                      Road{"resetQuestion", 1, "PL", {"ResetCampaignQuestion"}, "BadEntry"},
                      Road{"caseFileMenu", 3, "UA", {"ShowCaseFileMenu"}, "CaseFileMenu"}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kerrow::qt
