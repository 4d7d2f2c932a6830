/*
 * Turns finger presses on the canvas view into actions on the nearest suitable control, even when
 * the finger lands beside its drawing. The event filter maps a press to canvas pixels, looks up
 * the control there and either lets Qt deliver the press or holds the control itself until
 * release. Touch areas are computed afresh from the current widgets at each lookup, so nothing has
 * to be told when the layout changes. Between events the press point, the pressed flag and the
 * held control carry the state, and a release is checked for a swipe before it counts as a tap.
 */
#include "qt/qt_touch.h"

#include <QAbstractButton>
#include <QCheckBox>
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

// A side already long enough stays as it is. An odd surplus goes to the right or bottom: a width
// of 100 with minSide 155 lacks 55, so the left edge moves out by 27 and the right by 28.
QRect Grown(const QRect& r, int minSide) {
  int dw = std::max(0, minSide - r.width()), dh = std::max(0, minSide - r.height());
  return r.adjusted(-dw / 2, -dh / 2, dw - dw / 2, dh - dh / 2);
}

// Fields that stand closer than a finger (the letters of one word) answer it
// as one control; the field nearest the finger takes the focus.
bool TouchedAsOne(const QWidget* widget) { return widget->property("touchedAsOne").toBool(); }

// Buttons, fields, lists and what a finger holds (a hold-to-open circle).
bool IsControl(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || TouchedAsOne(widget) ||
         widget->property("behaviours").toString().contains(QStringLiteral("CircleLoader"));
}

// Visibility is judged relative to the canvas, so the result does not depend on the canvas itself
// being on show. Disabled fields are left out, as they could not take the focus.
std::vector<QLineEdit*> FieldsOf(QWidget* group, const QWidget* canvas) {
  std::vector<QLineEdit*> fields;
  for (auto* field : group->findChildren<QLineEdit*>()) {
    if (field->isVisibleTo(canvas) && field->isEnabled()) fields.push_back(field);
  }
  return fields;
}

// Where a control is drawn on the canvas; a group is drawn where its fields are.
QRect DrawnRect(QWidget* control, QWidget* canvas) {
  QRect drawn(control->mapTo(canvas, QPoint(0, 0)), control->size());
  if (!TouchedAsOne(control)) return drawn;
  QRect fields;
  for (QLineEdit* field : FieldsOf(control, canvas)) fields |= QRect(field->mapTo(canvas, QPoint(0, 0)), field->size());
  return fields.isEmpty() ? drawn : fields;
}

// Sideways distance weighs four times as much as vertical: a field 30 pixels aside scores 120 and
// loses to one 100 pixels below, which scores 100. On a tie the earlier field stays; with no
// usable field the result is null.
QLineEdit* NearestField(QWidget* group, const QWidget* canvas, QPoint at) {
  QLineEdit* nearest = nullptr;
  int best = 0;
  for (QLineEdit* field : FieldsOf(group, canvas)) {
    QPoint middle = field->mapTo(canvas, field->rect().center());
    int distance = std::abs(middle.x() - at.x()) * 4 + std::abs(middle.y() - at.y());
    if (!nearest || distance < best) nearest = field, best = distance;
  }
  return nearest;
}

// The control a widget belongs to (a label on a button belongs to the button).
QWidget* ControlOf(QWidget* widget, const QWidget* stop) {
  // The walk goes on up to `stop`, which is itself not tested, so a null widget or `stop` itself
  // gives null.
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

// Two drawings at x 0..99 and 120..219 in one row grow to -27..127 and 93..247. The cut at 109
// leaves -27..109 and 110..247, and the second pass widens them outwards to -45..109 and 110..264,
// both 155 wide again.
std::vector<QRect> SpreadTouchAreas(const std::vector<QRect>& drawn, int minSide) {
  std::vector<QRect> areas;
  areas.reserve(drawn.size());
  for (const QRect& r : drawn) areas.push_back(Grown(r, minSide));
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      // Overlapping drawings have no gap in which to place a cut.
      if (!areas[i].intersects(areas[j]) || drawn[i].intersects(drawn[j])) continue;
      // Split along the axis where the drawings lie furthest apart.
      const QRect& a = drawn[i];
      const QRect& b = drawn[j];
      // A gap is negative where the drawings overlap on that axis. Drawings that do not intersect
      // have a gap of at least 1 on one axis, so the larger one leaves room for a cut.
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
        // An earlier pair may have cut this edge further already; min and max keep a later pair
        // from giving that room back.
        first.setRight(std::min(first.right(), cut));
        second.setLeft(std::max(second.left(), cut + 1));
      } else {
        int cut = (firstDrawn.bottom() + secondDrawn.top()) / 2;
        first.setBottom(std::min(first.bottom(), cut));
        second.setTop(std::max(second.top(), cut + 1));
      }
    }
  }
  // An area cut short takes the room that is free on its far side.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    for (bool alongX : {true, false}) {
      // A reference into `areas`, so that later areas measure their free room against this one as
      // already grown and two cannot claim the same pixels.
      QRect& area = areas[i];
      int need = minSide - (alongX ? area.width() : area.height());
      if (need <= 0) continue;
      int before = need, after = need;
      for (std::size_t j = 0; j < areas.size(); ++j) {
        const QRect& other = areas[j];
        if (j == i || other.intersects(area)) continue;
        // Only an area sharing rows with this one can block it sideways, and only one sharing
        // columns can block it up or down.
        bool besides = alongX ? other.top() <= area.bottom() && area.top() <= other.bottom()
                              : other.left() <= area.right() && area.left() <= other.right();
        if (!besides) continue;
        int otherLow = alongX ? other.left() : other.top(), otherHigh = alongX ? other.right() : other.bottom();
        int low = alongX ? area.left() : area.top(), high = alongX ? area.right() : area.bottom();
        // QRect edges are inclusive, hence the 1: a neighbour ending at 109 and an area starting
        // at 130 have 20 free pixels between them.
        if (otherHigh < low) before = std::min(before, low - otherHigh - 1);
        if (otherLow > high) after = std::min(after, otherLow - high - 1);
      }
      // The left or top side is used first and the other side supplies what is still lacking. If
      // both are blocked, the area stays smaller than minSide.
      int up = std::min(need, before);
      int down = std::min(need - up, after);
      if (alongX) {
        area.setLeft(area.left() - up);
        area.setRight(area.right() + down);
      } else {
        area.setTop(area.top() - up);
        area.setBottom(area.bottom() + down);
      }
    }
  }
  return areas;
}

// Both references are kept, so the view and the layer must outlive this object. It sees events
// once installed as an event filter on the view's viewport.
TouchInput::TouchInput(CanvasView& view, QtWindowLayer& layer) : view_(view), layer_(layer) {}

std::vector<TouchArea> TouchInput::AreasOf(QWidget* widget) const {
  std::vector<TouchArea> out;
  QWidget* canvas = layer_.CanvasWidget();
  if (!canvas || !widget) return out;
  QWidget* window = layer_.OpenedWindowOf(widget);
  QWidget* root = window ? window : canvas;
  std::vector<QWidget*> controls;
  for (QWidget* child : root->findChildren<QWidget*>()) {
    // Disabled controls stay in, so their areas still take their share when gaps are split;
    // ControlAt passes over them.
    if (!IsControl(child) || !child->isVisibleTo(canvas) || ControlOf(child, root) != child) continue;
    if (layer_.OpenedWindowOf(child) != window) continue;  // a window opened over the scene
    // One drawn over another (a hold circle over its button) hides it from fingers.
    QWidget* top = canvas->childAt(child->mapTo(canvas, child->rect().center()));
    if (top && ControlOf(top, canvas) != child) continue;
    controls.push_back(child);
  }
  std::vector<QRect> drawn;
  for (QWidget* control : controls) drawn.push_back(DrawnRect(control, canvas));
  std::vector<QRect> areas = SpreadTouchAreas(drawn);
  for (std::size_t i = 0; i < controls.size(); ++i) out.push_back({controls[i], drawn[i], areas[i]});
  return out;
}

QPoint TouchInput::CanvasPoint(QPoint viewportPoint) const { return view_.mapToScene(viewportPoint).toPoint(); }

// A control directly under the finger wins over the touch areas of its neighbours, even if it is
// disabled. Otherwise the first enabled control whose area holds the point answers.
QWidget* TouchInput::ControlAt(QPoint at) const {
  QWidget* canvas = layer_.CanvasWidget();
  if (!canvas) return nullptr;
  QWidget* under = canvas->childAt(at);
  if (!under) under = canvas;
  QWidget* own = ControlOf(under, canvas);
  if (own && !TouchedAsOne(own)) return own;  // a group answers only within its area
  for (const TouchArea& area : AreasOf(under)) {
    if (area.area.contains(at) && area.control->isEnabled()) return area.control;
  }
  return nullptr;
}

bool TouchInput::Swipe(QPoint from, QPoint to) {
  int dx = to.x() - from.x(), dy = to.y() - from.y();
  // The travel must also be at least twice as long sideways as up or down: 300 across with 150
  // down passes, with 151 it does not.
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
    // The swipe works through the arrow's own button, so a hidden or disabled arrow blocks it too,
    // and the release is then handled as a tap.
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
    // Recorded before any early return, so that a swipe can also start on a control that takes the
    // press itself, or on no control.
    pressed_ = true;
    pressedAt_ = at;
    redirected_ = nullptr;
    QWidget* canvas = layer_.CanvasWidget();
    QWidget* under = canvas ? canvas->childAt(at) : nullptr;
    QWidget* control = ControlAt(at);
    if (!control || !layer_.TakesInput(control)) return false;
    // On the drawing itself the control takes the finger as it comes; in a
    // group, only on one of its fields. Qt presses a toggle only on its box,
    // a finger on its caption too.
    bool onDrawing = TouchedAsOne(control) ? qobject_cast<QLineEdit*>(under) && control->isAncestorOf(under)
                     : qobject_cast<QCheckBox*>(control) ? false
                                                         : control == ControlOf(under, canvas);
    if (onDrawing) return false;
    // Beside the drawing but inside the control's area: the finger holds the control.
    redirected_ = control;
    layer_.HoldByFinger(control, true);
    return true;
  }
  // Moves are swallowed while a control is held, since the widgets below saw no press.
  if (type == QEvent::MouseMove) return redirected_ != nullptr;
  if (mouse->button() != Qt::LeftButton || !pressed_) return false;
  pressed_ = false;
  // The member is cleared before calls that may run other code, and the QPointer copy turns null
  // if the control is destroyed meanwhile.
  QPointer<QWidget> held = redirected_;
  redirected_ = nullptr;
  if (held) layer_.HoldByFinger(held, false);
  // The release is consumed if the press was; otherwise it goes on to the widget that received the
  // press.
  if (Swipe(pressedAt_, at)) return held != nullptr;
  if (!held) return false;
  bool stillOver = false;
  for (const TouchArea& area : AreasOf(held)) stillOver |= area.control == held && area.area.contains(at);
  // A finger that slid out of the area cancels the tap, yet the release is still consumed to match
  // the press.
  if (!stillOver || !held->isEnabled()) return true;
  if (auto* button = qobject_cast<QAbstractButton*>(held.data())) {
    button->click();
  } else if (auto* list = qobject_cast<QComboBox*>(held.data())) {
    list->setFocus(Qt::MouseFocusReason);
    list->showPopup();
  } else if (qobject_cast<QLineEdit*>(held.data())) {
    held->setFocus(Qt::MouseFocusReason);
    // The field got no mouse event of its own, so the keyboard is asked for here.
    QGuiApplication::inputMethod()->show();
  } else if (QLineEdit* field = TouchedAsOne(held) ? NearestField(held, layer_.CanvasWidget(), at) : nullptr) {
    field->setFocus(Qt::MouseFocusReason);
    QGuiApplication::inputMethod()->show();
  }
  return true;
}

}  // namespace kerrow::qt
