/*
 * Runs the controller with a real AccountService over scripted HTTP, preferences in memory and
 * windows that write down their calls. The tests feed it service answers or edits and then compare
 * the calls, the current mission, the record in memory and the requests sent. The list of calls is
 * compared whole and in order, so tests about what follows a load clear it first.
 */
#include "progress/aws_resources_controller.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/scripted_http.h"

namespace kerrow {
namespace {

// The texts all differ, so a message seen in a test shows which key was looked up.
const char* kTable =
    "Key;EN\n"
    "recordTooLarge;TOO LARGE\n"
    "serviceUnavailable;UNREADABLE\n"
    "serviceUnreachable;UNREACHABLE\n"
    "serviceTryLater;TRY LATER\n"
    "campaignLoaded;LOADED\n"
    "campaignLoadedSignIn;LOADED, SIGN IN\n";

// Stands in for the scene's windows and writes each call into `seen` with its arguments, so the
// order of calls can be compared too.
struct Shown : ProgressWindows {
  void CloseAll() override { seen.push_back("close all"); }
  void CloseLoadingCircle() override { seen.push_back("close circle"); }
  void ShowLoginError(const std::string& text) override { seen.push_back("message: " + text); }
  void ShowIDNotValid() override { seen.push_back("id not valid"); }
  void NoAccesToFinalReport() override { seen.push_back("no access"); }
  bool PuzzlesCheck(int mission) override {
    seen.push_back("check " + std::to_string(mission));
    return solved;
  }
  void ShowFinalReport(int mission, const std::string& stage) override {
    seen.push_back("report " + std::to_string(mission) + " " + stage);
  }
  void FinalReportQuestionsStage(int mission, const std::string& language) override {
    seen.push_back("questions " + std::to_string(mission) + " " + language);
  }
  void FinalReportReview(int mission) override { seen.push_back("review " + std::to_string(mission)); }
  void RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) override {
    // Writes the first digit (green) and the lead: a blank digit with the lead LEAD reads "refresh
    // /LEAD".
    seen.push_back("refresh " + (digitsBefore.empty() ? "" : digitsBefore[0]) + "/" + leadBefore);
  }
  void RefreshReport(const std::array<std::string, 2>& ticksBefore) override {
    // The two ticks are joined without a separator, so B and C read "refresh report BC".
    seen.push_back("refresh report " + ticksBefore[0] + ticksBefore[1]);
  }
  std::vector<std::string> seen;
  // What PuzzlesCheck answers; a test sets it before pressing the report button.
  bool solved = false;
};

// The player is signed in as "me". Members are built in the order they are declared and take
// references to those above them, so `aws` has to stay last and the preferences before the game
// state.
struct Controller {
  Controller() {
    lr.SetLanguage("EN");
    gameState.SetUserID("me");
  }
  platform::ScriptedHttp http;
  platform::MemoryLogs logs;
  platform::MemoryPreferenceStore store;
  PlayerPrefsController prefs{store};
  GameState gameState{prefs};
  LanguageResolver lr{kTable, FontFamilies{}, gameState, prefs, nullptr};
  AccountService service{"https://service.test", http, logs};
  Shown windows;
  AWSResourcesController aws{gameState, lr, service, windows, logs};

  // Searches from the newest request back, so after several saves the last one counts. Nothing is
  // returned when no save was sent, which is how tests see that a load saved nothing.
  std::optional<KCItem> LastSaved() const {
    for (auto it = http.sent.rbegin(); it != http.sent.rend(); ++it) {
      if (it->url.ends_with("/prod/saveusersettings")) return ParseKCItem(it->body);
    }
    return std::nullopt;
  }
};

// A service body with a lead for puzzle 3 and the ticks B and C for mission 2. It has no digits
// and no finished mission, so those read as blank.
std::string RecordText(const std::string& user, const std::string& mission, const std::string& lead = "LEAD") {
  return R"({"userID":")" + user + R"(","scenarioID":{"S":")" + mission + R"("},"puzzle3lead":{"S":")" + lead +
         R"("},"Action2":{"SS":["B","C"]}})";
}

// The order of the calls tells the paths apart: a taken record closes the circle before the
// windows, a fresh one made by ResetUser the other way round.
TEST(AWSResourcesControllerTest, WhatALoadBringsDecidesWhatIsTakenAndShown) {
  struct Case {
    const char* name;
    ServiceAnswer answer;
    bool ownAccount;
    std::vector<std::string> seen;
    int mission;        // the current mission afterwards; 0 untouched
    bool freshSaved;    // a fresh record went to the service
  };
  // The status is 200 and there is an error text too, so the message about the size shows that the
  // fault is looked at first.
  ServiceAnswer tooLarge{"", "answer too large", 200, platform::ExchangeFault::kTooLarge};
  const Case cases[] = {
      {"own record", {RecordText("me", "3"), "", 200, {}, "\"4\""}, true, {"close circle", "close all"}, 3, false},
      {"typed record", {RecordText("other", "2"), "", 200}, false, {"close circle", "close all", "message: LOADED"}, 2,
       false},
      {"none of our own", {R"({"code":"noRecord"})", "", 404}, true, {"close all", "close circle"}, 1, true},
      {"none of a typed ID", {R"({"code":"noRecord"})", "", 404}, false, {"close circle", "id not valid"}, 0, false},
      {"older service's none", {R"({"error":"KeyError: 'Item'"})", "", 200}, true, {"close all", "close circle"}, 1,
       true},
      {"a proxy page naming it", {R"(<html>KeyError</html>)", "", 502}, true, {"close circle", "message: UNREADABLE"},
       0, false},
      {"too large", tooLarge, true, {"close circle", "message: TOO LARGE"}, 0, false},
      {"busy", {R"({"code":"serviceBusy"})", "", 503}, true, {"close circle", "message: TRY LATER"}, 0, false},
      {"nothing came", {"", "connection refused", 0}, true, {"close circle", "message: UNREACHABLE"}, 0, false},
      {"no user", {R"({"scenarioID":{"S":"1"}})", "", 200}, true, {"close circle", "message: UNREADABLE"}, 0, false},
      {"mission no number", {RecordText("me", "two"), "", 200}, true, {"close circle", "message: UNREADABLE"}, 0,
       false},
  };
  for (const Case& c : cases) {
    Controller t;
    // No row's record names mission 0, so finding 0 afterwards means that no mission was set.
    t.gameState.SetCurrentScenario(0);
    t.aws.SetLoadedStats(c.answer, c.ownAccount);
    EXPECT_EQ(t.windows.seen, c.seen) << c.name;
    EXPECT_EQ(t.gameState.GetCurrentScenario(), c.mission) << c.name;
    auto saved = t.LastSaved();
    EXPECT_EQ(saved.has_value(), c.freshSaved) << c.name;
    if (saved) {
      EXPECT_EQ(saved->userID, "me") << c.name;
    }
    // The controller starts without a record, so it must have one exactly in the rows that set a
    // mission.
    EXPECT_EQ(t.aws.userSettings.has_value(), c.mission != 0) << c.name;
  }
}

TEST(AWSResourcesControllerTest, ARecordOfAMissionThatDoesNotExistStartsAtTheFirstWithItsEntriesKept) {
  // 0 and -1 lie below the first mission, 5 and 99 above the last. All are whole numbers, so the
  // load is not refused as "two" is.
  for (const char* mission : {"0", "5", "-1", "99"}) {
    Controller t;
    t.aws.SetLoadedStats(ServiceAnswer{RecordText("me", mission, "KEPT"), "", 200}, true);
    EXPECT_EQ(t.gameState.GetCurrentScenario(), 1) << mission;
    ASSERT_TRUE(t.aws.userSettings) << mission;
    EXPECT_EQ(t.aws.userSettings->scenarioID, Map{"1"});
    // The lead and the ticks come from the loaded body, which shows that the mission alone was
    // replaced and no fresh record was made.
    EXPECT_EQ(t.aws.PuzzleLeadLoader(3), "KEPT");
    EXPECT_EQ(t.aws.GetAnswers(2), (std::array<std::string, 2>{"B", "C"}));
    EXPECT_TRUE(t.logs.Has(std::string("ERROR progress record names mission ") + mission +
                           ", which does not exist; mission 1 is taken instead"));
  }
}

TEST(AWSResourcesControllerTest, EachEntryIsSentWholeWithTheRevisionItWasLoadedAt) {
  Controller t;
  t.aws.SetLoadedStats(ServiceAnswer{RecordText("me", "2"), "", 200, {}, "\"8\""}, true);
  t.aws.SavePuzzleAWS("Puzzle4", {"1", "2", "3", "4", "5"});
  t.aws.SaveLeadText("4", "MARSH");
  // Storing the digits sends nothing, so the two calls above make one request.
  ASSERT_EQ(t.http.sent.size(), 1u);
  // The revision goes back as it came, quotes included. With If-Match the service can refuse a
  // save based on a revision it no longer has.
  EXPECT_EQ(t.http.sent[0].Header("If-Match"), "\"8\"");
  auto saved = t.LastSaved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->puzzle4lead, Map{"MARSH"});
  EXPECT_EQ(t.aws.GetPuzzle(4), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // This lead was loaded and not edited, and it is in the request because the record goes out
  // whole.
  EXPECT_EQ(saved->puzzle3lead, Map{"LEAD"});
  // Names that are no member change nothing.
  t.aws.SavePuzzleAWS("Puzzle04", {"9", "9", "9", "9", "9"});
  // 11 is one past the last puzzle, and mission 5 below does not exist either.
  t.aws.SaveLeadText("11", "X");
  t.aws.SaveTickedAWS("5", "A", "B");
  EXPECT_EQ(t.aws.GetPuzzle(4), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(t.aws.PuzzleLeadLoader(11), "");
}

TEST(AWSResourcesControllerTest, TheReportButtonOpensTheReportTheMissionsAllow) {
  struct Case {
    int current;
    const char* finished;
    bool solved;
    std::vector<std::string> seen;
  };
  // The missions are 1, 1, 2 and 0 apart, which reaches each kind of report, the first kind with
  // solved and with unsolved puzzles.
  const Case cases[] = {
      {2, "1", true, {"check 2", "close all", "report 2 puzzle"}},
      {2, "1", false, {"check 2", "close all", "questions 2 EN"}},
      {3, "1", true, {"no access"}},
      {2, "2", true, {"close all", "review 2"}},
  };
  for (const Case& c : cases) {
    Controller t;
    // Set directly rather than loaded, because a load would add its own calls to `seen`.
    t.aws.userSettings = FreshKCItem();
    t.aws.userSettings->missionFinished = Map{c.finished};
    t.gameState.SetCurrentScenario(c.current);
    t.windows.solved = c.solved;
    t.aws.GetFinishedMission();
    EXPECT_EQ(t.windows.seen, c.seen) << c.current << "/" << c.finished;
  }
}

// The current puzzle is not 3, so the refresh carries a blank lead although puzzle 3 changes,
// while mission 2 supplies the ticks BC.
TEST(AWSResourcesControllerTest, ARecordSavedElsewhereIsMergedAndTheMissionShownHereStays) {
  Controller t;
  t.aws.SetLoadedStats(ServiceAnswer{RecordText("me", "2"), "", 200, {}, "\"1\""}, true);
  t.windows.seen.clear();
  // Differs from the loaded record in the mission and in the lead of puzzle 3; only the lead may
  // come through.
  KCItem theirs = *ParseKCItem(RecordText("me", "4", "THEIRS"));
  auto change = t.aws.LiveRecordLoaded(ServiceAnswer{SerializeKCItem(theirs), "", 200, {}, "\"2\""});
  ASSERT_TRUE(change);
  EXPECT_EQ(change->puzzles, std::vector<int>{3});
  EXPECT_EQ(t.aws.PuzzleLeadLoader(3), "THEIRS");
  EXPECT_EQ(t.aws.userSettings->scenarioID, Map{"2"});
  // The open page and report hear it, with what they showed before.
  EXPECT_EQ(t.windows.seen, (std::vector<std::string>{"refresh /", "refresh report BC"}));
  // The same record again changes nothing; another account's is not taken.
  EXPECT_FALSE(t.aws.LiveRecordLoaded(ServiceAnswer{SerializeKCItem(theirs), "", 200, {}, "\"2\""}));
  // The newer revision does not help: the user ID is compared before the service is given the
  // record.
  EXPECT_FALSE(t.aws.LiveRecordLoaded(ServiceAnswer{RecordText("other", "1"), "", 200, {}, "\"3\""}));
  EXPECT_TRUE(t.logs.Has("ERROR live updates: the loaded record is not the signed-in account's"));
}

TEST(AWSResourcesControllerTest, AMergeAfterAConflictReachesTheOpenPageOfTheAccountInUse) {
  Controller t;
  t.aws.SetLoadedStats(ServiceAnswer{RecordText("me", "1"), "", 200, {}, "\"1\""}, true);
  // With puzzle 3 open, the refresh has to carry LEAD, its lead from before the merge.
  t.gameState.SetCurrentPuzzle(3);
  t.windows.seen.clear();
  // An edit to another puzzle that the service has not acknowledged when the conflict arrives.
  t.aws.SaveLeadText("5", "MINE");
  KCItem theirs = *ParseKCItem(RecordText("me", "1", "THEIRS"));
  // 412 refuses the save above, and the body brings the record the service has instead, with its
  // revision in ETag.
  t.http.Script(412, "{\"record\":" + SerializeKCItem(theirs) + "}", {{"ETag", "\"2\""}});
  // The service handles the answer in its frame, merges the two records and calls Merged through
  // the callback.
  t.service.Frame(0.1);
  // Mission 1 has no ticks in this record, so nothing follows "report".
  EXPECT_EQ(t.windows.seen, (std::vector<std::string>{"refresh /LEAD", "refresh report "}));
  EXPECT_EQ(t.aws.PuzzleLeadLoader(3), "THEIRS");
  EXPECT_EQ(t.aws.PuzzleLeadLoader(5), "MINE");
}

}  // namespace
}  // namespace kerrow
