#include "case/ui_manager.h"

namespace kerrow {

using platform::Element;
using platform::kNoElement;

UIManager::UIManager(platform::WindowLayer& windows, platform::Logs& logs, LanguageResolver& resolver,
                     GameState& gameState, const nlohmann::json& manifestTemplates,
                     std::function<void(Element)> windowOpened)
    : windows_(windows), logs_(logs), lr_(resolver), gs_(gameState), windowOpened_(std::move(windowOpened)) {
  SetTemplates(manifestTemplates);
}

void UIManager::SetTemplates(const nlohmann::json& t) {
  auto text = [&](const char* name, std::string& field) {
    if (auto it = t.find(name); it != t.end() && it->is_string()) field = it->get<std::string>();
  };
  auto list = [&](const char* name, std::vector<std::string>& field) {
    if (auto it = t.find(name); it != t.end() && it->is_array()) {
      field.clear();
      for (const auto& item : *it) field.push_back(item.is_string() ? item.get<std::string>() : "");
    }
  };
  text("recordings", recordings);
  text("puzzles", puzzles);
  text("solutions", solutions);
  list("puzzleArray", puzzleArray);
  list("puzzleArrayPL", puzzleArrayPL);
  list("puzzleArrayDE", puzzleArrayDE);
  list("puzzleArrayRU", puzzleArrayRU);
  list("puzzleArrayES", puzzleArrayES);
  list("puzzleArrayFR", puzzleArrayFR);
  list("puzzleArrayIT", puzzleArrayIT);
  list("puzzleArrayUA", puzzleArrayUA);
  list("puzzleArrayBR", puzzleArrayBR);
  text("finalReportPrefab", finalReportPrefab);
  text("finalReportReviewPrefab", finalReportReviewPrefab);
  text("puzzlesReportPrefab", puzzlesReportPrefab);
  text("actionReportPrefab", actionReportPrefab);
  list("finalReportQuestionStagePrefabs", finalReportQuestionStagePrefabs);
  list("finalReportQuestionPrefabRU", finalReportQuestionPrefabRU);
  list("finalReportQuestionPrefabUA", finalReportQuestionPrefabUA);
  text("introPrefab", introPrefab);
  text("winScreenPrefab", winScreenPrefab);
  text("errataScreenPrefab", errataScreenPrefab);
  text("errataPLScreenPrefab", errataPLScreenPrefab);
  text("errataRUprefab", errataRUprefab);
  list("errataDEPrefabs", errataDEPrefabs);
  text("badEntryWindow", badEntryWindow);
  text("questionWindow", questionWindow);
  text("videoNotFoundPrefab", videoNotFoundPrefab);
  text("enterIDPrefab", enterIDPrefab);
  text("loadingVideoInfoPrefab", loadingVideoInfoPrefab);
  text("errataInfoPrefab", errataInfoPrefab);
  text("infoWindowPrefab", infoWindowPrefab);
  text("recordingsInstructionPrefab", recordingsInstructionPrefab);
  text("puzzlesInstructionPrefab", puzzlesInstructionPrefab);
  text("hintsInstructionPrefab", hintsInstructionPrefab);
  text("loginPrefab", loginPrefab);
  text("registerPrefab", registerPrefab);
  text("changeIDPrefab", changeIDPrefab);
  text("loadingCirclePrefab", loadingCirclePrefab);
  text("settingsMenuPrefab", settingsMenuPrefab);
}

void UIManager::Start() {
  container = windows_.SceneElement("container");
  lr_.SetFont();
}

Element UIManager::Open(const std::string& templateName, Placement placement) {
  using Input = platform::WindowLayer::Input;
  Element canvas = windows_.Canvas();
  Element root = kNoElement;
  switch (placement) {
    // A message asks for an answer: nothing beneath it may react meanwhile.
    case Placement::Message:
      root = windows_.Open(templateName, windows_.PositionOf(canvas), canvas, Input::Exclusive);
      break;
    case Placement::Screen:
      root = windows_.Open(templateName, windows_.PositionOf(container), canvas, Input::Shared);
      break;
    case Placement::Content:
      root = windows_.Open(templateName, windows_.PositionOf(container), container, Input::Shared);
      break;
  }
  if (root != kNoElement && windowOpened_) windowOpened_(root);
  return root;
}

void UIManager::FillByName(Element window) {
  for (auto label : windows_.LabelsOf(window)) windows_.SetText(label, lr_.FindUIText(windows_.NameOf(label)));
}

Element UIManager::OpenMessage(const std::string& templateName, const EntryText& entry,
                               const std::function<void(Element, bool)>& beforeFill) {
  Element window = Open(templateName, Placement::Message);
  if (window == kNoElement) return window;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name == "entryError" && entry.form != EntryText::Form::ByName) {
      if (beforeFill) beforeFill(label, true);
      switch (entry.form) {
        case EntryText::Form::SpecialKey:
          windows_.SetText(label, lr_.FindUIText(entry.value));
          break;
        case EntryText::Form::Rename:
          windows_.Rename(label, entry.value);
          windows_.SetText(label, lr_.FindUIText(entry.value));
          break;
        case EntryText::Form::Verbatim:
          windows_.SetText(label, entry.value);
          break;
        case EntryText::Form::ByName:
          break;
      }
      continue;
    }
    if (beforeFill) beforeFill(label, false);
    windows_.SetText(label, lr_.FindUIText(name));
  }
  return window;
}

Element UIManager::OpenScreen(const std::string& templateName) {
  CloseAll();
  Element window = Open(templateName, Placement::Screen);
  if (window == kNoElement) return window;
  lr_.SetFont();
  lr_.SetupUITXT();
  return window;
}

void UIManager::CloseFirst(std::string_view kind) {
  Element window = windows_.FindKind(kind);
  if (window != kNoElement) windows_.Destroy(window);
}

void UIManager::CloseEvery(std::string_view kind) {
  for (auto window : windows_.FindAllKind(kind)) windows_.Destroy(window);
}

// Over the whole canvas, taking all input: while a request runs, nothing
// may start another one or wipe the form its answer belongs to.
void UIManager::ShowLoadingCircle() { Open(loadingCirclePrefab, Placement::Message); }

void UIManager::CloseLoadingCircle() { CloseEvery("CircleLoader"); }

void UIManager::CloseAll() {
  CloseEvery("FinalReport");
  CloseFirst("Puzzles");
  CloseFirst("Recordings");
  CloseFirst("Solution");
  CloseEvery("BadEntry");
}

void UIManager::ShowLoginScreen() { OpenScreen(loginPrefab); }
void UIManager::ShowRegisterScreen() { OpenScreen(registerPrefab); }
void UIManager::ShowChangeIDScreen() {
  Element screen = OpenScreen(changeIDPrefab);
  // The ID of this device's account, to be read off and typed on another one.
  for (auto box : windows_.InputBoxes(screen)) {
    if (windows_.NameOf(box) == "playerIDDisplay") windows_.SetInputText(box, gs_.GetUserID());
  }
  // With nobody signed in there is no account to delete.
  if (gs_.GetUserID().empty()) {
    for (Element element : windows_.Descendants(screen)) {
      if (windows_.Property(element, "onClick") == "ClickButton delete user") windows_.SetActive(element, false);
    }
  }
}

void UIManager::ShowSettingsMenu(bool soundOn) {
  CloseSettingsMenu();
  Element menu = Open(settingsMenuPrefab, Placement::Message);
  if (menu == kNoElement) return;
  lr_.SetFont();
  FillByName(menu);
  for (Element toggle : windows_.Toggles()) {
    if (windows_.WindowOf(toggle) == menu) windows_.SetOn(toggle, soundOn);
  }
}

void UIManager::ShowNoInternetError() {
  OpenMessage(badEntryWindow, EntryText::SpecialKey("noInternet"), [this](Element label, bool isEntry) {
    logs_.Info(isEntry ? std::string("NO INTERNET") : windows_.NameOf(label) + windows_.Text(label));
  });
}

void UIManager::ShowLoginError(const std::string& errorText) {
  OpenMessage(badEntryWindow, EntryText::Verbatim(errorText));
}
void UIManager::PasswordNotMatch() { OpenMessage(badEntryWindow, EntryText::Rename("passwordNotMatch")); }
void UIManager::ShowIDNotValid() { OpenMessage(badEntryWindow, EntryText::SpecialKey("idNotValid")); }
void UIManager::ShowEnterIDInfo() { OpenMessage(badEntryWindow, EntryText::SpecialKey("whereIsID")); }
void UIManager::ShowEnterIDPopup() { OpenMessage(enterIDPrefab, EntryText::SpecialKey("enterPlayerInfo")); }
void UIManager::NoAccesToFinalReport() { OpenMessage(badEntryWindow, EntryText::Rename("noFinalReport")); }
void UIManager::ShowLoginConfirm(const std::string& text) {
  OpenMessage(infoWindowPrefab, EntryText::Verbatim(text));
}

void UIManager::DeleteUserQuestion() {
  Element window = Open(questionWindow, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    if (windows_.NameOf(label) == "areYouSure") windows_.Rename(label, "noWayOut");
  }
  FillByName(window);
}

void UIManager::ResetQuestion() {
  Element window = Open(questionWindow, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  FillByName(window);
}

}  // namespace kerrow
