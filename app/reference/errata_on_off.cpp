#include "reference/errata_on_off.h"

namespace kerrow {

void ErrataOnOff::Start() {
  const std::string language = lr_.GetLanguage();
  if (language == "ES" || language == "IT" || language == "FR" || language == "UA") TurnErrataOff();
}

void ErrataOnOff::TurnErrataOff() { windows_.Destroy(ElementId()); }

}  // namespace kerrow
