// The progress record operations on a running app (no service behind it:
// sends are queued and retried, which these tests do not wait for).

#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/ui_fixture.h"
#include "progress/aws_resources_controller.h"

namespace kerrow::qt {
namespace {

// Runs progress operations on a started app and compares the record in memory, the game state and
// the open windows with what each call has to leave. SetUp seeds the language and points the
// account service at the local machine before StartApp, then puts a fresh record for "me" straight
// into the controller, so no test has to load one first. Tests change that record through aws()
// and read it back both as stored fields and through the getters. Digit turns an absent map or
// value into a text, so a missing field fails a comparison instead of being dereferenced.
class ProgressOpsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    SeedText("ln", "EN");
    OverrideSettings({{"accountServiceBaseAddress", "http://127.0.0.1:9"}});
    StartApp();
    app().gameState().SetUserID("me");
    aws().userSettings = FreshKCItem();
    aws().userSettings->userID = "me";
  }
  AWSResourcesController& aws() { return app().progress(); }
  std::string Digit(const std::optional<Map>& map) { return map && map->S ? *map->S : "<absent>"; }
};

// The five digits are stored by colour, in the order green, yellow, blue, red, black. For "1" to
// "5" the third goes to blue and the fourth to red; swapping the two on only one side, saving or
// loading, would break the round trip.
TEST_F(ProgressOpsTest, PuzzleDigitsTravelBlueBeforeRed) {
  // A puzzle without digits reads as five single spaces, not as empty texts or an empty list.
  EXPECT_EQ(aws().GetPuzzle(0), (std::vector<std::string>{" ", " ", " ", " ", " "}));
  aws().SavePuzzleAWS("Puzzle4", {"1", "2", "3", "4", "5"});
  const PuzzleMap2& stored = *aws().userSettings->Puzzle4->M;
  EXPECT_EQ(Digit(stored.green), "1");
  EXPECT_EQ(Digit(stored.yellow), "2");
  EXPECT_EQ(Digit(stored.blue), "3");
  EXPECT_EQ(Digit(stored.red), "4");
  EXPECT_EQ(Digit(stored.black), "5");
  EXPECT_EQ(aws().GetPuzzle(4), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(app().accountService().SavesIdle()) << "saving digits alone sends nothing";
}

TEST_F(ProgressOpsTest, IdentifiersOutsideTheirFormChangeNothing) {
  KCItem before = *aws().userSettings;
  // One identifier for each way to miss the form: no prefix, a number past the last puzzle, a
  // leading zero, a lower-case prefix and a negative number. Comparing the whole record shows that
  // none of them landed in some other field.
  for (const char* id : {"4", "Puzzle11", "Puzzle04", "puzzle4", "Puzzle-1"}) aws().SavePuzzleAWS(id, {"9", "9", "9", "9", "9"});
  EXPECT_EQ(*aws().userSettings, before);
  EXPECT_EQ(aws().GetPuzzle(11), std::vector<std::string>{"puzzle ID not recognized"});
  EXPECT_EQ(aws().GetPuzzle(-1), std::vector<std::string>{"puzzle ID not recognized"});
  EXPECT_EQ(aws().PuzzleLeadLoader(11), "");

  // Unlike the digits above, these calls leave a save queued even though the unknown number stored
  // nothing.
  aws().SaveLeadText("11", "nobody");
  aws().SaveTickedAWS("5", "A", "B");
  EXPECT_EQ(*aws().userSettings, before);
  EXPECT_FALSE(app().accountService().SavesIdle()) << "the record is still sent";
}

TEST_F(ProgressOpsTest, LeadsAndTicks) {
  aws().SaveLeadText("10", "the butler");
  EXPECT_EQ(aws().PuzzleLeadLoader(10), "the butler");
  aws().SaveTickedAWS("2", "B", "");
  // Both ticks are kept as one text in braces with single quotes, and an empty tick keeps its
  // place as ''. GetAnswers takes that text apart again.
  EXPECT_EQ(aws().userSettings->Action2->SS, "{'B', ''}");
  EXPECT_EQ(aws().GetAnswers(2), (std::array<std::string, 2>{"B", ""}));
  // Mission 1 was not touched, so these are the answers a fresh record starts with.
  EXPECT_EQ(aws().GetAnswers(1), (std::array<std::string, 2>{" ", "A"}));
}

TEST_F(ProgressOpsTest, FinishedMissionIsTheCurrentOneEvenWhenLower) {
  // Finished stands at 3 and the current mission is 2: the save writes 2, so it does not keep the
  // higher of the two.
  aws().userSettings->missionFinished = Map{"3"};
  app().gameState().SetCurrentScenario(2);
  aws().SaveMissionFinishedAWS();
  EXPECT_EQ(aws().userSettings->missionFinished->S, "2");
}

TEST_F(ProgressOpsTest, ReportChoiceFollowsTheMissionsDone) {
  // The choice compares the current mission with the last one finished. Equal or lower is already
  // finished (1/2, 2/2), exactly one higher is next (4/3), and a larger gap means that an earlier
  // one is still open (3/0).
  struct Case {
    int current, finished;
    FinalReportChoice choice;
  } cases[] = {
      {1, 0, FinalReportChoice::NextToFinish},      {3, 0, FinalReportChoice::EarlierUnfinished},
      {1, 2, FinalReportChoice::AlreadyFinished},   {2, 2, FinalReportChoice::AlreadyFinished},
      {4, 3, FinalReportChoice::NextToFinish},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseFinalReport(c.current, c.finished), c.choice) << c.current << "/" << c.finished;

  // The same rule through the running app: mission 3 on the fresh record opens a single message
  // with the text of the missing final report.
  app().gameState().SetCurrentScenario(3);
  aws().GetFinishedMission();
  EXPECT_EQ(OpenKind("BadEntry").size(), 1u);
  EXPECT_EQ(LabelText("noFinalReport"), app().languageResolver().FindUIText("noFinalReport"));
}

TEST_F(ProgressOpsTest, LoadedAnswers) {
  KCItem fresh = FreshKCItem();
  fresh.userID = "me";
  struct Case {
    const char* what;
    std::string body;
    bool ownAccount;
    int mission;                        // expected current mission afterwards
    std::optional<std::string> mapped;  // scenarioID of the record afterwards
    int status = 200;
  } cases[] = {
      {"record of mission 3",
       R"({"userID":"me","scenarioID":{"S":"3"},"Action1":{"SS":["B","C"]},"missionFinished":{"S":"2"}})", true, 3, "3"},
      // A fresh record starts the campaign at its mission 1.
      {"no record yet", R"({"error": "KeyError: 'Item'"})", true, 1, "1"},
      {"record without a mission", R"({"userID":"me","missionFinished":{"S":"0"}})", true, 1, "1"},
      {"typed ID without a record", R"({"error": "KeyError"})", false, 7, "7"},
      {"unbalanced brackets", R"({"userID":"me","scenarioID":{"S":"2"},"Action1":{"SS":]"a"[}})", true, 7, "7"},
      {"account that is gone", R"({"error": "no such account"})", true, 7, "7"},
      {"empty answer", "", true, 7, "7"},
      {"the service's answer for no record", R"({"error": "KeyError: no record yet", "code": "noRecord"})", true, 1,
       "1", 404},
      // Only the service's refusal means "no record", not any page naming the word.
      {"proxy page naming KeyError", "<html><p>upstream raised KeyError</p></html>", true, 7, "7", 502},
      {"proxy JSON naming KeyError", R"({"error": "upstream raised KeyError"})", true, 7, "7", 502},
      {"another refusal naming KeyError", R"({"error": "KeyError", "code": "internalError"})", true, 7, "7", 400},
  };
  // Each case starts from a copy of the fresh record set to mission 7, so a "7" afterwards means
  // that the answer was not taken over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aws().userSettings = fresh;
    aws().userSettings->scenarioID = Map{"7"};
    // The game starts at 7 where the record should stay as it is, and at 0 elsewhere, so an
    // expected 1 or 3 can only come from the call.
    app().gameState().SetCurrentScenario(c.mapped == "7" ? 7 : 0);
    // An empty body goes in with status 0, whatever the case holds; cases that name no status use
    // 200.
    aws().SetLoadedStats(ServiceAnswer{c.body, "", c.body.empty() ? 0 : c.status}, c.ownAccount);
    ASSERT_TRUE(aws().userSettings);
    EXPECT_EQ(aws().userSettings->scenarioID->S, c.mapped);
    EXPECT_EQ(aws().userSettings->userID, "me");
    EXPECT_EQ(app().gameState().GetCurrentScenario(), c.mission);
    ui().CloseAll();
  }
  // An account with no save of this device waiting: the record is taken as
  // loaded (the fresh records above still wait for "me" and would be merged).
  app().gameState().SetUserID("other");
  // The JSON array of ticks ends up in the same braced text that SaveTickedAWS writes.
  aws().SetLoadedStats(ServiceAnswer{R"({"userID":"other","scenarioID":{"S":"1"},"Action2":{"SS":["B", "C"]}})", "", 200},
                       /*ownAccount=*/true);
  EXPECT_EQ(aws().userSettings->Action2->SS, "{'B', 'C'}");
}

TEST_F(ProgressOpsTest, ARecordOfAMissionThatDoesNotExistStartsAtTheFirstKeepingItsEntries) {
  for (const char* mission : {"0", "5", "7", "-1", "40"}) {
    SCOPED_TRACE(mission);
    // Starting at 3 proves that the 1 expected below was set by the load and not left from the
    // pass before.
    app().gameState().SetCurrentScenario(3);
    aws().SetLoadedStats(ServiceAnswer{std::string(R"({"userID":"me","scenarioID":{"S":")") + mission +
                                           R"("},"Action1":{"SS":["B","C"]},"puzzle3lead":{"S":"the butler"}})",
                                       "", 200},
                         /*ownAccount=*/true);
    ASSERT_TRUE(aws().userSettings);
    EXPECT_EQ(app().gameState().GetCurrentScenario(), 1);
    EXPECT_EQ(aws().userSettings->scenarioID->S, "1");
    EXPECT_EQ(aws().GetAnswers(1), (std::array<std::string, 2>{"B", "C"}));
    EXPECT_EQ(aws().PuzzleLeadLoader(3), "the butler");
    // The text around the number pins it whole, so a line about mission 40 cannot pass for one
    // about mission 0.
    EXPECT_NE(DebugLog().find(std::string("names mission ") + mission + ", which does not exist"), std::string::npos);
    ui().CloseAll();
  }
}

}  // namespace
}  // namespace kerrow::qt
