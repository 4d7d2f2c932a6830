#pragma once
// The behaviours of the reference screens and menu widgets, made by the
// name a template gives them.

#include <memory>
#include <string>
#include <vector>

#include "case/behaviour.h"
#include "platform/device.h"
#include "reference/menu_widgets.h"
#include "platform/window_layer.h"
#include "text/language_resolver.h"

namespace kerrow {

// Null for a name this layer does not make. `input` is the running frame's
// input, `dispatch` runs a binding as a click on the element would.
std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr,
                                                  const platform::FrameInput& input, CircleLoader::Dispatch dispatch);
// The names MakeReferenceBehaviour makes.
std::vector<std::string> ReferenceBehaviourNames();

}  // namespace kerrow
