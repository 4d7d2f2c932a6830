#pragma once
// The window layer: element trees opened from templates under a canvas.
// All calls happen on the UI thread. Elements are named by handles; a handle
// of a destroyed element is dead at once and every call on it is a no-op
// (reads give empty values), so a window destroyed in a handler is gone for
// the rest of that handler.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kerrow::platform {

using Element = std::uint64_t;  // 0 is no element
inline constexpr Element kNoElement = 0;

struct Position {
  float x = 0, y = 0, z = 0;
};

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;
  WindowLayer(const WindowLayer&) = delete;
  WindowLayer& operator=(const WindowLayer&) = delete;

  // Replaces the scene: every open window and scene element goes, then the
  // scene template `name` is opened as the new canvas. False when it fails.
  virtual bool LoadSceneTemplate(std::string_view name) = 0;
  virtual Element Canvas() = 0;
  // An element of the scene (not of an opened window) by name, or none.
  virtual Element SceneElement(std::string_view name) = 0;
  virtual Position PositionOf(Element element) = 0;

  // Who takes the player's input while a window is open.
  enum class Input {
    Shared,     // the window and whatever lies beneath it
    Exclusive,  // the window alone (pointer, keys and focus) until it closes
  };

  // Makes a window from the template, places its root at `position` (canvas
  // coordinates) as a child of `parent`, shows it on top and puts the focus
  // in its first field (else its first control). Returns the root, or no
  // element when the template cannot be opened (the failure is logged).
  virtual Element Open(std::string_view templateName, Position position, Element parent, Input input) = 0;
  // The template may be opened soon: the layer may build a copy of it ahead,
  // in a quiet moment, so that the Open is quick. Open still gives a window
  // that was never shown. Nothing else changes.
  virtual void Prepare(std::string_view templateName) { (void)templateName; }
  virtual void Destroy(Element element) = 0;
  virtual bool IsAlive(Element element) = 0;

  // Elements of a tree, root first, depth-first, active ones only.
  virtual std::vector<Element> Descendants(Element root) = 0;
  virtual std::vector<Element> LabelsOf(Element window) = 0;
  virtual std::vector<Element> SceneLabels() = 0;
  virtual Element LabelOf(Element element) = 0;  // the element itself when it is a label
  virtual Element WindowOf(Element element) = 0;  // root of the opened window holding it
  virtual Element ChildByName(Element parent, std::string_view name) = 0;  // direct child, or none

  // Elements whose `kind` marker equals `kind`, the topmost first: of two
  // windows of a kind, the one opened last, which the player sees.
  virtual Element FindKind(std::string_view kind) = 0;
  virtual std::vector<Element> FindAllKind(std::string_view kind) = 0;
  // Design-time string properties: kind, behaviours, onClick, onToggle.
  virtual std::string Property(Element element, std::string_view name) = 0;

  virtual std::string NameOf(Element element) = 0;
  virtual void Rename(Element element, std::string_view name) = 0;
  virtual bool IsActive(Element element) = 0;
  virtual void SetActive(Element element, bool active) = 0;

  // Labels. The text keeps inline-icon markup as given; the layer draws it.
  virtual std::string Text(Element label) = 0;
  virtual void SetText(Element label, std::string_view text) = 0;
  virtual std::string FontOf(Element label) = 0;
  // The family the label's template gave it, whatever it shows now.
  virtual std::string TemplateFontOf(Element label) = 0;
  // The picture a button or a label shows: a sprite of the content
  // ("sprites/play_button.svg").
  virtual void SetPicture(Element element, std::string_view sprite) = 0;
  // `family` is a font family name; a drop-down list takes it for its face and its open list.
  virtual void SetFont(Element label, std::string_view family) = 0;

  // Toggles of the scene in tree order.
  virtual std::vector<Element> Toggles() = 0;
  virtual bool IsOn(Element toggle) = 0;
  // The element the keyboard focus is at in the app's window, also while that
  // window is not the active one; kNoElement when none of the canvas has it.
  virtual Element Focused() = 0;
  virtual void SetOn(Element toggle, bool on) = 0;  // without an OnToggle event

  // Controls that take no clicks while disabled (toggles, buttons, lists).
  virtual bool IsEnabled(Element control) = 0;
  virtual void SetEnabled(Element control, bool enabled) = 0;

  // Drop-down lists. The options are the design-time option texts (text
  // keys); what the open list shows may be set apart from them.
  virtual Element FirstDropdown(Element under) = 0;  // depth-first, active ones; none
  virtual std::vector<std::string> DropdownOptions(Element dropdown) = 0;
  virtual void SetDropdownShownTexts(Element dropdown, const std::vector<std::string>& texts) = 0;
  virtual int DropdownValue(Element dropdown) = 0;  // zero-based; -1 without options
  // Selects option `value` (past the end: the last). Selecting the option
  // already selected does nothing; otherwise an OnValueChanged event follows
  // at once when `notify` is set.
  virtual void SetDropdownValue(Element dropdown, int value, bool notify) = 0;

  // The first active scroll bar of a window, depth-first, or none. Its
  // value runs from 0 (the end) to 1 (the start: the top of a text).
  virtual Element FirstScrollBar(Element window) = 0;
  virtual float ScrollValue(Element bar) = 0;
  virtual void SetScrollValueSilently(Element bar, float value) = 0;

  // Input boxes under an element (no element: the whole scene), depth-first.
  virtual std::vector<Element> InputBoxes(Element under) = 0;
  virtual std::string InputText(Element input) = 0;
  virtual void SetInputText(Element input, std::string_view text) = 0;

  // Geometry for fitting side elements to wide screens. The screen size is
  // the window's in screen pixels; the rest is in canvas pixels.
  struct Size {
    float width = 0, height = 0;
  };
  virtual Size ScreenSize() = 0;
  virtual Size SizeOf(Element element) = 0;
  virtual void MoveBy(Element element, float dx, float dy) = 0;
  virtual void Resize(Element element, Size size) = 0;

  // The pointer, colours and pictures of the menu widgets.
  struct Colour {
    float r = 1, g = 1, b = 1, a = 1;  // 0 to 1
    bool operator==(const Colour&) const = default;
  };
  // The pointer is over the element (or over one of its children).
  virtual bool IsPointerOver(Element element) = 0;
  // The first active label or image of a tree, depth-first, the root
  // included; none when it has none.
  virtual Element FirstLabel(Element under) = 0;
  virtual Element FirstImage(Element under) = 0;
  // The colour of a label's or an input box's text.
  virtual Colour TextColour(Element label) = 0;
  virtual void SetTextColour(Element label, Colour colour) = 0;
  // An image's tint: white shows it as drawn.
  virtual Colour ImageColour(Element image) = 0;
  virtual void SetImageColour(Element image, Colour colour) = 0;
  // How much of an image with a fill amount is shown, 0 to 1.
  virtual float Fill(Element image) = 0;
  virtual void SetFill(Element image, float fill) = 0;
  // From now on the pointer is the content picture at `path`, drawn by the
  // app with its hot spot at (hotX, hotY) picture pixels.
  virtual void SetPointerPicture(std::string_view path, float hotX, float hotY) = 0;

  // Screen readers. The elements of the scene, hidden ones too, whose
  // template names the text key of what a screen reader says for them
  // (their `accessibleKey`), with that key.
  virtual std::vector<std::pair<Element, std::string>> AccessibleKeys() = 0;
  // What a screen reader says for the element. One that also reads a value
  // (a digit, the lead) says the name, then the value, or `blank` when the
  // value is empty.
  virtual void SetAccessibleName(Element element, std::string_view name, std::string_view blank) = 0;

  // Large text: from now on every text is drawn at `percent` of its design
  // size (100, 125 or 150), in the windows open now and in those to come.
  virtual void SetTextSize(int percent) = 0;

 protected:
  WindowLayer() = default;
};

// What the layer reports of the player's actions on bound controls. The
// binding is the element's onClick / onToggle text.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void OnClick(Element element, const std::string& binding) = 0;
  virtual void OnToggle(Element element, bool on, const std::string& binding) = 0;
  // A drop-down list's value changed (by the player, or by a notifying set).
  virtual void OnValueChanged(Element dropdown, int value) = 0;
  // A pointer button went down on a drop-down list, before its list opens.
  virtual void OnDropdownPress(Element dropdown, bool primaryButton) = 0;
};

}  // namespace kerrow::platform
