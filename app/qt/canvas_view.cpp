#include "qt/canvas_view.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kerrow::qt {

CanvasView::CanvasView(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  scene()->setSceneRect(0, 0, kWidth, kHeight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(Qt::black);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  // Only the regions that changed: a press on a digit repaints its label,
  // not the whole canvas through the scale.
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  // The background brush covers whatever the viewport would fill first.
  viewport()->setAutoFillBackground(false);
  resize(kWidth / 2, kHeight / 2);
}

void CanvasView::SetCanvas(QWidget* canvas) {
  if (proxy_) {
    scene()->removeItem(proxy_);
    delete proxy_;  // deletes the old canvas with it
    proxy_ = nullptr;
  }
  canvas->setFixedSize(kWidth, kHeight);
  canvas_ = canvas;
  int width = canvasWidth_;
  canvasWidth_ = kWidth;
  proxy_ = scene()->addWidget(canvas);
  proxy_->setPos(0, 0);
  if (width != kWidth) {
    Stretch(canvas_, kWidth, width);
    canvasWidth_ = width;
  }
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

void CanvasView::paintEvent(QPaintEvent* event) {
  QGraphicsView::paintEvent(event);
  if (painted_) painted_();
}

void CanvasView::drawBackground(QPainter* painter, const QRectF& rect) {
  // The canvas fills its own rectangle (its window background), so black
  // is laid only around it: one pass less over the pixels of every paint.
  // The band under its edge stays black for what a fractional scale blends.
  if (!proxy_ || !canvas_ || !canvas_->isVisible() || canvas_->testAttribute(Qt::WA_NoSystemBackground) ||
      canvas_->testAttribute(Qt::WA_TranslucentBackground)) {
    QGraphicsView::drawBackground(painter, rect);
    return;
  }
  double margin = 2.0 / std::max(std::abs(transform().m11()), 1e-3);
  QRectF inner = proxy_->sceneBoundingRect().adjusted(margin, margin, -margin, -margin) & rect;
  if (inner.isEmpty()) {
    painter->fillRect(rect, backgroundBrush());
    return;
  }
  const QBrush& brush = backgroundBrush();
  auto fill = [&](const QRectF& band) {
    if (band.width() > 0 && band.height() > 0) painter->fillRect(band, brush);
  };
  fill(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), inner.top())));
  fill(QRectF(QPointF(rect.left(), inner.bottom()), QPointF(rect.right(), rect.bottom())));
  fill(QRectF(QPointF(rect.left(), inner.top()), QPointF(inner.left(), inner.bottom())));
  fill(QRectF(QPointF(inner.right(), inner.top()), QPointF(rect.right(), inner.bottom())));
}

void CanvasView::Stretch(QWidget* widget, int from, int to) {
  if (widget->minimumWidth() == widget->maximumWidth()) widget->setFixedWidth(to);
  else widget->resize(to, widget->height());
  int shift = (to - from) / 2;
  for (QObject* object : widget->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow()) continue;
    if (child->x() == 0 && child->width() == from) Stretch(child, from, to);
    else child->move(child->x() + shift, child->y());
  }
}

void CanvasView::FitWindow(QWidget* root) {
  if (!root || canvasWidth_ == kWidth || root->x() != 0 || root->width() != kWidth) return;
  Stretch(root, kWidth, canvasWidth_);
}

void CanvasView::Fit() {
  // Wider than 16:9: as many canvas pixels across as the height allows.
  int width = kWidth;
  if (height() > 0 && static_cast<long long>(this->width()) * kHeight > static_cast<long long>(height()) * kWidth) {
    width = static_cast<int>(std::lround(static_cast<double>(kHeight) * this->width() / height()));
  }
  if (canvas_ && width != canvasWidth_) Stretch(canvas_, canvasWidth_, width);
  canvasWidth_ = width;
  scene()->setSceneRect(0, 0, canvasWidth_, kHeight);
  fitInView(QRectF(0, 0, canvasWidth_, kHeight), Qt::KeepAspectRatio);
  if (fitted_) fitted_();
}

}  // namespace kerrow::qt
