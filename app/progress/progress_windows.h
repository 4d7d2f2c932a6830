#pragma once
// What the progress record operations show, implemented by the window
// manager of the running scene.

#include <array>
#include <string>
#include <vector>

namespace kerrow {

class ProgressWindows {
 public:
  virtual ~ProgressWindows() = default;
  virtual void CloseAll() = 0;
  virtual void CloseLoadingCircle() = 0;
  // A message window showing `text` as it is.
  virtual void ShowLoginError(const std::string& text) = 0;
  virtual void ShowIDNotValid() = 0;
  virtual void NoAccesToFinalReport() = 0;
  // The final report windows of a mission (see the window manager).
  virtual bool PuzzlesCheck(int mission) = 0;
  virtual void ShowFinalReport(int mission, const std::string& stage) = 0;
  virtual void FinalReportQuestionsStage(int mission, const std::string& language) = 0;
  virtual void FinalReportReview(int mission) = 0;
  // The record changed under an open puzzle page: its digits and lead
  // boxes that still show `digitsBefore` / `leadBefore` (green, yellow,
  // blue, red, black) take the record's values; those the player changed stay.
  virtual void RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) = 0;
  // The record changed under an open report: its texts follow; an open
  // question stage takes the mission's stored ticks when they differ from
  // `ticksBefore` and its player has not ticked or unticked anything.
  virtual void RefreshReport(const std::array<std::string, 2>& ticksBefore) = 0;
};

}  // namespace kerrow
