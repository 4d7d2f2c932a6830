/*
 * Turns the binding string of a window element into an action in the running scene. Dispatch
 * splits the string into a handler name and an argument, finds the name in a table built once, and
 * runs that entry on this object, which works through the collaborators held in c_. Questions take
 * two presses: the first sets a status flag in the game state, a later "confirm" acts on it, and
 * closing the message clears it. Some callbacks in c_ may be unset or return null and are tested
 * before use, while requestScene and firstInputVideo are called directly and must be set.
 */
#include "scene/buttons.h"
#include "core/numbers.h"

#include "account/service_origin.h"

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

// The order in which the two language buttons step, wrapping at both ends. StepLanguage looks the
// current language up here, so one that is not listed cannot be stepped away from.
constexpr std::array<const char*, 9> kForwardCycle{"EN", "ES", "FR", "IT", "PL", "BR", "RU", "UA", "DE"};

// Splits at the first space only, so the argument may hold spaces itself: "ClickButton confirm
// login" gives "ClickButton" and "confirm login". Without a space the whole text is the name and
// the argument is empty.
std::pair<std::string, std::string> SplitBinding(const std::string& binding) {
  auto space = binding.find(' ');
  if (space == std::string::npos) return {binding, {}};
  return {binding.substr(0, space), binding.substr(space + 1)};
}

}  // namespace

// The source is made from the member c_, not from the parameter, which has been moved from by
// then. This relies on c_ being declared before source_ in the class.
Buttons::Buttons(ButtonsContext context) : c_(std::move(context)), source_(c_.audio.NewSource()) {}

// The table that Dispatch searches. It is built on the first call and shared by every Buttons
// object, so entries must keep no state of one scene; they get the object, the argument and the
// pressed element on each run. Numeric arguments that cannot be read become 0.
const std::vector<Buttons::Handler>& Buttons::Handlers() {
  using platform::Element;
  static const std::vector<Handler> handlers{
      {"ChangeLanguage", [](Buttons& b, const std::string&, Element) { b.ChangeLanguage(); }},
      {"ChangeLanguageBack", [](Buttons& b, const std::string&, Element) { b.ChangeLanguageBack(); }},
      {"CloseBadEntryWindow", [](Buttons& b, const std::string&, Element) { b.CloseBadEntryWindow(); }},
      {"StartGame", [](Buttons& b, const std::string&, Element) { b.StartGame(); }},
      {"PlayOffline", [](Buttons& b, const std::string&, Element) { b.PlayOffline(); }},
      {"Login", [](Buttons& b, const std::string&, Element) { b.Login(); }},
      {"Register", [](Buttons& b, const std::string&, Element) { b.Register(); }},
      {"ResetPassword", [](Buttons& b, const std::string&, Element) { b.ResetPassword(); }},
      {"ShowRegister", [](Buttons& b, const std::string&, Element) { b.ShowRegister(); }},
      {"ShowLogin", [](Buttons& b, const std::string&, Element) { b.ShowLogin(); }},
      {"ShowChangeID", [](Buttons& b, const std::string&, Element) { b.ShowChangeID(); }},
      {"ShowEnterIDPopup", [](Buttons& b, const std::string&, Element) { b.ShowEnterIDPopup(); }},
      {"CatchEnteredID", [](Buttons& b, const std::string&, Element) { b.CatchEnteredID(); }},
      {"ShowEnterIDInfo", [](Buttons& b, const std::string&, Element) { b.ShowEnterIDInfo(); }},
      {"CloseLogin", [](Buttons& b, const std::string&, Element) { b.CloseLogin(); }},
      {"PlayButtonClick", [](Buttons& b, const std::string&, Element) { b.PlayButtonClick(); }},
      {"ResetCampaign", [](Buttons& b, const std::string&, Element) { b.ResetCampaign(); }},
      {"ShowSettingsMenu", [](Buttons& b, const std::string&, Element) { b.ShowSettingsMenu(); }},
      {"CloseSettingsMenu", [](Buttons& b, const std::string&, Element) { b.CloseSettingsMenu(); }},
      {"ShowCaseFileMenu", [](Buttons& b, const std::string&, Element) { b.ShowCaseFileMenu(); }},
      {"CloseCaseFileMenu", [](Buttons& b, const std::string&, Element) { b.CloseCaseFileMenu(); }},
      {"ShowChangeIDFromMenu", [](Buttons& b, const std::string&, Element) { b.ShowChangeIDFromMenu(); }},
      {"SignOut", [](Buttons& b, const std::string&, Element) { b.SignOut(); }},
      {"ResetCampaignQuestion", [](Buttons& b, const std::string&, Element) { b.ResetCampaignQuestion(); }},
      {"BackToOrvane", [](Buttons& b, const std::string&, Element) { b.BackToOrvane(); }},
      {"ShowIntro", [](Buttons& b, const std::string&, Element) { b.ShowIntro(); }},
      {"ShowPuzzles", [](Buttons& b, const std::string&, Element) { b.ShowPuzzles(); }},
      {"SavePuzzle", [](Buttons& b, const std::string&, Element) { b.SavePuzzle(); }},
      {"NextPuzzle", [](Buttons& b, const std::string&, Element) { b.NextPuzzle(); }},
      {"PreviousPuzzle", [](Buttons& b, const std::string&, Element) { b.PreviousPuzzle(); }},
      {"ClosePuzzles", [](Buttons& b, const std::string&, Element) { b.ClosePuzzles(); }},
      {"FinalReportStage1", [](Buttons& b, const std::string&, Element) { b.FinalReportStage1(); }},
      {"FinalReportStage2", [](Buttons& b, const std::string&, Element) { b.FinalReportStage2(); }},
      {"ToggleTick", [](Buttons& b, const std::string&, Element) { b.ToggleTick(); }},
      {"FinalReport", [](Buttons& b, const std::string&, Element) { b.FinalReport(); }},
      {"CloseReport", [](Buttons& b, const std::string&, Element) { b.CloseReport(); }},
      {"ShowWinScreen", [](Buttons& b, const std::string&, Element) { b.ShowWinScreen(); }},
      {"NextMissionButton", [](Buttons& b, const std::string&, Element) { b.NextMissionButton(); }},
      {"SaveReportPdf", [](Buttons& b, const std::string&, Element) { b.SaveReportPdf(); }},
      {"ShowRecordings", [](Buttons& b, const std::string&, Element) { b.ShowRecordings(); }},
      {"PlayVideo", [](Buttons& b, const std::string&, Element) { b.PlayVideo(); }},
      {"SetInputColorBlack", [](Buttons& b, const std::string&, Element) { b.SetInputColorBlack(); }},
      {"DownloadAllRecordings", [](Buttons& b, const std::string&, Element) { b.DownloadAllRecordings(); }},
      {"CancelAllRecordings", [](Buttons& b, const std::string&, Element) { b.CancelAllRecordings(); }},
      {"OpenSolutions", [](Buttons& b, const std::string&, Element) { b.OpenSolutions(); }},
      {"ShowSolution", [](Buttons& b, const std::string&, Element) { b.ShowSolution(); }},
      {"ShowIntroSolution", [](Buttons& b, const std::string&, Element) { b.ShowIntroSolution(); }},
      {"CloseInstructionWindow", [](Buttons& b, const std::string&, Element) { b.CloseInstructionWindow(); }},
      {"ShowErrataScreen", [](Buttons& b, const std::string&, Element) { b.ShowErrataScreen(); }},
      {"ShareFacebook", [](Buttons& b, const std::string&, Element) { b.ShareFacebook(); }},
      {"ShareTwitter", [](Buttons& b, const std::string&, Element) { b.ShareTwitter(); }},
      {"OpenCompanionSite", [](Buttons& b, const std::string&, Element) { b.OpenCompanionSite(); }},
      {"ChangeTextSize", [](Buttons& b, const std::string&, Element) { b.ChangeTextSize(); }},
      {"ClickButton", [](Buttons& b, const std::string& argument, Element) { b.ClickButton(argument); }},
      {"SoundOnOff", [](Buttons& b, const std::string&, Element element) { b.SoundOnOff(element); }},
      {"PuzzleArrowUp", [](Buttons& b, const std::string& colour, Element) { b.StepDigits(colour, true); }},
      {"PuzzleArrowDown", [](Buttons& b, const std::string& colour, Element) { b.StepDigits(colour, false); }},
      {"CloseWindow",
       [](Buttons& b, const std::string&, Element element) {
         // The window around the button, for windows of no kind of their own.
         b.PlayButtonClick();
         Element window = b.c_.windows.WindowOf(element);
         // A button may sit directly on the canvas, which then counts as its window; the canvas
         // must not be destroyed.
         if (window != b.c_.windows.Canvas()) b.c_.windows.Destroy(window);
       }},
      {"TypePuzzleDigit",
       [](Buttons& b, const std::string& argument, Element) {
         // The argument has two parts of its own and is split again. With a trailing space and
         // nothing after it the digit is empty, which TypeDigit takes as clearing the box.
         auto [colour, digit] = SplitBinding(argument);
         b.TypeDigit(colour, digit);
       }},
      {"SetDropdownValue",
       [](Buttons& b, const std::string& argument, Element) { b.SetDropdownValue(WholeNumber<int>(argument).value_or(0)); }},
      {"ChangeScenario",
       [](Buttons& b, const std::string& argument, Element) { b.ChangeScenario(WholeNumber<int>(argument).value_or(0)); }},
      {"ShowInstructions", [](Buttons& b, const std::string& argument, Element) { b.ShowInstructions(argument); }},
      {"ShowErrataCard",
       [](Buttons& b, const std::string& argument, Element) { b.ShowErrataCard(WholeNumber<int>(argument).value_or(0)); }},
      {"TopMenuHoover", [](Buttons& b, const std::string&, Element element) { b.TopMenuHoover(element); }},
  };
  // Joins the plain entries with the embedded player's operations, which share one method and
  // differ only in the name passed to it.
  static const std::vector<Handler> all = [] {
    std::vector<Handler> joined = handlers;
    for (const char* name : {"FullScreen", "PlayVideoUrl", "ChangeIconToPlay", "VolumeUp", "VolumeDown", "TogglePlay",
                             "ToggleCaptions"}) {
      // The name is captured by value because the loop variable is gone when the handler runs; the
      // pointer stays valid since it points to a string literal.
      joined.push_back({name, [name](Buttons& b, const std::string& argument, Element element) {
                          b.EmbeddedVideo(name, argument, element);
                        }});
    }
    return joined;
  }();
  return all;
}

std::vector<std::string> Buttons::HandlerNames() {
  std::vector<std::string> names;
  for (const Handler& handler : Handlers()) names.emplace_back(handler.name);
  return names;
}

// The first entry with the name wins, so a second entry of the same name would not be reached. An
// unknown name is logged and otherwise ignored, so a wrong binding in a template leaves a dead
// button rather than stopping the app.
void Buttons::Dispatch(const std::string& binding, platform::Element element) {
  auto [name, argument] = SplitBinding(binding);
  const auto& handlers = Handlers();
  auto it = std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.name == name; });
  if (it == handlers.end()) {
    c_.logs.Error("no handler named \"" + name + "\"");
    return;
  }
  it->run(*this, argument, element);
}

void Buttons::PlayButtonClick() {
  // With no clips there is nothing to pick from: stay silent.
  if (c_.click.empty() || !source_ || !c_.prefs.GetSoundOn()) return;
  // The result is used as an index without a further check, so Range must leave out its upper
  // bound: with three clips it has to give 0, 1 or 2.
  int index = c_.random.Range(0, static_cast<int>(c_.click.size()));
  source_->Play(c_.click[static_cast<std::size_t>(index)]);
}

// Shared by both language buttons. The changed flag is set and the account lines are redrawn even
// when the current language is not in the cycle and nothing was switched.
void Buttons::StepLanguage(bool forward) {
  PlayButtonClick();
  const std::string current = c_.lr.GetLanguage();
  for (std::size_t i = 0; i < kForwardCycle.size(); ++i) {
    if (current != kForwardCycle[i]) continue;
    std::size_t n = kForwardCycle.size();
    // Adding n before taking 1 keeps the unsigned index from wrapping below zero. With nine
    // languages, back from "EN" is (0 + 9 - 1) % 9 = 8, "DE", and forward from "DE" is (8 + 1) % 9
    // = 0, "EN".
    std::string next = kForwardCycle[forward ? (i + 1) % n : (i + n - 1) % n];
    lang = next;
    c_.lr.SetLanguage(next);
    break;
  }
  c_.gs.SetHasLanguageChaged(true);
  c_.ui.RefreshAccountLines();
}

void Buttons::ChangeLanguage() { StepLanguage(true); }
void Buttons::ChangeLanguageBack() { StepLanguage(false); }

// Closing the message also withdraws the question it asked: both flags are cleared, even if no
// window is found, so a later "confirm" cannot delete the user or reset the campaign on an old
// question.
void Buttons::CloseBadEntryWindow() {
  PlayButtonClick();
  c_.gs.SetDeleteUserStatus(false);
  c_.gs.SetResetCampaignStatus(false);
  auto& windows = c_.windows;
  // The topmost message: the one whose button was pressed.
  auto window = windows.FindKind("BadEntry");
  if (window != platform::kNoElement) windows.Destroy(window);
}

// Runs the commands of the message windows. "delete user" only raises its flag and asks; the
// deletion waits for "confirm". A command that is not known here just clicks.
void Buttons::ClickButton(const std::string& command) {
  PlayButtonClick();
  if (command == "confirm login") {
    c_.ui.ShowLoadingCircle();
    c_.ksh.LoadUser(c_.gs.GetUserID(), /*ownAccount=*/true);
  } else if (command == "delete user") {
    c_.gs.SetDeleteUserStatus(true);
    c_.ui.DeleteUserQuestion();
  } else if (command == "confirm") {
    // "confirm" carries no subject of its own, so the flags tell which question is being answered.
    // They are tested separately; with neither set, nothing happens.
    if (c_.gs.GetDeleteUserStatus()) {
      c_.ui.ShowLoadingCircle();
      c_.ksh.DeleteUser(c_.gs.GetUserID());
    }
    if (c_.gs.GetResetCampaignStatus()) ResetCampaign();
  }
}

// Starts again at mission 1 with no puzzle chosen. Closing the message first also clears the reset
// flag, so the same question cannot be confirmed twice. The held record and the account client are
// both told, and the intro is shown last because CloseAll would take it away.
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
    // The list counts from 0, so mission 1 is index 0. No notification is wanted, as the scenario
    // was already set above.
    c_.windows.SetDropdownValue(list->Control(), 0, /*notify=*/false);
  }
  c_.ui.ShowIntro();
}

// Only marks the reset as asked for. ClickButton carries it out on "confirm", and
// CloseBadEntryWindow drops it.
void Buttons::ResetCampaignQuestion() {
  PlayButtonClick();
  c_.gs.SetResetCampaignStatus(true);
  c_.ui.ResetQuestion();
}

void Buttons::BackToOrvane() {
  PlayButtonClick();
  // Scene 0 is the app's start scene. This is a request: the app changes scene in its frame, not
  // inside this call.
  c_.requestScene(0);
}

void Buttons::PlayOffline() {
  PlayButtonClick();
  if (c_.playOffline) c_.playOffline();
}

// The checks go from the most basic need to the least: network, then a user ID, then a loaded
// record. Only when all three hold is the case scene requested, so each later branch may rely on
// the earlier ones.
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
    // This press does not request the case scene itself; it leaves word with the app to start once
    // the record is held.
    if (c_.startWhenRecordHeld) c_.startWhenRecordHeld();
  } else {
    c_.requestScene(kCaseScene);
  }
}

// ---- missions

void Buttons::SetDropdownValue(int value) {
  PlayButtonClick();
  dropdown = c_.windows.FirstDropdown(platform::kNoElement);
  // The argument counts missions from 1 and the list from 0, so "SetDropdownValue 3" picks index
  // 2. Notifying makes the choice act like one made by the player.
  c_.windows.SetDropdownValue(dropdown, value - 1, /*notify=*/true);
}

// Takes a list index, counted from 0, while scenarios count from 1: index 2 sets scenario 3 and
// loads "3". A missing argument arrives as 0 and so means scenario 1.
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

// Boxes are found by object name, the colour followed by "PuzzleTXT", so the templates must keep
// that form. Every label of that name in the scene is stepped, each from its own text.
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

// Collects the five digits, has them checked, then saves digits and lead text and shows the result
// on the page. When the check fails nothing is saved, the lead text included.
void Buttons::SavePuzzle() {
  PlayButtonClick();
  auto& windows = c_.windows;
  // A lone space stands for an empty box and is turned into empty text before the digits are read,
  // so the check and the save do not see it as a character.
  for (auto label : windows.SceneLabels()) {
    if (windows.Text(label) == " ") windows.SetText(label, "");
  }
  std::array<std::string, 5> digits;
  for (auto label : windows.SceneLabels()) {
    std::string name = windows.NameOf(label);
    // The digits keep the order of kDigitColours, whatever order the labels come in, and that list
    // must not be longer than the digits array. A box that is not found leaves its digit empty; of
    // two with the same name the later counts.
    for (std::size_t i = 0; i < kDigitColours.size(); ++i) {
      if (name == std::string(kDigitColours[i]) + "PuzzleTXT") digits[i] = windows.Text(label);
    }
  }
  if (!c_.ui.ValidatePuzzle(digits[0], digits[1], digits[2], digits[3], digits[4])) return;
  // The record keys the digits by puzzle number, so puzzle 12 is saved under "Puzzle12".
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
    // The appended bytes are the UTF-8 form of U+200B. A box left empty therefore still
    // contributes three bytes rather than an empty string.
    for (auto box : windows.InputBoxes(lead)) displayTexts.push_back(windows.InputText(box) + "\xE2\x80\x8B");
  }
  int puzzle = c_.gs.GetCurrentPuzzle();
  // The stored lead texts are read and combined with the shown ones before the save. With no lead
  // window open the shown list is empty and the save still goes ahead.
  c_.aws.SaveLeadText(std::to_string(puzzle), LeadTextKeepingHidden(displayTexts, c_.aws.PuzzleLeadLoader(puzzle)));
}

void Buttons::KillPuzzle() {
  auto page = c_.windows.FindKind("Puzzle");
  if (page != platform::kNoElement) c_.windows.Destroy(page);
}

// The old page goes before the new one is opened, so a search for the "Puzzle" kind cannot meet
// the page left behind. Which puzzle follows depends on the scenario too. Nothing is saved here:
// digits not yet passed through SavePuzzle are not kept by this step.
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
  // The kind "Puzzles" is a different window from the "Puzzle" page that KillPuzzle removes.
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
  // The count itself is not needed here; FinalReport counts again before it lets the report
  // through.
  c_.ui.countTicked();
}

// The number of ticks needed depends on the scenario, and more than that is accepted: if it asks
// for three, two ticks bring up the info and leave the questions open, while three or four go on.
void Buttons::FinalReport() {
  PlayButtonClick();
  int ticked = c_.ui.countTicked();
  if (ticked < RequiredTicks(c_.gs.GetCurrentScenario())) {
    c_.ui.ShowTickedInfo();
    return;
  }
  // The ticks are saved while their windows are still open; CloseAll must come after.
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
  // The case is ended before the win screen appears, so showing that screen is what records the
  // mission as finished.
  EndCase();
  c_.ui.ShowWinScreen();
}

// The record save and the finish notice go out as two requests of this frame.
void Buttons::EndCase() {
  c_.aws.SaveMissionFinishedAWS();
  c_.ksh.FinishScenario();
}

// The list index of the next mission equals the current mission number: in mission 2, shown at
// index 1, index 2 is mission 3. If the list already stands there, nothing is changed. Without a
// list in the scene the button does nothing.
void Buttons::NextMissionButton() {
  Dropdown* list = c_.sceneDropdown ? c_.sceneDropdown() : nullptr;
  if (!list) return;
  int mission = c_.gs.GetCurrentScenario();
  if (c_.windows.DropdownValue(list->Control()) != mission) list->SetDropdownValue(mission);
}

// Saves the mission's case file as a PDF named after the mission, such as
// "kerrow_report_mission3", and tells the player the outcome in the same message window whether it
// worked or not.
void Buttons::SaveReportPdf() {
  PlayButtonClick();
  int mission = c_.gs.GetCurrentScenario();
  std::string error;
  auto path = c_.documents.SavePdf("kerrow_report_mission" + std::to_string(mission), c_.ui.CaseFileOf(mission), error);
  if (!path) {
    c_.logs.Error("report not saved: " + error);
    c_.ui.ShowLoginError(c_.lr.FindUIText("reportNotSaved"));
    return;
  }
  std::string message = c_.lr.FindUIText("reportSaved");
  // The text "[path]" is six characters long, which is the length replaced. Only its first
  // occurrence is filled in, and a translation without it is shown as it stands.
  if (auto at = message.find("[path]"); at != std::string::npos) message.replace(at, 6, *path);
  c_.ui.ShowLoginError(message);
}

// Searches the input boxes of the whole scene by exact object name. With several of the same name
// the last one wins, and a missing box reads as empty text, so callers cannot tell it from one
// left blank.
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
  // These strings are object names in the templates and must match exactly. The password box here
  // is named differently from the one Register reads.
  std::string login = NamedInput("Nick InputField (TMP)");
  std::string password = NamedInput("PasswordInputField");
  c_.ksh.LogIn(login, password);
}

// Checks what can be checked without the account service before sending anything. The loading
// circle is already up by then, so each early return has to close it before showing its message.
void Buttons::Register() {
  PlayButtonClick();
  c_.ui.ShowLoadingCircle();
  std::string name = NamedInput("Nick InputField (TMP)");
  std::string email = NamedInput("Email InputField (TMP)");
  std::string password = NamedInput("Password InputField (TMP)");
  std::string confirmation = NamedInput("ConfirmPassword InputField (TMP)");
  // Only equality is tested here, so two empty passwords pass this step and go on to the next.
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
  // The newsletter choice is the first toggle the window layer lists; a toggle placed before it
  // would be read instead. With no toggle at all the answer is no.
  bool newsletter = !toggles.empty() && windows.IsOn(toggles.front());
  c_.ksh.RegisterKSO(newsletter, name, email, password, c_.lr.GetLanguage());
}

void Buttons::ResetPassword() {
  PlayButtonClick();
  // The reset reads the same box as the login name in Login.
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

// Loads the record of an ID typed by the player. A missing field and an empty one are treated
// alike and bring up the not-valid message without a request.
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
  // Looks for the same window kind as CloseReport.
  auto screen = windows.FindKind("FinalReport");
  if (screen != platform::kNoElement) windows.Destroy(screen);
}

void Buttons::ShowSettingsMenu() {
  PlayButtonClick();
  c_.ui.ShowSettingsMenu(c_.prefs.GetSoundOn());
  c_.ui.ShowTextSize(c_.prefs.GetTextSize());
  // A share page cannot open a loopback site: the buttons would share nothing.
  if (IsLoopbackAddress(c_.companionSiteAddress)) {
    // The menu has to be open before its buttons can be searched, which is why the hiding comes
    // after ShowSettingsMenu.
    platform::Element menu = c_.windows.FindKind("SettingsMenu");
    for (platform::Element element : c_.windows.Descendants(menu)) {
      // The share buttons are known by their whole binding, so renaming those handlers, or giving
      // them an argument, needs a change here as well.
      std::string binding = c_.windows.Property(element, "onClick");
      if (binding == "ShareFacebook" || binding == "ShareTwitter") c_.windows.SetActive(element, false);
    }
  }
}

// 100, 125, 150 and round again; every text follows at once.
void Buttons::ChangeTextSize() {
  PlayButtonClick();
  // Any stored size other than 100 and 125 leads to 100, so 150 wraps round and an unexpected
  // value finds its way back into the cycle.
  int next = c_.prefs.GetTextSize() == 100 ? 125 : c_.prefs.GetTextSize() == 125 ? 150 : 100;
  c_.prefs.SaveTextSize(next);
  c_.windows.SetTextSize(next);
  c_.ui.ShowTextSize(next);
}

void Buttons::CloseSettingsMenu() {
  PlayButtonClick();
  c_.ui.CloseSettingsMenu();
}

void Buttons::ShowCaseFileMenu() {
  PlayButtonClick();
  c_.ui.ShowCaseFileMenu();
}

void Buttons::CloseCaseFileMenu() {
  PlayButtonClick();
  c_.ui.CloseCaseFileMenu();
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
  // Saved before the click because PlayButtonClick reads the stored setting, not the toggle.
  c_.prefs.SaveSoundOn(c_.windows.IsOn(toggle));
  PlayButtonClick();  // heard only when the sound just came on
}

// ---- reference screens, menu widgets and sharing


void Buttons::OpenSolutions() {
  PlayButtonClick();
  c_.ui.CloseAll();
  c_.ui.OpenSolutions();
}

void Buttons::ShowSolution() {
  PlayButtonClick();
  InputVideo* input = c_.firstInputVideo();
  // The helper is built for this one call and keeps nothing between presses. Without an input
  // field it is given an empty code.
  Solutions(c_.windows, c_.lr).ShowSolution(input ? input->GetInput() : std::string());
}

void Buttons::ShowIntroSolution() {
  PlayButtonClick();
  Solutions(c_.windows, c_.lr).ShowIntroSolution();
}

void Buttons::ShowInstructions(const std::string& type) {
  PlayButtonClick();
  c_.ui.CloseCaseFileMenu();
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

// Turns the element's first label white; an element without a label is left alone. It plays no
// click, unlike most handlers.
void Buttons::TopMenuHoover(platform::Element element) {
  platform::Element label = c_.windows.FirstLabel(element);
  if (label != platform::kNoElement) c_.windows.SetTextColour(label, {1, 1, 1, 1});
}

void Buttons::ShareFacebook() {
  PlayButtonClick();
  OpenInBrowser(FacebookShareAddress(c_.facebookShareOrigin, c_.companionSiteAddress));
}

void Buttons::ShareTwitter() {
  PlayButtonClick();
  OpenInBrowser(TwitterShareAddress(c_.twitterShareOrigin, c_.companionSiteAddress));
}

void Buttons::OpenCompanionSite() {
  PlayButtonClick();
  OpenInBrowser(c_.companionSiteAddress);
}

void Buttons::OpenInBrowser(const std::string& address) {
  // Without a browser the player still gets the address, to open elsewhere.
  if (!c_.browser.OpenAddress(address)) c_.ui.ShowLinkNotOpened(address);
}

// ---- recordings

namespace {

// The code field's text labels in the open recordings window.
std::vector<platform::Element> CodeTexts(platform::WindowLayer& windows) {
  std::vector<platform::Element> texts;
  platform::Element window = windows.FindKind("Recordings");
  // With no recordings window open the list is empty, so the loops of the callers do nothing.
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
  // The offer comes after the window is shown. A scene may have no offline recordings, in which
  // case the window simply opens without it.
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

// Reads the typed code, normalises it and, if it has the form of a recording code, hands its
// address to the full-screen player. The form is all that is checked here, not whether a recording
// exists under it.
void Buttons::PlayVideo() {
  PlayButtonClick();
  // Taken afresh on each press, since the address depends on the language in use now.
  lang = c_.lr.GetLanguage();
  InputVideo* input = c_.firstInputVideo();
  std::string code = NormaliseRecordingCode(input ? input->GetInput() : std::string());
  if (IsRecordingCode(code)) {
    std::string url = RecordingAddress(c_.recordingsBaseAddress, lang, code);
    // Messages left from earlier tries are closed first, all of them, before the player starts.
    for (auto window : c_.windows.FindAllKind("BadEntry")) c_.ui.CloseWindow(window);
    if (FullScreenPlayer* player = c_.fullScreenPlayer ? c_.fullScreenPlayer() : nullptr) {
      player->DownloadVideoFile(url);
    } else {
      c_.logs.Error("no full-screen player in this scene for " + url);
    }
    return;
  }
  // The code was not accepted: the field's text turns red and the player is told.
  // SetInputColorBlack takes the red away again.
  for (platform::Element text : CodeTexts(c_.windows)) {
    c_.windows.SetTextColour(text, {1, 0, 0, 1});
    c_.ui.ShowVideoNotFound();
  }
}

void Buttons::SetInputColorBlack() {
  // The colour set is a mid grey, with all three parts at one half.
  for (platform::Element text : CodeTexts(c_.windows)) c_.windows.SetTextColour(text, {0.5f, 0.5f, 0.5f, 1});
}

// Runs one operation of an embedded player. The pressed control decides which player is meant, so
// the same binding works in any window that holds one. Only PlayVideoUrl uses the argument.
void Buttons::EmbeddedVideo(const std::string& operation, const std::string& argument, platform::Element control) {
  PlayButtonClick();
  VideoRecordings* player = c_.videoRecordings ? c_.videoRecordings(control) : nullptr;
  if (!player) {
    c_.logs.Error(operation + ": no embedded player in this window");
    return;
  }
  // These names must match the list in Handlers. A name added there but not here would click and
  // then do nothing, without a log line.
  if (operation == "FullScreen") player->FullScreen();
  else if (operation == "PlayVideoUrl") player->PlayVideoUrl(argument);
  else if (operation == "ChangeIconToPlay") player->ChangeIconToPlay();
  else if (operation == "VolumeUp") player->VolumeUp();
  else if (operation == "VolumeDown") player->VolumeDown();
  else if (operation == "TogglePlay") player->TogglePlay();
  else if (operation == "ToggleCaptions") player->ToggleCaptions();
}

}  // namespace kerrow
