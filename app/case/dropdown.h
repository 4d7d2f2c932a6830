#pragma once
// The mission drop-down of the case scene: its value is the mission number
// minus 1; choosing an option changes the mission; its option texts are
// text keys, translated each time the list opens; the label "mission"
// under it names the current mission.

#include <functional>

#include "case/behaviour.h"
#include "core/game_state.h"
#include "text/language_resolver.h"

namespace kerrow {

class UIManager;

class Dropdown : public Behaviour {
 public:
  // `element` holds the list control and the label; `ui` outlives the behaviour.
  Dropdown(platform::Element element, platform::WindowLayer& windows, LanguageResolver& lr, GameState& gs,
           UIManager& ui)
      : Behaviour("Dropdown", element), windows_(windows), lr(&lr), gs_(gs), ui_(ui) {}

  // Shows the current mission without a change event, then listens.
  void Start() override;
  void SetLabel();
  void DropdownValueChanged(platform::Element change);
  void OnPress(bool primaryButton);
  void SetDropdownValue(int i);

  platform::Element Control() const { return m_Dropdown; }
  bool Listening() const { return listening_; }

 private:
  platform::WindowLayer& windows_;
  platform::Element m_Dropdown = platform::kNoElement;
  LanguageResolver* lr;
  GameState& gs_;
  UIManager& ui_;
  bool listening_ = false;
};

}  // namespace kerrow
