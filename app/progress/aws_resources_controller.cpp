/*
 * Holds one optional KCItem that the screens' reads and edits go through; while there is none,
 * edits do nothing. A load answer is sorted into refused, no record or usable, and a usable one
 * passes through the service's RecordLoaded before TakeRecord makes it current and moves the game
 * state's mission along. SaveLeadText, SaveTickedAWS and SaveMissionFinishedAWS hand the whole
 * record to the service, while SavePuzzleAWS and SetScenarioID change memory and leave the sending
 * to a later save. A merge can replace the record under open windows, so the old values are read
 * before the swap and passed to the refresh calls.
 */
#include "progress/aws_resources_controller.h"

#include "account/response.h"
#include "core/numbers.h"

namespace kerrow {

namespace {

std::string S(const std::optional<Map>& map) { return map && map->S ? *map->S : std::string(); }

// The puzzle member named "Puzzle0" .. "Puzzle10", or -1.
int PuzzleNumber(const std::string& memberName) {
  // Searching backwards from position 0 can match only at the start, so this is a plain prefix
  // test.
  if (memberName.rfind("Puzzle", 0) != 0) return -1;
  auto number = WholeNumber<int>(memberName.substr(6));
  if (!number || *number < 0 || *number >= KCItem::PUZZLE_COUNT) return -1;
  // "Puzzle04" is not a member name.
  return std::to_string(*number) == memberName.substr(6) ? *number : -1;
}

// The number in `text` if it lies in first..last and is spelled as std::to_string spells it, else
// -1. With 0..10, "4" gives 4, while "04" and "11" give -1. As -1 means failure, it must lie
// outside the range asked for.
int ExactNumber(const std::string& text, int first, int last) {
  auto number = WholeNumber<int>(text);
  if (!number || *number < first || *number > last || std::to_string(*number) != text) return -1;
  return *number;
}

// The service's answer for an account without a record: its own code, or
// an older service's refusal naming the missing key. A page of a proxy in
// between that happens to mention the word is neither.
bool IsNoRecord(const ServiceAnswer& answer, const Response& response) {
  // Status 0 and 5xx are ruled out before the text is looked at, so a failed exchange does not
  // lead to a fresh record.
  if (!response.isObject || answer.status >= 500 || answer.status == 0) return false;
  if (answer.status == 404 && response.code == "noRecord") return true;
  // The older form has an error text and no code, at whatever other status: "KeyError: 'Item'"
  // with status 200 counts.
  return !response.code && response.error && response.error->find("KeyError") != std::string::npos;
}

}  // namespace

AWSResourcesController::AWSResourcesController(GameState& gameState, LanguageResolver& lr, AccountService& service,
                                               ProgressWindows& windows, platform::Logs& logs)
    : gameState_(gameState), lr_(lr), service_(service), windows_(windows), logs_(logs) {
  // The callback holds `this`, so merges may be reported only while the controller lives.
  service_.OnMerged([this](const std::string& accountId, const KCItem& merged) { Merged(accountId, merged); });
}

void AWSResourcesController::Merged(const std::string& accountId, const KCItem& merged) {
  // Only the record in use: a merge of another account's save changes nothing here.
  if (!userSettings || userSettings->userID.value_or("") != accountId) return;
  // Read before the record is replaced: the windows compare these values with their boxes to tell
  // what the player changed from what is merely old.
  std::vector<std::string> digitsBefore = GetPuzzle(gameState_.GetCurrentPuzzle());
  std::string leadBefore = PuzzleLeadLoader(gameState_.GetCurrentPuzzle());
  auto ticksBefore = GetAnswers(gameState_.GetCurrentScenario());
  userSettings = merged;
  windows_.RefreshPuzzle(digitsBefore, leadBefore);
  windows_.RefreshReport(ticksBefore);
}

// Merges first and compares afterwards. The record in memory is assigned only once a difference is
// found, so a nullopt leaves it and the windows as they were.
std::optional<AWSResourcesController::LiveChange> AWSResourcesController::LiveRecordLoaded(const ServiceAnswer& answer) {
  if (!userSettings || !answer.error.empty() || answer.status != 200) return std::nullopt;
  auto corrected = CorrrectJson(answer.body);
  std::optional<KCItem> record = corrected ? ParseKCItem(*corrected) : std::nullopt;
  const std::string id = userSettings->userID.value_or("");
  // A body that could not be parsed ends here too, with the same log line.
  if (!record || record->userID.value_or("") != id) {
    logs_.Error("live updates: the loaded record is not the signed-in account's");
    return std::nullopt;
  }
  KCItem merged = service_.RecordLoaded(id, *record, answer.revision);
  LiveChange change;
  // Digits and lead count together for a puzzle: a new lead in puzzle 3 alone gives {3}.
  for (int puzzle = 0; puzzle < KCItem::PUZZLE_COUNT; ++puzzle) {
    if (*merged.Puzzle(puzzle) != *userSettings->Puzzle(puzzle) || *merged.Lead(puzzle) != *userSettings->Lead(puzzle))
      change.puzzles.push_back(puzzle);
  }
  const int mission = gameState_.GetCurrentScenario();
  // Action can give null, as GetAnswers also allows for; `actions` then stays false.
  if (const auto* before = userSettings->Action(mission)) change.actions = *merged.Action(mission) != *before;
  // The mission this phone shows is its own choice.
  merged.scenarioID = userSettings->scenarioID;
  // The shown mission was copied over just before, so a record that differs in scenarioID alone
  // counts as unchanged.
  if (merged == *userSettings) return std::nullopt;
  // The records are known to differ at this point, so with no puzzle listed the difference lies in
  // some other member.
  change.otherwise = change.puzzles.empty();
  std::vector<std::string> digitsBefore = GetPuzzle(gameState_.GetCurrentPuzzle());
  std::string leadBefore = PuzzleLeadLoader(gameState_.GetCurrentPuzzle());
  auto ticksBefore = GetAnswers(gameState_.GetCurrentScenario());
  userSettings = std::move(merged);
  windows_.RefreshPuzzle(digitsBefore, leadBefore);
  windows_.RefreshReport(ticksBefore);
  return change;
}

// Checks the mission before the record becomes current. A scenarioID that is missing or no number
// leaves the game state's mission alone, and the record is still taken.
void AWSResourcesController::TakeRecord(KCItem record) {
  if (record.scenarioID && record.scenarioID->S) {
    auto mission = WholeNumber<int>(*record.scenarioID->S);
    if (mission && (*mission < 1 || *mission > KCItem::ACTION_COUNT)) {
      // No such mission: the record starts where a fresh one does, its
      // entries kept.
      logs_.Error("progress record names mission " + *record.scenarioID->S + ", which does not exist; mission " +
                  *FreshKCItem().scenarioID->S + " is taken instead");
      record.scenarioID = FreshKCItem().scenarioID;
      // Read again so that the game state gets the replacement, not the mission that was turned
      // down.
      mission = WholeNumber<int>(*record.scenarioID->S);
    }
    if (mission) gameState_.SetCurrentScenario(*mission);
  }
  userSettings = std::move(record);
}

// Goes through TakeRecord, so a held record gets the same mission check as a loaded one. It shows
// nothing and saves nothing.
bool AWSResourcesController::UseHeldRecord() {
  const std::string& id = gameState_.GetUserID();
  if (id.empty()) return false;
  auto held = service_.HeldRecord(id);
  if (!held) return false;
  TakeRecord(std::move(*held));
  return true;
}

// Unlike a load that is taken, this does not call CloseAll.
void AWSResourcesController::RefuseLoad(const std::string& message) {
  logs_.Error("progress record not taken: " + message);
  windows_.CloseLoadingCircle();
  windows_.ShowLoginError(message);
}

// The order of the tests matters. An answer without a record carries a code or an error itself, so
// it has to be recognised before the general refusal, which would report it as a failure. The body
// is parsed as a record only after both.
void AWSResourcesController::SetLoadedStats(const ServiceAnswer& answer, bool ownAccount) {
  const std::string& json = answer.body;
  // Only the signed-in account gets a fresh record: a typed ID must not
  // replace that account's progress. A record of it that waits to be
  // acknowledged (its first save never landed) is taken instead.
  auto noRecord = [&] {
    if (ownAccount) {
      KCItem fresh = FreshKCItem();
      fresh.userID = gameState_.GetUserID();
      // A waiting record is taken like a loaded one and ends the matter here; otherwise ResetUser
      // makes the fresh one, closes the windows itself and saves.
      if (auto waiting = service_.NoRecordLoaded(gameState_.GetUserID(), fresh, answer.revision)) {
        TakeRecord(std::move(*waiting));
        windows_.CloseLoadingCircle();
        windows_.CloseAll();
        return;
      }
      ResetUser();
    } else {
      windows_.CloseLoadingCircle();
      windows_.ShowIDNotValid();
    }
  };
  // Such an answer can have status 200 and an error text as well. Tested later, it would get the
  // general failure text instead of the one about its size.
  if (answer.fault == platform::ExchangeFault::kTooLarge) {
    RefuseLoad(lr_.FindUIText("recordTooLarge"));
    return;
  }
  Response response = Response::FromBody(json);
  if (answer.error.empty() && IsNoRecord(answer, response)) {
    noRecord();
    return;
  }
  // An object with an error or a code is a refusal even at status 200.
  if (!answer.error.empty() || !response.isObject || response.error || response.code) {
    RefuseLoad(FailureText(answer, response, lr_));
    return;
  }
  auto corrected = CorrrectJson(json);
  std::optional<KCItem> record = corrected ? ParseKCItem(*corrected) : std::nullopt;
  // The user ID is required because RecordLoaded below is told by it whose record this is.
  if (!record || !record->userID) {
    RefuseLoad(lr_.FindUIText("serviceUnavailable"));
    return;
  }
  if (!record->scenarioID || !record->scenarioID->S) {
    noRecord();
    return;
  }
  // Only whether it is a number matters here; the range is left to TakeRecord. "two" is refused,
  // while "5" is taken and starts at mission 1.
  auto mission = WholeNumber<int>(*record->scenarioID->S);
  if (!mission) {
    RefuseLoad(lr_.FindUIText("serviceUnavailable"));
    return;
  }
  // The loaded record meets what this device still has to send of it.
  TakeRecord(service_.RecordLoaded(*record->userID, *record, answer.revision));
  windows_.CloseLoadingCircle();
  windows_.CloseAll();
  if (!ownAccount) {
    // Without a word the player cannot tell that anything happened.
    windows_.ShowLoginError(lr_.FindUIText(gameState_.GetUserID().empty() ? "campaignLoadedSignIn" : "campaignLoaded"));
  }
}

void AWSResourcesController::ResetUser() {
  userSettings = FreshKCItem();
  // Must be set before SaveInCloud, which takes the account to save for from the record.
  userSettings->userID = gameState_.GetUserID();
  // A fresh record starts at its own mission (1): the case scene opens it.
  if (userSettings->scenarioID && userSettings->scenarioID->S) {
    if (auto mission = WholeNumber<int>(*userSettings->scenarioID->S)) gameState_.SetCurrentScenario(*mission);
  }
  windows_.CloseAll();
  windows_.CloseLoadingCircle();
  SaveInCloud();
}

// A valid ID gives five texts, "" for a colour without a digit and five blanks without a record.
// An ID out of range gives a single text instead, so check the ID before indexing by colour.
std::vector<std::string> AWSResourcesController::GetPuzzle(int puzzleID) const {
  if (puzzleID < 0 || puzzleID >= KCItem::PUZZLE_COUNT) return {"puzzle ID not recognized"};
  const PuzzleMap2* digits = nullptr;
  if (userSettings) {
    const auto* puzzle = userSettings->Puzzle(puzzleID);
    if (*puzzle && (*puzzle)->M) digits = &*(*puzzle)->M;
  }
  if (!digits) return {"", "", "", "", ""};
  return {S(digits->green), S(digits->yellow), S(digits->blue), S(digits->red), S(digits->black)};
}

// Fewer than five digits or an unknown name change nothing. The digits stay in memory until a
// later save sends the whole record, such as the SaveLeadText of the same page.
void AWSResourcesController::SavePuzzleAWS(const std::string& puzzleID, const std::vector<std::string>& puzzles) {
  int number = PuzzleNumber(puzzleID);
  if (number < 0 || !userSettings || puzzles.size() < 5) return;
  auto& puzzle = *userSettings->Puzzle(number);
  // Both levels are optional and are created when missing, so a puzzle without an entry can be
  // written like one that has digits.
  if (!puzzle) puzzle = PuzzleMap{};
  if (!puzzle->M) puzzle->M = PuzzleMap2{};
  PuzzleMap2& digits = *puzzle->M;
  digits.green = Map{puzzles[0]};
  digits.yellow = Map{puzzles[1]};
  digits.blue = Map{puzzles[2]};
  digits.red = Map{puzzles[3]};
  digits.black = Map{puzzles[4]};
}

// The send also carries digits that SavePuzzleAWS stored before, so store those first.
void AWSResourcesController::SaveLeadText(const std::string& puzzleID, const std::string& leadText) {
  int number = ExactNumber(puzzleID, 0, KCItem::PUZZLE_COUNT - 1);
  if (number >= 0 && userSettings) *userSettings->Lead(number) = Map{leadText};
  SaveInCloud();
}

std::string AWSResourcesController::PuzzleLeadLoader(int puzzleID) {
  if (puzzleID < 0 || puzzleID >= KCItem::PUZZLE_COUNT || !userSettings) return {};
  return S(*userSettings->Lead(puzzleID));
}

// Two empty texts when there is no record, no such mission or no stored ticks.
std::array<std::string, 2> AWSResourcesController::GetAnswers(int scenarioID) const {
  if (!userSettings) return {};
  const auto* action = userSettings->Action(scenarioID);
  if (!action || !*action || !(*action)->SS) return {};
  return SetTextItems(*(*action)->SS);
}

void AWSResourcesController::SaveTickedAWS(const std::string& scenarioID, const std::string& ticked0,
                                           const std::string& ticked1) {
  // Missions count from 1, puzzles from 0, hence the different lower bound. The two ticks replace
  // the stored ones whole.
  int mission = ExactNumber(scenarioID, 1, KCItem::ACTION_COUNT);
  if (mission > 0 && userSettings) *userSettings->Action(mission) = ActionMap{SetText(ticked0, ticked1)};
  SaveInCloud();
}

// Mission 2 with 1 finished is one ahead and next to finish; 3 with 1 finished is two ahead and
// refused; 2 with 2 finished gives 0 and is reviewed.
FinalReportChoice ChooseFinalReport(int currentMission, int finishedMission) {
  int ahead = currentMission - finishedMission;
  if (ahead == 1) return FinalReportChoice::NextToFinish;
  if (ahead > 1) return FinalReportChoice::EarlierUnfinished;
  return FinalReportChoice::AlreadyFinished;
}

void AWSResourcesController::GetFinishedMission() {
  int current = gameState_.GetCurrentScenario();
  // A finished mission that is missing or no number counts as 0, which makes mission 1 the next to
  // finish.
  int finished = userSettings ? WholeNumber<int>(S(userSettings->missionFinished)).value_or(0) : 0;
  switch (ChooseFinalReport(current, finished)) {
    case FinalReportChoice::EarlierUnfinished:
      windows_.NoAccesToFinalReport();
      break;
    case FinalReportChoice::NextToFinish: {
      bool solved = windows_.PuzzlesCheck(current);
      // Runs before the report opens, or it would close the report as well.
      windows_.CloseAll();
      if (solved) windows_.ShowFinalReport(current, "puzzle");
      else windows_.FinalReportQuestionsStage(current, lr_.GetLanguage());
      break;
    }
    case FinalReportChoice::AlreadyFinished:
      windows_.CloseAll();
      windows_.FinalReportReview(current);
      break;
  }
}

void AWSResourcesController::SaveMissionFinishedAWS() {
  // From here on GetFinishedMission shows this mission for review, as the difference is 0.
  if (userSettings) userSettings->missionFinished = Map{std::to_string(gameState_.GetCurrentScenario())};
  SaveInCloud();
}

// Changes the record alone: the game state's current mission is not set here, and nothing is sent.
void AWSResourcesController::SetScenarioID(const std::string& v) {
  if (userSettings) userSettings->scenarioID = Map{v};
}

// The account is the record's own, not the game state's, so after loading a typed ID saves follow
// the loaded record.
void AWSResourcesController::SaveInCloud() {
  if (!userSettings) return;
  service_.SaveUserSettings(userSettings->userID.value_or(""), *userSettings);
}

}  // namespace kerrow
