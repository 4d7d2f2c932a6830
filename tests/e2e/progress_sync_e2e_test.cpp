// Progress that travels between phones and survives what phones go
// through: two app processes on one account, a save refused while the
// player goes back, a kill with saves waiting, play without network.

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driven_app.h"
#include "record/kc_item.h"
#include "refusing_proxy.h"
#include "service_app_fixture.h"

namespace kerrow::e2e {
namespace {

using nlohmann::json;

std::string RegisterAccount(ServiceProcess& service, const std::string& name) {
  std::string body = json{{"newsletter", "False"}, {"name", name}, {"email", name + "@example.org"},
                          {"password", "gumshoe-pw"}, {"lang", "EN"}}.dump();
  return json::parse(service.Post("/userlogin/korbannuserregister", body).body, nullptr, false).value("id", "");
}

QJsonObject SignedIn(const std::string& id) {
  return {{"ln", QJsonObject{{"text", "EN"}}}, {"uid", QJsonObject{{"text", QString::fromStdString(id)}}}};
}

// Polls `done` for up to five seconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

bool Ready(const json& state) {
  return state["record"].is_object() && state["savesIdle"] == true && state["requests"] == 0;
}

// Opens the puzzles, goes `next` pages on from the current puzzle, steps
// its green digit up `steps` times from blank, writes `lead` in the first
// lead box when given, saves and closes the notice and the puzzles.
::testing::AssertionResult EnterGreen(DrivenApp& app, int next, int steps, const std::string& lead = {}) {
  if (!app.Click("ShowPuzzles") || !app.Click("NextPuzzle", next) || !app.Click("PuzzleArrowUp green", steps)) {
    return ::testing::AssertionFailure() << "the puzzle page did not open\n" << app.Output();
  }
  if (!lead.empty() && app.Command("type leadBox0 " + lead) != "ok") {
    return ::testing::AssertionFailure() << "no lead box\n" << app.Output();
  }
  if (!app.Click("SavePuzzle") || !app.Click("CloseBadEntryWindow") || !app.Click("ClosePuzzles")) {
    return ::testing::AssertionFailure() << "the page was not saved\n" << app.Output();
  }
  return ::testing::AssertionSuccess();
}

class TwoPhonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.Start()) << service.Log();
    id = RegisterAccount(service, "Ann");
    ASSERT_FALSE(id.empty()) << service.Log();
    for (DrivenApp* app : {&a, &b}) {
      app->SeedPreferences(SignedIn(id));
      // Without the change stream, so that B's saves meet A's at the service.
      ASSERT_TRUE(app->Start({{"accountServiceBaseAddress", service.Origin()}, {"liveUpdates", false}}));
    }
    for (DrivenApp* app : {&a, &b}) {
      ASSERT_TRUE(app->WaitFor(Ready)) << app->Output();
      ASSERT_TRUE(app->Click("StartGame")) << app->Output();
      ASSERT_TRUE(app->WaitFor([](const json& s) { return s["scene"] == 1; })) << app->Output();
    }
  }

  // Back to the start scene, which loads the record again.
  json Reloaded(DrivenApp& app) {
    EXPECT_TRUE(app.Click("BackToOrvane")) << app.Output();
    EXPECT_TRUE(app.WaitFor([](const json& s) { return s["scene"] == 0 && Ready(s); })) << app.Output();
    return app.State()["record"];
  }

  json Stored() { return json::parse(service.Post("/prod/loaduser", "{\"id\": \"" + id + "\"}").body, nullptr, false); }

  ServiceProcess service;
  std::string id;
  DrivenApp a, b;
};

TEST_F(TwoPhonesTest, EntriesOfBothPhonesStandOnBothAndTheLaterSaverWinsAField) {
  // Both loaded the same record (at puzzle 0); A enters puzzle 2, then B puzzle 1.
  ASSERT_TRUE(EnterGreen(a, 2, 6));
  ASSERT_TRUE(a.WaitFor(Ready)) << a.Output();
  ASSERT_TRUE(EnterGreen(b, 1, 3));
  ASSERT_TRUE(b.WaitFor(Ready)) << b.Output();
  for (DrivenApp* app : {&a, &b}) {
    json record = Reloaded(*app);
    EXPECT_EQ(DigitOf(record, 2, "green"), "5") << app->Output();
    EXPECT_EQ(DigitOf(record, 1, "green"), "2") << app->Output();
    ASSERT_TRUE(app->Click("StartGame"));
    ASSERT_TRUE(app->WaitFor([](const json& s) { return s["scene"] == 1; }));
  }
  EXPECT_EQ(DigitOf(Stored(), 2, "green"), "5");
  EXPECT_EQ(DigitOf(Stored(), 1, "green"), "2");

  // Both write the first letter of the lead of puzzle 0, A first (the
  // answer key admits one value per digit, so two phones differ on a lead).
  ASSERT_TRUE(EnterGreen(a, 0, 2, "R"));
  ASSERT_TRUE(a.WaitFor(Ready)) << a.Output();
  ASSERT_TRUE(EnterGreen(b, 0, 0, "H"));
  ASSERT_TRUE(b.WaitFor(Ready)) << b.Output();
  for (DrivenApp* app : {&a, &b}) {
    json record = Reloaded(*app);
    EXPECT_EQ(LeadOf(record, 0).substr(0, 1), "H") << "the later saver's value\n" << app->Output();
    EXPECT_EQ(DigitOf(record, 0, "green"), "1") << "A's digit of that page stays";
    EXPECT_EQ(DigitOf(record, 2, "green"), "5");
    EXPECT_EQ(DigitOf(record, 1, "green"), "2");
  }
  EXPECT_EQ(LeadOf(Stored(), 0).substr(0, 1), "H");
  EXPECT_NE(b.Output().find("merged"), std::string::npos) << "B's saves met A's and were merged\n" << b.Output();
}

TEST(KilledAppTest, SavesWaitingWhenTheAppIsKilledReachTheServiceAtTheNextStart) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start()) << service.Log();
  std::string id = RegisterAccount(service, "Kit");
  ASSERT_FALSE(id.empty());
  int port = service.Port();
  QJsonObject settings{{"accountServiceBaseAddress", service.Origin()}};
  DrivenApp app;
  app.SeedPreferences(SignedIn(id));
  ASSERT_TRUE(app.Start(settings));
  ASSERT_TRUE(app.WaitFor(Ready)) << app.Output();
  ASSERT_TRUE(app.Click("StartGame"));
  ASSERT_TRUE(app.WaitFor([](const json& s) { return s["scene"] == 1; })) << app.Output();

  service.Stop();
  ASSERT_TRUE(EnterGreen(app, 0, 2));  // puzzle 0: green 1
  ASSERT_TRUE(EnterGreen(app, 1, 3));  // puzzle 1: green 2
  ASSERT_TRUE(EnterGreen(app, 1, 6));  // puzzle 2: green 5
  QString entry = app.DataFolder() + "/outbox/" + QString::fromStdString(id) + ".json";
  // The waiting record reaches the device's disk off the frame loop, at once.
  json held;
  ASSERT_TRUE(Eventually([&] {
    QFile file(entry);
    held = file.open(QIODevice::ReadOnly) ? json::parse(file.readAll().toStdString(), nullptr, false) : json();
    return held.is_object() && DigitOf(held["record"], 2, "green") == "5";
  })) << held.dump();
  EXPECT_FALSE(app.State()["savesIdle"].get<bool>());
  app.Kill();

  ASSERT_TRUE(service.Start(false, port)) << service.Log();
  ASSERT_TRUE(app.Start(settings));
  ASSERT_TRUE(app.WaitFor(Ready, 40)) << app.Output();
  json stored = json::parse(service.Post("/prod/loaduser", "{\"id\": \"" + id + "\"}").body, nullptr, false);
  EXPECT_EQ(DigitOf(stored, 0, "green"), "1");
  EXPECT_EQ(DigitOf(stored, 1, "green"), "2");
  EXPECT_EQ(DigitOf(stored, 2, "green"), "5");
  EXPECT_TRUE(Eventually([&] { return !QFile::exists(entry); })) << "the outbox is empty once the service took it";
  EXPECT_EQ(app.Quit(), 0);
}

class ProgressSyncTest : public ServiceAppFixture {
 protected:
  // An account with a record on the service, signed in on this device.
  std::string SignedInAccount() {
    std::string id = RegisterAccount(service_, "Ann");
    SeedText("uid", id);
    StartApp();
    EXPECT_TRUE(WaitUntil([&] { return app().progress().userSettings.has_value() && Idle(); }));
    return id;
  }
  void OpenPuzzle(int puzzle) {
    Click("StartGame");
    ASSERT_TRUE(WaitUntil([&] { return app().ActiveSceneIndex() == App::kCaseScene; }));
    Click("ShowPuzzles");
    for (int i = 0; i < puzzle; ++i) Click("NextPuzzle");
  }
};

TEST_F(ProgressSyncTest, BackWhileARefusedSaveWaitsKeepsTheEntry) {
  StartService();
  RefusingProxy proxy(service_.Port());
  ASSERT_TRUE(proxy.isListening());
  OverrideSettings({{"accountServiceBaseAddress", proxy.Origin().toStdString()}});
  std::string id = SignedInAccount();
  OpenPuzzle(0);
  Click("PuzzleArrowUp green");
  Click("PuzzleArrowUp green");
  proxy.RefuseNextSave();
  Click("SavePuzzle");
  ASSERT_TRUE(WaitUntil([&] { return proxy.Refused() == 1; }));
  // Back within the pause before the next try: the start scene loads the
  // older record from the service.
  Click("CloseBadEntryWindow");
  Click("BackToOrvane");
  ASSERT_TRUE(WaitUntil([&] { return app().ActiveSceneIndex() == App::kStartScene && Idle(); }, 20));
  EXPECT_EQ(app().progress().GetPuzzle(0)[0], "1") << "the loaded record did not replace the waiting one";
  EXPECT_EQ(StoredRecord(id)["Puzzle0"]["M"]["green"]["S"], "1") << "the waiting save landed";

  OpenPuzzle(0);
  EXPECT_EQ(LabelText("greenPuzzleTXT"), "1") << "and the page shows it";
  Screenshot("back_press_entry_kept");
}

TEST_F(ProgressSyncTest, AMergeRefreshesTheOpenPuzzlePage) {
  StartService();
  std::string id = SignedInAccount();
  OpenPuzzle(2);
  EXPECT_EQ(LabelText("greenPuzzleTXT"), " ");

  // Another phone enters the green digit of this puzzle meanwhile.
  json other = StoredRecord(id);
  other["Puzzle2"]["M"]["green"]["S"] = "5";
  ASSERT_EQ(service_.Post("/prod/saveusersettings", other.dump()).status, 200);

  // This phone writes a lead on the page and saves: the service refuses the
  // stale revision, the app merges and the page shows the other's digit.
  Type("leadBox0", "R");
  Click("SavePuzzle");
  Click("CloseBadEntryWindow");
  ASSERT_TRUE(WaitUntil([&] { return Idle() && LabelText("greenPuzzleTXT") == "5"; }));
  EXPECT_EQ(windows().InputText(windows().InputBoxes(windows().FindKind("PuzzleLead"))[0]), "R");
  Screenshot("puzzle_refreshed_by_merge");
  json stored = StoredRecord(id);
  EXPECT_EQ(stored["Puzzle2"]["M"]["green"]["S"], "5");
  EXPECT_EQ(stored["puzzle2lead"]["S"].get<std::string>().substr(0, 1), "R");
}

TEST_F(ProgressSyncTest, AnUnreadableOutboxIsSetAsideAndTheServiceRecordStands) {
  StartService();
  std::string id = RegisterAccount(service_, "Ann");
  KCItem record = FreshKCItem();
  record.userID = id;
  record.Puzzle0->M->green = Map{"1"};
  ASSERT_EQ(service_.Post("/prod/saveusersettings", SerializeKCItem(record)).status, 200);
  QDir outbox(QDir(dataFolder_.path()).filePath("outbox"));
  ASSERT_TRUE(outbox.mkpath("."));
  struct Fixture {
    std::string name, bytes;
  };
  for (const Fixture& f : {Fixture{id + ".json", "{\"account\": \"" + id + "\", \"record\": {\"userID\""},
                           Fixture{id + ".last.json", "[1, 2]"}}) {
    QFile file(outbox.filePath(QString::fromStdString(f.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(f.bytes.data(), static_cast<qint64>(f.bytes.size()));
  }
  SeedText("uid", id);
  StartApp();
  ASSERT_TRUE(WaitUntil([&] { return app().progress().userSettings.has_value() && Idle(); }));
  EXPECT_EQ(app().progress().GetPuzzle(0)[0], "1") << "the service's record, not a fresh one";
  EXPECT_EQ(StoredRecord(id)["Puzzle0"]["M"]["green"]["S"], "1");
  EXPECT_TRUE(WaitUntil([&] { return outbox.entryList({"*.corrupt"}, QDir::Files).size() == 2; }))
      << outbox.entryList().join(" ").toStdString();
  EXPECT_FALSE(outbox.exists(QString::fromStdString(id + ".json")));
  EXPECT_NE(DebugLog().find("moved aside"), std::string::npos) << DebugLog();
}

TEST_F(ProgressSyncTest, AMergeOfAnotherAccountLeavesTheOneInUse) {
  StartService();
  RefusingProxy proxy(service_.Port());
  OverrideSettings({{"accountServiceBaseAddress", proxy.Origin().toStdString()}});
  std::string first = SignedInAccount();
  std::string second = RegisterAccount(service_, "Bob");
  ASSERT_FALSE(second.empty());

  // The first account's save is refused once and waits ...
  proxy.RefuseNextSave();
  app().progress().SaveLeadText("0", "the butler");
  ASSERT_TRUE(WaitUntil([&] { return proxy.Refused() == 1; }));
  // ... while another phone changes that account, and this one turns to
  // the second account.
  json other = StoredRecord(first);
  other["Puzzle1"]["M"]["green"]["S"] = "2";
  ASSERT_EQ(service_.Post("/prod/saveusersettings", other.dump()).status, 200);
  KCItem secondRecord = FreshKCItem();
  secondRecord.userID = second;
  secondRecord.puzzle3lead = Map{"Bob's lead"};
  app().gameState().SetUserID(second);
  app().progress().userSettings = secondRecord;

  ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 20));
  EXPECT_NE(DebugLog().find("merged"), std::string::npos);
  json stored = StoredRecord(first);
  EXPECT_EQ(stored["puzzle0lead"]["S"], "the butler");
  EXPECT_EQ(stored["Puzzle1"]["M"]["green"]["S"], "2");
  ASSERT_TRUE(app().progress().userSettings);
  EXPECT_EQ(*app().progress().userSettings, secondRecord) << "the merge of the first account changed nothing here";
}

TEST_F(ProgressSyncTest, ALoadOfAnOlderRevisionDoesNotTakeThePhoneBack) {
  StartService();
  std::string id = SignedInAccount();
  app().progress().SaveLeadText("0", "the butler");
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
  // An answer that left the service before the save landed comes late.
  KCItem old = FreshKCItem();
  old.userID = id;
  KCItem shown = app().accountService().RecordLoaded(id, old, "\"1\"");
  EXPECT_EQ(shown.puzzle0lead, Map{"the butler"});
  KCItem newer = shown;
  newer.puzzle1lead = Map{"the cook"};
  EXPECT_EQ(app().accountService().RecordLoaded(id, newer, "\"9\"").puzzle1lead, Map{"the cook"});
}

class OfflinePlayTest : public ProgressSyncTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OfflinePlayTest, ACodeEnteredWithoutNetworkReachesTheServiceLater) {
  const std::string language = GetParam();
  StartService();
  std::string id = SignedInAccount();
  int port = service_.Port();
  StopApp();

  service_.Stop();
  SeedText("ln", language);
  networkReachable_ = false;
  StartApp();
  ASSERT_TRUE(WaitUntil([&] { return Widget("playOfflineButton") != nullptr; }));
  EXPECT_EQ(LabelText("entryError"), Text("noInternet"));
  EXPECT_EQ(LabelText("playOffline"), Text("playOffline"));
  Screenshot("no_internet_play_offline_" + language);
  Click("PlayOffline");
  ASSERT_TRUE(WaitUntil([&] { return app().ActiveSceneIndex() == App::kCaseScene; }));
  EXPECT_TRUE(app().PlayingOffline());
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineBanner") != nullptr; }));
  EXPECT_EQ(LabelText("offlineBanner"), Text("offlineBanner"));
  if (!OpenKind("BadEntry").empty()) Click("CloseBadEntryWindow");  // the errata notice of DE
  Screenshot("offline_banner_" + language);

  Click("ShowPuzzles");
  Click("NextPuzzle");  // puzzle 1: green 2
  for (int i = 0; i < 3; ++i) Click("PuzzleArrowUp green");
  Click("SavePuzzle");
  Frames(5);
  StopApp();

  ASSERT_TRUE(service_.Start(false, port)) << service_.Log();
  networkReachable_ = true;
  StartApp();
  ASSERT_TRUE(WaitUntil([&] { return Idle() && app().progress().userSettings.has_value(); }, 30));
  EXPECT_EQ(StoredRecord(id)["Puzzle1"]["M"]["green"]["S"], "2");
  EXPECT_EQ(app().progress().GetPuzzle(1)[0], "2");
  EXPECT_TRUE(WaitUntil(
      [&] { return !QFile::exists(QDir(dataFolder_.path()).filePath(QString::fromStdString("outbox/" + id + ".json"))); }));
}

INSTANTIATE_TEST_SUITE_P(Languages, OfflinePlayTest, ::testing::Values("EN", "DE"));

}  // namespace
}  // namespace kerrow::e2e
