#include "case/ui_manager.h"

namespace kerrow {

using platform::Element;
using platform::kNoElement;

UIManager::UIManager(platform::WindowLayer& windows, platform::Logs& logs, LanguageResolver& resolver,
                     GameState& gameState)
    : lr(&resolver), gs(&gameState), windows_(windows), logs_(logs) {}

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
}

void UIManager::Start() {
  container = windows_.SceneElement("container");
  lr->SetFont();
}

Element UIManager::Open(const std::string& templateName, Placement placement) {
  Element canvas = windows_.Canvas();
  Element root = kNoElement;
  switch (placement) {
    case Placement::Message:
      root = windows_.Open(templateName, windows_.PositionOf(canvas), canvas);
      break;
    case Placement::Screen:
      root = windows_.Open(templateName, windows_.PositionOf(container), canvas);
      break;
    case Placement::Content:
      root = windows_.Open(templateName, windows_.PositionOf(container), container);
      break;
  }
  if (root != kNoElement && windowOpened_) windowOpened_(root);
  return root;
}

void UIManager::FillByName(Element window) {
  for (auto label : windows_.LabelsOf(window)) windows_.SetText(label, lr->FindUIText(windows_.NameOf(label)));
}

Element UIManager::OpenMessage(const std::string& templateName, const EntryText& entry,
                               const std::function<void(Element, bool)>& beforeFill) {
  Element window = Open(templateName, Placement::Message);
  if (window == kNoElement) return window;
  lr->SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name == "entryError" && entry.form != EntryText::Form::ByName) {
      if (beforeFill) beforeFill(label, true);
      switch (entry.form) {
        case EntryText::Form::SpecialKey:
          windows_.SetText(label, lr->FindUIText(entry.value));
          break;
        case EntryText::Form::Rename:
          windows_.Rename(label, entry.value);
          windows_.SetText(label, lr->FindUIText(entry.value));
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
    windows_.SetText(label, lr->FindUIText(name));
  }
  return window;
}

Element UIManager::OpenScreen(const std::string& templateName) {
  CloseAll();
  Element window = Open(templateName, Placement::Screen);
  if (window == kNoElement) return window;
  lr->SetFont();
  lr->SetupUITXT();
  return window;
}

void UIManager::CloseFirst(std::string_view kind) {
  Element window = windows_.FindKind(kind);
  if (window != kNoElement) windows_.Destroy(window);
}

void UIManager::CloseEvery(std::string_view kind) {
  for (auto window : windows_.FindAllKind(kind)) windows_.Destroy(window);
}

void UIManager::ShowLoadingCircle() { Open(loadingCirclePrefab, Placement::Screen); }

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
    if (windows_.NameOf(box) == "playerIDDisplay") windows_.SetInputText(box, gs->GetUserID());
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
  lr->SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    if (windows_.NameOf(label) == "areYouSure") windows_.Rename(label, "noWayOut");
  }
  FillByName(window);
}

void UIManager::ResetQuestion() {
  Element window = Open(questionWindow, Placement::Message);
  if (window == kNoElement) return;
  lr->SetFont();
  FillByName(window);
}

}  // namespace kerrow
