#pragma once
// The window layer on Qt Widgets: templates are Designer forms loaded at
// run time, elements are widgets, the canvas is a 1920x1080 widget shown
// scaled in a CanvasView. Loading, the input gate, label drawing and the
// element handles each live in a piece of their own.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/logs.h"
#include "platform/window_layer.h"
#include "qt/element_registry.h"
#include "qt/input_gate.h"
#include "qt/label_rendering.h"
#include "qt/qt_accessibility.h"
#include "qt/template_loader.h"

namespace kerrow::qt {

class CanvasView;
class TouchInput;
class IdleBuilder;

class QtWindowLayer : public platform::WindowLayer, private TemplateBindings, private GateEvents {
 public:
  // `view` shows the canvas; it must outlive the layer.
  QtWindowLayer(CanvasView& view, platform::Logs& logs);
  ~QtWindowLayer() override;

  void SetEvents(platform::WindowEvents* events) { events_ = events; }
  // For each family, the one that draws the letters it lacks (Cyrillic in a
  // Latin font): applied to every label and field from now on.
  void SetFontFallbacks(QHash<QString, QString> fallbacks) { loader_->SetFontFallbacks(std::move(fallbacks)); }
  // The window that takes all input now (the newest exclusive one), or null.
  QWidget* ExclusiveWindow() const;
  QWidget* CanvasWidget() const { return canvas_; }
  QImage Screenshot() const;
  // Templates with a copy built ahead waiting for its next open, and
  // dropping them all (the next opens build afresh); for tests.
  int PreparedCount() const { return loader_->ReadyCount(); }
  void DropPrepared() { loader_->DropReady(); }
  // The widget behind an element, or null; for tests and the Qt layer.
  QWidget* WidgetOf(platform::Element element) const;
  platform::Element ElementOf(QWidget* widget);
  platform::Element Focused() override;

  bool LoadSceneTemplate(std::string_view name) override;
  platform::Element Canvas() override;
  platform::Element SceneElement(std::string_view name) override;
  platform::Position PositionOf(platform::Element element) override;
  void Prepare(std::string_view templateName) override;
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
  std::string TemplateFontOf(platform::Element label) override;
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
  std::vector<std::pair<platform::Element, std::string>> AccessibleKeys() override;
  void SetAccessibleName(platform::Element element, std::string_view name, std::string_view blank) override;
  void SetTextSize(int percent) override;
  // Whether the primary button went down / up since the last call.
  std::pair<bool, bool> TakePointerEdges();
  bool PointerHeld() const;

  // Whether the player's input may reach `widget` now: no window that
  // takes all input lies over it.
  bool TakesInput(QWidget* widget) const { return gate_->TakesInput(widget); }
  // The window `widget` belongs to, or null for the scene's own elements.
  QWidget* OpenedWindowOf(QWidget* widget) const { return gate_->OpenedWindowOf(widget); }
  // A finger beside a control's drawing, inside its touch area, went down
  // or up: the control counts as pressed under the pointer meanwhile.
  void HoldByFinger(QWidget* control, bool down) { gate_->HoldByFinger(control, down); }
  const TouchInput& Touch() const { return *touch_; }

 private:
  void Clicked(QWidget* control, const QString& binding) override;
  void Toggled(QWidget* toggle, bool on, const QString& binding) override;
  void ValueChanged(QWidget* dropdown, int index) override;
  void ReturnPressed(QWidget* field) override;
  void DropdownPressed(QWidget* dropdown, bool primary) override;
  void KeyBinding(QWidget* control, const QString& binding) override;

  std::vector<QWidget*> ActiveTree(QWidget* root) const;
  void FollowScale();
  // Screen pixels per canvas pixel.
  QPointF ScreenScale() const;
  template <typename T>
  std::vector<platform::Element> Collect(QWidget* root);

  CanvasView& view_;
  platform::Logs& logs_;
  platform::WindowEvents* events_ = nullptr;
  ElementRegistry registry_;
  SpokenMarks marks_;  // before the loader, which notes every tree in it
  std::unique_ptr<TemplateLoader> loader_;
  std::unique_ptr<InputGate> gate_;
  std::unique_ptr<TouchInput> touch_;
  std::unique_ptr<IdleBuilder> idle_;
  QPointer<QWidget> canvas_;
  int textSize_ = 100;
  double readingFloor_ = 0;  // points; see ReadingFloorPoints
};

}  // namespace kerrow::qt
