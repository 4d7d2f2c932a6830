#include "scene/buttons.h"

#include <array>
#include <map>
#include <utility>

namespace kerrow {

namespace {

constexpr std::array<const char*, 9> kForwardCycle{"EN", "ES", "FR", "IT", "PL", "BR", "RU", "UA", "DE"};

std::pair<std::string, std::string> SplitBinding(const std::string& binding) {
  auto space = binding.find(' ');
  if (space == std::string::npos) return {binding, {}};
  return {binding.substr(0, space), binding.substr(space + 1)};
}

}  // namespace

Buttons::Buttons(ButtonsContext context) : c_(std::move(context)), source_(c_.audio.NewSource()) {}

void Buttons::Dispatch(const std::string& binding, platform::Element element) {
  using Handler = void (Buttons::*)();
  static const std::map<std::string, Handler, std::less<>> handlers{
      {"ChangeLanguage", &Buttons::ChangeLanguage},
      {"ChangeLanguageBack", &Buttons::ChangeLanguageBack},
      {"CloseBadEntryWindow", &Buttons::CloseBadEntryWindow},
      {"StartGame", &Buttons::StartGame},
      {"Login", &Buttons::Login},
      {"Register", &Buttons::Register},
      {"ResetPassword", &Buttons::ResetPassword},
      {"ShowRegister", &Buttons::ShowRegister},
      {"ShowLogin", &Buttons::ShowLogin},
      {"ShowChangeID", &Buttons::ShowChangeID},
      {"ShowEnterIDPopup", &Buttons::ShowEnterIDPopup},
      {"CatchEnteredID", &Buttons::CatchEnteredID},
      {"ShowEnterIDInfo", &Buttons::ShowEnterIDInfo},
      {"CloseLogin", &Buttons::CloseLogin},
      {"PlayButtonClick", &Buttons::PlayButtonClick},
      {"ResetCampaign", &Buttons::ResetCampaign},
      {"ShowSettingsMenu", &Buttons::ShowSettingsMenu},
      {"CloseSettingsMenu", &Buttons::CloseSettingsMenu},
      {"ShowChangeIDFromMenu", &Buttons::ShowChangeIDFromMenu},
      {"SignOut", &Buttons::SignOut},
  };
  auto [name, argument] = SplitBinding(binding);
  if (name == "ClickButton") {
    ClickButton(argument);
    return;
  }
  if (name == "SoundOnOff") {
    SoundOnOff(element);
    return;
  }
  auto it = handlers.find(name);
  if (it == handlers.end()) {
    c_.logs.Error("no handler named \"" + name + "\"");
    return;
  }
  (this->*(it->second))();
}

void Buttons::PlayButtonClick() {
  // With no clips there is nothing to pick from: stay silent.
  if (c_.click.empty() || !source_ || !c_.prefs.GetSoundOn()) return;
  int index = c_.random.Range(0, static_cast<int>(c_.click.size()));
  source_->Play(c_.click[static_cast<std::size_t>(index)]);
}

void Buttons::StepLanguage(bool forward) {
  PlayButtonClick();
  const std::string current = c_.lr.GetLanguage();
  for (std::size_t i = 0; i < kForwardCycle.size(); ++i) {
    if (current != kForwardCycle[i]) continue;
    std::size_t n = kForwardCycle.size();
    std::string next = kForwardCycle[forward ? (i + 1) % n : (i + n - 1) % n];
    lang = next;
    c_.lr.SetLanguage(next);
    // Leaving the Cyrillic pair restores the Latin fonts.
    if ((forward && current == "UA") || (!forward && current == "RU")) c_.lr.SetFontEN();
    break;
  }
  c_.gs.SetHasLanguageChaged(true);
}

void Buttons::ChangeLanguage() { StepLanguage(true); }
void Buttons::ChangeLanguageBack() { StepLanguage(false); }

void Buttons::CloseBadEntryWindow() {
  PlayButtonClick();
  c_.gs.SetDeleteUserStatus(false);
  c_.gs.SetResetCampaignStatus(false);
  auto& windows = c_.windows;
  // The topmost message: the one whose button was pressed.
  auto window = windows.FindKind("BadEntry");
  if (window != platform::kNoElement) windows.Destroy(window);
}

void Buttons::ClickButton(const std::string& command) {
  PlayButtonClick();
  if (command == "confirm login") {
    c_.ui.ShowLoadingCircle();
    c_.ksh.LoadUser(c_.gs.GetUserID(), /*ownAccount=*/true);
  } else if (command == "delete user") {
    c_.gs.SetDeleteUserStatus(true);
    c_.ui.DeleteUserQuestion();
  } else if (command == "confirm") {
    if (c_.gs.GetDeleteUserStatus()) {
      c_.ui.ShowLoadingCircle();
      c_.ksh.DeleteUser(c_.gs.GetUserID());
    }
    if (c_.gs.GetResetCampaignStatus()) ResetCampaign();
  }
}

void Buttons::ResetCampaign() {
  PlayButtonClick();
  CloseBadEntryWindow();
  c_.ui.CloseAll();
  c_.aws.ResetUser();
  c_.gs.SetCurrentScenario(1);
  c_.gs.SetCurrentPuzzle(0);
  c_.ksh.ResetCampaign();
}

void Buttons::StartGame() {
  PlayButtonClick();
  if (!c_.device.IsNetworkReachable()) {
    c_.ui.ShowNoInternetError();
  } else if (!c_.gs.GetUserID().empty()) {
    c_.requestScene(kCaseScene);
  } else {
    c_.ui.ShowLoginScreen();
  }
}

std::string Buttons::NamedInput(std::string_view name) {
  auto& windows = c_.windows;
  std::string text;
  for (auto box : windows.InputBoxes(platform::kNoElement)) {
    if (windows.NameOf(box) == name) text = windows.InputText(box);
  }
  return text;
}

void Buttons::Login() {
  PlayButtonClick();
  c_.ui.ShowLoadingCircle();
  std::string login = NamedInput("Nick InputField (TMP)");
  std::string password = NamedInput("PasswordInputField");
  c_.ksh.LogIn(login, password);
}

void Buttons::Register() {
  PlayButtonClick();
  c_.ui.ShowLoadingCircle();
  std::string name = NamedInput("Nick InputField (TMP)");
  std::string email = NamedInput("Email InputField (TMP)");
  std::string password = NamedInput("Password InputField (TMP)");
  std::string confirmation = NamedInput("ConfirmPassword InputField (TMP)");
  if (password != confirmation) {
    c_.ui.CloseLoadingCircle();
    c_.ui.PasswordNotMatch();
    return;
  }
  if (name.empty() || email.empty()) {
    c_.ui.CloseLoadingCircle();
    c_.ui.ShowLoginError(c_.lr.FindUIText("enterYourEmail"));
    return;
  }
  auto& windows = c_.windows;
  auto toggles = windows.Toggles();
  bool newsletter = !toggles.empty() && windows.IsOn(toggles.front());
  c_.ksh.RegisterKSO(newsletter, name, email, password, c_.lr.GetLanguage());
}

void Buttons::ResetPassword() {
  PlayButtonClick();
  c_.ksh.PasswordReset(NamedInput("Nick InputField (TMP)"));
}

void Buttons::ShowRegister() {
  PlayButtonClick();
  c_.ui.ShowRegisterScreen();
}

void Buttons::ShowLogin() {
  PlayButtonClick();
  c_.ui.ShowLoginScreen();
}

void Buttons::ShowChangeID() {
  PlayButtonClick();
  c_.ui.ShowChangeIDScreen();
}

void Buttons::ShowEnterIDPopup() {
  PlayButtonClick();
  if (c_.device.IsNetworkReachable()) c_.ui.ShowEnterIDPopup();
  else c_.ui.ShowNoInternetError();
}

void Buttons::CatchEnteredID() {
  PlayButtonClick();
  InputVideo* input = c_.firstInputVideo();
  std::string entered = input ? input->GetInput() : std::string();
  if (entered.empty()) {
    c_.ui.ShowIDNotValid();
    return;
  }
  // The typed ID is only read from: the signed-in ID and the stored one stay.
  c_.ksh.LoadUser(entered, /*ownAccount=*/false);
}

void Buttons::ShowEnterIDInfo() {
  PlayButtonClick();
  c_.ui.ShowEnterIDInfo();
}

void Buttons::CloseLogin() {
  PlayButtonClick();
  auto& windows = c_.windows;
  auto screen = windows.FindKind("FinalReport");
  if (screen != platform::kNoElement) windows.Destroy(screen);
}

void Buttons::ShowSettingsMenu() {
  PlayButtonClick();
  c_.ui.ShowSettingsMenu(c_.prefs.GetSoundOn());
}

void Buttons::CloseSettingsMenu() {
  PlayButtonClick();
  c_.ui.CloseSettingsMenu();
}

void Buttons::ShowChangeIDFromMenu() {
  PlayButtonClick();
  c_.ui.CloseSettingsMenu();
  c_.ui.ShowChangeIDScreen();
}

void Buttons::SignOut() {
  PlayButtonClick();
  c_.ui.CloseSettingsMenu();
  c_.session.SignOut();
}

void Buttons::SoundOnOff(platform::Element toggle) {
  c_.prefs.SaveSoundOn(c_.windows.IsOn(toggle));
  PlayButtonClick();  // heard only when the sound just came on
}

}  // namespace kerrow
