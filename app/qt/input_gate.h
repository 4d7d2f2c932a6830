#pragma once
// The player's input while windows that take all of it are open: pointer,
// keys and focus stay in the newest of them, Tab goes round its controls,
// and when it closes the focus goes back where it was. Also notes where
// the pointer is and the primary button's edges for the menu widgets.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kerrow::qt {

// What the gate passes on to the logic.
class GateEvents {
 public:
  virtual ~GateEvents() = default;
  // A press on an enabled drop-down that may take input (true for the
  // primary button).
  virtual void DropdownPressed(QWidget* dropdown, bool primary) = 0;
  // A key bound by the template (a digit box's `onKeyDigit`, `onKeyUp`...).
  virtual void KeyBinding(QWidget* control, const QString& binding) = 0;
};

class InputGate : public QObject {
 public:
  explicit InputGate(GateEvents& events);
  ~InputGate() override;

  void SetCanvas(QWidget* canvas) { canvas_ = canvas; }
  // Marks `window` as opened now, on top of what opened before.
  void Opened(QWidget* window, bool exclusive);
  // `widget` is about to leave the canvas; call Closed() once it has.
  void Closing(QWidget* widget);
  void Closed();

  // The window that takes all input now (the newest exclusive one), or null.
  QWidget* ExclusiveWindow() const;
  // Whether `widget` is the root of an opened window.
  static bool IsWindow(const QWidget* widget);
  // The window `widget` belongs to, or null for the scene's own elements.
  QWidget* OpenedWindowOf(QWidget* widget) const;
  // The opening order of `widget`'s window; 0 for the scene's elements.
  qulonglong OpenOrderOf(QWidget* widget) const;
  bool IsPointerOver(QWidget* widget) const;
  // Whether the player's input may reach `widget` now.
  bool TakesInput(QWidget* widget) const;
  // A finger holds `control` (down) or let it go: it counts as pressed under
  // the pointer meanwhile.
  void HoldByFinger(QWidget* control, bool down);
  void FocusFirstControl(QWidget* window);
  // The default button of the nearest window around `widget` that has one.
  QPushButton* DefaultButtonFor(QWidget* widget) const;
  // Whether the primary button went down / up since the last call.
  std::pair<bool, bool> TakePointerEdges();
  // Whether the primary button is down now, as the events told it.
  bool PointerHeld() const { return pointerHeld_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether `widget` may take the player's input while `exclusive` is open.
  bool MayTakeInput(QWidget* widget, QWidget* exclusive) const;
  // Controls of `window` that Tab reaches, in tab order.
  std::vector<QWidget*> TabStops(QWidget* window) const;
  // Every control the player may use now (under `exclusive` only its
  // own), the scene's first, then each window's, in reading order.
  std::vector<QWidget*> ReadingOrderStops(QWidget* exclusive) const;
  // The button Escape presses: the close button of the topmost window.
  QAbstractButton* CloseButtonOfTopmost() const;
  // Typing in a row of one-character boxes: a character moves on, Backspace
  // goes back, arrows move, a paste fills the boxes. True when handled.
  bool BoxKey(QLineEdit* box, QKeyEvent* key);
  // A digit box bound to handlers takes digits, Up/Down and Backspace.
  bool DigitKey(QLabel* label, QKeyEvent* key);
  void TrackPointer(QWidget* widget, QEvent* event);
  bool TabRound(QWidget* exclusive, bool back);

  GateEvents& events_;
  QPointer<QWidget> canvas_;
  qulonglong nextOpenOrder_ = 1;
  struct Exclusive {
    QPointer<QWidget> window;
    QPointer<QWidget> focusBefore;  // gets the focus back when the window closes
  };
  std::vector<Exclusive> exclusive_;  // oldest first
  // Each open window and the widget that had the focus when it opened.
  std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> focusBefore_;
  // Kept between Closing() and Closed().
  QWidget* exclusiveBefore_ = nullptr;
  bool focusInside_ = false;
  QPointer<QWidget> focusBack_;
  bool pointerWentDown_ = false, pointerWentUp_ = false, pointerHeld_ = false;
};

}  // namespace kerrow::qt
