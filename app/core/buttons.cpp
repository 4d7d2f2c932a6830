/*
 * Turns the bindings of window controls into actions on the window manager, the game state and the
 * service handler. Dispatch splits a binding into a name and an argument and calls the matching
 * method, which as a rule plays a click and then opens a window, changes state or starts a
 * request. Text typed by the player is read from the input boxes at that moment, not stored here.
 * Questions take two steps: a flag in the game state remembers what was asked, and a later
 * "confirm" acts on it.
 */
#include "core/buttons.h"

#include <array>
#include <map>
#include <utility>

#include "account/kerrow_services_handler.h"
#include "case/ui_manager.h"
#include "core/app.h"

namespace kerrow {

namespace {

// StepLanguage walks this list in both directions. RU and UA must stay neighbours in this order,
// since the font change there is tested only at the two outer edges of the pair.
constexpr std::array<const char*, 9> kForwardCycle{"EN", "ES", "FR", "IT", "PL", "BR", "RU", "UA", "DE"};

// Only the first space separates: "ClickButton confirm login" gives "ClickButton" and "confirm
// login". Without a space the argument is empty.
std::pair<std::string, std::string> SplitBinding(const std::string& binding) {
  auto space = binding.find(' ');
  if (space == std::string::npos) return {binding, {}};
  return {binding.substr(0, space), binding.substr(space + 1)};
}

}  // namespace

// The pointers are copied once and belong to the running scene. App therefore clears its Buttons
// objects before it destroys the window manager and the service handler.
Buttons::Buttons(App& app) : app_(app) {
  ui = app.ui();
  gs = &app.gameState();
  lr = &app.languageResolver();
  aws = app.aws();
  ksh = app.ksh();
  if (auto it = app.content().manifest.find("click"); it != app.content().manifest.end() && it->is_array()) {
    // Entries that are not strings are skipped; without a "click" array the list stays empty and
    // the buttons are silent.
    for (const auto& clip : *it) {
      if (clip.is_string()) click.push_back(clip.get<std::string>());
    }
  }
  source_ = app.platform().audio->NewSource();
}

void Buttons::Dispatch(const std::string& binding) {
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
  };
  auto [name, argument] = SplitBinding(binding);
  // Handled apart from the table because it alone takes the argument; for the other handlers an
  // argument is dropped.
  if (name == "ClickButton") {
    ClickButton(argument);
    return;
  }
  auto it = handlers.find(name);
  if (it == handlers.end()) {
    app_.platform().logs->Error("no handler named \"" + name + "\"");
    return;
  }
  (this->*(it->second))();
}

void Buttons::PlayButtonClick() {
  // With no clips there is nothing to pick from: stay silent.
  if (click.empty() || !source_) return;
  // The result is used as an index unchecked, so the upper bound passed here must never be
  // returned.
  int index = app_.platform().random->Range(0, static_cast<int>(click.size()));
  source_->Play(click[static_cast<std::size_t>(index)]);
}

void Buttons::StepLanguage(bool forward) {
  PlayButtonClick();
  const std::string current = lr->GetLanguage();
  for (std::size_t i = 0; i < kForwardCycle.size(); ++i) {
    if (current != kForwardCycle[i]) continue;
    std::size_t n = kForwardCycle.size();
    // Wraps at both ends of the nine entries: forward from DE is (8 + 1) % 9 = 0, EN; back from EN
    // is (0 + 9 - 1) % 9 = 8, DE. Adding n first keeps the unsigned index from going below zero.
    std::string next = kForwardCycle[forward ? (i + 1) % n : (i + n - 1) % n];
    lang = next;
    lr->SetLanguage(next);
    // Leaving the Cyrillic pair restores the Latin fonts.
    if ((forward && current == "UA") || (!forward && current == "RU")) lr->SetFontEN();
    break;
  }
  // Set even when the current language is not in the list and nothing was switched.
  gs->SetHasLanguageChaged(true);
}

void Buttons::ChangeLanguage() { StepLanguage(true); }
void Buttons::ChangeLanguageBack() { StepLanguage(false); }

void Buttons::CloseBadEntryWindow() {
  PlayButtonClick();
  // Closing the window also withdraws the question: with both flags off, a later "confirm" does
  // nothing but click.
  gs->SetDeleteUserStatus(false);
  gs->SetResetCampaignStatus(false);
  auto& windows = *app_.platform().windows;
  auto window = windows.FindKind("BadEntry");
  if (window != platform::kNoElement) windows.Destroy(window);
}

void Buttons::ClickButton(const std::string& command) {
  PlayButtonClick();
  if (command == "confirm login") {
    ui->ShowLoadingCircle();
    ksh->LoadUser(gs->GetUserID(), /*ownAccount=*/true);
  } else if (command == "delete user") {
    gs->SetDeleteUserStatus(true);
    ui->DeleteUserQuestion();
  } else if (command == "confirm") {
    // "confirm" does not say what is confirmed; the flags set when the question was asked decide.
    if (gs->GetDeleteUserStatus()) {
      ui->ShowLoadingCircle();
      ksh->DeleteUser(gs->GetUserID());
    }
    if (gs->GetResetCampaignStatus()) ResetCampaign();
  }
}

// Closing the question first also clears its flags, so the reset can't be confirmed twice. The
// position goes back to scenario 1 and puzzle 0 before ksh is called.
void Buttons::ResetCampaign() {
  PlayButtonClick();
  CloseBadEntryWindow();
  ui->CloseAll();
  aws->ResetUser();
  gs->SetCurrentScenario(1);
  gs->SetCurrentPuzzle(0);
  ksh->ResetCampaign();
}

void Buttons::StartGame() {
  PlayButtonClick();
  // The network is tested first, so a signed-in player without a connection gets the notice too.
  if (!app_.platform().device->IsNetworkReachable()) {
    ui->ShowNoInternetError();
  } else if (!gs->GetUserID().empty()) {
    // Only asks for the scene; loading it here would destroy this object while its handler runs.
    app_.RequestScene(App::kCaseScene);
  } else {
    ui->ShowLoginScreen();
  }
}

// A missing box and an empty one both give "", so callers need only one test. With several boxes
// of the name, the later one replaces the earlier, even by an empty text.
std::string Buttons::NamedInput(std::string_view name) {
  auto& windows = *app_.platform().windows;
  std::string text;
  for (auto box : windows.InputBoxes(platform::kNoElement)) {
    if (windows.NameOf(box) == name) text = windows.InputText(box);
  }
  return text;
}

void Buttons::Login() {
  PlayButtonClick();
  ui->ShowLoadingCircle();
  // The names must match the templates exactly; the password box is named differently here than in
  // Register.
  std::string login = NamedInput("Nick InputField (TMP)");
  std::string password = NamedInput("PasswordInputField");
  ksh->LogIn(login, password);
}

void Buttons::Register() {
  PlayButtonClick();
  ui->ShowLoadingCircle();
  std::string name = NamedInput("Nick InputField (TMP)");
  std::string email = NamedInput("Email InputField (TMP)");
  std::string password = NamedInput("Password InputField (TMP)");
  std::string confirmation = NamedInput("ConfirmPassword InputField (TMP)");
  // The local checks run before any request, and each way out closes the loading circle itself
  // because no reply will come to do it.
  if (password != confirmation) {
    ui->CloseLoadingCircle();
    ui->PasswordNotMatch();
    return;
  }
  if (name.empty() || email.empty()) {
    ui->CloseLoadingCircle();
    ui->ShowLoginError(lr->FindUIText("enterYourEmail"));
    return;
  }
  auto& windows = *app_.platform().windows;
  auto toggles = windows.Toggles();
  // The first toggle of the layer is taken as the newsletter choice, so its place matters; with no
  // toggles the answer is no.
  bool newsletter = !toggles.empty() && windows.IsOn(toggles.front());
  ksh->RegisterKSO(newsletter, name, email, password, lr->GetLanguage());
}

void Buttons::ResetPassword() {
  PlayButtonClick();
  ksh->PasswordReset(NamedInput("Nick InputField (TMP)"));
}

void Buttons::ShowRegister() {
  PlayButtonClick();
  ui->ShowRegisterScreen();
}

void Buttons::ShowLogin() {
  PlayButtonClick();
  ui->ShowLoginScreen();
}

void Buttons::ShowChangeID() {
  PlayButtonClick();
  ui->ShowChangeIDScreen();
}

void Buttons::ShowEnterIDPopup() {
  PlayButtonClick();
  if (app_.platform().device->IsNetworkReachable()) ui->ShowEnterIDPopup();
  else ui->ShowNoInternetError();
}

void Buttons::CatchEnteredID() {
  PlayButtonClick();
  InputVideo* input = app_.FirstInputVideo();
  // A scene without an InputVideo is treated like an empty entry, and both show the notice.
  std::string entered = input ? input->GetInput() : std::string();
  if (entered.empty()) {
    ui->ShowIDNotValid();
    return;
  }
  // The typed ID is only read from: the signed-in ID and the stored one stay.
  ksh->LoadUser(entered, /*ownAccount=*/false);
}

void Buttons::ShowEnterIDInfo() {
  PlayButtonClick();
  ui->ShowEnterIDInfo();
}

void Buttons::CloseLogin() {
  PlayButtonClick();
  auto& windows = *app_.platform().windows;
  auto screen = windows.FindKind("FinalReport");
  // With no window of this kind open, nothing but the click happens.
  if (screen != platform::kNoElement) windows.Destroy(screen);
}

}  // namespace kerrow
