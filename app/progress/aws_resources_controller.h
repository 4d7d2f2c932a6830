#pragma once
// Owns the signed-in account's progress record for the whole run: takes it
// from the service, makes a fresh one for an account without one, answers
// and applies the case screens' reads and writes, and sends it back whole.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "progress/kc_item.h"

namespace kerrow {

class App;
class UIManager;

// Which report the report button opens, from the current mission and the
// last finished one.
enum class FinalReportChoice {
  NextToFinish,       // its report, puzzles stage or question stage
  EarlierUnfinished,  // refused: an earlier mission waits
  AlreadyFinished,    // shown for review
};
FinalReportChoice ChooseFinalReport(int currentMission, int finishedMission);

class AWSResourcesController {
 public:
  explicit AWSResourcesController(App& app) : app_(app) {}

  // The answer of a record load. `ownAccount`: the signed-in account's own
  // ID was asked for; `transferError`: the exchange failed.
  void SetLoadedStats(const std::string& json, bool ownAccount = true, const std::string& transferError = {});
  void ResetUser();
  // Digits in the order green, yellow, blue, red, black.
  std::vector<std::string> GetPuzzle(int puzzleID) const;
  void SavePuzzleAWS(const std::string& puzzleID, const std::vector<std::string>& puzzles);
  void SaveLeadText(const std::string& puzzleID, const std::string& leadText);
  // The lead text of a puzzle ("" outside 0..10), as handed to the puzzle window.
  std::string PuzzleLeadLoader(int puzzleID);
  std::array<std::string, 2> GetAnswers(int scenarioID) const;
  void SaveTickedAWS(const std::string& scenarioID, const std::string& ticked0, const std::string& ticked1);
  // Which report the report button opens; see the .cpp.
  void GetFinishedMission();
  void SaveMissionFinishedAWS();
  void SetScenarioID(const std::string& v);

  std::optional<KCItem> userSettings;
  UIManager* ui = nullptr;

 private:
  void SaveInCloud();
  // A load that brought no record: keeps the one in memory and says why.
  void RefuseLoad(const std::string& message);

  App& app_;
};

}  // namespace kerrow
