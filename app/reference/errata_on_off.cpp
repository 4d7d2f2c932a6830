#include "reference/errata_on_off.h"

namespace kerrow {

void ErrataOnOff::Start() {
  const std::string language = lr_.GetLanguage();
  if (language == "ES" || language == "IT" || language == "FR" || language == "UA") TurnErrataOff();
}

void ErrataOnOff::TurnErrataOff() { windows_.Destroy(ElementId()); }

std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr) {
  if (name == "ErrataOnOff") return std::make_unique<ErrataOnOff>(element, windows, lr);
  return nullptr;
}

}  // namespace kerrow
