#pragma once
// The window manager of a scene: holds the window templates, opens windows
// from them in one of four placements, fills their labels in the current
// language and closes them by kind.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_windows.h"
#include "case/answer.h"
#include "core/game_state.h"
#include "core/manifest.h"
#include "platform/documents.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "platform/resource_store.h"
#include "platform/window_layer.h"
#include "progress/aws_resources_controller.h"
#include "progress/progress_windows.h"
#include "text/language_resolver.h"

namespace kerrow {

class Dropdown;

class UIManager : public AccountWindows, public ProgressWindows {
 public:
  using Element = platform::Element;

  // Where a window goes (see Open).
  enum class Placement { Message, Screen, Content };

  // How the label "entryError" of a message window is filled.
  struct EntryText {
    enum class Form { ByName, SpecialKey, Rename, Verbatim } form = Form::ByName;
    std::string value;
    static EntryText SpecialKey(std::string key) { return {Form::SpecialKey, std::move(key)}; }
    static EntryText Rename(std::string key) { return {Form::Rename, std::move(key)}; }
    static EntryText Verbatim(std::string text) { return {Form::Verbatim, std::move(text)}; }
  };

  // Templates the manifest lacks stay empty (opening them fails and is logged).
  // `windowOpened` is called with the root of every window just opened,
  // before its texts are filled, so that its behaviours and buttons exist.
  // `sceneDropdown` gives the scene's mission drop-down once it listens, or null.
  UIManager(platform::WindowLayer& windows, platform::Logs& logs, LanguageResolver& lr, GameState& gs,
            AWSResourcesController& aws, platform::ResourceStore& resources,
            const ManifestTemplates& templates, std::function<void(Element)> windowOpened,
            std::function<Dropdown*()> sceneDropdown);

  // Scene start: answer key, links and fonts; in the case scene also the
  // current mission and its intro.
  void Start(bool caseScene);

  // Missions.
  void LoadScenarioID(const std::string& scenarioID);
  void ChangeMission(int missionID);
  void ShowIntro();
  void ShowErrataInfo();

  // Puzzle entry.
  void ShowPuzzles();
  void ShowPuzzle();
  void LoadLeadValues(const std::string& leadText);
  bool ValidatePuzzle(const std::string& green, const std::string& yellow, const std::string& blue,
                      const std::string& red, const std::string& black);
  // The saved notice with the entered code and whether it is solved.
  void ConfirmSavePuzzle(const std::array<std::string, 5>& entered);
  // The page's solved stamp, shown when the stored digits solve the
  // current puzzle, and the mission whose report counts it.
  void ShowSolvedState(Element page);
  void RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) override;

  // Answer key and final report.
  bool CheckPuzzleComplete(int v);
  bool PuzzlesCheck(int sid) override;
  void ShowFinalReport(int scenarioID, const std::string& finalStageID) override;
  void FinalReportQuestionsStage(int scenarioID, const std::string& ln) override;
  void FinalReportReview(int sid) override { ShowFinalReport(sid, "review"); }
  void RefreshReport(const std::array<std::string, 2>& ticksBefore) override;
  // The case file of a mission: its solved puzzles with their texts, then
  // the actions taken with theirs (an empty section is left out).
  platform::CaseFile CaseFileOf(int mission);
  // The text resource language/mission/name, "" (and a log line) when missing.
  std::string TextResource(const std::string& path);

  // Action ticks.
  int countTicked();
  void ShowTickedInfo();
  void SaveTicked();

  // Case end.
  void ShowWinScreen();

  const std::vector<Answer>& Answers() const { return answers; }

  void ShowLoadingCircle();
  void CloseLoadingCircle() override;
  void CloseAll() override;

  void ShowLoginScreen() override;
  void ShowRegisterScreen();
  void ShowChangeIDScreen();
  // Fills the account screen's lines again in the current language, when it is open.
  void RefreshAccountLines();
  // With `offerOffline` the window also offers play on the held record.
  void ShowNoInternetError(bool offerOffline = false);
  void ShowLoginError(const std::string& errorText) override;
  void PasswordNotMatch();
  void ShowIDNotValid() override;
  void ShowEnterIDInfo();
  // No browser took `address`: the notice names it, to open elsewhere.
  void ShowLinkNotOpened(const std::string& address);
  void ShowEnterIDPopup();
  void ShowLoginConfirm(const std::string& text) override;
  void DeleteUserQuestion();
  void ResetQuestion();
  void NoAccesToFinalReport() override;
  // The start scene's menu: account, sign-out and sound, showing whether
  // the sound is on.
  void ShowSettingsMenu(bool soundOn);
  // The text size the settings menu shows, in percent.
  void ShowTextSize(int percent);
  void CloseSettingsMenu() { CloseEvery("SettingsMenu"); }
  // The case scene's reference screens (solutions, errata, briefing, how to play).
  void ShowCaseFileMenu();
  void CloseCaseFileMenu() { CloseEvery("CaseFileMenu"); }

  // Reference windows: card solutions, instructions, errata.
  void OpenSolutions();
  // "recordings", "puzzles" or "hints"; any other type opens the recordings one.
  void ShowInstructions(const std::string& type);
  void CloseInstructionWindow() { CloseFirst("Instructions"); }
  void ShowErrataScreen();
  // The message window with the text of erratum `cardIndex`.
  void ShowErrataCard(int cardIndex);
  // ---- recordings
  // The recordings window, in the content area.
  void ShowRecordings();
  // Inside the recordings window, at its left edge: the unknown-code notice
  // and the download's progress.
  void ShowVideoNotFound();
  void ShowVideoLoadingInfo();

  // Close operations of the window kinds: each destroys its own window.
  void CloseWindow(Element window) { windows_.Destroy(window); }

  Element container = platform::kNoElement;
  // The puzzle pages of each language, by page name (see SetPuzzlePages).
  std::vector<std::string> puzzleArray, puzzleArrayPL, puzzleArrayDE, puzzleArrayRU, puzzleArrayES,
      puzzleArrayFR, puzzleArrayIT, puzzleArrayUA, puzzleArrayBR;
  std::vector<Answer> answers;
  // The name that heads the page of `puzzle`, in the player's language.
  std::string PuzzleName(int puzzle) const;
  std::vector<PuzzlePageDescription> puzzlePages;

 private:
  void FillAccountLines(Element screen);
  // Recordings: a message opened inside the recordings window, `down`
  // pixels below its top.
  Element OpenInRecordings(const std::string& templateName, float down);

  void SetPuzzlePages();
  // Asks the window layer to have `templateName` ready; an empty name is skipped.
  void Prepare(const std::string& templateName);
  // The windows the case screen may open next.
  void PrepareCaseWindows();
  // The question stage of `scenarioID` in the current language, "" for none.
  std::string QuestionStageTemplate(int scenarioID) const;
  // The puzzle page names ("template#puzzle/language") of the language.
  const std::vector<std::string>& PuzzlePagesOfLanguage() const;
  // Opens a page name of the arrays ("page.ui#3/EN") as the page template
  // shaped for that puzzle and language.
  Element OpenPuzzlePage(const std::string& pageName, Element puzzlesWindow);
  void LoadPuzzlesValues();
  // Gives labels named `<prefix>1` .. `<prefix>4` the current mission's number.
  void RenameForMission(Element window, std::initializer_list<std::string_view> prefixes);
  std::string MissionText(int mission, const std::string& name);
  Element Open(const std::string& templateName, Placement placement);
  // Opens a message window and fills it by the message rule; `beforeFill`
  // runs on each label just before it is filled.
  Element OpenMessage(const std::string& templateName, const EntryText& entry,
                      const std::function<void(Element label, bool isEntry)>& beforeFill = {});
  Element OpenScreen(const std::string& templateName);
  void FillByName(Element window);
  void CloseFirst(std::string_view kind);
  void CloseEvery(std::string_view kind);
  // The summary of a report stage from the record, after `heading`.
  std::string ReportSummary(int mission, const std::string& stage, const std::string& heading);
  // Names of the question stage's toggles that are on.
  std::vector<std::string> TicksShown();

  platform::WindowLayer& windows_;
  platform::Logs& logs_;
  LanguageResolver& lr_;
  GameState& gs_;
  AWSResourcesController& aws_;
  platform::ResourceStore& resources_;
  const ManifestTemplates templates_;
  std::function<void(Element)> windowOpened_;
  std::function<Dropdown*()> sceneDropdown_;
  // The report window last opened, what it shows and, for a question
  // stage, the ticks it showed before the player touched them.
  Element report_ = platform::kNoElement;
  int reportMission_ = 0;
  std::string reportStage_, reportHeading_;
  std::vector<std::string> ticksPut_;
};

}  // namespace kerrow
