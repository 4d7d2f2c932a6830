#pragma once
// The window manager of a scene: holds the window templates, opens windows
// from them in one of four placements, fills their labels in the current
// language and closes them by kind.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/account_windows.h"
#include "core/game_state.h"
#include "platform/logs.h"
#include "platform/window_layer.h"
#include "progress/progress_windows.h"
#include "text/language_resolver.h"

namespace kerrow {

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

  // `manifestTemplates` is the manifest's "templates" object: unknown fields
  // are ignored, missing ones stay empty (opening them fails and is logged).
  // `windowOpened` is called with the root of every window just opened,
  // before its texts are filled, so that its behaviours and buttons exist.
  UIManager(platform::WindowLayer& windows, platform::Logs& logs, LanguageResolver& lr, GameState& gs,
            const nlohmann::json& manifestTemplates, std::function<void(Element)> windowOpened);

  // Scene start: links and fonts.
  void Start();

  void ShowLoadingCircle();
  void CloseLoadingCircle() override;
  void CloseAll() override;

  void ShowLoginScreen() override;
  void ShowRegisterScreen();
  void ShowChangeIDScreen();
  void ShowNoInternetError();
  void ShowLoginError(const std::string& errorText) override;
  void PasswordNotMatch();
  void ShowIDNotValid() override;
  void ShowEnterIDInfo();
  void ShowEnterIDPopup();
  void ShowLoginConfirm(const std::string& text) override;
  void DeleteUserQuestion();
  void ResetQuestion();
  void NoAccesToFinalReport() override;
  // The start scene's menu: account, sign-out and sound, showing whether
  // the sound is on.
  void ShowSettingsMenu(bool soundOn);
  void CloseSettingsMenu() { CloseEvery("SettingsMenu"); }

  // Close operations of the window kinds: each destroys its own window.
  void CloseWindow(Element window) { windows_.Destroy(window); }

  // Template fields, as the manifest names them.
  std::string recordings, puzzles, solutions;
  Element container = platform::kNoElement;
  std::vector<std::string> puzzleArray, puzzleArrayPL, puzzleArrayDE, puzzleArrayRU, puzzleArrayES,
      puzzleArrayFR, puzzleArrayIT, puzzleArrayUA, puzzleArrayBR;
  std::string finalReportPrefab, finalReportReviewPrefab, puzzlesReportPrefab, actionReportPrefab;
  std::vector<std::string> finalReportQuestionStagePrefabs, finalReportQuestionPrefabRU,
      finalReportQuestionPrefabUA;
  std::string introPrefab, winScreenPrefab, errataScreenPrefab, errataPLScreenPrefab, errataRUprefab;
  std::vector<std::string> errataDEPrefabs;
  std::string badEntryWindow, questionWindow, videoNotFoundPrefab, enterIDPrefab, loadingVideoInfoPrefab,
      errataInfoPrefab, infoWindowPrefab, recordingsInstructionPrefab, puzzlesInstructionPrefab,
      hintsInstructionPrefab, loginPrefab, registerPrefab, changeIDPrefab, loadingCirclePrefab,
      settingsMenuPrefab;

 private:
  void SetTemplates(const nlohmann::json& manifestTemplates);
  Element Open(const std::string& templateName, Placement placement);
  // Opens a message window and fills it by the message rule; `beforeFill`
  // runs on each label just before it is filled.
  Element OpenMessage(const std::string& templateName, const EntryText& entry,
                      const std::function<void(Element label, bool isEntry)>& beforeFill = {});
  Element OpenScreen(const std::string& templateName);
  void FillByName(Element window);
  void CloseFirst(std::string_view kind);
  void CloseEvery(std::string_view kind);

  platform::WindowLayer& windows_;
  platform::Logs& logs_;
  LanguageResolver& lr_;
  GameState& gs_;
  std::function<void(Element)> windowOpened_;
};

}  // namespace kerrow
