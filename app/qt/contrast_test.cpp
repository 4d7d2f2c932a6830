// Text contrast as the player sees it: every visible label's text colour
// against the pixels drawn behind it (the label hidden for a moment), on
// the screens the app shows. WCAG AA: 4.5:1 for body text, 3:1 for large
// text (24 px and up, or 18.7 px and up in bold). In every language, since
// the texts' lengths, wrapping and faces differ; prints the table and keeps
// it beside the screenshots (contrast_<LANG>.txt).

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "progress/aws_resources_controller.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

// Turns one sRGB channel from 0 to 1 into linear light, with a straight line near black and a
// power curve above it: 0.5 gives about 0.214.
double Channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The weights add up to 1, so black has luminance 0 and white 1.
double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}
// Sorting the two luminances makes the order of the arguments irrelevant and keeps the ratio at 1
// or more. Black on white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatioTest, FollowsTheWcagFormula) {
  EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-6);
  EXPECT_NEAR(Contrast(QColor("#767676"), Qt::white), 4.54, 0.01);
  // Pure red has luminance 0.2126, so the ratio is 1.05 / 0.2626, just under 4.
  EXPECT_NEAR(Contrast(QColor("#ff0000"), Qt::white), 4.0, 0.01);
}

class ContrastTest : public UiFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  // One measured text: `label` is the widget's object name, `needed` the 3.0 or 4.5 that `ratio`
  // has to reach.
  struct Row {
    std::string screen, label, colour;
    double ratio, needed;
  };

  // Every visible label with a text on the canvas now.
  void Measure(const std::string& screen) {
    Frames(3);
    QWidget* canvas = windows().CanvasWidget();
    QWidget* exclusive = windows().ExclusiveWindow();
    for (QWidget* widget : Labels()) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (!label || !label->isVisible() || label->text().trimmed().isEmpty() || label->width() < 4) continue;
      // Beneath a window that takes all input lies what the player is not reading.
      if (exclusive && !exclusive->isAncestorOf(label)) continue;
      // Where the letters are, not the whole box.
      QString plain = label->text();
      // Tags are not drawn, so leaving them in would make the measured rectangle too large.
      if (label->textFormat() == Qt::RichText) plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
      int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
      // Measured with the label's own alignment and wrapping, then cut to its contents, since text
      // that runs over is not drawn there.
      QRect letters = label->fontMetrics().boundingRect(label->contentsRect(), flags, plain) & label->contentsRect();
      QRect box(label->mapTo(canvas, letters.topLeft()), letters.size());
      // Whatever lies off the canvas cannot be grabbed, and a label wholly outside is skipped.
      box &= canvas->rect();
      if (box.isEmpty()) continue;
      auto c = windows().TextColour(windows().ElementOf(label));
      QColor text = QColor::fromRgbF(c.r, c.g, c.b, c.a);
      // Hiding keeps the letters themselves out of the grab. The label has to be shown again
      // before the next one is measured, because the visibility test and later grabs depend on it.
      label->setVisible(false);
      QImage behind = canvas->grab(box).toImage();
      label->setVisible(true);
      // The text over each pixel behind it; the worst tenth counts.
      std::vector<double> ratios;
      // Every second pixel in both directions is enough: an image of 100 by 20 gives 500 samples.
      for (int y = 0; y < behind.height(); y += 2) {
        for (int x = 0; x < behind.width(); x += 2) {
          QColor back = behind.pixelColor(x, y);
          // Blends a half-transparent text with what is behind it, as the screen does: black at
          // alpha 0.5 over white is compared as mid grey, not as black.
          QColor over = QColor::fromRgbF(text.redF() * text.alphaF() + back.redF() * (1 - text.alphaF()),
                                         text.greenF() * text.alphaF() + back.greenF() * (1 - text.alphaF()),
                                         text.blueF() * text.alphaF() + back.blueF() * (1 - text.alphaF()));
          ratios.push_back(Contrast(over, back));
        }
      }
      if (ratios.empty()) continue;
      std::sort(ratios.begin(), ratios.end());
      // The ratios rise, so with 500 samples this is index 50, and a few stray pixels do not
      // decide the result. Fewer than ten samples give index 0, the lowest.
      double ratio = ratios[ratios.size() / 10];
      QFontInfo font(label->font());
      double px = font.pixelSize();
      bool large = px >= 24 || (font.bold() && px >= 18.7);
      // name() writes the colour without its alpha, so a translucent text shows up in the table as
      // its opaque colour although the ratio took the alpha into account.
      rows.push_back({screen, label->objectName().toStdString(), text.name().toStdString(), ratio, large ? 3.0 : 4.5});
    }
  }

  void Report(const std::string& language) {
    std::string table;
    auto line = [&](const char* format, auto... values) {
      // snprintf cuts a line that would not fit instead of writing past the buffer.
      char buffer[256];
      std::snprintf(buffer, sizeof buffer, format, values...);
      table += buffer;
    };
    line("%-24s %-28s %-8s %7s %6s\n", "screen", "label", "colour", "ratio", "needs");
    const Row* lowest = nullptr;
    for (const Row& row : rows) {
      line("%-24s %-28s %-8s %7.2f %6.1f%s\n", row.screen.c_str(), row.label.c_str(), row.colour.c_str(), row.ratio,
           row.needed, row.ratio < row.needed ? "  SHORT" : "");
      // Compares each ratio with its own need: 4.6 against 4.5 (1.02) ranks lower than 3.2 against
      // 3.0 (1.07).
      if (!lowest || row.ratio / row.needed < lowest->ratio / lowest->needed) lowest = &row;
      // EXPECT and not ASSERT, so that one short text does not keep the others out of the table
      // and the file.
      EXPECT_GE(row.ratio, row.needed) << language << ", " << row.screen << ": " << row.label << " in " << row.colour;
    }
    line("%zu texts measured in %s\n", rows.size(), language.c_str());
    if (lowest) {
      line("lowest against its need: %s %s %.2f:1 (needs %.1f:1)\n", lowest->screen.c_str(), lowest->label.c_str(),
           lowest->ratio, lowest->needed);
    }
    std::fputs(table.c_str(), stdout);
    QDir().mkpath(KERROW_SCREENS_DIR);
    QFile file(QStringLiteral(KERROW_SCREENS_DIR "/contrast_%1.txt").arg(QString::fromStdString(language)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(table.c_str());
  }

  std::vector<Row> rows;
};

// Walks through the screens in one test per language. The rows gather in the fixture across both
// runs of the app and are judged together by Report at the end, so a low contrast early on does
// not stop the walk.
TEST_P(ContrastTest, EveryTextStandsOutFromWhatLiesBehindIt) {
  const std::string language = GetParam();
  // The language has to be stored before the app starts.
  SeedText("ln", language);
  StartApp();
  Measure("sign-in");
  Click("ShowRegister");
  Measure("register");
  Click("ShowLogin");
  Click("ShowChangeID");
  Measure("player ID");
  ui().CloseAll();
  Measure("start scene");
  Click("ShowSettingsMenu");
  Measure("settings menu");
  StopApp();

  EnterCase(1, language);
  Measure("intro");
  ui().CloseAll();
  ui().ShowPuzzles();
  Measure("puzzles");
  for (const std::string colour : {"green", "yellow", "blue", "red", "black"}) {
    // A colour without an up button on this screen is passed over instead of failing the click.
    if (Widget(colour + "UpButton")) Click("PuzzleArrowUp " + colour);
  }
  Measure("puzzles, digits set");
  Click("PuzzleArrowUp green");
  Click("SavePuzzle");
  Measure("saved notice");
  ui().CloseAll();
  // Stores an answer directly through the progress controller, without the puzzle screen, before
  // the report is opened.
  app().progress().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
  Click("FinalReportStage1");
  Measure("report");
  Click("FinalReportStage2");
  Measure("report actions");
  ui().CloseAll();
  Click("ShowRecordings");
  Measure("recordings");
  ui().CloseAll();
  Click("ShowCaseFileMenu");
  Click("OpenSolutions");
  Measure("solutions");
  Report(language);
}

INSTANTIATE_TEST_SUITE_P(Languages, ContrastTest, ::testing::Values("EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kerrow::qt
