#pragma once
// The window layer on Qt Widgets: templates are Designer forms loaded at
// run time, elements are widgets, the canvas is a 1920x1080 widget shown
// scaled in a CanvasView.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <unordered_map>

#include "platform/logs.h"
#include "platform/window_layer.h"

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QUiLoader;

namespace kerrow::qt {

class CanvasView;
class TouchInput;

class QtWindowLayer : public platform::WindowLayer {
 public:
  // `view` shows the canvas; it must outlive the layer.
  QtWindowLayer(CanvasView& view, platform::Logs& logs);
  ~QtWindowLayer() override;

  void SetEvents(platform::WindowEvents* events) { events_ = events; }
  // For each family, the one that draws the letters it lacks (Cyrillic in a
  // Latin font): applied to every label and field from now on.
  void SetFontFallbacks(QHash<QString, QString> fallbacks) { fallbacks_ = std::move(fallbacks); }
  // The window that takes all input now (the newest exclusive one), or null.
  QWidget* ExclusiveWindow() const;
  QWidget* CanvasWidget() const { return canvas_; }
  QImage Screenshot() const;
  // The widget behind an element, or null; for tests and the Qt layer.
  QWidget* WidgetOf(platform::Element element) const;
  platform::Element ElementOf(QWidget* widget);

  bool LoadSceneTemplate(std::string_view name) override;
  platform::Element Canvas() override;
  platform::Element SceneElement(std::string_view name) override;
  platform::Position PositionOf(platform::Element element) override;
  platform::Element Open(std::string_view templateName, platform::Position position, platform::Element parent,
                         Input input) override;
  void Destroy(platform::Element element) override;
  bool IsAlive(platform::Element element) override;
  std::vector<platform::Element> Descendants(platform::Element root) override;
  std::vector<platform::Element> LabelsOf(platform::Element window) override;
  std::vector<platform::Element> SceneLabels() override;
  platform::Element LabelOf(platform::Element element) override;
  platform::Element WindowOf(platform::Element element) override;
  platform::Element ChildByName(platform::Element parent, std::string_view name) override;
  platform::Element FindKind(std::string_view kind) override;
  std::vector<platform::Element> FindAllKind(std::string_view kind) override;
  std::string Property(platform::Element element, std::string_view name) override;
  std::string NameOf(platform::Element element) override;
  void Rename(platform::Element element, std::string_view name) override;
  bool IsActive(platform::Element element) override;
  void SetActive(platform::Element element, bool active) override;
  std::string Text(platform::Element label) override;
  void SetText(platform::Element label, std::string_view text) override;
  std::string FontOf(platform::Element label) override;
  void SetFont(platform::Element label, std::string_view family) override;
  void SetPicture(platform::Element element, std::string_view sprite) override;
  std::vector<platform::Element> Toggles() override;
  bool IsOn(platform::Element toggle) override;
  void SetOn(platform::Element toggle, bool on) override;
  bool IsEnabled(platform::Element control) override;
  void SetEnabled(platform::Element control, bool enabled) override;
  platform::Element FirstDropdown(platform::Element under) override;
  std::vector<std::string> DropdownOptions(platform::Element dropdown) override;
  void SetDropdownShownTexts(platform::Element dropdown, const std::vector<std::string>& texts) override;
  int DropdownValue(platform::Element dropdown) override;
  void SetDropdownValue(platform::Element dropdown, int value, bool notify) override;
  platform::Element FirstScrollBar(platform::Element window) override;
  float ScrollValue(platform::Element bar) override;
  void SetScrollValueSilently(platform::Element bar, float value) override;
  std::vector<platform::Element> InputBoxes(platform::Element under) override;
  std::string InputText(platform::Element input) override;
  void SetInputText(platform::Element input, std::string_view text) override;

  Size ScreenSize() override;
  Size SizeOf(platform::Element element) override;
  void MoveBy(platform::Element element, float dx, float dy) override;
  void Resize(platform::Element element, Size size) override;

  bool IsPointerOver(platform::Element element) override;
  platform::Element FirstLabel(platform::Element under) override;
  platform::Element FirstImage(platform::Element under) override;
  Colour TextColour(platform::Element label) override;
  void SetTextColour(platform::Element label, Colour colour) override;
  Colour ImageColour(platform::Element image) override;
  void SetImageColour(platform::Element image, Colour colour) override;
  float Fill(platform::Element image) override;
  void SetFill(platform::Element image, float fill) override;
  void SetPointerPicture(std::string_view path, float hotX, float hotY) override;
  // Whether the primary button went down / up since the last call.
  std::pair<bool, bool> TakePointerEdges();

  // Whether the player's input may reach `widget` now: no window that
  // takes all input lies over it.
  bool TakesInput(QWidget* widget) const;
  // The window `widget` belongs to, or null for the scene's own elements.
  QWidget* OpenedWindowOf(QWidget* widget) const;
  // A finger beside a control's drawing, inside its touch area, went down
  // or up: the control counts as pressed under the pointer meanwhile.
  void HoldByFinger(QWidget* control, bool down);
  const TouchInput& Touch() const { return *touch_; }

 private:
  class InputGate;
  bool pointerWentDown_ = false, pointerWentUp_ = false;

  QWidget* Load(const QString& name, QWidget* parent);
  // Whether `widget` may take the player's input while `exclusive` is open.
  bool MayTakeInput(QWidget* widget, QWidget* exclusive) const;
  // Controls of `window` that Tab reaches, in tab order.
  std::vector<QWidget*> TabStops(QWidget* window) const;
  // Every control the player may use now (under `exclusive` only its
  // own), the scene's first, then each window's, in reading order.
  std::vector<QWidget*> ReadingOrderStops(QWidget* exclusive) const;
  // The button Escape presses: the close button of the topmost window.
  QAbstractButton* CloseButtonOfTopmost() const;
  // The default button of the nearest window around `widget` that has one.
  QPushButton* DefaultButtonFor(QWidget* widget) const;
  // Typing in a row of one-character boxes: a character moves on, Backspace
  // goes back, arrows move, a paste fills the boxes. True when handled.
  bool BoxKey(QLineEdit* box, QKeyEvent* key);
  // A digit box bound to handlers takes digits, Up/Down and Backspace.
  bool DigitKey(QLabel* label, QKeyEvent* key);
  void FocusFirstControl(QWidget* window);
  void ApplyFallback(QWidget* widget);
  void ConnectBindings(QWidget* root);
  void Forget(QWidget* widget);
  std::vector<QWidget*> ActiveTree(QWidget* root) const;
  void Render(QWidget* label);
  template <typename T>
  std::vector<platform::Element> Collect(QWidget* root);

  CanvasView& view_;
  platform::Logs& logs_;
  platform::WindowEvents* events_ = nullptr;
  QUiLoader* loader_;
  QHash<QString, QByteArray> forms_;
  QHash<QString, QString> fallbacks_;
  QPointer<QWidget> canvas_;
  std::unordered_map<platform::Element, QPointer<QWidget>> widgets_;
  platform::Element nextElement_ = 1;
  qulonglong nextOpenOrder_ = 1;
  struct Exclusive {
    QPointer<QWidget> window;
    QPointer<QWidget> focusBefore;  // gets the focus back when the window closes
  };
  std::vector<Exclusive> exclusive_;  // oldest first
  // Each open window and the widget that had the focus when it opened.
  std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> focusBefore_;
  InputGate* gate_;
  TouchInput* touch_;
};

// Turns a label text with inline-icon markup into the rich text Qt draws:
// each <sprite="name" index=0> becomes the sprite image at `iconPixels`.
QString LabelRichText(const QString& text, int iconPixels, bool* hasIcons);

}  // namespace kerrow::qt
