#pragma once
// Behaviours of the errata: the errata menu entry leaves the scene in the
// languages that have no errata, once, when its scene starts.

#include <memory>
#include <string>

#include "case/behaviour.h"
#include "platform/window_layer.h"
#include "text/language_resolver.h"

namespace kerrow {

class ErrataOnOff : public Behaviour {
 public:
  ErrataOnOff(platform::Element element, platform::WindowLayer& windows, LanguageResolver& lr)
      : Behaviour("ErrataOnOff", element), windows_(windows), lr_(lr) {}
  void Start() override;
  void TurnErrataOff();

 private:
  platform::WindowLayer& windows_;
  LanguageResolver& lr_;
};

// The behaviours of this layer by name; null for a name it does not make.
std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr);

}  // namespace kerrow
