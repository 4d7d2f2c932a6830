// Pictures drawn from renderings the size of the screen's pixels look as
// the style sheets that stretched them did, wherever the element lands and
// whatever the scale; a rendering is made once, shared, and let go with
// the last window that shows it.

#include "qt/pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QUiLoader>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "qt/canvas_view.h"
#include "qt/template_test_support.h"

namespace kerrow::qt {
namespace {

// How far apart two pictures are: the mean and the largest difference of
// a colour channel, over every pixel.
struct Distance {
  double mean = 0;
  int largest = 0;
};
// Images of different size count as 255 apart, which fails each limit set in these tests. Two
// empty images would divide zero by zero, and the resulting NaN fails EXPECT_LT too.
Distance Between(const QImage& a, const QImage& b) {
  Distance d;
  if (a.size() != b.size()) return {255, 255};
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int c : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
        sum += std::abs(c);
        d.largest = std::max(d.largest, std::abs(c));
      }
    }
  }
  // The 4.0 stands for the four channels of a pixel. In a 10 by 10 image where one pixel is off by
  // 40 in red alone, the mean is 40 / 400 = 0.1 while the largest stays 40, so a small fault shows
  // in the second number.
  d.mean = sum / (4.0 * a.width() * a.height());
  return d;
}

// Runs the event loop for `ms` of real time. A plain sleep would not do: the timers that render at
// a settled size and drop unused renderings fire only while events are processed.
void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every shipped template with a stretched picture, drawn both ways: the
// sheet resamples one bitmap of the picture, the rendering draws it anew,
// so only the edges of shapes may differ, by a shade.
TEST(PicturesTest, ShippedPanelsLookAsTheirSheetsDrewThem) {
  int adopted = 0;
  for (const QString& name : QDir(QStringLiteral(":/content/templates")).entryList({QStringLiteral("*.ui")})) {
    // Two copies are needed because adoption empties the widget's sheet. Their widgets are paired
    // by index below, which holds only while both lists come from the same template in the same
    // order.
    auto bySheet = LoadShippedTemplate(name);
    auto byPicture = LoadShippedTemplate(name);
    ASSERT_TRUE(bySheet && byPicture) << name.toStdString();
    Pictures pictures;
    QList<QWidget*> sheetWidgets = bySheet->findChildren<QWidget*>();
    QList<QWidget*> pictureWidgets = byPicture->findChildren<QWidget*>();
    ASSERT_EQ(sheetWidgets.size(), pictureWidgets.size());
    for (qsizetype i = 0; i < pictureWidgets.size(); ++i) {
      if (!AdoptStretchedPicture(pictureWidgets[i], pictures)) continue;
      ++adopted;
      SCOPED_TRACE(name.toStdString() + " " + pictureWidgets[i]->objectName().toStdString());
      EXPECT_TRUE(pictureWidgets[i]->styleSheet().isEmpty());
      EXPECT_FALSE(PictureOf(pictureWidgets[i]).isEmpty());
      Distance d = Between(Drawn(*sheetWidgets[i]), Drawn(*pictureWidgets[i]));
      EXPECT_LT(d.mean, 3.0);
      EXPECT_LT(d.largest, 160) << "a shape moved, not just its edge";
    }
  }
  // Without this floor the test would pass with nothing compared, should adoption start to refuse
  // each sheet.
  EXPECT_GE(adopted, 40) << "the panels of the shipped templates";
}

// Drawn in bands on several threads, a picture is the one drawn at once.
TEST(PicturesTest, APictureDrawnInBandsIsThePictureDrawnWhole) {
  for (const char* name : {"case_background.svg", "start_background.svg", "dossier_panel.svg"}) {
    SCOPED_TRACE(name);
    QFile file(QStringLiteral(":/content/sprites/") + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray source = file.readAll();
    QSvgRenderer svg(source);
    // 751 is prime, so bands of whole rows cannot all be equally high, while 1080 rows divide
    // evenly by 2, 3, 4, 5, 6 or 8.
    for (QSize size : {QSize(1920, 1080), QSize(1333, 751)}) {
      QImage whole(size, QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds uninitialised memory, so both images are cleared before anything is
      // blended onto them.
      whole.fill(Qt::transparent);
      {
        // The painter lives in a scope of its own so that it has finished with the image before
        // the image is read.
        QPainter painter(&whole);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
      }
      QImage banded(size, QImage::Format_ARGB32_Premultiplied);
      banded.fill(Qt::transparent);
      // `source` must be the very bytes `svg` was parsed from, as bands on other threads are drawn
      // from renderers of their own.
      RenderSvg(svg, source, banded, QRectF(QPointF(0, 0), QSizeF(size)));
      Distance d = Between(whole.convertToFormat(QImage::Format_ARGB32), banded.convertToFormat(QImage::Format_ARGB32));
      EXPECT_LT(d.mean, 0.01);
      // The mean alone would miss a seam: one row of 1920 pixels off by 3 in all channels adds
      // 23040 / 8294400, about 0.003, to it. The largest difference catches that row.
      EXPECT_LE(d.largest, 2) << "a seam between bands";
    }
  }
}

TEST(PicturesTest, SheetsThatDoMoreThanStretchOnePictureStay) {
  // Each sheet departs from the accepted form in one way: slices of 14, an added colour, a second
  // rule for hover, the id of another widget, a path outside the resources, a PNG, or no border
  // image at all.
  struct Case {
    const char* name;
    const char* sheet;
  } cases[] = {
      {"panel", "#panel { border-image: url(:/content/sprites/message_panel.svg) 14 14 14 14 stretch stretch; }"},
      {"panel", "#panel { border-image: url(:/content/sprites/message_panel.svg) 0 0 0 0 stretch stretch; color: red; }"},
      {"panel",
       "#panel { border-image: url(:/content/sprites/message_panel.svg) 0 0 0 0 stretch stretch; }\n"
       "#panel:hover { border-image: url(:/content/sprites/menu_panel.svg) 0 0 0 0 stretch stretch; }"},
      {"other", "#panel { border-image: url(:/content/sprites/message_panel.svg) 0 0 0 0 stretch stretch; }"},
      {"panel", "#panel { border-image: url(/tmp/message_panel.svg) 0 0 0 0 stretch stretch; }"},
      {"panel", "#panel { border-image: url(:/content/sprites/button_normal.png) 0 0 0 0 stretch stretch; }"},
      {"panel", "#panel { background: black; }"},
  };
  Pictures pictures;
  for (const Case& c : cases) {
    QFrame frame;
    frame.setObjectName(QString::fromLatin1(c.name));
    frame.setStyleSheet(QString::fromLatin1(c.sheet));
    EXPECT_FALSE(AdoptStretchedPicture(&frame, pictures)) << c.sheet;
    // A refusal must leave the sheet as it was, since nothing else would then draw the widget.
    EXPECT_EQ(frame.styleSheet(), QString::fromLatin1(c.sheet));
  }
}

// The canvas is scaled to the window: the picture must land on the same
// screen pixels as the sheet's, at scales that put edges between pixels.
TEST(PicturesTest, ThroughTheScaledCanvasThePictureLandsWhereTheSheetsDid) {
  auto drawnAt = [](QSize window, bool adopt, Pictures& pictures) {
    CanvasView view;
    auto canvas = std::make_unique<QWidget>();
    canvas->setStyleSheet(QStringLiteral("background: #203040;"));
    // `message` is held here and is also a child of the canvas. Declared after `view`, it is
    // destroyed first and takes itself off its parent; in the other order the canvas could delete
    // it a second time.
    auto message = LoadShippedTemplate(QStringLiteral("question_window.ui"));
    message->setParent(canvas.get());
    if (adopt) {
      for (QWidget* w : message->findChildren<QWidget*>()) AdoptStretchedPicture(w, pictures);
    }
    view.SetCanvas(canvas.release());
    // The view goes through showing and layout as usual, but no window appears on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(window);
    view.show();
    QApplication::processEvents();
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  for (QSize window : {QSize(1920, 1080), QSize(960, 540), QSize(1333, 750), QSize(2560, 1440)}) {
    SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()));
    // Fresh for each window size: a rendering left from the size before would be drawn scaled at
    // first, and the comparison would measure that instead of the exact one.
    Pictures pictures;
    Distance d = Between(drawnAt(window, false, pictures), drawnAt(window, true, pictures));
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LT(d.largest, 200);
  }
}

TEST(PicturesTest, ARenderingIsSharedAndLetGoWithTheLastWindowShowingIt) {
  Pictures pictures;
  auto first = LoadShippedTemplate(QStringLiteral("question_window.ui"));
  auto second = LoadShippedTemplate(QStringLiteral("question_window.ui"));
  for (QWidget* w : first->findChildren<QWidget*>()) AdoptStretchedPicture(w, pictures);
  for (QWidget* w : second->findChildren<QWidget*>()) AdoptStretchedPicture(w, pictures);
  QWidget* panel = first->findChild<QWidget*>(QStringLiteral("panel"));
  ASSERT_TRUE(panel);
  Drawn(*panel);
  Drawn(*second->findChild<QWidget*>(QStringLiteral("panel")));
  EXPECT_EQ(pictures.Count(), 1) << "one rendering for both windows";
  const QImage before = Drawn(*panel);

  // A new size: drawn at once from the rendering there is, then exactly.
  panel->resize(panel->size() * 3 / 4);
  Drawn(*panel);
  EXPECT_EQ(pictures.Count(), 1) << "no rendering while the size may still change";
  // Long enough for the size to count as settled, after which the exact rendering joins the first.
  Settle(400);
  EXPECT_EQ(pictures.Count(), 2);
  panel->resize(before.size());
  // Equality to the pixel shows that the old size was found again; a picture scaled up from the
  // three-quarter rendering would differ.
  EXPECT_EQ(Drawn(*panel), before) << "the first rendering is still there";

  first.reset();
  Settle(50);
  // Holders are counted by path, not by size, so one remaining window keeps both renderings.
  EXPECT_EQ(pictures.Count(), 2) << "the second window still shows it";
  second.reset();
  Settle(50);
  EXPECT_EQ(pictures.Count(), 0);
  EXPECT_EQ(pictures.Bytes(), 0);
}

TEST(PicturesTest, ARenderingStartedAheadIsTheOneDrawnAndGoesWithAWindowNeverShown) {
  // `others` shares nothing with `pictures`, so its panel is rendered at the paint and serves as
  // the reference.
  Pictures pictures, others;
  auto adopted = [](Pictures& into) {
    auto window = LoadShippedTemplate(QStringLiteral("question_window.ui"));
    for (QWidget* w : window->findChildren<QWidget*>()) AdoptStretchedPicture(w, into);
    return window;
  };
  auto window = adopted(pictures);
  auto elsewhere = adopted(others);
  QWidget* panel = window->findChild<QWidget*>(QStringLiteral("panel"));
  pictures.RenderAhead(panel, PictureOf(panel), PictureFit::Stretch);
  // This does not depend on how fast the thread is: a finished rendering still counts as underway
  // until a paint takes it.
  EXPECT_EQ(pictures.Underway(), 1);
  EXPECT_EQ(pictures.Count(), 0);
  EXPECT_EQ(Drawn(*panel), Drawn(*elsewhere->findChild<QWidget*>(QStringLiteral("panel"))))
      << "as if rendered at the paint";
  EXPECT_EQ(pictures.Underway(), 0);
  EXPECT_EQ(pictures.Count(), 1);

  auto unseen = adopted(pictures);
  QWidget* other = unseen->findChild<QWidget*>(QStringLiteral("panel"));
  // Half the size gives a key different from the rendering already held.
  other->resize(other->size() / 2);
  pictures.RenderAhead(other, PictureOf(other), PictureFit::Stretch);
  EXPECT_EQ(pictures.Underway(), 1);
  unseen.reset();
  // Both windows must go, because `window` holds the same path and would keep its renderings.
  window.reset();
  Settle(50);
  EXPECT_EQ(pictures.Underway(), 0) << "nothing kept for a window that never showed";
  EXPECT_EQ(pictures.Count(), 0);
}

TEST(PicturesTest, TheLeastRecentlyDrawnGoOverTheBudgetButNotAShownBackground) {
  Pictures pictures(3 * 1024 * 1024);
  QWidget scene;
  // 1200 x 800 x 4 bytes is 3840000, against a budget of 3145728.
  scene.resize(1200, 800);  // 3.7 MB alone: over the budget
  CoverWithPicture(&scene, QStringLiteral(":/content/sprites/case_background.svg"), pictures);
  Drawn(scene);
  std::vector<std::unique_ptr<QFrame>> panels;
  for (int i = 0; i < 4; ++i) {
    auto panel = std::make_unique<QFrame>();
    panel->setObjectName(QStringLiteral("panel"));
    panel->setStyleSheet(QStringLiteral(
        "#panel { border-image: url(:/content/sprites/message_panel.svg) 0 0 0 0 stretch stretch; }"));
    ASSERT_TRUE(AdoptStretchedPicture(panel.get(), pictures));
    // Widths of 500 to 530 give four different keys, so no panel has the exact rendering of
    // another.
    panel->resize(500 + 10 * i, 300);
    Drawn(*panel);
    // The panels stay alive to the end, so their path keeps its holders and a rendering can go
    // only because of the budget.
    panels.push_back(std::move(panel));
  }
  EXPECT_EQ(pictures.Count(), 2) << "the background and the newest panel";
  const QImage scenery = Drawn(scene);
  EXPECT_EQ(pictures.Count(), 2) << "the background was kept, not drawn again";
  EXPECT_EQ(scenery.pixel(600, 400), Drawn(scene).pixel(600, 400));
}

}  // namespace
}  // namespace kerrow::qt
