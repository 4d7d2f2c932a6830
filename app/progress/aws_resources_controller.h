#pragma once
// Owns the signed-in account's progress record for the whole run: takes it
// from the service, makes a fresh one for an account without one, answers
// and applies the case screens' reads and writes, and sends it back whole.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "account/account_service.h"
#include "account/kerrow_services_handler.h"
#include "core/game_state.h"
#include "platform/logs.h"
#include "progress/progress_windows.h"
#include "record/kc_item.h"
#include "text/language_resolver.h"

namespace kerrow {

// Which report the report button opens, from the current mission and the
// last finished one.
enum class FinalReportChoice {
  NextToFinish,       // its report, puzzles stage or question stage
  EarlierUnfinished,  // refused: an earlier mission waits
  AlreadyFinished,    // shown for review
};
FinalReportChoice ChooseFinalReport(int currentMission, int finishedMission);

class AWSResourcesController : public RecordLoads {
 public:
  // All must outlive the controller; `windows` are those of whichever scene runs.
  AWSResourcesController(GameState& gameState, LanguageResolver& lr, AccountService& service,
                         ProgressWindows& windows, platform::Logs& logs);

  // The answer of a record load. A record of a typed ID replaces the one in
  // memory too (later saves go to that account), and the player is told so.
  // A record of this device that waits to be acknowledged is merged with
  // the loaded one instead of being replaced by it.
  void SetLoadedStats(const ServiceAnswer& answer, bool ownAccount) override;
  // Takes the record this device holds of the signed-in account (waiting in
  // the outbox, else the last acknowledged), for play without network.
  // False when none is held.
  bool UseHeldRecord();
  // What a record saved on another device changed here.
  struct LiveChange {
    std::vector<int> puzzles;  // puzzles whose digits or lead changed
    bool actions = false;      // the ticks of the mission this phone shows
    bool otherwise = false;    // ticks, the finished mission or another member
  };
  // A load of the signed-in account's record, made because another device
  // saved it while the case is shown: merged with what waits here and
  // shown on the open puzzle page without touching what the player
  // changed or is at. The mission shown stays. None when nothing changed
  // or the answer brought no record.
  std::optional<LiveChange> LiveRecordLoaded(const ServiceAnswer& answer);
  void ResetUser();
  // Drops the record in memory: nobody's progress is held any more.
  void ForgetRecord() { userSettings.reset(); }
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

 private:
  void SaveInCloud();
  // A load that brought no record: keeps the one in memory and says why.
  void RefuseLoad(const std::string& message);
  // Makes `record` the current one and its mission the current mission.
  void TakeRecord(KCItem record);
  // A merge after a conflict changed the record of `accountId`.
  void Merged(const std::string& accountId, const KCItem& merged);

  GameState& gameState_;
  LanguageResolver& lr_;
  AccountService& service_;
  ProgressWindows& windows_;
  platform::Logs& logs_;
};

}  // namespace kerrow
