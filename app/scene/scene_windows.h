#pragma once
// The windows of whichever scene runs, for the objects that outlive scenes.
// Between scenes (and before the first) nothing is shown and a line is
// logged instead.

#include "case/ui_manager.h"
#include "platform/logs.h"
#include "progress/progress_windows.h"

namespace kerrow {

class SceneWindows : public ProgressWindows {
 public:
  explicit SceneWindows(platform::Logs& logs) : logs_(logs) {}

  // The running scene's window manager, or null while no scene runs; it
  // must stay alive until replaced.
  void SetCurrent(UIManager* ui) { current_ = ui; }

  void CloseAll() override;
  void CloseLoadingCircle() override;
  void ShowLoginError(const std::string& text) override;
  void ShowIDNotValid() override;
  void NoAccesToFinalReport() override;
  bool PuzzlesCheck(int mission) override;
  void ShowFinalReport(int mission, const std::string& stage) override;
  void FinalReportQuestionsStage(int mission, const std::string& language) override;
  void FinalReportReview(int mission) override;
  void RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) override;
  void RefreshReport(const std::array<std::string, 2>& ticksBefore) override;

 private:
  UIManager* Current(const char* operation);

  platform::Logs& logs_;
  UIManager* current_ = nullptr;
};

}  // namespace kerrow
