#pragma once
// The app's window: shows the 1920x1080 canvas scaled to the window, with
// the aspect kept. A window wider than 16:9 gets a wider canvas, filled by
// its height: full-width elements stretch, the others keep the middle.

#include <QGraphicsView>
#include <QPointer>
#include <functional>

class QGraphicsProxyWidget;

namespace kerrow::qt {

class CanvasView : public QGraphicsView {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  explicit CanvasView(QWidget* parent = nullptr);
  // Shows `canvas` (taking ownership) in place of the previous one, which is deleted.
  void SetCanvas(QWidget* canvas);

  // The canvas's width in canvas pixels: 1920, or more in a wide window.
  int CanvasWidth() const { return canvasWidth_; }
  // Fits a window just opened at the canvas origin to the canvas width.
  void FitWindow(QWidget* root);

  // Back-key state of the current frame; cleared by TakeBackKey.
  bool TakeBackKey();
  // Called after each fit to the window, once the new scale is set.
  void OnFit(std::function<void()> fitted) { fitted_ = std::move(fitted); }
  // Called as each paint of the view ends, its frame complete.
  void OnPainted(std::function<void()> painted) { painted_ = std::move(painted); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fit();
  // `widget` spans `from` pixels; make it span `to`, its full-width
  // children with it, and move the others by half the difference.
  static void Stretch(QWidget* widget, int from, int to);
  QGraphicsProxyWidget* proxy_ = nullptr;
  QWidget* canvas_ = nullptr;
  int canvasWidth_ = kWidth;
  bool backKey_ = false;
  std::function<void()> fitted_;
  std::function<void()> painted_;
};

}  // namespace kerrow::qt
