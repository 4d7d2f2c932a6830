/*
 * Passes window requests on to the UI manager of the running scene, so that an object living
 * longer than a scene can keep one target throughout. A request asks Current for the manager; when
 * that is null, the attempt is logged under its name and dropped. The two refreshes test the
 * pointer themselves and are dropped without a log line. The manager is not owned here.
 */
#include "scene/scene_windows.h"

namespace kerrow {

UIManager* SceneWindows::Current(const char* operation) {
  if (!current_) logs_.Error(std::string(operation) + " with no scene running");
  return current_;
}

void SceneWindows::CloseAll() {
  if (UIManager* ui = Current("CloseAll")) ui->CloseAll();
}

void SceneWindows::CloseLoadingCircle() {
  if (UIManager* ui = Current("CloseLoadingCircle")) ui->CloseLoadingCircle();
}

void SceneWindows::ShowLoginError(const std::string& text) {
  if (UIManager* ui = Current("ShowLoginError")) ui->ShowLoginError(text);
}

void SceneWindows::ShowIDNotValid() {
  if (UIManager* ui = Current("ShowIDNotValid")) ui->ShowIDNotValid();
}

void SceneWindows::NoAccesToFinalReport() {
  if (UIManager* ui = Current("NoAccesToFinalReport")) ui->NoAccesToFinalReport();
}

bool SceneWindows::PuzzlesCheck(int mission) {
  UIManager* ui = Current("PuzzlesCheck");
  // With no scene running the answer is false, the same value a failed check gives, so a caller
  // cannot tell the two apart.
  return ui && ui->PuzzlesCheck(mission);
}

void SceneWindows::ShowFinalReport(int mission, const std::string& stage) {
  if (UIManager* ui = Current("ShowFinalReport")) ui->ShowFinalReport(mission, stage);
}

void SceneWindows::FinalReportQuestionsStage(int mission, const std::string& language) {
  if (UIManager* ui = Current("FinalReportQuestionsStage")) ui->FinalReportQuestionsStage(mission, language);
}

void SceneWindows::FinalReportReview(int mission) {
  if (UIManager* ui = Current("FinalReportReview")) ui->FinalReportReview(mission);
}

void SceneWindows::RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) {
  // Between scenes there is no page to refresh.
  if (current_) current_->RefreshPuzzle(digitsBefore, leadBefore);
}

void SceneWindows::RefreshReport(const std::array<std::string, 2>& ticksBefore) {
  if (current_) current_->RefreshReport(ticksBefore);
}

}  // namespace kerrow
