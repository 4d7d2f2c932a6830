#include "reference/errata_on_off.h"

#include <vector>

namespace kerrow {

void ErrataOnOff::Start() {
  const std::string language = lr_.GetLanguage();
  if (language == "ES" || language == "IT" || language == "FR" || language == "UA") TurnErrataOff();
}

void ErrataOnOff::TurnErrataOff() {
  // The entries below it in the same column move up into its place, so the
  // menu keeps no hole.
  const platform::Element entry = ElementId();
  const platform::Position at = windows_.PositionOf(entry);
  const platform::WindowLayer::Size size = windows_.SizeOf(entry);
  std::vector<platform::Element> below;
  float next = 0;
  for (platform::Element element : windows_.Descendants(windows_.Canvas())) {
    platform::Position p = windows_.PositionOf(element);
    if (element == entry || p.x != at.x || windows_.SizeOf(element).width != size.width || p.y <= at.y) continue;
    below.push_back(element);
    if (next == 0 || p.y < next) next = p.y;
  }
  windows_.Destroy(entry);
  for (platform::Element element : below) windows_.MoveBy(element, 0, at.y - next);
}

}  // namespace kerrow
