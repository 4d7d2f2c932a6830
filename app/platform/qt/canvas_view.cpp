/*
 * Shows one widget at a fixed 1920x1080 through a graphics scene and scales the picture to the
 * window, so the widget's own coordinates never depend on the window size.
 */
#include "platform/qt/canvas_view.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>

namespace kerrow::qt {

CanvasView::CanvasView(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  scene()->setSceneRect(0, 0, kWidth, kHeight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(Qt::black);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  resize(kWidth / 2, kHeight / 2);
}

void CanvasView::SetCanvas(QWidget* canvas) {
  if (proxy_) {
    // removeItem hands ownership of the proxy to the caller, hence the delete that follows.
    scene()->removeItem(proxy_);
    delete proxy_;  // deletes the old canvas with it
    proxy_ = nullptr;
  }
  canvas->setFixedSize(kWidth, kHeight);
  proxy_ = scene()->addWidget(canvas);
  proxy_->setPos(0, 0);
  Fit();
}

bool CanvasView::TakeBackKey() {
  bool down = backKey_;
  backKey_ = false;
  return down;
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  Fit();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Back) backKey_ = true;
  QGraphicsView::keyPressEvent(event);
}

// A 1280x1024 window scales by about two thirds, to 1280x720, leaving black above and below.
void CanvasView::Fit() { fitInView(QRectF(0, 0, kWidth, kHeight), Qt::KeepAspectRatio); }

}  // namespace kerrow::qt
