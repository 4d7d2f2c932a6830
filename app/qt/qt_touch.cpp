#include "qt/qt_touch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <algorithm>
#include <cstdlib>

#include "qt/canvas_view.h"
#include "qt/qt_window_layer.h"

namespace kerrow::qt {

namespace {

QRect Grown(const QRect& r, int minSide) {
  int dw = std::max(0, minSide - r.width()), dh = std::max(0, minSide - r.height());
  return r.adjusted(-dw / 2, -dh / 2, dw - dw / 2, dh - dh / 2);
}

// Buttons, fields, lists and what a finger holds (a hold-to-open circle).
bool IsControl(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QComboBox*>(widget) ||
         widget->property("behaviours").toString().contains(QStringLiteral("CircleLoader"));
}

// The control a widget belongs to (a label on a button belongs to the button).
QWidget* ControlOf(QWidget* widget, const QWidget* stop) {
  QWidget* found = nullptr;
  for (; widget && widget != stop; widget = widget->parentWidget()) {
    if (IsControl(widget)) found = widget;  // the outermost: a list's own field is the list
  }
  return found;
}

bool FromFinger(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  return event->source() != Qt::MouseEventNotSynthesized ||
         (device && device->type() == QInputDevice::DeviceType::TouchScreen);
}

}  // namespace

std::vector<QRect> SpreadTouchAreas(const std::vector<QRect>& drawn, int minSide) {
  std::vector<QRect> areas;
  areas.reserve(drawn.size());
  for (const QRect& r : drawn) areas.push_back(Grown(r, minSide));
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      if (!areas[i].intersects(areas[j]) || drawn[i].intersects(drawn[j])) continue;
      // Split along the axis where the drawings lie furthest apart.
      const QRect& a = drawn[i];
      const QRect& b = drawn[j];
      int gapX = std::max(b.left() - a.right(), a.left() - b.right());
      int gapY = std::max(b.top() - a.bottom(), a.top() - b.bottom());
      bool alongX = gapX >= gapY;
      bool aFirst = alongX ? a.left() < b.left() : a.top() < b.top();
      QRect& first = aFirst ? areas[i] : areas[j];
      QRect& second = aFirst ? areas[j] : areas[i];
      const QRect& firstDrawn = aFirst ? a : b;
      const QRect& secondDrawn = aFirst ? b : a;
      if (alongX) {
        int cut = (firstDrawn.right() + secondDrawn.left()) / 2;
        first.setRight(std::min(first.right(), cut));
        second.setLeft(std::max(second.left(), cut + 1));
      } else {
        int cut = (firstDrawn.bottom() + secondDrawn.top()) / 2;
        first.setBottom(std::min(first.bottom(), cut));
        second.setTop(std::max(second.top(), cut + 1));
      }
    }
  }
  return areas;
}

TouchInput::TouchInput(CanvasView& view, QtWindowLayer& layer) : view_(view), layer_(layer) {}

std::vector<TouchArea> TouchInput::AreasOf(QWidget* widget) const {
  std::vector<TouchArea> out;
  QWidget* canvas = layer_.CanvasWidget();
  if (!canvas || !widget) return out;
  QWidget* window = layer_.OpenedWindowOf(widget);
  QWidget* root = window ? window : canvas;
  std::vector<QWidget*> controls;
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (!IsControl(child) || !child->isVisibleTo(canvas) || ControlOf(child, root) != child) continue;
    if (layer_.OpenedWindowOf(child) != window) continue;  // a window opened over the scene
    // One drawn over another (a hold circle over its button) hides it from fingers.
    QWidget* top = canvas->childAt(child->mapTo(canvas, child->rect().center()));
    if (top && ControlOf(top, canvas) != child) continue;
    controls.push_back(child);
  }
  std::vector<QRect> drawn;
  for (QWidget* control : controls) drawn.emplace_back(control->mapTo(canvas, QPoint(0, 0)), control->size());
  std::vector<QRect> areas = SpreadTouchAreas(drawn);
  for (std::size_t i = 0; i < controls.size(); ++i) out.push_back({controls[i], drawn[i], areas[i]});
  return out;
}

QPoint TouchInput::CanvasPoint(QPoint viewportPoint) const { return view_.mapToScene(viewportPoint).toPoint(); }

QWidget* TouchInput::ControlAt(QPoint at) const {
  QWidget* canvas = layer_.CanvasWidget();
  if (!canvas) return nullptr;
  QWidget* under = canvas->childAt(at);
  if (!under) under = canvas;
  if (QWidget* own = ControlOf(under, canvas)) return own;
  for (const TouchArea& area : AreasOf(under)) {
    if (area.area.contains(at) && area.control->isEnabled()) return area.control;
  }
  return nullptr;
}

bool TouchInput::Swipe(QPoint from, QPoint to) {
  int dx = to.x() - from.x(), dy = to.y() - from.y();
  if (std::abs(dx) < kSwipeDistance || std::abs(dx) < 2 * std::abs(dy)) return false;
  QWidget* canvas = layer_.CanvasWidget();
  QWidget* under = canvas ? canvas->childAt(from) : nullptr;
  QWidget* page = under;
  while (page && page != canvas && page->property("kind").toString() != QStringLiteral("Puzzle")) page = page->parentWidget();
  if (!page || page == canvas || !layer_.TakesInput(page)) return false;
  // The finger drags the page: leftwards brings the next puzzle.
  QString wanted = dx < 0 ? QStringLiteral("NextPuzzle") : QStringLiteral("PreviousPuzzle");
  QWidget* window = layer_.OpenedWindowOf(page);
  for (auto* button : window->findChildren<QAbstractButton*>()) {
    if (button->property("onClick").toString() == wanted && button->isVisibleTo(canvas) && button->isEnabled()) {
      button->click();
      return true;
    }
  }
  return false;
}

bool TouchInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_.viewport()) return false;
  auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (!FromFinger(mouse)) return false;
  QPoint at = CanvasPoint(mouse->position().toPoint());
  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() != Qt::LeftButton) return false;
    pressed_ = true;
    pressedAt_ = at;
    redirected_ = nullptr;
    QWidget* canvas = layer_.CanvasWidget();
    QWidget* under = canvas ? canvas->childAt(at) : nullptr;
    QWidget* control = ControlAt(at);
    if (!control || !layer_.TakesInput(control) || control == ControlOf(under, canvas)) return false;
    // Beside the drawing but inside the control's area: the finger holds the control.
    redirected_ = control;
    layer_.HoldByFinger(control, true);
    return true;
  }
  if (type == QEvent::MouseMove) return redirected_ != nullptr;
  if (mouse->button() != Qt::LeftButton || !pressed_) return false;
  pressed_ = false;
  QPointer<QWidget> held = redirected_;
  redirected_ = nullptr;
  if (held) layer_.HoldByFinger(held, false);
  if (Swipe(pressedAt_, at)) return held != nullptr;
  if (!held) return false;
  bool stillOver = false;
  for (const TouchArea& area : AreasOf(held)) stillOver |= area.control == held && area.area.contains(at);
  if (!stillOver || !held->isEnabled()) return true;
  if (auto* button = qobject_cast<QAbstractButton*>(held.data())) {
    button->click();
  } else if (auto* list = qobject_cast<QComboBox*>(held.data())) {
    list->setFocus(Qt::MouseFocusReason);
    list->showPopup();
  } else if (qobject_cast<QLineEdit*>(held.data())) {
    held->setFocus(Qt::MouseFocusReason);
    QGuiApplication::inputMethod()->show();
  }
  return true;
}

}  // namespace kerrow::qt
