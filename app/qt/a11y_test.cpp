// The app as a screen reader finds it: the accessibility tree read over
// AT-SPI by a separate process (tests/a11y/walk_tree.py) while the real Qt
// layer runs on an X server. Runs under tests/a11y/run_under_atspi, which
// gives it its own X server, session bus and AT-SPI registry.

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

#include "case/ui_manager.h"
#include "progress/aws_resources_controller.h"
#include "qt/ui_fixture.h"
#include "text/csv_reader.h"

namespace kerrow::qt {
namespace {

// One line of the walker's output: an object of the accessibility tree and how deep it lies.
struct Node {
  int depth = 0;
  std::string role, name;
  bool focusable = false;
};

// Roles of what a player operates; each must say what it is.
bool IsControl(const std::string& role) {
  // Role names as the walker prints them. A control whose role is spelled differently here is
  // checked for a name only if it can take focus.
  static const std::set<std::string> controls = {"push button", "toggle button", "check box", "radio button",
                                                 "combo box",   "text",          "password text", "slider",
                                                 "spin button", "entry",         "dialog",        "alert"};
  return controls.contains(role);
}

// Brings table texts and names to one form for comparing: sprite tags removed, line breaks turned
// into spaces, runs of spaces made one and the ends trimmed. A sprite tag followed by "Next", a
// line break and "page" gives "Next page".
std::string Spoken(std::string text) {
  static const QRegularExpression sprite(QStringLiteral("<sprite=\"[A-Za-z0-9_]+\" index=\\d+>"));
  return QString::fromStdString(text).remove(sprite).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified().toStdString();
}

class AccessibilityWalkTest : public UiFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  // Starts the walker on this process's ID and turns each line of JSON it prints into a Node. The
  // wait has to keep the event loop running: a blocking wait would leave the walker without
  // answers.
  std::vector<Node> Walk() {
    Frames(5);
    QProcess walker;
    walker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KERROW_ATSPI_WALKER), QString::number(QCoreApplication::applicationPid())});
    // The app answers the reader's questions on its own event loop.
    EXPECT_TRUE(WaitUntil([&] { return walker.state() == QProcess::NotRunning; }, 60)) << "the walk did not end";
    // EXPECT_TRUE does not end the function, so a walker that ran out of time gets here and has to
    // be stopped.
    if (walker.state() != QProcess::NotRunning) walker.kill();
    std::vector<Node> nodes;
    EXPECT_EQ(walker.exitCode(), 0) << walker.readAllStandardError().toStdString();
    for (const QByteArray& line : walker.readAllStandardOutput().split('\n')) {
      // A final line break makes split return an empty last piece, on which the JSON parser would
      // throw.
      if (line.trimmed().isEmpty()) continue;
      auto j = nlohmann::json::parse(line.toStdString());
      nodes.push_back({j["depth"].get<int>(), j["role"].get<std::string>(), j["name"].get<std::string>(),
                       j["focusable"].get<bool>()});
    }
    return nodes;
  }

  // Texts of the table in English that the player's language says otherwise.
  std::set<std::string> ForeignTexts(const std::string& language) {
    std::set<std::string> foreign;
    // For English there is nothing to find, so the language check in Check passes for any name.
    if (language == "EN") return foreign;
    QFile file(QStringLiteral(":/content/l18n.csv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::set<std::string> own;
    std::vector<std::string> english;
    for (const CsvRow& row : CSVReader::Read(file.readAll().toStdString())) {
      auto en = row.find("EN"), mine = row.find(language);
      // A row lacking either language cannot be compared and is passed over.
      if (en == row.end() || mine == row.end()) continue;
      english.push_back(Spoken(CellText(en->second)));
      own.insert(Spoken(CellText(mine->second)));
    }
    // Done after all rows are read, because the English text of one row may be the right text of
    // another in the player's language. Such a text is not foreign.
    for (const std::string& text : english) {
      // Texts of one or two bytes, such as "OK", say too little about their language and are left
      // out.
      if (!own.contains(text) && text.size() > 2) foreign.insert(text);
    }
    return foreign;
  }

  // Every control named, no name in another language; returns the names.
  std::set<std::string> Check(const std::vector<Node>& nodes, const std::string& screen) {
    std::set<std::string> names;
    auto foreign = ForeignTexts(GetParam());
    // An almost empty tree would pass the loop below with next to nothing checked.
    EXPECT_GT(nodes.size(), 5u) << screen;
    for (const Node& node : nodes) {
      names.insert(node.name);
      // A node that can take focus needs a name even when its role is not in the list.
      if (IsControl(node.role) || node.focusable) {
        // Compared after Spoken, so a name made of nothing but a sprite tag or spaces counts as
        // missing.
        EXPECT_FALSE(Spoken(node.name).empty()) << screen << ": a " << node.role << " without a name";
      }
      // The node at depth 0 is not held to the player's language.
      if (node.depth > 0) {
        EXPECT_FALSE(foreign.contains(Spoken(node.name)))
            << screen << ": the " << node.role << " \"" << node.name << "\" is not in " << GetParam();
      }
    }
    return names;
  }

  std::string T(const std::string& key) { return Spoken(app().languageResolver().FindUIText(key)); }
  // Role and name must both match exactly. On a miss it prints the names that nodes of this role
  // do have, since the failed EXPECT_TRUE alone would not show them.
  bool HasNode(const std::vector<Node>& nodes, const std::string& role, const std::string& name) {
    bool found = std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.role == role && n.name == name; });
    if (!found) {
      std::string seen;
      for (const Node& n : nodes) {
        if (n.role == role) seen += " \"" + n.name + "\"";
      }
      std::printf("no %s \"%s\"; the %ss are:%s\n", role.c_str(), name.c_str(), role.c_str(), seen.c_str());
    }
    return found;
  }
};

TEST_P(AccessibilityWalkTest, EveryScreenSaysWhatItsControlsAreInThePlayersLanguage) {
  const std::string language = GetParam();
  // Reached by the language arrows from English: nothing may keep the old names.
  SeedText("ln", "EN");
  StartApp();
  // Stops after nine clicks, so a language the arrows do not reach fails the ASSERT below instead
  // of looping for ever.
  for (int i = 0; i < 9 && app().languageResolver().GetLanguage() != language; ++i) Click("ChangeLanguage");
  ASSERT_EQ(app().languageResolver().GetLanguage(), language);
  auto start = Walk();
  Check(start, "start scene and sign-in screen " + language);
  EXPECT_TRUE(HasNode(start, "push button", T("settingsHeader")));
  EXPECT_TRUE(HasNode(start, "push button", T("nextLanguage")));
  EXPECT_TRUE(HasNode(start, "dialog", T("loginHeader"))) << "the sign-in screen says its title";
  EXPECT_TRUE(HasNode(start, "password text", T("passwordCaption")));
  StopApp();

  EnterCase(1, language);
  ui().ShowPuzzles();
  auto puzzles = Walk();
  Check(puzzles, "puzzles window " + language);
  EXPECT_TRUE(HasNode(puzzles, "dialog", T("puzzlesHeader")));
  EXPECT_TRUE(HasNode(puzzles, "push button", T("greenDigitUp")));
  EXPECT_TRUE(HasNode(puzzles, "push button", T("nextPuzzle")));
  EXPECT_TRUE(HasNode(puzzles, "label", T("greenDigit") + ": " + T("accessibleBlank"))) << "a digit reads its colour and value";
  EXPECT_TRUE(HasNode(puzzles, "text", T("leadCaption") + ": " + T("accessibleBlank"))) << "the lead reads as one word";

  ui().CloseAll();
  // Puts the digits straight into the record without using the puzzle page; the last one, black,
  // stays blank.
  app().progress().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
  Click("FinalReportStage1");
  auto report = Walk();
  Check(report, "report of the puzzles " + language);
  EXPECT_TRUE(HasNode(report, "dialog", T("reportHeader")));

  Click("FinalReportStage2");
  auto actions = Walk();
  Check(actions, "actions of the report " + language);
  EXPECT_TRUE(HasNode(actions, "check box", T("actionM1A")));
}

// Announcements as the reader's bridge hears them: the test listens in
// front of it (an X server with AT-SPI is what makes Qt send them at all).
std::vector<std::pair<QAccessible::Event, QObject*>> announced;
// The handler that was installed before the test's own. Record passes events on to it; it is null
// while no announcement test runs.
QAccessible::UpdateHandler bridge = nullptr;

// A plain function, because Qt takes a function pointer as its handler, which is why the list and
// the bridge are globals. Each event is passed on whether noted or not, or the reader's bridge
// would hear nothing during the test.
void Record(QAccessibleEvent* event) {
  if (event->type() == QAccessible::Alert || event->type() == QAccessible::DialogStart) {
    // The object is kept as a bare pointer that does not keep it alive: compare it, but do not use
    // it once its window may be gone.
    announced.emplace_back(event->type(), event->object());
  }
  if (bridge) bridge(event);
}

class AnnouncementTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    announced.clear();
    // Installing returns the handler that was there, which TearDown needs to put it back.
    bridge = QAccessible::installUpdateHandler(Record);
  }
  void TearDown() override {
    // Done before the fixture is torn down, so events from closing windows no longer reach Record.
    QAccessible::installUpdateHandler(bridge);
    bridge = nullptr;
    UiFixture::TearDown();
  }
  std::string T(const std::string& key) { return app().languageResolver().FindUIText(key); }
};

TEST_F(AnnouncementTest, WindowsAnnounceTheirTitleAndMessagesAlert) {
  EnterCase(1);
  // Entering the case may announce something itself; only what follows counts.
  announced.clear();
  ui().ShowPuzzles();
  Frames();
  QWidget* puzzles = Widget("puzzles");
  ASSERT_NE(puzzles, nullptr);
  // Looks for this window's first event, whatever else was announced in between.
  auto opened = std::find_if(announced.begin(), announced.end(), [&](auto& e) { return e.second == puzzles; });
  ASSERT_NE(opened, announced.end());
  EXPECT_EQ(opened->first, QAccessible::DialogStart);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(puzzles);
  EXPECT_EQ(face->role(), QAccessible::Dialog);
  EXPECT_EQ(face->text(QAccessible::Name).toStdString(), T("puzzlesHeader"));

  // A wrong digit: the message alerts with its own text.
  announced.clear();
  for (int i = 0; i < 5; ++i) Click("PuzzleArrowUp green");
  Click("SavePuzzle");
  Frames();
  auto message = OpenKind("BadEntry");
  ASSERT_EQ(message.size(), 1u);
  QWidget* root = windows().WidgetOf(message.front());
  // Exactly one event: the message must not be announced as an opening dialog as well as an alert.
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced.front().first, QAccessible::Alert);
  EXPECT_EQ(announced.front().second, root);
  face = QAccessible::queryAccessibleInterface(root);
  EXPECT_EQ(face->role(), QAccessible::AlertMessage);
  // Compared with the label on screen, so the reader says what the player sees.
  EXPECT_EQ(face->text(QAccessible::Name).toStdString(), LabelText("entryError"));
}

// EN alone would leave the language check without work, as its set of foreign texts is empty; RU
// gives it some. The last argument ends each test's name with its language.
INSTANTIATE_TEST_SUITE_P(Languages, AccessibilityWalkTest, ::testing::Values("EN", "RU"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kerrow::qt
