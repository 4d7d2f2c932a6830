#include "reference/behaviours.h"

#include "reference/canvas_dimension_controller.h"
#include "reference/errata_on_off.h"

namespace kerrow {

std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr) {
  if (name == "ErrataOnOff") return std::make_unique<ErrataOnOff>(element, windows, lr);
  if (name == "CanvasDimensionController") return std::make_unique<CanvasDimensionController>(element, windows);
  return nullptr;
}

}  // namespace kerrow
