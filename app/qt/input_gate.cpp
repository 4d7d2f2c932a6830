/*
 * Filters the application's events so that widgets beneath an exclusive window get no player
 * input, and handles the keys of the canvas: Tab, Escape, Return, one-character boxes and digit
 * labels. Windows are marked by properties, a flag and a rising open number that tells what lies
 * on top. Opened notes the focus at that moment. Closing has to run while the widget is still in
 * the canvas and Closed once it has gone, because Closed uses what Closing stored to place the
 * focus. The same filter latches pointer presses and releases until TakePointerEdges collects
 * them.
 */
#include "qt/input_gate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QValidator>
#include <algorithm>

namespace kerrow::qt {

namespace {

constexpr const char* kWindowProperty = "kerrowWindow";
// Windows opened later lie on top of earlier ones.
constexpr const char* kOpenOrderProperty = "kerrowOpenOrder";
constexpr const char* kPointerOverProperty = "kerrowPointerOver";

// ShortcutOverride belongs here because Qt sends it ahead of a key press, and a widget beneath an
// exclusive window could claim the key through it.
bool IsPlayerInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

// isAncestorOf is false for the widget itself, hence the comparison; null on either side gives
// false.
bool Within(const QWidget* window, const QWidget* widget) {
  return window && widget && (window == widget || window->isAncestorOf(widget));
}

}  // namespace

// The application object has to exist before the gate and outlive it, as the destructor reaches
// for it again.
InputGate::InputGate(GateEvents& events) : events_(events) {
  QApplication::instance()->installEventFilter(this);
}

InputGate::~InputGate() { QApplication::instance()->removeEventFilter(this); }

// Call this before the focus moves into the new window, since the current focus is recorded as the
// place to return to.
void InputGate::Opened(QWidget* window, bool exclusive) {
  window->setProperty(kWindowProperty, true);
  window->setProperty(kOpenOrderProperty, nextOpenOrder_++);
  if (exclusive) {
    std::erase_if(exclusive_, [](const Exclusive& e) { return !e.window; });
    exclusive_.push_back({window, canvas_ ? canvas_->focusWidget() : nullptr});
  }
  // Any window gives the focus back where it was when it closes.
  std::erase_if(focusBefore_, [](const auto& entry) { return !entry.first; });
  focusBefore_.push_back({window, canvas_ ? canvas_->focusWidget() : nullptr});
}

void InputGate::Closing(QWidget* widget) {
  // Kept so that Closed can tell whether another exclusive window has come to the top.
  exclusiveBefore_ = ExclusiveWindow();
  QWidget* focused = canvas_ ? canvas_->focusWidget() : nullptr;
  // Also true when nothing has the focus or the focused widget is hidden: in those cases too the
  // focus needs a new place.
  focusInside_ = !focused || Within(widget, focused) || !focused->isVisibleTo(canvas_);
  // The focus before the outermost window that goes.
  focusBack_ = nullptr;
  // Entries stand in the order of opening, so the first match is the earliest. If window W opened
  // while button A had the focus, and a page inside W opened later from a button in W, closing W
  // goes back to A and not to the button that leaves with W.
  for (const auto& [window, before] : focusBefore_) {
    if (window && Within(widget, window) && !focusBack_) focusBack_ = before;
  }
  std::erase_if(focusBefore_, [&](const auto& entry) { return !entry.first || Within(widget, entry.first); });
}

void InputGate::Closed() {
  // This may point to a window already deleted, so it is only compared and not followed. Taking
  // both values out also keeps a later call from acting on old ones.
  QWidget* exclusiveBefore = std::exchange(exclusiveBefore_, nullptr);
  QPointer<QWidget> focusBack = std::exchange(focusBack_, nullptr);
  if (!canvas_) return;
  QWidget* now = ExclusiveWindow();
  // The old place may have been removed, hidden or disabled meanwhile, or may lie beneath a window
  // that is still exclusive.
  bool backUsable = focusBack && canvas_->isAncestorOf(focusBack) && focusBack->isVisibleTo(canvas_) &&
                    focusBack->isEnabled() && (!now || MayTakeInput(focusBack, now));
  // The focus moves if it was lost with the closed widget or if a different exclusive window is
  // now on top. Otherwise the player is busy elsewhere and it stays put.
  if ((focusInside_ || (now && now != exclusiveBefore)) && backUsable) {
    focusBack->setFocus(Qt::OtherFocusReason);
  } else if (now && now != exclusiveBefore) {
    FocusFirstControl(now);
  } else if (focusInside_) {
    // Nothing to go back to: the topmost window, else the scene, takes it.
    QWidget* topmost = nullptr;
    qulonglong best = 0;
    for (QWidget* w : canvas_->findChildren<QWidget*>()) {
      // Only outermost windows compete here; a page inside one is reached through its window.
      if (!w->property(kWindowProperty).toBool() || !w->isVisibleTo(canvas_) || OpenedWindowOf(w) != w) continue;
      if (qulonglong order = w->property(kOpenOrderProperty).toULongLong(); order > best) best = order, topmost = w;
    }
    FocusFirstControl(topmost ? topmost : canvas_.data());
  }
}

// Looks from the newest entry back and passes over windows that are destroyed or no longer under
// the canvas, so closing a window needs no removal from the list. Visibility is not tested: a
// hidden exclusive window still under the canvas counts.
QWidget* InputGate::ExclusiveWindow() const {
  for (auto it = exclusive_.rbegin(); it != exclusive_.rend(); ++it) {
    if (it->window && canvas_ && canvas_->isAncestorOf(it->window)) return it->window;
  }
  return nullptr;
}

bool InputGate::IsWindow(const QWidget* widget) { return widget && widget->property(kWindowProperty).toBool(); }

// Climbs to the canvas and keeps the last marked widget it meets, so a control on a page inside a
// window belongs to that window. Null means the widget is part of the scene itself.
QWidget* InputGate::OpenedWindowOf(QWidget* widget) const {
  QWidget* window = nullptr;
  for (; widget && widget != canvas_; widget = widget->parentWidget()) {
    if (widget->property(kWindowProperty).toBool()) window = widget;  // the outermost one
  }
  return window;
}

qulonglong InputGate::OpenOrderOf(QWidget* widget) const {
  QWidget* window = OpenedWindowOf(widget);
  return window ? window->property(kOpenOrderProperty).toULongLong() : 0;
}

// With an exclusive window of open number 5, a window numbered 6 may take input, while one
// numbered 4 and the scene's own controls may not.
bool InputGate::MayTakeInput(QWidget* widget, QWidget* exclusive) const {
  // The exclusive window, and what opened after it, on top of it.
  QWidget* window = OpenedWindowOf(widget);
  if (!window) return false;
  // The order test alone is not enough: the exclusive window's number is not greater than itself,
  // and an exclusive page may sit inside a window opened earlier.
  if (Within(exclusive, widget)) return true;
  return window->property(kOpenOrderProperty).toULongLong() > exclusive->property(kOpenOrderProperty).toULongLong();
}

bool InputGate::IsPointerOver(QWidget* widget) const {
  if (!widget || !widget->isVisible() || !widget->property(kPointerOverProperty).toBool()) return false;
  // Under a window that takes all input, nothing beneath counts as pointed at.
  QWidget* exclusive = ExclusiveWindow();
  return !exclusive || MayTakeInput(widget, exclusive);
}

bool InputGate::TakesInput(QWidget* widget) const {
  QWidget* exclusive = ExclusiveWindow();
  return !exclusive || MayTakeInput(widget, exclusive);
}

// Gives touch the same traces as the mouse, the pointer-over mark and the latched edges. setDown
// shows the button pressed without sending a click.
void InputGate::HoldByFinger(QWidget* control, bool down) {
  control->setProperty(kPointerOverProperty, down);
  (down ? pointerWentDown_ : pointerWentUp_) = true;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setDown(down);
}

// Follows Qt's focus chain once round from `window`. The chain is a ring through the whole
// top-level window, so widgets outside have to be filtered out, and the walk ends where it began.
std::vector<QWidget*> InputGate::TabStops(QWidget* window) const {
  std::vector<QWidget*> stops;
  if (!window) return stops;
  QWidget* widget = window;
  do {
    // Visibility is asked relative to `window`, which lets this work before the window itself is
    // shown.
    if (Within(window, widget) && widget->isVisibleTo(window) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      if (std::find(stops.begin(), stops.end(), widget) == stops.end()) stops.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget && widget != window);
  return stops;
}

// Picks the marked control, else the first line edit that can be written in, else the first stop.
// "First" means the order of the focus chain, not the reading order. Without any stop the focus
// stays where it is.
void InputGate::FocusFirstControl(QWidget* window) {
  auto stops = TabStops(window);
  if (stops.empty()) return;
  // A template may name the safe answer of a question as the first focus.
  auto marked = std::find_if(stops.begin(), stops.end(), [](QWidget* w) { return w->property("takesFirstFocus").toBool(); });
  if (marked != stops.end()) {
    (*marked)->setFocus(Qt::OtherFocusReason);
    return;
  }
  auto field = std::find_if(stops.begin(), stops.end(), [](QWidget* w) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit && !edit->isReadOnly();
  });
  (field != stops.end() ? *field : stops.front())->setFocus(Qt::OtherFocusReason);
}

// Returns true even when there is nothing to focus, so that Qt's own Tab handling does not carry
// the focus beneath the exclusive window.
bool InputGate::TabRound(QWidget* exclusive, bool back) {
  auto stops = ReadingOrderStops(exclusive);
  if (stops.empty()) return true;
  auto at = std::find(stops.begin(), stops.end(), canvas_->focusWidget());
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
  // A focus outside the list starts at -1 going forward, which leads to the first stop, and at 0
  // going back, which leads to the last.
  std::ptrdiff_t i = at == stops.end() ? (back ? 0 : -1) : at - stops.begin();
  // Adding n keeps the index from going negative: with three stops, back from 0 gives -1, then 2,
  // and forward from 2 gives 3, then 0.
  stops[static_cast<std::size_t>(((back ? i - 1 : i + 1) % n + n) % n)]->setFocus(back ? Qt::BacktabFocusReason
                                                                                         : Qt::TabFocusReason);
  return true;
}

QPushButton* InputGate::DefaultButtonFor(QWidget* widget) const {
  // The nearest window around the widget that has one: a page opened inside
  // a window uses the default button of that window.
  for (QWidget* w = widget; w && w != canvas_; w = w->parentWidget()) {
    // Searching marked windows alone keeps Return from pressing a default button of the scene
    // behind them.
    if (!w->property(kWindowProperty).toBool()) continue;
    for (auto* button : w->findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isVisibleTo(w) && button->isEnabled()) return button;
    }
  }
  return nullptr;
}

std::vector<QWidget*> InputGate::ReadingOrderStops(QWidget* exclusive) const {
  std::vector<QWidget*> all = TabStops(canvas_);
  // This goes by MayTakeInput, so windows opened on top of the exclusive one keep their stops.
  if (exclusive) std::erase_if(all, [&](QWidget* w) { return !MayTakeInput(w, exclusive); });
  // The scene's own controls first, then each window's in the order they opened.
  std::stable_sort(all.begin(), all.end(), [this](QWidget* a, QWidget* b) {
    auto order = [this](QWidget* w) {
      QWidget* window = OpenedWindowOf(w);
      return window ? window->property(kOpenOrderProperty).toULongLong() : 0;
    };
    return order(a) < order(b);
  });
  // Inside a group, rows top to bottom and left to right within a row; a
  // control belongs to the row whose middle line crosses it.
  auto rect = [this](QWidget* w) { return QRect(w->mapTo(canvas_, QPoint(0, 0)), w->size()); };
  // After the sort the stops of one window stand side by side, so each group can be ordered by
  // itself and written back in place.
  for (auto begin = all.begin(); begin != all.end();) {
    QWidget* group = OpenedWindowOf(*begin);
    auto end = std::find_if(begin, all.end(), [&](QWidget* w) { return OpenedWindowOf(w) != group; });
    std::vector<QWidget*> left(begin, end), sorted;
    std::stable_sort(left.begin(), left.end(), [&](QWidget* a, QWidget* b) { return rect(a).top() < rect(b).top(); });
    while (!left.empty()) {
      // The topmost control left sets the row. If it covers y 100 to 139, the middle is 119: a
      // neighbour from 110 to 150 joins the row, one from 125 to 160 waits for a later one.
      int middle = rect(left.front()).center().y();
      std::vector<QWidget*> row;
      // The predicate also moves each match over to `row`, so a control taken here is not looked
      // at again for the next row.
      std::erase_if(left, [&](QWidget* w) {
        QRect r = rect(w);
        if (r.top() > middle || r.bottom() < middle) return false;
        row.push_back(w);
        return true;
      });
      std::stable_sort(row.begin(), row.end(), [&](QWidget* a, QWidget* b) { return rect(a).left() < rect(b).left(); });
      sorted.insert(sorted.end(), row.begin(), row.end());
    }
    std::copy(sorted.begin(), sorted.end(), begin);
    begin = end;
  }
  return all;
}

// Finds the button that Escape presses, or null if there is none.
QAbstractButton* InputGate::CloseButtonOfTopmost() const {
  // The window opened last that the player may use now.
  QWidget* exclusive = ExclusiveWindow();
  QWidget* topmost = nullptr;
  qulonglong best = 0;
  for (QWidget* w : canvas_ ? canvas_->findChildren<QWidget*>() : QList<QWidget*>()) {
    // Pages inside a window compete as well, so the page opened last is left before the window
    // around it.
    if (!w->property(kWindowProperty).toBool() || !w->isVisibleTo(canvas_)) continue;
    if (exclusive && !Within(exclusive, w) && !MayTakeInput(w, exclusive)) continue;
    qulonglong order = w->property(kOpenOrderProperty).toULongLong();
    if (order > best) best = order, topmost = w;
  }
  // Going out from a page inside a window to that window.
  for (QWidget* window = topmost; window && window != canvas_; window = window->parentWidget()) {
    if (!window->property(kWindowProperty).toBool()) continue;
    QAbstractButton* marked = nullptr;
    QAbstractButton* named = nullptr;
    QAbstractButton* safe = nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
      // A check box is a QAbstractButton too, but clicking it would change a setting instead of
      // closing anything.
      if (!button->isVisibleTo(window) || !button->isEnabled() || qobject_cast<QCheckBox*>(button)) continue;
      if (button->property("closesWindow").toBool() && !marked) marked = button;
      if (button->property("onClick").toString().startsWith(QStringLiteral("Close")) && !named) named = button;
      if (button->property("takesFirstFocus").toBool() && !safe) safe = button;
    }
    // An explicit mark beats an onClick that starts with "Close", and that beats the control meant
    // for the first focus. A window with none of them passes the question on to the window around
    // it.
    if (QAbstractButton* found = marked ? marked : named ? named : safe) return found;
  }
  return nullptr;
}

// Handles a key in a row of boxes that hold one character each. True means the key is used up;
// false leaves it to the line edit's own handling.
bool InputGate::BoxKey(QLineEdit* box, QKeyEvent* key) {
  // The one-character boxes of a row, left to right.
  std::vector<QLineEdit*> row;
  // The row is made of direct siblings, so boxes that belong together must share a parent.
  for (auto* sibling : box->parentWidget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    if (sibling->maxLength() == 1 && sibling->isVisibleTo(box->parentWidget()) && sibling->isEnabled()) {
      row.push_back(sibling);
    }
  }
  std::stable_sort(row.begin(), row.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
  auto at = std::find(row.begin(), row.end(), box);
  if (at == row.end()) return false;
  std::size_t i = static_cast<std::size_t>(at - row.begin());
  auto focus = [&](std::size_t n) {
    // A position past the end is ignored, so the focus stays in the last box.
    if (n < row.size()) row[n]->setFocus(Qt::OtherFocusReason);
  };
  // A character goes in if the box's rules take it; edits are the player's.
  auto put = [&](QLineEdit* target, const QString& character) {
    if (const QValidator* validator = target->validator()) {
      // validate may change the text it is given, so it gets a copy. An Intermediate answer is
      // accepted; only Invalid refuses the character.
      QString probe = character;
      int pos = 0;
      if (validator->validate(probe, pos) == QValidator::Invalid) return false;
    }
    // A filled box has no room for a second character, so the old one is selected and gets
    // replaced.
    target->selectAll();
    target->insert(character);
    return true;
  };
  if (key->matches(QKeySequence::Paste)) {
    QString pasted = QGuiApplication::clipboard()->text().simplified();
    std::size_t n = i;
    // A refused character is dropped without using up a box. With four boxes that take digits,
    // pasting "12-34" into the first fills them with 1, 2, 3 and 4; n ends at 4 and the focus goes
    // to the last box.
    for (QChar c : pasted) {
      if (n >= row.size()) break;
      if (put(row[n], QString(c))) ++n;
    }
    focus(std::min(n, row.size() - 1));
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Backspace:
      // Backspace empties a filled box and stays there; in an empty box it clears the one before
      // and moves to it, so repeated presses erase the row backwards.
      if (!box->text().isEmpty()) {
        box->selectAll();
        box->del();
      } else if (i > 0) {
        row[i - 1]->selectAll();
        row[i - 1]->del();
        focus(i - 1);
      }
      return true;
    case Qt::Key_Left:
      if (i > 0) focus(i - 1);
      return true;
    case Qt::Key_Right:
      focus(i + 1);
      return true;
    default:
      break;
  }
  QString text = key->text();
  // Combinations with Ctrl or Alt and keys without a printable character are left to the line
  // edit.
  if (text.isEmpty() || !text.at(0).isPrint() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    return false;
  }
  // A refused character is used up too, but the focus does not move on.
  if (put(box, text.left(1))) focus(i + 1);
  return true;
}

// Turns keys on a label into the bindings named by its properties; a label without onKeyDigit
// takes none. If that property were "SetDigit", the key 7 would send "SetDigit 7", and Backspace
// or Delete "SetDigit" with no digit.
bool InputGate::DigitKey(QLabel* label, QKeyEvent* key) {
  QString typed = label->property("onKeyDigit").toString();
  if (typed.isEmpty()) return false;
  auto send = [&](const QString& binding) { events_.KeyBinding(label, binding); };
  switch (key->key()) {
    case Qt::Key_Up:
      send(label->property("onKeyUp").toString());
      return true;
    case Qt::Key_Down:
      send(label->property("onKeyDown").toString());
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      send(typed);
      return true;
    default:
      break;
  }
  QString text = key->text();
  if (text.size() != 1 || !text.at(0).isDigit()) return false;
  // The binding runs the logic, which may delete this label, so it must not be touched afterwards
  // without asking the guard.
  QPointer<QLabel> alive(label);
  send(typed + QLatin1Char(' ') + text);
  // On to the next digit box, as in a code lock.
  if (!alive) return true;
  // Collected after the binding has run, since that may have changed what is on the screen.
  std::vector<QWidget*> stops = ReadingOrderStops(ExclusiveWindow());
  auto at = std::find(stops.begin(), stops.end(), label);
  // A label that is not among the stops, or has no digit box after it, leaves the focus where it
  // is; there is no going round to the first.
  for (auto next = at == stops.end() ? at : std::next(at); next != stops.end(); ++next) {
    if (!(*next)->property("onKeyDigit").toString().isEmpty()) {
      (*next)->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  return true;
}

// Sees every event of the application before its receiver does, and holds
// back the player's input from whatever lies beneath an exclusive window.
bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Comes before the gate's checks, so the pointer state stays right even for events that are held
  // back below.
  if (widget) TrackPointer(widget, event);
  if (!IsPlayerInput(event->type())) return false;
  // A popup such as a combo box's list is a window of its own, which isAncestorOf does not count
  // as inside the canvas, so its input passes.
  if (!widget || !canvas_ || !Within(canvas_, widget)) return false;
  QWidget* exclusive = ExclusiveWindow();
  // True ends the event here and the widget beneath does not see it.
  if (exclusive && !MayTakeInput(widget, exclusive)) return true;
  if (event->type() == QEvent::MouseButtonPress) {
    if (auto* list = qobject_cast<QComboBox*>(widget); list && list->isEnabled()) {
      // Reports the press and still lets it through, so the combo box handles it as usual.
      events_.DropdownPressed(list, static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
    // Tab goes round every control the player may use now, each window's
    // in reading order; under an exclusive window only its own.
    return TabRound(exclusive, key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier));
  }
  if (key->key() == Qt::Key_Escape) {
    // The click may close and delete windows, so nothing from before is used after it. Escape is
    // used up even if no button was found.
    if (QAbstractButton* close = CloseButtonOfTopmost()) close->click();
    return true;
  }
  // Tab and Escape have been dealt with above, so boxes and digit labels cannot swallow them.
  if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->maxLength() == 1 && BoxKey(edit, key)) {
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(widget); label && DigitKey(label, key)) return true;
  // Repeats of a held key do not count; otherwise one long press could also press a button in the
  // window that the first click opened.
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
    // Return presses the focused button, as Space does.
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isEnabled()) {
      button->click();
      return true;
    }
    // Elsewhere it presses the default button of the window around.
    if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget)) {
      // Line edits and combo boxes are kept out of this and get Return themselves.
      if (QPushButton* button = DefaultButtonFor(widget)) {
        button->click();
        return true;
      }
    }
  }
  return false;
}

// Enter and Leave mark the widget under the pointer. Presses and releases of the left button set
// flags that stay set until collected, and pointerHeld_ follows the button itself.
void InputGate::TrackPointer(QWidget* widget, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      widget->setProperty(kPointerOverProperty, true);
      break;
    case QEvent::Leave:
      widget->setProperty(kPointerOverProperty, false);
      break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pointerWentDown_ = pointerHeld_ = true;
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pointerWentUp_ = true;
        pointerHeld_ = false;
      }
      break;
    default:
      break;
  }
}

// Gives the press and release seen since the last call and clears both. A quick click between two
// calls comes out as {true, true} and the next call gives {false, false}, so a second caller would
// miss it.
std::pair<bool, bool> InputGate::TakePointerEdges() {
  std::pair<bool, bool> edges{pointerWentDown_, pointerWentUp_};
  pointerWentDown_ = pointerWentUp_ = false;
  return edges;
}

}  // namespace kerrow::qt
