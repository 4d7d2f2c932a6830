// A whole campaign through the real app on the headless Qt layer against
// the real account service binary: four missions with right, wrong and
// partial codes, leads, reports, ticks and finishes, a review, a restart on
// a fresh data folder that finds everything again, and a reset.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/request_bodies.h"
#include "case/ui_manager.h"
#include "progress/aws_resources_controller.h"
#include "record/kc_item.h"
#include "service_app_fixture.h"

namespace kerrow::e2e {
namespace {

using nlohmann::json;

// The lead read back after the restart is expected to hold this behind each typed letter.
const std::string kZw = "\xE2\x80\x8B";

// Helpers for working the app through its widget names. A failed ASSERT inside a helper returns
// from that helper only, so the test body goes on after it and later failures may be consequences
// of the first.
class CampaignE2ETest : public ServiceAppFixture {
 protected:
  AWSResourcesController& aws() { return app().progress(); }
  GameState& gs() { return app().gameState(); }
  int Intros() {
    int n = 0;
    // FinalReport windows can carry other names too; each comparison adds 1 for an intro and 0
    // otherwise.
    for (auto window : OpenKind("FinalReport")) n += windows().NameOf(window) == "introPrefab";
    return n;
  }

  // Steps the digits of the open page up to `code` (green, yellow, blue, red, black; "" leaves blank).
  void Dial(const std::vector<std::string>& code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
      const std::string colour = kDigitColours[i];
      // A colour without a label on this page is skipped, so its entry in `code` is not checked
      // either.
      if (!Widget(colour + "PuzzleTXT")) continue;
      // The arrow steps one way, so getting from 2 to 1, as mission 1 does, needs the digits to
      // wrap round. Twelve clicks bound the loop when the label never shows the wanted digit, and
      // the assertion below then reports it. An entry of "" takes no click when the label is
      // already empty.
      for (int step = 0; step < 12 && LabelText(colour + "PuzzleTXT") != code[i]; ++step) {
        Click("PuzzleArrowUp " + colour);
      }
      ASSERT_EQ(LabelText(colour + "PuzzleTXT"), code[i]) << colour;
    }
  }
  void Lead(const std::string& word) {
    // Letter i goes into box i: "HOLM" fills leadBox0 to leadBox3 and leaves later boxes as they
    // are. substr cuts single bytes, so `word` has to be ASCII.
    for (std::size_t i = 0; i < word.size(); ++i) Type("leadBox" + std::to_string(i), word.substr(i, 1));
  }
  // Shows puzzle `puzzle` of the current mission in the open puzzles window.
  void GoTo(int puzzle) {
    // No click is made when the puzzle is already current; after 6 clicks the loop gives up and
    // the assertion fails.
    for (int i = 0; i < 6 && gs().GetCurrentPuzzle() != puzzle; ++i) Click("NextPuzzle");
    ASSERT_EQ(gs().GetCurrentPuzzle(), puzzle);
  }
  void Save(const std::string& expectedKey) {
    Click("SavePuzzle");
    std::string expected = Text(expectedKey.c_str());
    // The saved notice goes on with the code and whether it is solved.
    if (auto code = expected.find("{0}"); code != std::string::npos) {
      // Only the text before the placeholder can be compared: for a text such as "Saved {0}." that
      // is "Saved ".
      EXPECT_EQ(LabelText("entryError").substr(0, code), expected.substr(0, code));
    } else {
      EXPECT_EQ(LabelText("entryError"), expected);
    }
    Click("CloseBadEntryWindow");
  }
  void Tick(const std::string& id) {
    // The cast gives null for a missing widget as well as for one that is no checkbox, so the
    // assertion catches both.
    auto* box = qobject_cast<QCheckBox*>(Widget(id));
    ASSERT_NE(box, nullptr) << id;
    // A click flips the box, so naming an id that is already ticked would clear it.
    box->click();
    Frames();
  }
  // Report, ticks, finish; screenshots under `name`.
  void Finish(int mission, const std::vector<std::string>& ticks, bool solvedAny) {
    // `solvedAny` has to match the codes saved in the mission. With a solved puzzle this click
    // leads to the puzzles report and a second click is needed; without one it opens the question
    // stage directly.
    Click("FinalReportStage1");
    if (solvedAny) {
      ASSERT_NE(Widget("continueReportButton"), nullptr) << "the puzzles report first";
      Screenshot("campaign_m" + std::to_string(mission) + "_report_puzzles");
      Click("FinalReportStage2");
    }
    // `ticks` must hold at least one id, since front() is read without a check.
    ASSERT_NE(Widget(ticks.front()), nullptr) << "the question stage";
    for (const auto& id : ticks) Tick(id);
    Screenshot("campaign_m" + std::to_string(mission) + "_question_stage");
    Click("FinalReport");
    Screenshot("campaign_m" + std::to_string(mission) + "_report_actions");
    Click("ShowWinScreen");
    // The record keeps the number as text, so finishing mission 2 is expected to leave "2".
    EXPECT_EQ(aws().userSettings->missionFinished->S, std::to_string(mission));
    Screenshot("campaign_m" + std::to_string(mission) + "_win");
  }
};

// The steps build on each other: the codes, leads and ticks entered in missions 1 to 4 are the
// values expected after the restart, and the reset is checked against the record they left.
// Changing an entry above means changing its expectation below.
TEST_F(CampaignE2ETest, FourMissionsThenARestartElsewhereFindsEverythingThenAReset) {
  StartService();
  StartApp();
  std::string id = SignUpAndConfirm("Casey Marlowe", "casey@example.org", "magnifier-8");
  ASSERT_FALSE(id.empty()) << service_.Log();
  EXPECT_EQ(gs().GetCurrentScenario(), 1) << "a new account starts at mission 1";
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  EXPECT_EQ(Intros(), 1);
  EXPECT_EQ(LabelText("introTitle1"), Text("introTitle1"));
  Screenshot("campaign_m1_intro");

  // Mission 1: a wrong code, then the right one with a lead; a partial code.
  Click("ShowPuzzles");
  // Differs from the right code below only in the first digit, 2 in place of 1. It is complete but
  // wrong, which is why the entryError text is expected.
  Dial({"2", "2", "4", "1"});
  Save("entryError");
  Dial({"1", "2", "4", "1"});
  Lead("HOLM");
  Save("puzzleSaved");
  Screenshot("campaign_m1_puzzle0");
  GoTo(1);
  // Only green is filled in. The expected puzzleSaved text shows that an incomplete code is
  // accepted where a complete wrong one is not.
  Dial({"2", "", "", ""});
  Save("puzzleSaved");
  Finish(1, {"M1A", "M1D"}, true);
  Click("NextMissionButton");
  EXPECT_EQ(gs().GetCurrentScenario(), 2);
  Screenshot("campaign_m2_intro");

  // Mission 2: only partial codes, so the report goes straight to the questions.
  Click("ShowPuzzles");
  // Puzzle numbers do not restart with each mission: mission 2 opens on 5, the same index that
  // GetPuzzle(5) reads after the restart.
  EXPECT_EQ(gs().GetCurrentPuzzle(), 5);
  Dial({"3", "1", "", ""});
  Lead("HOLD");
  Save("puzzleSaved");
  Finish(2, {"M2B", "M2C"}, false);
  Click("NextMissionButton");

  // Mission 3: one code right, with a lead.
  Click("ShowPuzzles");
  GoTo(8);
  Dial({"4", "1", "7", "3"});
  Lead("HALDANE");
  Save("puzzleSaved");
  Finish(3, {"M3A", "M3D"}, true);
  Click("NextMissionButton");

  // Mission 4: two codes right, the five-digit one with its black.
  Click("ShowPuzzles");
  // Dialled without GoTo, so the code goes to the puzzle mission 4 opens on. After the restart
  // that page has to show 7 in green and 8 in red, the first and fourth of these digits.
  Dial({"7", "5", "6", "8"});
  Save("puzzleSaved");
  GoTo(4);
  // The fifth entry reaches the black digit, which the four-digit codes leave out; it is looked at
  // again after the restart and after the reset.
  Dial({"6", "4", "8", "2", "3"});
  Lead("BRANDT");
  Save("puzzleSaved");
  Finish(4, {"M4C"}, true);
  EXPECT_EQ(Widget("Button"), nullptr) << "no next mission after the last";

  // Review of a finished mission.
  qobject_cast<QComboBox*>(Widget("missionList"))->setCurrentIndex(1);
  Frames();
  Click("FinalReportStage1");
  EXPECT_NE(Widget("savePdfReportButton"), nullptr);
  EXPECT_EQ(Widget("nextCaseButton"), nullptr) << "a review ends nothing";
  Screenshot("campaign_review_m2");
  // The stored record is read next, so the app has to be idle first, or a save still under way
  // could be missing from it.
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 30));

  json stored = StoredRecord(id);
  EXPECT_EQ(stored["missionFinished"]["S"], "4");
  EXPECT_EQ(stored["scenarioID"]["S"], "4") << "choosing a mission is sent with the next save only";
  // The ticks are stored as text with two places, so a single tick leaves an empty second entry.
  EXPECT_EQ(stored["Action4"]["SS"], "{'M4C', ''}");

  // Another machine: a fresh data folder, signing in by name.
  StopApp();
  // Empties the folder but keeps it, because the app starts again on the same path. The app is
  // stopped beforehand so that it cannot write while its files are removed. What shows after the
  // sign-in therefore has to come from the service.
  for (const QString& entry : QDir(dataFolder_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFileInfo info(QDir(dataFolder_.path()).filePath(entry));
    if (info.isDir()) QDir(info.filePath()).removeRecursively();
    else QFile::remove(info.filePath());
  }
  SeedText("ln", "EN");
  StartApp();
  Type("Nick InputField (TMP)", "Casey Marlowe");
  Type("PasswordInputField", "magnifier-8");
  Click("Login");
  // The same id as at sign-up shows that the name led back to the same account.
  ASSERT_TRUE(WaitUntil([&] { return gs().GetUserID() == id; }));
  Click("ClickButton confirm login");
  ASSERT_TRUE(WaitUntil([&] { return aws().userSettings.has_value() && Idle(); }));
  EXPECT_EQ(gs().GetCurrentScenario(), 4);
  // Five places come back for each puzzle, so a four-digit code ends in an empty one.
  EXPECT_EQ(aws().GetPuzzle(0), (std::vector<std::string>{"1", "2", "4", "1", ""}));
  // The loader gives the stored form and not the bare word: four letters, each followed by kZw,
  // then two spaces.
  EXPECT_EQ(aws().PuzzleLeadLoader(0), "H" + kZw + "O" + kZw + "L" + kZw + "M" + kZw + "  ");
  EXPECT_EQ(aws().GetPuzzle(1), (std::vector<std::string>{"2", "", "", "", ""}));
  EXPECT_EQ(aws().GetPuzzle(5), (std::vector<std::string>{"3", "1", "", "", ""}));
  EXPECT_EQ(aws().GetPuzzle(8), (std::vector<std::string>{"4", "1", "7", "3", ""}));
  EXPECT_EQ(aws().GetPuzzle(4), (std::vector<std::string>{"6", "4", "8", "2", "3"}));
  EXPECT_EQ(aws().GetAnswers(1), (std::array<std::string, 2>{"M1A", "M1D"}));
  EXPECT_EQ(aws().GetAnswers(2), (std::array<std::string, 2>{"M2B", "M2C"}));
  EXPECT_EQ(aws().GetAnswers(3), (std::array<std::string, 2>{"M3A", "M3D"}));
  EXPECT_EQ(aws().GetAnswers(4), (std::array<std::string, 2>{"M4C", ""}));
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  EXPECT_EQ(LabelText("introTitle4"), Text("introTitle4"));
  Click("ShowPuzzles");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), "7");
  EXPECT_EQ(LabelText("redPuzzleTXT"), "8");
  GoTo(4);
  EXPECT_EQ(LabelText("blackPuzzleTXT"), "3");
  auto boxes = windows().InputBoxes(windows().FindKind("PuzzleLead"));
  // An ASSERT and not an EXPECT, because boxes[5] is read below: the T of "BRANDT" is its sixth
  // letter.
  ASSERT_GE(boxes.size(), 6u);
  EXPECT_EQ(windows().InputText(boxes[0]), "B");
  EXPECT_EQ(windows().InputText(boxes[5]), "T");
  Screenshot("campaign_restart_puzzles");

  // The reset: asked first, then mission 1 from a fresh record.
  Click("ResetCampaignQuestion");
  Screenshot("campaign_reset_question");
  Click("ClickButton confirm");
  // Checked before the wait, so the app itself has to be back at mission 1 right after the click;
  // the wait is for the stored record.
  EXPECT_EQ(gs().GetCurrentScenario(), 1);
  EXPECT_EQ(LabelText("introTitle1"), Text("introTitle1"));
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 30));
  stored = StoredRecord(id);
  EXPECT_EQ(stored["userID"], id);
  EXPECT_EQ(stored["missionFinished"]["S"], "0");
  // This digit was 3 before the reset. A cleared digit is stored as one space, not as an empty
  // string.
  EXPECT_EQ(stored["Puzzle4"]["M"]["black"]["S"], " ");
  Screenshot("campaign_after_reset");
}

// Looks at the requests themselves and not only at the record: each operation is counted as 0
// before its step and waited for until it is 1 after it.
TEST_F(CampaignE2ETest, TheEndOfACaseAndTheResetAreToldToTheService) {
  QTemporaryDir logs;
  service_.accessLog = logs.filePath("access.log");
  StartService();
  StartApp();
  std::string id = SignUpAndConfirm("Dana Holt", "dana@example.org", "lantern-42");
  ASSERT_FALSE(id.empty()) << service_.Log();
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  // What the service was asked, by path, from its access log.
  auto posts = [&](AccountOperation operation) {
    QFile log(service_.accessLog);
    // A log that cannot be opened counts as no requests, so the waits below simply ask again.
    if (!log.open(QIODevice::ReadOnly)) return 0;
    // The quotes around the path make the match exact; a longer path that starts the same way is
    // not counted.
    QByteArray wanted = "\"path\":\"" + QByteArray::fromStdString(std::string(AccountPath(operation))) + "\"";
    int n = 0;
    for (const QByteArray& line : log.readAll().split('\n')) n += line.contains("\"POST\"") && line.contains(wanted);
    return n;
  };
  EXPECT_EQ(posts(AccountOperation::FinishScenario), 0);
  Finish(1, {"M1A", "M1D"}, false);
  // The request can reach the log some time after the click, so the count is polled and not read
  // once.
  ASSERT_TRUE(WaitUntil([&] { return Idle() && posts(AccountOperation::FinishScenario) == 1; }, 30)) << service_.Log();
  EXPECT_EQ(posts(AccountOperation::ResetCampaign), 0);
  Click("ResetCampaignQuestion");
  Click("ClickButton confirm");
  ASSERT_TRUE(WaitUntil([&] { return Idle() && posts(AccountOperation::ResetCampaign) == 1; }, 30)) << service_.Log();
  EXPECT_EQ(StoredRecord(id)["missionFinished"]["S"], "0");
}

// The save first meets a port where nobody listens, and the app has to hold on to it until the
// service appears there.
TEST_F(CampaignE2ETest, AStuckSaveIsShownUntilTheServiceTakesIt) {
  // A port with nothing behind it yet; the service comes up on it later.
  QTcpServer probe;
  // Listening on port 0 finds a free port number. Closing the probe releases it, so connections
  // are refused until the service takes the same port.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  int port = probe.serverPort();
  probe.close();
  OverrideSettings({{"accountServiceBaseAddress", "http://127.0.0.1:" + std::to_string(port)}});
  StartApp();
  gs().SetUserID("case-user");
  // There is no service to sign in to yet, so user and record are put in place by hand, with the
  // same id in both.
  aws().userSettings = FreshKCItem();
  aws().userSettings->userID = "case-user";
  gs().SetCurrentScenario(1);
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  Click("ShowPuzzles");
  Lead("X");
  Click("SavePuzzle");
  Click("CloseBadEntryWindow");
  // The 61 seconds are handed over in one call, so the test does not wait a real minute.
  app().Frame(61, {});  // a minute of retries
  Frames();
  ASSERT_NE(Widget("saveRetrying"), nullptr);
  EXPECT_EQ(LabelText("saveRetrying"), Text("saveRetrying"));

  // Has to be the port from the settings above, since the running app keeps trying that address.
  ASSERT_TRUE(service_.Start(false, port)) << service_.Log();
  ASSERT_TRUE(WaitUntil([&] { return app().accountService().SavesIdle(); }, 30));
  Frames();
  EXPECT_EQ(Widget("saveRetrying"), nullptr) << "cleared once the save landed";
}

}  // namespace
}  // namespace kerrow::e2e
