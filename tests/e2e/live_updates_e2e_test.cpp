// Phones at one table: what one saves shows on the other's open page,
// question stage or report without anything done on it.

#include <QDir>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "driven_app.h"
#include "service_process.h"

namespace kerrow::e2e {
namespace {

using nlohmann::json;

// Creates the account directly at the service, with no app involved. A reply object without an id
// gives "", which the tests assert against before they start an app.
std::string Register(ServiceProcess& service, const std::string& name, const std::string& lang) {
  std::string body = json{{"newsletter", "False"}, {"name", name}, {"email", name + "@example.org"},
                          {"password", "gumshoe-pw"}, {"lang", lang}}.dump();
  return json::parse(service.Post("/userlogin/korbannuserregister", body).body, nullptr, false).value("id", "");
}

// The record is there, no save is waiting and no request is under way. The tests also wait for
// this after a click that saves, so that the save is done before they look at the other phone.
bool Ready(const json& state) {
  return state["record"].is_object() && state["savesIdle"] == true && state["requests"] == 0;
}

// What `name` shows on the app's canvas, or "" when it shows nothing.
std::string Shown(DrivenApp& app, const std::string& name) {
  std::string answer = app.Command("text " + name);
  // Cuts off the 5 characters of "text ", so "text 7" gives "7".
  return answer.starts_with("text ") ? answer.substr(5) : std::string();
}

bool WaitUntilShown(DrivenApp& app, const std::string& name, const std::string& text, double seconds) {
  // Ten tries per second: 10 seconds gives 100 tries, 100 ms apart. The time the commands take
  // comes on top.
  for (int i = 0; i < seconds * 10; ++i) {
    if (Shown(app, name) == text) return true;
    QThread::msleep(100);
  }
  return false;
}

// The parameter is the language code, used for the app's preferences, the account name and the
// screenshot names.
class LiveUpdateTest : public ::testing::TestWithParam<std::string> {};

// Two app processes share one account. Once A has saved, B gets only commands that read or take a
// screenshot, so a change on B's page must have reached it by itself.
TEST_P(LiveUpdateTest, ASaveOnOnePhoneShowsOnTheOpenPageOfTheOtherButNotInTheFieldItsPlayerIsAt) {
  const std::string lang = GetParam();
  ServiceProcess service;
  ASSERT_TRUE(service.Start()) << service.Log();
  std::string id = Register(service, "Table" + lang, lang);
  ASSERT_FALSE(id.empty()) << service.Log();
  DrivenApp a, b;
  for (DrivenApp* app : {&a, &b}) {
    // Both apps get the same uid, which puts them on one account, while each keeps a data folder
    // of its own. Seeding comes before Start so that the file is there when the app comes up.
    app->SeedPreferences({{"ln", QJsonObject{{"text", QString::fromStdString(lang)}}},
                          {"uid", QJsonObject{{"text", QString::fromStdString(id)}}}});
    ASSERT_TRUE(app->Start({{"accountServiceBaseAddress", service.Origin()}}));
  }
  for (DrivenApp* app : {&a, &b}) {
    ASSERT_TRUE(app->WaitFor(Ready)) << app->Output();
    ASSERT_TRUE(app->Click("StartGame")) << app->Output();
    // Both have to be live before A saves; otherwise B might get the change with its first load
    // and not as an update.
    ASSERT_TRUE(app->WaitFor([](const json& s) { return s["scene"] == 1 && s["live"] == true; })) << app->Output();
  }

  // B has puzzle 2 open, its first lead box in focus, nothing typed.
  ASSERT_TRUE(b.Click("ShowPuzzles") && b.Click("NextPuzzle", 2)) << b.Output();
  ASSERT_EQ(b.Command("focus leadBox0"), "ok") << b.Output();
  const std::string blank = Shown(b, "greenPuzzleTXT");
  // If B already showed 5, the wait for it below would pass without any update.
  ASSERT_NE(blank, "5");

  // A enters the green digit and the first letter of the lead of puzzle 2.
  ASSERT_TRUE(a.Click("ShowPuzzles") && a.Click("NextPuzzle", 2) && a.Click("PuzzleArrowUp green", 6)) << a.Output();
  ASSERT_EQ(a.Command("type leadBox0 R"), "ok") << a.Output();
  ASSERT_EQ(a.Command("type leadBox1 U"), "ok") << a.Output();
  ASSERT_TRUE(a.Click("SavePuzzle")) << a.Output();
  ASSERT_TRUE(a.WaitFor(Ready)) << a.Output();

  // A's six steps up from the blank digit end at 5, the first one showing 0. Digit and lead were
  // saved by one click, so only the digit is waited for and the boxes are read straight after.
  EXPECT_TRUE(WaitUntilShown(b, "greenPuzzleTXT", "5", 10)) << "B's page did not follow\n" << b.Output();
  EXPECT_EQ(Shown(b, "leadBox0"), "") << "the box B's player is at keeps what it shows";
  EXPECT_EQ(Shown(b, "leadBox1"), "U") << "the other boxes of B's untyped lead follow";
  std::string note = Shown(b, "liveUpdate");
  EXPECT_FALSE(note.empty()) << b.Output();
  std::string puzzleName = Shown(b, "Label");
  EXPECT_NE(note.find(puzzleName), std::string::npos) << note << " does not name " << puzzleName;
  // The folder has to exist before the app is told to write a screenshot into it.
  QDir().mkpath(KERROW_SCREENS_DIR);
  EXPECT_EQ(b.Command("screenshot " KERROW_SCREENS_DIR "/live_update_phone_b_" + lang + ".png"), "ok");

  // B's record holds A's digit and lead; the mission B shows did not move.
  json record = b.State()["record"];
  EXPECT_EQ(DigitOf(record, 2, "green"), "5");
  // R is in B's record although B's focused box still shows nothing: only the display is held
  // back, not the data.
  EXPECT_EQ(LeadOf(record, 2).substr(0, 1), "R");
  // In the stored lead a three-byte mark follows each letter, so R is at 0, its mark at 1 to 3 and
  // U at 4.
  EXPECT_EQ(LeadOf(record, 2).find("U"), 4u) << LeadOf(record, 2);
}

// The text of `key` in `lang` as the text table holds it (cells without ';').
std::string UiText(const std::string& key, const std::string& lang) {
  std::ifstream table(KERROW_UI_TEXTS);
  std::string line;
  std::vector<std::string> languages;
  while (std::getline(table, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ';');) cells.push_back(cell);
    // The first row names the languages, and a cell belongs to the language at the same position
    // there. With a first row of key;EN;RU, "RU" picks cell 2.
    if (languages.empty()) languages = cells;
    if (cells.empty() || cells[0] != key) continue;
    // Starts at 1 to pass over the key and stops at the shorter of the two rows, so a row with
    // missing cells is not read past its end.
    for (std::size_t i = 1; i < cells.size() && i < languages.size(); ++i)
      if (languages[i] == lang) return cells[i];
  }
  return {};
}

std::string TicksOf(const json& record, int mission) {
  const json& action = record["Action" + std::to_string(mission)];
  // The ticks are one piece of text, such as "{'M1A', 'M1C'}", so callers search in it or compare
  // it whole. An action that is not an object counts as no ticks.
  return action.is_object() ? action.value("SS", "") : "";
}

bool WaitUntilChecked(DrivenApp& app, const std::string& toggle, const std::string& shown, double seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    // The whole answer is compared, so "off" does not match "off disabled".
    if (app.Command("checked " + toggle) == shown) return true;
    QThread::msleep(100);
  }
  return false;
}

// Goes through three cases: B's untouched question stage takes over A's ticks, a stage B's player
// has changed keeps its own while the record behind it still follows, and the report open on A is
// redrawn once B saves.
TEST_P(LiveUpdateTest, TicksAndTheReportFollowTheOtherPhoneButTicksItsPlayerChoseStand) {
  const std::string lang = GetParam();
  ServiceProcess service;
  ASSERT_TRUE(service.Start()) << service.Log();
  std::string id = Register(service, "Ticks" + lang, lang);
  ASSERT_FALSE(id.empty()) << service.Log();
  DrivenApp a, b;
  for (DrivenApp* app : {&a, &b}) {
    app->SeedPreferences({{"ln", QJsonObject{{"text", QString::fromStdString(lang)}}},
                          {"uid", QJsonObject{{"text", QString::fromStdString(id)}}}});
    ASSERT_TRUE(app->Start({{"accountServiceBaseAddress", service.Origin()}}));
  }
  for (DrivenApp* app : {&a, &b}) {
    ASSERT_TRUE(app->WaitFor(Ready)) << app->Output();
    ASSERT_TRUE(app->Click("StartGame")) << app->Output();
    ASSERT_TRUE(app->WaitFor([](const json& s) { return s["scene"] == 1 && s["live"] == true; })) << app->Output();
  }
  auto tick = [](DrivenApp& app, std::initializer_list<const char*> toggles) {
    // Each command flips a box, so naming a ticked one clears it. The first refusal stops the loop
    // and leaves the earlier boxes flipped.
    for (const char* toggle : toggles) {
      if (app.Command(std::string("toggle ") + toggle) != "ok") return false;
    }
    return true;
  };

  // No puzzle is solved: the report button opens the question stage on both.
  ASSERT_TRUE(b.Click("FinalReportStage1")) << b.Output();
  // Fixes the starting point: M1A is off on B, so finding it on later shows that A's save arrived.
  ASSERT_EQ(b.Command("checked M1A"), "off") << b.Output();
  ASSERT_TRUE(a.Click("FinalReportStage1") && tick(a, {"M1A", "M1B"}) && a.Click("FinalReport")) << a.Output();
  ASSERT_TRUE(a.WaitFor(Ready)) << a.Output();

  // B's untouched stage takes A's two ticks and their limit.
  EXPECT_TRUE(WaitUntilChecked(b, "M1B", "on", 10)) << b.Output();
  EXPECT_EQ(b.Command("checked M1A"), "on");
  // Two ticks are the limit; with M1A and M1B on, a third box cannot be chosen.
  EXPECT_EQ(b.Command("checked M1C"), "off disabled");
  EXPECT_EQ(Shown(b, "liveUpdate"), UiText("liveUpdateActions", lang)) << b.Output();
  QDir().mkpath(KERROW_SCREENS_DIR);
  EXPECT_EQ(b.Command("screenshot " KERROW_SCREENS_DIR "/live_ticks_phone_b_" + lang + ".png"), "ok");

  // B's player chooses otherwise; A saves other ticks meanwhile: B's choice stands.
  ASSERT_TRUE(tick(b, {"M1B", "M1C"})) << b.Output();
  ASSERT_TRUE(a.Click("CloseReport") && a.Click("FinalReportStage1") && tick(a, {"M1A", "M1D"}) &&
              a.Click("FinalReport"))
      << a.Output();
  ASSERT_TRUE(a.WaitFor(Ready)) << a.Output();
  // M1D is in A's second save only. Without waiting for it in B's record, the checks below could
  // pass just because nothing had arrived yet.
  ASSERT_TRUE(b.WaitFor([](const json& s) { return TicksOf(s["record"], 1).find("M1D") != std::string::npos; }, 10))
      << b.Output();
  // B's player cleared M1B before ticking M1C, as the limit of two demands, and so holds M1A and
  // M1C. The other two boxes stay off and disabled although A's save named M1D.
  EXPECT_EQ(b.Command("checked M1C"), "on");
  EXPECT_EQ(b.Command("checked M1B"), "off disabled");
  EXPECT_EQ(b.Command("checked M1D"), "off disabled");

  // B goes on with its own ticks: the actions report open on A redraws to them.
  const std::string before = Shown(a, "summary");
  ASSERT_TRUE(b.Click("FinalReport")) << b.Output();
  ASSERT_TRUE(b.WaitFor(Ready)) << b.Output();
  const std::string bReport = Shown(b, "summary");
  ASSERT_FALSE(bReport.empty()) << b.Output();
  // The two reports have to differ, or the wait below would succeed on what A showed all along.
  EXPECT_NE(before, bReport);
  EXPECT_TRUE(WaitUntilShown(a, "summary", bReport, 10)) << "A's report did not follow\n" << a.Output();
  // B saved last, so its pair now stands in A's record too, and A's second choice is gone.
  EXPECT_EQ(TicksOf(a.State()["record"], 1), "{'M1A', 'M1C'}");
  EXPECT_EQ(b.Command("screenshot " KERROW_SCREENS_DIR "/live_report_phone_b_" + lang + ".png"), "ok");
  EXPECT_EQ(a.Command("screenshot " KERROW_SCREENS_DIR "/live_report_phone_a_" + lang + ".png"), "ok");
}

// Runs each test once per language and puts the code at the end of the test's name, where gtest
// allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, LiveUpdateTest, ::testing::Values("EN", "RU"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kerrow::e2e
