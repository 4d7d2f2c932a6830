#pragma once
// Behaviours of the errata: the errata menu entry leaves its menu in the
// languages that have no errata, once, when the menu opens.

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

}  // namespace kerrow
