/*
 * Gives buttons their hover look and runs the hold-to-open circle, polling the pointer once a
 * frame rather than waiting for enter and leave events. Each widget keeps a flag or state from the
 * frame before, so that it can tell a change from a lasting condition. CircleLoader feeds the
 * frame's input to its CircleLoaderState, shows the resulting fill and dispatches the binding on
 * opening.
 */
#include "reference/menu_widgets.h"
#include "core/numbers.h"

#include <cstdlib>

namespace kerrow {

using platform::Element;

MenuButtons::MenuButtons(Element element, platform::WindowLayer& windows)
    : Behaviour("MenuButtons", element), windows_(windows) {
  cursorTexture = windows_.Property(element, "cursorTexture");
  std::string hotSpot = windows_.Property(element, "hotSpot");
  // For "12,4" the first strtof stops at the comma and gives 12, the second starts behind it and
  // gives 4. Without a comma both stay 0.
  if (auto comma = hotSpot.find(','); comma != std::string::npos) {
    hotSpotX = std::strtof(hotSpot.c_str(), nullptr);
    hotSpotY = std::strtof(hotSpot.c_str() + comma + 1, nullptr);
  }
}

void MenuButtons::Find() {
  text = windows_.FirstLabel(ElementId());
  button = windows_.FirstImage(ElementId());
}

void MenuButtons::Frame(double /*deltaSeconds*/) {
  if (windows_.IsPointerOver(ElementId())) Hover();
  else if (mouseOver) Leave();
}

void MenuButtons::Hover() {
  if (!cursorTexture.empty()) windows_.SetPointerPicture(cursorTexture, hotSpotX, hotSpotY);
  Find();
  // The colour is taken on the first hover frame only; later frames would save the hover colour
  // and Leave could not bring the old one back.
  if (!mouseOver && text != platform::kNoElement) color = windows_.TextColour(text);
  mouseOver = true;
  if (button != platform::kNoElement) windows_.SetImageColour(button, kHoverGrey);
  if (text != platform::kNoElement) {
    windows_.SetTextColour(text, windows_.NameOf(text) == "reset" ? platform::WindowLayer::Colour{1, 0, 0, 1}
                                                                  : kHoverGrey);
  }
}

void MenuButtons::Leave() {
  Find();
  mouseOver = false;
  if (button != platform::kNoElement) windows_.SetImageColour(button, {1, 1, 1, 1});
  if (text != platform::kNoElement) windows_.SetTextColour(text, color);
}

void ErrataButtons::Frame(double /*deltaSeconds*/) {
  bool over = windows_.IsPointerOver(ElementId());
  // The first frame after the pointer leaves still passes, to set the dark colour once.
  if (!over && !over_) return;
  over_ = over;
  Element label = windows_.FirstLabel(ElementId());
  if (label != platform::kNoElement) windows_.SetTextColour(label, over ? kOver : kLeft);
}

// A hold time that yields no whole number becomes 0 here, which CircleLoaderState raises to 1
// second.
CircleLoader::CircleLoader(Element element, platform::WindowLayer& windows, const platform::FrameInput& input,
                           Dispatch dispatch)
    : Behaviour("CircleLoader", element),
      windows_(windows),
      input_(input),
      dispatch_(std::move(dispatch)),
      state_(WholeNumber<int>(windows.Property(element, "TimeNeededToOpen")).value_or(0)) {
  loading_ = windows_.ChildByName(element, "Loading");
  if (loading_ == platform::kNoElement) loading_ = windows_.FirstImage(element);
}

void CircleLoader::Frame(double deltaSeconds) {
  // Taken before the state moves on, so the binding runs once per opening and not in each frame
  // the circle stays open.
  bool wasOpen = state_.IsOpened;
  state_.Frame(deltaSeconds, input_.pointerWentUp);
  // A press let go of within the same frame (a quick click, or the click
  // that opened this screen) holds nothing.
  if (windows_.IsPointerOver(ElementId())) state_.PointerOver(input_.pointerWentDown && input_.pointerPressed);
  if (loading_ != platform::kNoElement) windows_.SetFill(loading_, state_.Fill());
  // What the circle guards opens once the hold has reached its end.
  if (!wasOpen && state_.IsOpened && dispatch_) {
    std::string binding = windows_.Property(ElementId(), "onOpen");
    if (!binding.empty()) dispatch_(ElementId(), binding);
  }
}

}  // namespace kerrow
