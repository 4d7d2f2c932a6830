// The reference screens of the case scene on the real Qt layer: card
// solutions, the instruction windows, the errata screens and the share
// buttons.

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QUrl>
#include <QTest>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/qt_browser.h"
#include "qt/ui_fixture.h"
#include "reference/share_links.h"
#include "progress/aws_resources_controller.h"

namespace kerrow::qt {
namespace {

// Drives the running app from outside and compares what its widgets show with the texts of the
// language resolver. A test starts the app or enters a mission, clicks bindings, lets frames run,
// then reads labels by widget name and counts open windows by kind. Pointer events are sent
// straight to a widget, so hover and hold behaviour does not depend on where the real cursor is.
// Tests that need a fresh app for each row of a table call TearDown and SetUp themselves between
// rows.
class ReferenceScreensTest : public UiFixture {
 protected:
  LanguageResolver& lr() { return app().languageResolver(); }
  platform::Element E(const std::string& name) { return windows().ElementOf(Widget(name)); }
  void Enter(const std::string& name) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(Widget(name), &enter);
  }
  void Leave(const std::string& name) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Widget(name), &leave);
  }
  // Sends the event at the widget's middle, so a 100x40 widget gets it at (50, 20). Qt reports the
  // buttons still held after the event, which is why a press carries the left button in that state
  // and a release carries none.
  void Mouse(const std::string& name, QEvent::Type type) {
    QWidget* widget = Widget(name);
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // The length of the frame is handed in rather than measured, so a two-second hold can be tested
  // without waiting. Events the frame has posted are delivered before the method returns.
  void Step(double seconds) {
    runtime_->StepFrame(app(), seconds);
    QApplication::processEvents();
  }
  // Counts the windows of a kind that are open now; it opens nothing itself.
  std::size_t Open(const std::string& kind) { return OpenKind(kind).size(); }
};

TEST_F(ReferenceScreensTest, TypedCardNumbersShowTheirSolution) {
  EnterCase(1);
  Click("ShowCaseFileMenu");
  Click("OpenSolutions");
  ASSERT_EQ(Open("Solution"), 1u);
  EXPECT_EQ(LabelText("solutionsTitle"), lr().FindUIText("solutionsTitle"));
  EXPECT_EQ(LabelText("solution"), "") << "the solution label keeps the template's text";
  const std::string heading = lr().FindUIText("solution") + " ";
  const std::string notFound = lr().FindUIText("solutionNotFound");
  // The typed text is reduced before the lookup: spaces, signs and the letter b drop out and
  // capitals become small, so "104b" names card 104 and "ABC" ends as "#ac". "Intro" in either
  // spelling maps to the key introSolution. An empty field leaves the bare "#" and gets the
  // not-found text.
  const struct {
    const char* entered;
    std::string cardNr;
    std::string solution;
  } cases[] = {
      {"104", "#104", heading + lr().FindUIText("104")},
      {" 1 0 4 ", "#104", heading + lr().FindUIText("104")},
      {"104b", "#104", heading + lr().FindUIText("104")},
      {"104?", "#104", heading + lr().FindUIText("104")},
      {"$104&", "#104", heading + lr().FindUIText("104")},
      {"ABC", "#ac", notFound},
      {"Intro", "#introSolution", heading + lr().FindUIText("introSolution")},
      {"INTRO", "#introSolution", heading + lr().FindUIText("introSolution")},
      {"203", "#203", notFound},
      {"", "#", notFound},
  };
  EXPECT_EQ(LabelText("cardNr"), "") << "nothing named before a number is typed";
  // The first five entries name the same card, and each must still ask again on its first press. A
  // reveal therefore may not carry over to the next entry, even when the number comes out equal.
  for (const auto& c : cases) {
    Type("cardNumberInput", c.entered);
    Click("ShowSolution");
    EXPECT_EQ(LabelText("cardNr"), c.cardNr) << '"' << c.entered << '"';
    // A solution takes a second press; a number without one answers at once.
    if (c.solution != notFound) {
      EXPECT_EQ(LabelText("solution"), lr().FindUIText("solutionAskAgain")) << '"' << c.entered << '"';
      Click("ShowSolution");
    }
    EXPECT_EQ(LabelText("solution"), c.solution) << '"' << c.entered << '"';
  }
  // Without these two checks a missing text would go unnoticed, because the comparisons above take
  // both sides from the same lookup and two empty strings are equal.
  EXPECT_NE(lr().FindUIText("104"), "");
  EXPECT_NE(notFound, "");

  // Return in the field shows the solution, as the button does.
  Type("cardNumberInput", "104");
  // The key goes to the field itself, not to the button. The first Return names the card and the
  // second one reveals it, the same two steps as with the button.
  QTest::keyClick(Widget("cardNumberInput"), Qt::Key_Return);
  Frames();
  EXPECT_EQ(LabelText("cardNr"), "#104");
  QTest::keyClick(Widget("cardNumberInput"), Qt::Key_Return);
  Frames();
  EXPECT_EQ(LabelText("solution"), heading + lr().FindUIText("104"));
  Screenshot("solutions_104_en");
  Click("ShowIntroSolution");
  // Opened by its own button, the briefing is named by the text of showIntroSolution; typed as
  // "intro" above, it is named by the key introSolution.
  EXPECT_EQ(LabelText("cardNr"), "#" + lr().FindUIText("showIntroSolution"));
  EXPECT_EQ(LabelText("solution"), lr().FindUIText("solutionAskAgain")) << "the briefing's too takes two presses";
  Click("ShowIntroSolution");
  EXPECT_EQ(LabelText("solution"), heading + lr().FindUIText("introSolution"));

  Click("ShowCaseFileMenu");
  Click("ShowIntro");
  EXPECT_EQ(Open("Solution"), 0u) << "another menu entry closes the solutions window";
}

// A slip of the finger shows which card is about to be opened, never its
// text: only a second press for the same card reveals it.
class TwoStepRevealTest : public ReferenceScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoStepRevealTest, AMistypedNumberSpoilsNothing) {
  const std::string language = GetParam();
  std::string lower = language;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EnterCase(1, language);
  Click("ShowCaseFileMenu");
  Click("OpenSolutions");
  const std::string ask = lr().FindUIText("solutionAskAgain");
  Type("cardNumberInput", "407");  // meant 104: 407 belongs to the last mission
  Click("ShowSolution");
  EXPECT_EQ(LabelText("cardNr"), "#407");
  EXPECT_EQ(LabelText("solution"), ask);
  // This also fails if the text for 407 is missing: searching for an empty string finds it at
  // position 0, not npos.
  EXPECT_EQ(LabelText("solution").find(lr().FindUIText("407")), std::string::npos);
  Screenshot("solutions_reveal_step1_" + lower);
  Type("cardNumberInput", "104");
  Click("ShowSolution");
  // The request for 407 is still waiting for its second press here. Pressing for 104 must replace
  // it and ask anew, so two presses for different cards never add up to a reveal.
  EXPECT_EQ(LabelText("solution"), ask) << "another card starts again";
  Click("ShowSolution");
  EXPECT_EQ(LabelText("solution"), lr().FindUIText("solution") + " " + lr().FindUIText("104"));
  Screenshot("solutions_reveal_step2_" + lower);
  // The briefing counts as another card, so its first press asks again even straight after a
  // reveal.
  Click("ShowIntroSolution");
  EXPECT_EQ(LabelText("solution"), ask);
}

// Each language becomes a test of its own with a fresh fixture, so a failure in one does not stop
// the others.
INSTANTIATE_TEST_SUITE_P(Languages, TwoStepRevealTest, ::testing::Values("EN", "DE", "RU"));

TEST_F(ReferenceScreensTest, EveryCardHasItsSolutionInEveryLanguage) {
  EnterCase(2);
  const char* keys[] = {"100", "101", "104", "108", "115", "121", "123", "205", "206", "208", "210", "212", "215",
                        "304", "311", "314", "401", "402", "403", "404", "405", "407", "411", "416", "introSolution"};
  for (const char* language : {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"}) {
    lr().SetLanguage(language);
    for (const char* key : keys) EXPECT_NE(lr().FindUIText(key), "") << language << " " << key;
    // A text that merely fell back to English would pass the check for emptiness, so card 104 must
    // also differ from its English wording. The resolver has to be switched back before the second
    // lookup, or English would be compared with itself.
    if (std::string(language) != "EN") {
      lr().SetLanguage("EN");
      std::string english = lr().FindUIText("104");
      lr().SetLanguage(language);
      EXPECT_NE(lr().FindUIText("104"), english) << language;
    }
  }
}

TEST_F(ReferenceScreensTest, InstructionWindowsByType) {
  EnterCase(1, "DE");
  // Entering a mission in German brings up the errata notice, a window of kind BadEntry. The loop
  // below closes whatever notices remain, so the instruction window is tested on an empty scene.
  ui().CloseAll();
  while (Open("BadEntry") > 0) ui().CloseWindow(OpenKind("BadEntry").front());
  // The last two rows hold the fallback: an unknown type and an empty one both lead to the
  // recordings page.
  const struct {
    const char* type;
    const char* root;
    const char* title;
  } cases[] = {
      {"recordings", "recordingsInstructionPrefab", "recordingsInstructionTitle"},
      {"puzzles", "puzzlesInstructionPrefab", "puzzlesInstructionTitle"},
      {"hints", "hintsInstructionPrefab", "hintsInstructionTitle"},
      {"videos", "recordingsInstructionPrefab", "recordingsInstructionTitle"},
      {"", "recordingsInstructionPrefab", "recordingsInstructionTitle"},
  };
  for (const auto& c : cases) {
    ui().ShowInstructions(c.type);
    Frames();
    auto open = OpenKind("Instructions");
    ASSERT_EQ(open.size(), 1u) << c.type;
    EXPECT_EQ(windows().NameOf(open.front()), c.root) << c.type;
    EXPECT_EQ(LabelText(c.title), lr().FindUIText(c.title)) << c.type;
    EXPECT_NE(LabelText(c.title), "") << c.type;
    // Pages reached by fallback are not saved a second time: "videos" does not begin the name
    // recordingsInstructionPrefab. The empty type needs its own test, since every string starts
    // with an empty one.
    if (*c.type && std::string(c.root).starts_with(c.type)) Screenshot(std::string("instructions_") + c.type + "_de");
    Click("CloseInstructionWindow");
    EXPECT_EQ(Open("Instructions"), 0u) << c.type;
  }
  // The menu's entry opens the puzzles page, which leads to the other two,
  // each in the place of the one before: one window, one Close.
  Click("ShowCaseFileMenu");
  Click("ShowInstructions puzzles");
  Click("ShowInstructions hints");
  ASSERT_EQ(Open("Instructions"), 1u);
  EXPECT_EQ(windows().NameOf(OpenKind("Instructions").front()), "hintsInstructionPrefab");
  Click("ShowInstructions recordings");
  ASSERT_EQ(Open("Instructions"), 1u);
  EXPECT_EQ(windows().NameOf(OpenKind("Instructions").front()), "recordingsInstructionPrefab");
  Click("CloseInstructionWindow");
  EXPECT_EQ(Open("Instructions"), 0u);
}

TEST_F(ReferenceScreensTest, ErrataScreenOfTheLanguageAndMission) {
  // The row's errata depend on both language and mission: German shows 1 and 5 in mission 1 but 2
  // and 6 in mission 2. The first number of each list is also the erratum that gets opened, so no
  // list may be empty.
  const struct {
    const char* language;
    int mission;
    const char* root;
    std::vector<int> errata;
    const char* screenshot;
  } cases[] = {
      {"PL", 1, "errataPLScreenPrefab", {1, 2, 3, 4, 5}, "errata_pl"},
      {"RU", 4, "errataRUprefab", {1, 3, 4, 6}, "errata_ru"},
      {"DE", 1, "errataDEPrefab", {1, 5}, nullptr},
      {"DE", 2, "errataDEPrefab", {2, 6}, "errata_de_mission2"},
      {"DE", 3, "errataDEPrefab", {3}, nullptr},
      {"DE", 4, "errataDEPrefab", {4}, nullptr},
      {"BR", 3, "errataScreenPrefab", {1, 2, 3, 4}, nullptr},
      {"EN", 2, "errataScreenPrefab", {1, 2, 3, 4}, "errata_en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " mission " + std::to_string(c.mission));
    EnterCase(c.mission, c.language);
    // Gives the errata screen a window to close; the check for Puzzles below would otherwise pass
    // with nothing to prove.
    Click("ShowPuzzles");
    Click("ShowCaseFileMenu");
    Click("ShowErrataScreen");
    EXPECT_EQ(Open("Puzzles"), 0u) << "the errata screen closes the other windows";
    EXPECT_EQ(Open("BadEntry"), 0u) << "and the errata notice of the intro";
    auto screens = OpenKind("FinalReport");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(windows().NameOf(screens.front()), c.root);
    std::vector<int> shown;
    // Counts on to 9, past the highest number in the table, so that a button too many is noticed
    // as well as a missing one.
    for (int n = 1; n <= 9; ++n) {
      if (Widget("errata" + std::to_string(n) + "MenuButton")) shown.push_back(n);
    }
    EXPECT_EQ(shown, c.errata);
    EXPECT_EQ(LabelText("errataTitle"), lr().FindUIText("errataTitle"));
    int first = c.errata.front();
    Click("ShowErrataCard " + std::to_string(first));
    ASSERT_EQ(Open("BadEntry"), 1u);
    EXPECT_EQ(Open("FinalReport"), 1u) << "the erratum opens over the errata screen";
    EXPECT_EQ(LabelText("entryError"), lr().FindUIText("errataTXT" + std::to_string(first)));
    EXPECT_NE(LabelText("entryError"), "");
    if (c.screenshot) {
      // The erratum lies over the errata screen, so the English picture of it is taken first; then
      // it is closed to leave the list itself free for the second picture.
      if (std::string(c.language) == "EN") Screenshot(std::string(c.screenshot) + "_erratum1");
      Click("CloseBadEntryWindow");
      Screenshot(c.screenshot);
    }
    // The test framework runs SetUp and TearDown once around the whole body, so the loop restarts
    // the app by hand for the next row. It must end on SetUp, because the framework's own TearDown
    // still follows.
    TearDown();
    SetUp();
  }
}

TEST_F(ReferenceScreensTest, AMissingErratumTextLeavesTheLabelEmpty) {
  EnterCase(1);
  // No text exists for this number. The label must then come out empty instead of keeping what the
  // template holds, while the button still gets its caption.
  ui().ShowErrataCard(99);
  Frames();
  ASSERT_EQ(Open("BadEntry"), 1u);
  EXPECT_EQ(LabelText("entryError"), "");
  EXPECT_EQ(LabelText("okButton"), lr().FindUIText("okButton"));
}

TEST_F(ReferenceScreensTest, ErrataEntryLeavesTheCaseFileInLanguagesWithoutErrata) {
  const struct {
    const char* language;
    bool kept;
  } cases[] = {{"EN", true}, {"PL", true}, {"DE", true}, {"RU", true}, {"BR", true},
               {"ES", false}, {"IT", false}, {"FR", false}, {"UA", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EnterCase(1, c.language);
    Click("ShowCaseFileMenu");
    EXPECT_EQ(Widget("errataMenuButton") != nullptr, c.kept);
    // The entries below close up: how to play takes the errata entry's place.
    QWidget* instructions = Widget("instructionsMenuButton");
    // Stops the test here if the entry is missing, since the next line reads through the pointer.
    ASSERT_NE(instructions, nullptr);
    // Without the errata entry the one below moves up by 170 canvas pixels, from 460 to 290.
    EXPECT_EQ(instructions->y(), c.kept ? 460 : 290);
    if (!c.kept) {
      // English does have errata, so this shows that a language change in the open menu does not
      // restore the entry.
      lr().SetLanguage("EN");
      Frames(3);
      EXPECT_EQ(Widget("errataMenuButton"), nullptr) << "a later switch does not bring it back";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ReferenceScreensTest, GermanIntroIsFollowedByTheErrataNotice) {
  EnterCase(2, "DE");
  auto notices = OpenKind("BadEntry");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(windows().NameOf(notices.front()), "errataInfoPrefab");
  EXPECT_EQ(LabelText("errataInfoText"), lr().FindUIText("errataInfoText"));
  EXPECT_NE(LabelText("errataInfoText"), "");
  Screenshot("intro_errata_notice_de");
  Click("CloseBadEntryWindow");
  Click("ShowCaseFileMenu");
  Click("ShowIntro");
  EXPECT_EQ(Open("BadEntry"), 1u) << "every intro brings it again";

  TearDown();
  SetUp();
  EnterCase(2, "EN");
  EXPECT_EQ(Open("BadEntry"), 0u);
}

// Where no browser takes a link, the player is told so and given the address.
TEST_F(ReferenceScreensTest, ALinkNoBrowserOpensIsShownToCopy) {
  OverrideSettings({{"companionSiteAddress", "https://kerrow.example/play/"},
                    {"twitterShareOrigin", "https://twitter.com"}});
  StartApp();
  ui().CloseAll();
  // Makes the fixture's browser refuse links. It still records the address it was asked to open,
  // which is what the message is compared with.
  browser().opens = false;
  for (const char* binding : {"OpenCompanionSite", "ShareTwitter"}) {
    SCOPED_TRACE(binding);
    Click("ShowSettingsMenu");
    Click(binding);
    // Must stop the test on failure: back() on an empty vector is undefined.
    ASSERT_FALSE(browser().addresses.empty());
    EXPECT_EQ(LabelText("entryError"), FillPlaceholders(lr().FindUIText("linkNotOpened"), {browser().addresses.back()}));
    if (std::string(binding) == "OpenCompanionSite") Screenshot("link_not_opened_en");
    Click("CloseBadEntryWindow");
    ui().CloseAll();
  }
}

TEST_F(ReferenceScreensTest, AShareButtonIsHiddenWhileTheSiteIsOnLoopback) {
  // Loopback is recognised in three spellings, as an IPv4 address, as the name localhost and as an
  // IPv6 address in brackets, with or without a port. The last row shows that a public address
  // keeps both buttons.
  struct Case {
    const char* site;
    bool shown;
  } cases[] = {{"https://127.0.0.1:8443/", false}, {"http://localhost:8080/", false}, {"https://[::1]/", false},
               {"https://kerrow.example/play/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    OverrideSettings({{"companionSiteAddress", c.site}});
    StartApp();
    ui().CloseAll();
    Click("ShowSettingsMenu");
    EXPECT_EQ(Widget("shareFacebookMenuButton") != nullptr, c.shown);
    EXPECT_EQ(Widget("shareTwitterMenuButton") != nullptr, c.shown);
    StopApp();
  }
}

TEST_F(ReferenceScreensTest, StartMenuSharesTheSiteAndOpensIt) {
  SeedText("ln", "FR");
  OverrideSettings({{"companionSiteAddress", "https://kerrow.example/play/"},
                    {"facebookShareOrigin", "https://www.facebook.com"},
                    {"twitterShareOrigin", "https://twitter.com"}});
  StartApp();
  ui().CloseAll();
  Click("ShowSettingsMenu");
  EXPECT_EQ(LabelText("shareFacebookButton"), lr().FindUIText("shareFacebookButton"));
  Screenshot("settings_menu_fr");
  Click("ShareFacebook");
  Click("ShareTwitter");
  Click("OpenCompanionSite");
  const std::vector<std::string> expected{
      "https://www.facebook.com/sharer/sharer.php?u=https://kerrow.example/play/",
      "https://twitter.com/share?text=Kerrow&url=https://kerrow.example/play/&hashtags=kerrow,korbannconnection",
      "https://kerrow.example/play/",
  };
  // Compares order as well as content: the three clicks must have produced exactly these three
  // addresses, one each.
  EXPECT_EQ(browser().addresses, expected);
  // What the Qt browser hands on is the same address, nothing re-encoded.
  for (const auto& address : expected) {
    QUrl url = QtBrowser::UrlFor(address);
    EXPECT_TRUE(url.isValid()) << address;
    // Colons, slashes and commas are allowed inside a query, so the nested site address must come
    // through unescaped. Both ways of encoding are checked against the same string.
    EXPECT_EQ(url.toEncoded().toStdString(), address);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), address);
  }
  QUrl twitter = QtBrowser::UrlFor(expected[1]);
  EXPECT_EQ(twitter.query(QUrl::FullyEncoded).toStdString(),
            "text=Kerrow&url=https://kerrow.example/play/&hashtags=kerrow,korbannconnection")
      << "three keys in this order";
}

// The canvas widens with the window; the side elements go to its edges.
TEST_F(ReferenceScreensTest, SideElementsUseTheWholeWidthOfAWideScreen) {
  // The canvas stays 1080 high and its width follows the window's shape, but never falls below
  // 1920; shift is half the extra width. At 4800x2160 the width is 4800 * 1080 / 2160 = 2400, so
  // shift is (2400 - 1920) / 2 = 240. At 1440x1080 the window is narrower than the canvas, which
  // keeps 1920 and a shift of 0.
  const struct {
    int width, height;
    int shift;  // canvas pixels
  } cases[] = {{1920, 1080, 0}, {1440, 1080, 0}, {2340, 1080, 210}, {2400, 1080, 240}, {4800, 2160, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EnterCase(1);
    runtime_->View().resize(c.width, c.height);
    Frames();
    app().Start();
    Frames();
    EXPECT_EQ(windows().CanvasWidget()->width(), 1920 + 2 * c.shift);
    EXPECT_EQ(windows().CanvasWidget()->height(), 1080);
    QWidget* canvas = windows().CanvasWidget();
    EXPECT_EQ(Widget("background")->width(), canvas->width()) << "the backdrop extends";
    // Left-hand elements keep their distance to the left edge, the gear to
    // the right edge; what is not a side element stays in the middle.
    EXPECT_EQ(Widget("startGameButton")->x(), 100);
    EXPECT_EQ(canvas->width() - (Widget("SettingsButton")->x() + Widget("SettingsButton")->width()), 30);
    EXPECT_EQ(Widget("container")->x(), 900 + c.shift);
    // Lets the requests made at the start finish before the windows are closed, so a late answer
    // does not disturb the picture.
    WaitUntil([&] { return app().PendingRequests() == 0; }, 5);
    Frames(2);
    ui().CloseAll();
    Frames();
    if (c.width == 2400) Screenshot("wide_start_2400x1080");

    ui().CloseAll();
    app().gameState().SetUserID("me");
    Click("StartGame");
    Frames(2);
    ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
    // Fetched again because the scene has changed and the earlier pointer may name a canvas that
    // is gone.
    canvas = windows().CanvasWidget();
    EXPECT_EQ(canvas->width(), 1920 + 2 * c.shift);
    EXPECT_EQ(Widget("menuPanel")->x(), 30);
    EXPECT_EQ(Widget("resetMenuButton")->x(), 70);
    EXPECT_EQ(Widget("container")->x(), 480 + c.shift);
    if (c.width == 2400) Screenshot("wide_case_2400x1080");
    // A message window covers the wide canvas and keeps its panel in the middle.
    ui().ShowErrataCard(1);
    Frames();
    ASSERT_NE(Widget("backdrop"), nullptr);
    EXPECT_EQ(Widget("backdrop")->width(), canvas->width());
    EXPECT_EQ(Widget("panel")->x(), 510 + c.shift);
    TearDown();
    SetUp();
  }
}

// Every change of the window's size fits the layout again, not only the
// first one: the side elements follow the edges both ways and nothing of
// the scene lies outside the canvas.
TEST_F(ReferenceScreensTest, TheLayoutFollowsEveryResizeBothWays) {
  auto everythingInside = [&](const char* when) {
    QWidget* canvas = windows().CanvasWidget();
    // Goes through children at any depth, which is why positions are mapped to the canvas below.
    // Hidden widgets and separate top-level windows are skipped, as they take up no room on it. A
    // visible widget of size 0x0 would fail, since QRect never contains a null rectangle.
    for (QWidget* widget : canvas->findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(canvas) || widget->isWindow()) continue;
      QRect rect(widget->mapTo(canvas, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(canvas->rect().contains(rect))
          << when << ": " << widget->objectName().toStdString() << " at " << rect.x() << "," << rect.y() << " "
          << rect.width() << "x" << rect.height() << " in " << canvas->width();
    }
  };
  // 960x540 has the shape of the plain canvas, so it is only drawn at half scale and shift is 0.
  // Going wide, narrow and wide again shows that the layout both grows and shrinks.
  const struct {
    int width, height, shift;
    const char* name;
  } sizes[] = {{2400, 1080, 240, "2400"}, {960, 540, 0, "960"}, {2400, 1080, 240, "2400_again"}};
  OverrideSettings({{"accountServiceBaseAddress", "http://127.0.0.1:9"}});
  StartApp();
  WaitUntil([&] { return app().PendingRequests() == 0; }, 5);
  ui().CloseAll();
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    // Unlike the test before, the scene is not started again after the resize: the layout has to
    // follow the change of size alone.
    runtime_->View().resize(size.width, size.height);
    Frames(2);
    QWidget* canvas = windows().CanvasWidget();
    ASSERT_EQ(canvas->width(), 1920 + 2 * size.shift);
    EXPECT_EQ(Widget("startGameButton")->x(), 100);
    EXPECT_EQ(canvas->width() - (Widget("SettingsButton")->x() + Widget("SettingsButton")->width()), 30);
    EXPECT_EQ(Widget("container")->x(), 900 + size.shift);
    everythingInside(size.name);
    Screenshot(std::string("resized_start_") + size.name);
  }
  app().gameState().SetUserID("me");
  app().progress().userSettings = FreshKCItem();
  app().progress().userSettings->userID = "me";
  app().gameState().SetCurrentScenario(1);
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  // The window is still at 2400 from the last round, so the narrow size comes first; starting with
  // the wide one would change nothing.
  for (const auto& size : {sizes[1], sizes[0]}) {
    SCOPED_TRACE(size.name);
    runtime_->View().resize(size.width, size.height);
    Frames(2);
    QWidget* canvas = windows().CanvasWidget();
    ASSERT_EQ(canvas->width(), 1920 + 2 * size.shift);
    EXPECT_EQ(Widget("menuPanel")->x(), 30);
    EXPECT_EQ(Widget("resetMenuButton")->x(), 70);
    EXPECT_EQ(Widget("container")->x(), 480 + size.shift);
    everythingInside(size.name);
    Screenshot(std::string("resized_case_") + size.name);
  }
}

TEST_F(ReferenceScreensTest, MenuButtonsReactToThePointer) {
  using Colour = platform::WindowLayer::Colour;
  // Colours may be rounded to 8 bits on the way, a step of about 0.004, so a difference below 0.01
  // in each channel counts as equal.
  auto near = [](Colour a, Colour b) {
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01 &&
           std::abs(a.a - b.a) < 0.01;
  };
  StartApp();
  ui().CloseAll();
  Frames();
  auto label = E("startGame");
  auto button = E("startGameButton");
  Colour before = windows().TextColour(label);
  EXPECT_TRUE(near(before, {0xf1 / 255.f, 0xe4 / 255.f, 0xc4 / 255.f, 1}));
  // A tint other than white, so that the check after leaving can tell a reset to white from a
  // return to the earlier colour.
  windows().SetImageColour(button, {0.2f, 0.4f, 0.6f, 1});

  Enter("startGameButton");
  Frames(2);
  EXPECT_TRUE(near(windows().TextColour(label), {0.7358491f, 0.7358491f, 0.7358491f, 1}));
  EXPECT_TRUE(near(windows().ImageColour(button), {0.7358491f, 0.7358491f, 0.7358491f, 1}));
  // Has to stop the test if there is no cursor, since the next lines read through it. Override
  // cursors belong to the whole application, so the loop at the end removes them before another
  // test runs.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(0, 0));

  Leave("startGameButton");
  Frames();
  EXPECT_TRUE(near(windows().TextColour(label), before)) << "the colour from before the hover";
  EXPECT_TRUE(near(windows().ImageColour(button), {1, 1, 1, 1})) << "white, whatever it was before";
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the pointer picture stays";

  // A text named "reset" turns red.
  windows().Rename(label, "reset");
  Enter("startGameButton");
  Frames();
  EXPECT_TRUE(near(windows().TextColour(label), {1, 0, 0, 1}));
  Leave("startGameButton");
  Frames();
  EXPECT_TRUE(near(windows().TextColour(label), before));
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

TEST_F(ReferenceScreensTest, ErratumButtonsTurnLightThenDarkGrey) {
  EnterCase(1);
  Click("ShowCaseFileMenu");
  Click("ShowErrataScreen");
  auto label = E("errataCaption2");
  // Green is neither of the two greys. Unlike the menu buttons, an erratum button does not bring
  // back the earlier colour on leaving but sets a fixed dark grey, about 50 of 255.
  windows().SetTextColour(label, {0, 0.5f, 0, 1});
  Enter("errata2MenuButton");
  Frames();
  auto over = windows().TextColour(label);
  EXPECT_NEAR(over.r, 0.735849, 0.01);
  EXPECT_NEAR(over.g, 0.735849, 0.01);
  Leave("errata2MenuButton");
  Frames();
  auto left = windows().TextColour(label);
  EXPECT_NEAR(left.r, 0.1960784, 0.01);
  EXPECT_NEAR(left.b, 0.1960784, 0.01);
}

// A click pressed and let go between two frames is no hold: nothing opens
// by itself later, whether it was meant for the circle or for the start
// button the case scene came up under.
TEST_F(ReferenceScreensTest, AClickOverTheResetCircleStartsNoHold) {
  EnterCase(2);
  ui().CloseAll();
  auto questions = [&] { return OpenKind("BadEntry").size(); };
  Enter("resetHoldCircle");
  Mouse("resetHoldCircle", QEvent::MouseButtonPress);
  Mouse("resetHoldCircle", QEvent::MouseButtonRelease);
  // Eight steps make four seconds, twice the time a hold needs. No frame runs between press and
  // release above, so a hold wrongly begun by the press would show up here.
  for (int i = 0; i < 8; ++i) Step(0.5);
  EXPECT_EQ(questions(), 0u);
}

// The campaign reset asks its question only after a two-second hold.
TEST_F(ReferenceScreensTest, HoldingTheResetCircleOpensTheResetQuestion) {
  EnterCase(2);
  ui().CloseAll();
  auto* bar = qobject_cast<QProgressBar*>(Widget("Loading"));
  ASSERT_NE(bar, nullptr);
  auto questions = [&] { return OpenKind("BadEntry").size(); };
  ASSERT_EQ(questions(), 0u);

  // Pressed and released early: empty again, nothing opens.
  Enter("resetHoldCircle");
  Mouse("resetHoldCircle", QEvent::MouseButtonPress);
  Step(0.5);
  Step(0.5);
  Step(0.5);
  // Three steps make 1.5 seconds, but the bar lags behind them. The exact number depends on which
  // frame starts the count and on whether the fill is set before or after the time is added.
  EXPECT_EQ(bar->value(), 250) << "the fill shows the time before this frame";
  Mouse("resetHoldCircle", QEvent::MouseButtonRelease);
  Step(0.5);
  Step(0.5);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(questions(), 0u);

  // Held past the time, sliding off on the way: the question opens once.
  Mouse("resetHoldCircle", QEvent::MouseButtonPress);
  Step(0.5);
  Leave("resetHoldCircle");
  // Together with the step before Leave this makes 2.5 seconds, enough for the two-second hold
  // even though the count lags behind the frames.
  for (int i = 0; i < 4; ++i) Step(0.5);
  EXPECT_EQ(questions(), 1u);
  EXPECT_EQ(LabelText("resetCampaignQuestion"), lr().FindUIText("resetCampaignQuestion"));
  Screenshot("reset_question_after_hold_en");
  // The button has not been released yet, so this further frame shows that one long hold asks only
  // once and that the bar is empty again.
  Step(0.5);
  EXPECT_EQ(questions(), 1u);
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace kerrow::qt
