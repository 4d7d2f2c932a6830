#include "reference/behaviours.h"

#include "reference/canvas_dimension_controller.h"
#include "reference/errata_on_off.h"

namespace kerrow {

std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr,
                                                  const platform::FrameInput& input, CircleLoader::Dispatch dispatch) {
  if (name == "ErrataOnOff") return std::make_unique<ErrataOnOff>(element, windows, lr);
  if (name == "MenuButtons") return std::make_unique<MenuButtons>(element, windows);
  if (name == "ErrataButtons") return std::make_unique<ErrataButtons>(element, windows);
  if (name == "CircleLoader") return std::make_unique<CircleLoader>(element, windows, input, std::move(dispatch));
  if (name == "MenuBar") return std::make_unique<Behaviour>("MenuBar", element);
  if (name == "CanvasDimensionController") return std::make_unique<CanvasDimensionController>(element, windows);
  return nullptr;
}

}  // namespace kerrow
