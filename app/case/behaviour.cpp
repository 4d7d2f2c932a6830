#include "case/behaviour.h"

namespace kerrow {

std::string InputVideo::GetInput() const {
  // The behaviour sits on the input box itself or on an element above it.
  auto boxes = windows_.InputBoxes(ElementId());
  return boxes.empty() ? std::string() : windows_.InputText(boxes.front());
}

}  // namespace kerrow
