#include "scene/buttons.h"

#include "reference/share_links.h"
#include "reference/solutions.h"
#include "recordings/recording_lookup.h"

#include <array>
#include <cstdlib>
#include <map>
#include <set>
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
      {"PlayOffline", &Buttons::PlayOffline},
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
      {"ChangeTextSize", &Buttons::ChangeTextSize},
      {"ShowChangeIDFromMenu", &Buttons::ShowChangeIDFromMenu},
      {"SignOut", &Buttons::SignOut},
      {"ResetCampaignQuestion", &Buttons::ResetCampaignQuestion},
      {"BackToOrvane", &Buttons::BackToOrvane},
      {"ShowIntro", &Buttons::ShowIntro},
      {"ShowPuzzles", &Buttons::ShowPuzzles},
      {"SavePuzzle", &Buttons::SavePuzzle},
      {"NextPuzzle", &Buttons::NextPuzzle},
      {"PreviousPuzzle", &Buttons::PreviousPuzzle},
      {"ClosePuzzles", &Buttons::ClosePuzzles},
      {"FinalReportStage1", &Buttons::FinalReportStage1},
      {"FinalReportStage2", &Buttons::FinalReportStage2},
      {"ToggleTick", &Buttons::ToggleTick},
      {"FinalReport", &Buttons::FinalReport},
      {"CloseReport", &Buttons::CloseReport},
      {"ShowWinScreen", &Buttons::ShowWinScreen},
      {"NextMissionButton", &Buttons::NextMissionButton},
      {"SaveReportPdf", &Buttons::SaveReportPdf},
      {"ShowRecordings", &Buttons::ShowRecordings},
      {"PlayVideo", &Buttons::PlayVideo},
      {"SetInputColorBlack", &Buttons::SetInputColorBlack},
      {"DownloadAllRecordings", &Buttons::DownloadAllRecordings},
      {"CancelAllRecordings", &Buttons::CancelAllRecordings},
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
  if (name == "PuzzleArrowUp" || name == "PuzzleArrowDown") {
    StepDigits(argument, name == "PuzzleArrowUp");
    return;
  }
  if (name == "CloseWindow") {
    // The window around the button, for windows of no kind of their own.
    PlayButtonClick();
    platform::Element window = c_.windows.WindowOf(element);
    if (window != c_.windows.Canvas()) c_.windows.Destroy(window);
    return;
  }
  if (name == "TypePuzzleDigit") {
    auto [colour, digit] = SplitBinding(argument);
    TypeDigit(colour, digit);
    return;
  }
  if (name == "SetDropdownValue" || name == "ChangeScenario") {
    int number = std::atoi(argument.c_str());
    if (name == "SetDropdownValue") SetDropdownValue(number);
    else ChangeScenario(number);
    return;
  }
  if (DispatchReference(name, argument, element)) return;
  static const std::set<std::string, std::less<>> embedded{"FullScreen", "PlayVideoUrl", "ChangeIconToPlay",
                                                           "VolumeUp", "VolumeDown", "TogglePlay",
                                                           "ToggleCaptions"};
  if (embedded.contains(name)) {
    EmbeddedVideo(name, argument, element);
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
  // The list shows mission I again; kept on the old mission, its next-mission
  // button would find nothing to change.
  if (Dropdown* list = c_.sceneDropdown ? c_.sceneDropdown() : nullptr) {
    c_.windows.SetDropdownValue(list->Control(), 0, /*notify=*/false);
  }
  c_.ui.ShowIntro();
}

void Buttons::ResetCampaignQuestion() {
  PlayButtonClick();
  c_.gs.SetResetCampaignStatus(true);
  c_.ui.ResetQuestion();
}

void Buttons::BackToOrvane() {
  PlayButtonClick();
  c_.requestScene(0);
}

void Buttons::PlayOffline() {
  PlayButtonClick();
  if (c_.playOffline) c_.playOffline();
}

void Buttons::StartGame() {
  PlayButtonClick();
  if (!c_.device.IsNetworkReachable()) {
    if (c_.showNoInternet) c_.showNoInternet();
    else c_.ui.ShowNoInternetError();
  } else if (c_.gs.GetUserID().empty()) {
    c_.ui.ShowLoginScreen();
  } else if (!c_.aws.userSettings) {
    // The start-up load failed or was refused: without a record every
    // save of the case would go nowhere, so load it first.
    c_.ui.ShowLoadingCircle();
    c_.ksh.LoadUser(c_.gs.GetUserID(), /*ownAccount=*/true);
    if (c_.startWhenRecordHeld) c_.startWhenRecordHeld();
  } else {
    c_.requestScene(kCaseScene);
  }
}

// ---- missions

void Buttons::SetDropdownValue(int value) {
  PlayButtonClick();
  dropdown = c_.windows.FirstDropdown(platform::kNoElement);
  c_.windows.SetDropdownValue(dropdown, value - 1, /*notify=*/true);
}

void Buttons::ChangeScenario(int sid) {
  c_.gs.SetCurrentScenario(sid + 1);
  c_.ui.LoadScenarioID(std::to_string(sid + 1));
}

void Buttons::ShowIntro() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.ShowIntro();
}

// ---- puzzle entry

void Buttons::ShowPuzzles() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.ShowPuzzles();
}

void Buttons::StepDigits(const std::string& color, bool up) {
  PlayButtonClick();
  auto& windows = c_.windows;
  for (auto label : windows.SceneLabels()) {
    if (windows.NameOf(label) == color + "PuzzleTXT") windows.SetText(label, StepDigit(windows.Text(label), up));
  }
}

void Buttons::TypeDigit(const std::string& color, const std::string& typed) {
  // One digit, or nothing to clear the box; any other key leaves it.
  if (!(typed.empty() || (typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9'))) return;
  auto& windows = c_.windows;
  for (auto label : windows.SceneLabels()) {
    if (windows.NameOf(label) == color + "PuzzleTXT") windows.SetText(label, typed);
  }
}

void Buttons::SavePuzzle() {
  PlayButtonClick();
  auto& windows = c_.windows;
  for (auto label : windows.SceneLabels()) {
    if (windows.Text(label) == " ") windows.SetText(label, "");
  }
  std::array<std::string, 5> digits;
  for (auto label : windows.SceneLabels()) {
    std::string name = windows.NameOf(label);
    for (std::size_t i = 0; i < kDigitColours.size(); ++i) {
      if (name == std::string(kDigitColours[i]) + "PuzzleTXT") digits[i] = windows.Text(label);
    }
  }
  if (!c_.ui.ValidatePuzzle(digits[0], digits[1], digits[2], digits[3], digits[4])) return;
  c_.aws.SavePuzzleAWS("Puzzle" + std::to_string(c_.gs.GetCurrentPuzzle()),
                       {digits[0], digits[1], digits[2], digits[3], digits[4]});
  SaveLeadText();
  c_.ui.ShowSolvedState(windows.FindKind("Puzzle"));
}

void Buttons::SaveLeadText() {
  auto& windows = c_.windows;
  std::vector<std::string> displayTexts;
  platform::Element lead = windows.FindKind("PuzzleLead");
  // A box shows its character followed by a zero-width space.
  if (lead != platform::kNoElement) {
    for (auto box : windows.InputBoxes(lead)) displayTexts.push_back(windows.InputText(box) + "\xE2\x80\x8B");
  }
  int puzzle = c_.gs.GetCurrentPuzzle();
  c_.aws.SaveLeadText(std::to_string(puzzle), LeadTextKeepingHidden(displayTexts, c_.aws.PuzzleLeadLoader(puzzle)));
}

void Buttons::KillPuzzle() {
  auto page = c_.windows.FindKind("Puzzle");
  if (page != platform::kNoElement) c_.windows.Destroy(page);
}

void Buttons::NextPuzzle() {
  PlayButtonClick();
  KillPuzzle();
  c_.gs.SetCurrentPuzzle(NextPuzzleOf(c_.gs.GetCurrentScenario(), c_.gs.GetCurrentPuzzle()));
  c_.ui.ShowPuzzle();
}

void Buttons::PreviousPuzzle() {
  KillPuzzle();
  PlayButtonClick();
  c_.gs.SetCurrentPuzzle(PreviousPuzzleOf(c_.gs.GetCurrentScenario(), c_.gs.GetCurrentPuzzle()));
  c_.ui.ShowPuzzle();
}

void Buttons::ClosePuzzles() {
  PlayButtonClick();
  auto window = c_.windows.FindKind("Puzzles");
  if (window != platform::kNoElement) c_.windows.Destroy(window);
}

// ---- final report, ticks, case end

void Buttons::FinalReportStage1() {
  PlayButtonClick();
  c_.aws.GetFinishedMission();
}

void Buttons::FinalReportStage2() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.FinalReportQuestionsStage(c_.gs.GetCurrentScenario(), c_.lr.GetLanguage());
}

void Buttons::ToggleTick() {
  PlayButtonClick();
  c_.ui.countTicked();
}

void Buttons::FinalReport() {
  PlayButtonClick();
  int ticked = c_.ui.countTicked();
  if (ticked < RequiredTicks(c_.gs.GetCurrentScenario())) {
    c_.ui.ShowTickedInfo();
    return;
  }
  c_.ui.SaveTicked();
  c_.ui.CloseAll();
  c_.ui.ShowFinalReport(c_.gs.GetCurrentScenario(), "actions");
}

void Buttons::CloseReport() {
  PlayButtonClick();
  auto window = c_.windows.FindKind("FinalReport");
  if (window != platform::kNoElement) c_.windows.Destroy(window);
}

void Buttons::ShowWinScreen() {
  PlayButtonClick();
  EndCase();
  c_.ui.ShowWinScreen();
}

// The record save and the finish notice go out as two requests of this frame.
void Buttons::EndCase() {
  c_.aws.SaveMissionFinishedAWS();
  c_.ksh.FinishScenario();
}

void Buttons::NextMissionButton() {
  Dropdown* list = c_.sceneDropdown ? c_.sceneDropdown() : nullptr;
  if (!list) return;
  int mission = c_.gs.GetCurrentScenario();
  if (c_.windows.DropdownValue(list->Control()) != mission) list->SetDropdownValue(mission);
}

void Buttons::SaveReportPdf() {
  PlayButtonClick();
  auto& windows = c_.windows;
  platform::Element report = windows.FindKind("FinalReport");
  std::string text;
  for (auto label : windows.LabelsOf(report)) {
    if (windows.NameOf(label) == "summary") text = windows.Text(label);
  }
  int mission = c_.gs.GetCurrentScenario();
  std::string heading = c_.lr.FindUIText("reportHeader") + " – " + c_.lr.FindUIText("missionOption" + std::to_string(mission));
  std::string error;
  auto path = c_.documents.SavePdf("kerrow_report_mission" + std::to_string(mission), heading, text, error);
  if (!path) {
    c_.logs.Error("report not saved: " + error);
    c_.ui.ShowLoginError(c_.lr.FindUIText("reportNotSaved"));
    return;
  }
  std::string message = c_.lr.FindUIText("reportSaved");
  if (auto at = message.find("[path]"); at != std::string::npos) message.replace(at, 6, *path);
  c_.ui.ShowLoginError(message);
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
  c_.ui.ShowTextSize(c_.prefs.GetTextSize());
}

// 100, 125, 150 and round again; every text follows at once.
void Buttons::ChangeTextSize() {
  PlayButtonClick();
  int next = c_.prefs.GetTextSize() == 100 ? 125 : c_.prefs.GetTextSize() == 125 ? 150 : 100;
  c_.prefs.SaveTextSize(next);
  c_.windows.SetTextSize(next);
  c_.ui.ShowTextSize(next);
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

// ---- reference screens, menu widgets and sharing

bool Buttons::DispatchReference(const std::string& name, const std::string& argument, platform::Element element) {
  using Handler = void (Buttons::*)();
  static const std::map<std::string, Handler, std::less<>> handlers{
      {"OpenSolutions", &Buttons::OpenSolutions},
      {"ShowSolution", &Buttons::ShowSolution},
      {"ShowIntroSolution", &Buttons::ShowIntroSolution},
      {"CloseInstructionWindow", &Buttons::CloseInstructionWindow},
      {"ShowErrataScreen", &Buttons::ShowErrataScreen},
      {"ShareFacebook", &Buttons::ShareFacebook},
      {"ShareTwitter", &Buttons::ShareTwitter},
      {"OpenCompanionSite", &Buttons::OpenCompanionSite},
  };
  if (name == "ShowInstructions") ShowInstructions(argument);
  else if (name == "ShowErrataCard") ShowErrataCard(std::atoi(argument.c_str()));
  else if (name == "TopMenuHoover") TopMenuHoover(element);
  else if (auto it = handlers.find(name); it != handlers.end()) (this->*(it->second))();
  else return false;
  return true;
}

void Buttons::OpenSolutions() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.OpenSolutions();
}

void Buttons::ShowSolution() {
  PlayButtonClick();
  InputVideo* input = c_.firstInputVideo();
  Solutions(c_.windows, c_.lr).ShowSolution(input ? input->GetInput() : std::string());
}

void Buttons::ShowIntroSolution() {
  PlayButtonClick();
  Solutions(c_.windows, c_.lr).ShowIntroSolution();
}

void Buttons::ShowInstructions(const std::string& type) {
  PlayButtonClick();
  c_.ui.ShowInstructions(type);
}

void Buttons::CloseInstructionWindow() {
  PlayButtonClick();
  c_.ui.CloseInstructionWindow();
}

void Buttons::ShowErrataScreen() {
  PlayButtonClick();
  c_.ui.ShowErrataScreen();
}

void Buttons::ShowErrataCard(int index) {
  PlayButtonClick();
  c_.ui.ShowErrataCard(index);
}

void Buttons::TopMenuHoover(platform::Element element) {
  platform::Element label = c_.windows.FirstLabel(element);
  if (label != platform::kNoElement) c_.windows.SetTextColour(label, {1, 1, 1, 1});
}

void Buttons::ShareFacebook() {
  PlayButtonClick();
  c_.browser.OpenAddress(FacebookShareAddress(c_.facebookShareOrigin, c_.companionSiteAddress));
}

void Buttons::ShareTwitter() {
  PlayButtonClick();
  c_.browser.OpenAddress(TwitterShareAddress(c_.twitterShareOrigin, c_.companionSiteAddress));
}

void Buttons::OpenCompanionSite() {
  PlayButtonClick();
  c_.browser.OpenAddress(c_.companionSiteAddress);
}

// ---- recordings

namespace {

// The code field's text labels in the open recordings window.
std::vector<platform::Element> CodeTexts(platform::WindowLayer& windows) {
  std::vector<platform::Element> texts;
  platform::Element window = windows.FindKind("Recordings");
  if (window == platform::kNoElement) return texts;
  for (platform::Element element : windows.Descendants(window)) {
    if (windows.NameOf(element) == "Text") texts.push_back(element);
  }
  return texts;
}

}  // namespace

void Buttons::ShowRecordings() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.ShowRecordings();
  if (OfflineRecordings* offline = c_.offlineRecordings ? c_.offlineRecordings() : nullptr) offline->Offer();
}

void Buttons::DownloadAllRecordings() {
  PlayButtonClick();
  if (OfflineRecordings* offline = c_.offlineRecordings ? c_.offlineRecordings() : nullptr) offline->DownloadAll();
}

void Buttons::CancelAllRecordings() {
  PlayButtonClick();
  if (OfflineRecordings* offline = c_.offlineRecordings ? c_.offlineRecordings() : nullptr) offline->Cancel();
}

void Buttons::PlayVideo() {
  PlayButtonClick();
  lang = c_.lr.GetLanguage();
  InputVideo* input = c_.firstInputVideo();
  std::string code = NormaliseRecordingCode(input ? input->GetInput() : std::string());
  if (IsRecordingCode(code)) {
    std::string url = RecordingAddress(c_.recordingsBaseAddress, lang, code);
    for (auto window : c_.windows.FindAllKind("BadEntry")) c_.ui.CloseWindow(window);
    if (FullScreenPlayer* player = c_.fullScreenPlayer ? c_.fullScreenPlayer() : nullptr) {
      player->DownloadVideoFile(url);
    } else {
      c_.logs.Error("no full-screen player in this scene for " + url);
    }
    return;
  }
  for (platform::Element text : CodeTexts(c_.windows)) {
    c_.windows.SetTextColour(text, {1, 0, 0, 1});
    c_.ui.ShowVideoNotFound();
  }
}

void Buttons::SetInputColorBlack() {
  for (platform::Element text : CodeTexts(c_.windows)) c_.windows.SetTextColour(text, {0.5f, 0.5f, 0.5f, 1});
}

void Buttons::EmbeddedVideo(const std::string& operation, const std::string& argument, platform::Element control) {
  PlayButtonClick();
  VideoRecordings* player = c_.videoRecordings ? c_.videoRecordings(control) : nullptr;
  if (!player) {
    c_.logs.Error(operation + ": no embedded player in this window");
    return;
  }
  if (operation == "FullScreen") player->FullScreen();
  else if (operation == "PlayVideoUrl") player->PlayVideoUrl(argument);
  else if (operation == "ChangeIconToPlay") player->ChangeIconToPlay();
  else if (operation == "VolumeUp") player->VolumeUp();
  else if (operation == "VolumeDown") player->VolumeDown();
  else if (operation == "TogglePlay") player->TogglePlay();
  else if (operation == "ToggleCaptions") player->ToggleCaptions();
}

}  // namespace kerrow
