// The view repaints only what a press changed; what is on the screen after
// such partial repaints is what a whole repaint draws, at every scale.

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

class CanvasRepaintTest : public UiFixture, public ::testing::WithParamInterface<QSize> {
 protected:
  // The window as the screen holds it now (the offscreen backing store).
  QImage Shown() {
    QApplication::processEvents();
    QGraphicsView& view = runtime_->View();
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  static int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x) {
        int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
        differing += d > 24;
      }
    }
    return differing;
  }
};

TEST_P(CanvasRepaintTest, APressRepaintsWhatAWholeRepaintWouldShow) {
  EnterCase(1);
  runtime_->View().resize(GetParam());
  Frames(3);
  Click("ShowPuzzles");
  Frames(3);
  int paints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* n) : n(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  runtime_->View().viewport()->installEventFilter(&counter);
  for (int i = 0; i < 3; ++i) Click("PuzzleArrowUp green");
  Click("PuzzleArrowDown yellow");
  Click("NextPuzzle");
  Click("PuzzleArrowUp blue");
  Frames(2);
  EXPECT_GT(paints, 0);
  QImage partial = Shown();
  runtime_->View().viewport()->repaint();
  QImage whole = Shown();
  EXPECT_EQ(Differing(partial, whole), 0) << GetParam().width() << "x" << GetParam().height();
}

// Black is laid only around the canvas, which covers its own rectangle:
// drawn over magenta, the view shows none of it at any size.
TEST_P(CanvasRepaintTest, NothingBeneathTheCanvasShowsThrough) {
  EnterCase(1);
  runtime_->View().resize(GetParam());
  Frames(3);
  Click("ShowPuzzles");
  Frames(3);
  QGraphicsView& view = runtime_->View();
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  {
    QPainter painter(&image);
    view.render(&painter, QRectF(), view.viewport()->rect());
  }
  int magenta = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) magenta += qRed(line[x]) > 200 && qGreen(line[x]) < 60 && qBlue(line[x]) > 200;
  }
  EXPECT_EQ(magenta, 0) << GetParam().width() << "x" << GetParam().height();
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasRepaintTest,
                         ::testing::Values(QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720),
                                           QSize(2560, 1080), QSize(1024, 768), QSize(1000, 1000)));

}  // namespace
}  // namespace kerrow::qt
