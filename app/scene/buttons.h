#pragma once
// The handlers behind every control of a window. Controls name a handler
// and an optional argument in their binding ("ClickButton confirm login").
// One object per open window; it lives as long as the window.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "account/kerrow_services_handler.h"
#include "case/behaviour.h"
#include "case/dropdown.h"
#include "case/ui_manager.h"
#include "core/game_state.h"
#include "core/player_prefs_controller.h"
#include "platform/browser.h"
#include "platform/device.h"
#include "platform/documents.h"
#include "platform/logs.h"
#include "platform/sound.h"
#include "platform/window_layer.h"
#include "progress/aws_resources_controller.h"
#include "recordings/full_screen_player.h"
#include "recordings/offline_recordings.h"
#include "recordings/video_recordings.h"
#include "scene/account_session.h"
#include "text/language_resolver.h"

namespace kerrow {

// What the handlers of a scene act on; everything outlives the handlers.
struct ButtonsContext {
  UIManager& ui;
  GameState& gs;
  PlayerPrefsController& prefs;
  LanguageResolver& lr;
  AWSResourcesController& aws;
  KerrowServicesHandler& ksh;
  AccountSession& session;
  platform::WindowLayer& windows;
  platform::Device& device;
  platform::Documents& documents;
  platform::Audio& audio;
  platform::RandomSource& random;
  platform::Logs& logs;
  std::vector<std::string> click;  // click sounds
  std::function<InputVideo*()> firstInputVideo;
  std::function<void(int sceneIndex)> requestScene;  // loads on the next frame
  std::function<Dropdown*()> sceneDropdown;           // the mission drop-down, or null
  // Enters the case scene once a record load now under way brings a record.
  std::function<void()> startWhenRecordHeld;
  // Reference screens and sharing.
  platform::Browser& browser;
  std::string companionSiteAddress, facebookShareOrigin, twitterShareOrigin;
  // Recordings: the scene's full-screen player (or null) and where the
  // recordings are stored.
  std::function<FullScreenPlayer*()> fullScreenPlayer;
  std::string recordingsBaseAddress;
  // The embedded player of the window holding a control, or null.
  std::function<VideoRecordings*(platform::Element control)> videoRecordings;
  std::function<OfflineRecordings*()> offlineRecordings;  // or null
  // The no-internet window, offering play on the held record when there is one.
  std::function<void()> showNoInternet;
  // Opens the case on the record this device holds, without network.
  std::function<void()> playOffline;
};

class Buttons {
 public:
  static constexpr int kCaseScene = 1;

  explicit Buttons(ButtonsContext context);

  // Runs the handler `binding` names for the control `element`; unknown
  // handlers are logged.
  void Dispatch(const std::string& binding, platform::Element element);
  // Every name a template binding may give (`onClick`, `onToggle`, ...),
  // for the content check.
  static std::vector<std::string> HandlerNames();

  void PlayButtonClick();

  void ChangeLanguage();
  void ChangeLanguageBack();
  void CloseBadEntryWindow();
  void ClickButton(const std::string& command);
  void StartGame();
  void PlayOffline();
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
  void ResetCampaignQuestion();
  void BackToOrvane();

  // Missions and the intro.
  void SetDropdownValue(int value);
  void ChangeScenario(int sid);
  void ShowIntro();

  // Puzzle entry.
  void ShowPuzzles();
  void PuzzleArrowUp(const std::string& color) { StepDigits(color, true); }
  void PuzzleArrowDown(const std::string& color) { StepDigits(color, false); }
  // A digit typed into the digit box of `color` ("" clears it).
  void TypeDigit(const std::string& color, const std::string& typed);
  void SavePuzzle();
  void NextPuzzle();
  void PreviousPuzzle();
  void ClosePuzzles();

  // Final report, ticks, case end.
  void FinalReportStage1();
  void FinalReportStage2();
  void ToggleTick();
  void FinalReport();
  void CloseReport();
  void ShowWinScreen();
  void EndCase();
  void NextMissionButton();
  // Saves the open report as a PDF in the documents folder and says where.
  void SaveReportPdf();

  // Menu entries whose windows are not part of the app yet.
  void ShowSettingsMenu();
  void CloseSettingsMenu();
  void ShowCaseFileMenu();
  void CloseCaseFileMenu();
  void ChangeTextSize();
  void ShowChangeIDFromMenu();
  void SignOut();
  void SoundOnOff(platform::Element toggle);

  // Reference screens, menu widgets and sharing.
  void OpenSolutions();
  void ShowSolution();
  void ShowIntroSolution();
  void ShowInstructions(const std::string& type);
  void CloseInstructionWindow();
  void ShowErrataScreen();
  void ShowErrataCard(int index);
  void TopMenuHoover(platform::Element element);
  void ShareFacebook();
  void ShareTwitter();
  void OpenCompanionSite();
  // Recordings.
  void ShowRecordings();
  void PlayVideo();
  void SetInputColorBlack();
  void DownloadAllRecordings();
  void CancelAllRecordings();
  // The embedded player's controls, on the player of the control's window.
  void EmbeddedVideo(const std::string& operation, const std::string& argument, platform::Element control);

  std::string lang;
  platform::Element dropdown = platform::kNoElement;

 private:
  // The handlers of the reference screens; false for another name.
  // One row per handler name: what runs with the binding's argument.
  struct Handler {
    std::string_view name;
    std::function<void(Buttons&, const std::string& argument, platform::Element control)> run;
  };
  static const std::vector<Handler>& Handlers();
  void StepLanguage(bool forward);
  // Opens `address` in the system browser, or says it could not.
  void OpenInBrowser(const std::string& address);
  void StepDigits(const std::string& color, bool up);
  void KillPuzzle();
  void SaveLeadText();
  // The text of the last input box of the scene with this name, or "".
  std::string NamedInput(std::string_view name);

  ButtonsContext c_;
  std::unique_ptr<platform::SoundSource> source_;
};

}  // namespace kerrow
