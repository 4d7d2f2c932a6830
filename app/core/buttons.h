#pragma once
// The handlers behind every control of a window. Controls name a handler
// and an optional argument in their binding ("ClickButton confirm login").

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound.h"
#include "platform/window_layer.h"

namespace kerrow {

class App;
class AWSResourcesController;
class GameState;
class KerrowServicesHandler;
class LanguageResolver;
class UIManager;

class Buttons {
 public:
  // Finds the shared objects of the running scene once, now.
  explicit Buttons(App& app);

  // Runs the handler a binding names; unknown handlers are logged.
  void Dispatch(const std::string& binding);

  void PlayButtonClick();

  void ChangeLanguage();
  void ChangeLanguageBack();
  void CloseBadEntryWindow();
  void ClickButton(const std::string& command);
  void StartGame();
  void Login();
  void Register();
  void ResetPassword();
  void ShowRegister();
  void ShowLogin();
  void ShowChangeID();
  void ShowEnterIDPopup();
  void CatchEnteredID();
  void ShowEnterIDInfo();
  void CloseLogin();
  void ResetCampaign();

  std::string lang;
  UIManager* ui = nullptr;
  GameState* gs = nullptr;
  platform::Element dropdown = platform::kNoElement;
  LanguageResolver* lr = nullptr;
  AWSResourcesController* aws = nullptr;
  KerrowServicesHandler* ksh = nullptr;
  std::vector<std::string> click;

 private:
  void StepLanguage(bool forward);
  // The text of the last input box of the scene with this name, or "".
  std::string NamedInput(std::string_view name);

  App& app_;
  std::unique_ptr<platform::SoundSource> source_;
};

}  // namespace kerrow
