// Large text on the real Qt layer: the settings menu's text size, kept
// across runs, fonts of every window at the chosen share, reading texts
// that scroll, captions that stay inside their boxes.

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "progress/aws_resources_controller.h"
#include "qt/text_size.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

class TextSizeTest : public UiFixture {
 protected:
  double PointSize(const std::string& name) {
    QWidget* w = Widget(name);
    return w ? w->font().pointSizeF() : -1;
  }
  void OpenMenu() {
    Click("ShowSettingsMenu");
    Frames();
  }
};

TEST_F(TextSizeTest, TheMenuStepsTheSizeAndTheNextRunKeepsIt) {
  SeedText("ln", "EN");
  StartApp();
  OpenMenu();
  double design = PointSize("accountButton");
  double field = PointSize("PasswordInputField");
  ASSERT_GT(design, 0);
  EXPECT_EQ(LabelText("textSizeValue"), "100\u00A0%");
  struct Step {
    std::string shown;
    double share;
  };
  for (const Step& step : std::vector<Step>{{"125\u00A0%", 1.25}, {"150\u00A0%", 1.5}, {"100\u00A0%", 1.0}, {"125\u00A0%", 1.25}}) {
    Click("ChangeTextSize");
    EXPECT_EQ(LabelText("textSizeValue"), step.shown);
    EXPECT_NEAR(PointSize("accountButton"), design * step.share, 0.01) << step.shown;
  }
  EXPECT_NEAR(PointSize("PasswordInputField"), field * 1.25, 0.01) << "the sign-in screen beneath follows too";
  EXPECT_EQ(ReopenedPrefs().GetInt("textSize"), 125);

  StopApp();
  StartApp();
  OpenMenu();
  EXPECT_EQ(LabelText("textSizeValue"), "125\u00A0%");
  EXPECT_NEAR(PointSize("accountButton"), design * 1.25, 0.01);
}

TEST_F(TextSizeTest, AtTheLargestSizeCaptionsStayInsideAndReadingTextsScroll) {
  for (const std::string language : {"EN", "DE", "RU"}) {
    SeedInt("textSize", 150);
    EnterCase(1, language);
    ui().CloseAll();
    ui().ShowPuzzles();
    Frames();
    Screenshot("puzzles_150_" + language);
    app().progress().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
    ui().CloseAll();
    Click("FinalReportStage1");
    Frames();
    Screenshot("report_150_" + language);
    ui().CloseAll();
    Click("ShowCaseFileMenu");
    Click("ShowIntro");
    Frames();
    // The briefing grew past its box: it scrolls there.
    QWidget* text = nullptr;
    for (QWidget* label : Labels()) {
      if (label->objectName().startsWith("introText")) text = label;
    }
    ASSERT_NE(text, nullptr) << language;
    auto* area = qobject_cast<QScrollArea*>(text->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << "a reading text scrolls in its box";
    EXPECT_TRUE(static_cast<QLabel*>(text)->wordWrap());
    Screenshot("intro_150_" + language);
    // No caption of the scene wider than its box.
    for (QWidget* widget : Labels()) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (!label) continue;
      if (label->property("readingText").toBool() || label->text().isEmpty() || !label->isVisible()) continue;
      if (label->textFormat() == Qt::RichText || label->wordWrap()) continue;
      double width = QFontMetricsF(label->font()).horizontalAdvance(label->text());
      EXPECT_LE(width, label->contentsRect().width() + 1) << language << " " << label->objectName().toStdString();
    }
    StopApp();
  }
  // The account signed in above has no service behind it: the start-up
  // load's failure is let in and closed, so that it covers no picture.
  auto startWithoutService = [&] {
    StartApp();
    WaitUntil([&] { return !OpenKind("BadEntry").empty(); }, 3);
    ui().CloseAll();
  };
  SeedInt("textSize", 150);
  SeedText("ln", "DE");
  startWithoutService();
  OpenMenu();
  Screenshot("settings_menu_150_DE");
  StopApp();
  for (const std::string language : {"EN", "RU"}) {
    SeedText("ln", language);
    startWithoutService();
    OpenMenu();
    Screenshot("settings_menu_150_" + language);
    StopApp();
  }
}

// A small or 4:3 window shows the canvas small: reading texts keep a size
// the eye can read there, captions and headings keep their design.
TEST_F(TextSizeTest, ReadingTextsStayLegibleInASmallWindow) {
  EnterCase(1);
  ui().CloseAll();
  Click("ShowCaseFileMenu");
  Click("ShowIntro");
  Frames();
  auto* text = qobject_cast<QLabel*>(Widget("introText1"));
  ASSERT_NE(text, nullptr);
  const double design = text->property("kerrowDesignPointSize").toDouble();
  const double heading = PointSize("introTitle1");
  const struct {
    int width, height;
    bool raised;
  } cases[] = {{1920, 1080, false}, {1024, 768, true}, {960, 540, true}, {2400, 1080, false}, {1280, 720, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    runtime_->View().resize(c.width, c.height);
    Frames(2);
    const double scale = runtime_->View().transform().m11();
    const double onScreen = QFontInfo(text->font()).pixelSize() * scale;
    EXPECT_GE(onScreen, kLegiblePixels - 0.75);
    if (c.raised) EXPECT_GT(text->font().pointSizeF(), design);
    else EXPECT_DOUBLE_EQ(text->font().pointSizeF(), design) << "a large window keeps the design";
    EXPECT_LE(text->font().pointSizeF(), design * 1.5);
    EXPECT_DOUBLE_EQ(PointSize("introTitle1"), heading) << "a heading is no reading text";
    QDir().mkpath(KERROW_SCREENS_DIR);
    EXPECT_TRUE(runtime_->View().grab().save(
        QStringLiteral(KERROW_SCREENS_DIR "/intro_window_%1x%2.png").arg(c.width).arg(c.height)));
  }
}

// The question of the question stage is read at length too: in a 4:3 or a
// small window it keeps the reading size, and its box holds it there
// without scrolling, in the Latin and the Cyrillic templates.
TEST_F(TextSizeTest, TheQuestionStageStaysLegibleInASmallWindow) {
  const struct {
    int width, height;
  } sizes[] = {{1024, 768}, {960, 540}, {1920, 1080}};
  for (const std::string language : {"EN", "DE", "RU"}) {
    for (int mission = 1; mission <= 4; ++mission) {
      SCOPED_TRACE(language + " mission " + std::to_string(mission));
      EnterCase(mission, language);
      if (mission > 1) app().progress().userSettings->missionFinished = Map{std::to_string(mission - 1)};
      ui().CloseAll();
      Click("FinalReportStage1");  // nothing solved: the question stage at once
      Frames();
      auto* question = qobject_cast<QLabel*>(Widget("summary"));
      ASSERT_NE(question, nullptr);
      ASSERT_FALSE(question->text().isEmpty());
      auto* area = qobject_cast<QScrollArea*>(question->parentWidget()->parentWidget());
      ASSERT_NE(area, nullptr) << "the question scrolls in its box where it must";
      for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        runtime_->View().resize(size.width, size.height);
        Frames(2);
        const double scale = runtime_->View().transform().m11();
        EXPECT_GE(QFontInfo(question->font()).pixelSize() * scale, kLegiblePixels - 0.75);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the box holds the question at the reading size";
        if (mission == 1 || mission == 4) {
          QDir().mkpath(KERROW_SCREENS_DIR);
          EXPECT_TRUE(runtime_->View().grab().save(QStringLiteral(KERROW_SCREENS_DIR "/question_stage_%1_m%2_%3x%4.png")
                                                       .arg(QString::fromStdString(language))
                                                       .arg(mission)
                                                       .arg(size.width)
                                                       .arg(size.height)));
        }
      }
      StopApp();
    }
  }
}

}  // namespace
}  // namespace kerrow::qt
