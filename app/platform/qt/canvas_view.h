#pragma once
// The app's window: shows the 1920x1080 canvas scaled to the window, with
// the aspect kept.

#include <QGraphicsView>
#include <QPointer>

class QGraphicsProxyWidget;

namespace kerrow::qt {

class CanvasView : public QGraphicsView {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  explicit CanvasView(QWidget* parent = nullptr);
  // Shows `canvas` (taking ownership) in place of the previous one, which is deleted.
  void SetCanvas(QWidget* canvas);

  // Back-key state of the current frame; cleared by TakeBackKey.
  bool TakeBackKey();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fit();
  QGraphicsProxyWidget* proxy_ = nullptr;
  bool backKey_ = false;
};

}  // namespace kerrow::qt
