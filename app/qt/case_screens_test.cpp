// The case scene on the real Qt layer: mission start and selection, puzzle
// entry, the final report with its action ticks, the end of a case and the
// campaign reset. No service answers (saves wait and retry unseen).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <set>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/qt_documents.h"
#include "qt/ui_fixture.h"
#include "progress/aws_resources_controller.h"

namespace kerrow::qt {
namespace {

// Plays the case scene as a player would, through named bindings, keys and clicks, and checks the
// text on screen, the player's record and the game state against each other. EnterCase opens a
// mission in a language, and the base fixture's helpers serve the parameterised and typing
// fixtures too. Translated texts are mostly expected from the language table or the bundled
// resources. The constant is U+200B in UTF-8: in a stored lead it follows the character of each
// filled box, while an empty box is a single space.
const std::string kZw = "\xE2\x80\x8B";

class CaseScreensTest : public UiFixture {
 protected:
  AWSResourcesController& aws() { return app().progress(); }
  LanguageResolver& lr() { return app().languageResolver(); }
  GameState& gs() { return app().gameState(); }
  QComboBox* MissionList() { return qobject_cast<QComboBox*>(Widget("missionList")); }
  // An intro opens under the same window kind as the reports, so the kind alone can't count it;
  // the template name picks the intros out.
  int Intros() {
    int n = 0;
    for (auto window : OpenKind("FinalReport")) n += windows().NameOf(window) == "introPrefab";
    return n;
  }
  // A missing resource gives a marked string with its path instead of an empty one, so a
  // comparison fails and names the file rather than matching an empty label.
  std::string Resource(const std::string& path) {
    return platformResources.LoadTextResource(path).value_or("<no text resource " + path + ">");
  }
  // Clicks the box, so the app's own handlers run, then lets frames pass for their effect to show.
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void Tick(const std::string& id) {
    auto* box = qobject_cast<QCheckBox*>(Widget(id));
    ASSERT_NE(box, nullptr) << id;
    box->click();
    Frames();
  }
  // A widget that isn't there counts as not enabled.
  bool Enabled(const std::string& id) { return Widget(id) && Widget(id)->isEnabled(); }
  // Tells an attribute missing from the record apart from one holding a blank, which would
  // otherwise print alike.
  std::string Digit(const std::optional<Map>& map) { return map && map->S ? *map->S : "<absent>"; }

  // The test's own store, so expected resource texts don't come through the UI manager whose
  // output is being checked.
  QtResourceStore platformResources;
};

TEST_F(CaseScreensTest, StartOpensTheRecordsMissionWithOneIntro) {
  EnterCase(3);
  // Entering a mission selects its first puzzle: 0 for mission 1, 5 for mission 2, 7 for mission 3
  // and 9 for mission 4.
  EXPECT_EQ(gs().GetCurrentPuzzle(), 7);
  EXPECT_EQ(Intros(), 1);
  EXPECT_EQ(LabelText("introTitle3"), lr().FindUIText("introTitle3"));
  EXPECT_EQ(LabelText("introText3"), lr().FindUIText("introText3"));
  EXPECT_NE(LabelText("introText3"), "");
  ASSERT_NE(MissionList(), nullptr);
  EXPECT_EQ(MissionList()->currentIndex(), 2) << "the list shows the mission, without a second change";
  EXPECT_EQ(MissionList()->currentText().toStdString(), lr().FindUIText("missionOption3"));
  EXPECT_EQ(LabelText("mission"), lr().FindUIText("mission"));
  EXPECT_NE(LabelText("mission").find("III"), std::string::npos) << LabelText("mission");
  Screenshot("case_intro_mission3_en");
}

TEST_F(CaseScreensTest, ChoosingAMissionChangesItAndOpensItsIntro) {
  EnterCase(1);
  ui().ShowPuzzles();
  MissionList()->setCurrentIndex(1);  // as the player picks it
  Frames();
  EXPECT_EQ(gs().GetCurrentScenario(), 2);
  EXPECT_EQ(gs().GetCurrentPuzzle(), 5);
  // The choice goes into the record as well as the game state, there as text.
  EXPECT_EQ(aws().userSettings->scenarioID->S, "2");
  EXPECT_TRUE(OpenKind("Puzzles").empty());
  EXPECT_EQ(Intros(), 1);
  EXPECT_EQ(LabelText("introTitle2"), lr().FindUIText("introTitle2"));
  EXPECT_NE(LabelText("mission").find("II"), std::string::npos);

  // The value it already has: no event, nothing changes.
  gs().SetCurrentPuzzle(6);
  // Puzzle 6 also belongs to mission 2. Had the change run again it would have gone back to the
  // mission's first puzzle, 5, so a 6 left standing shows that no event came.
  windows().SetDropdownValue(windows().FirstDropdown(platform::kNoElement), 1, true);
  EXPECT_EQ(gs().GetCurrentPuzzle(), 6);
  // Past the end: the last option.
  windows().SetDropdownValue(windows().FirstDropdown(platform::kNoElement), 9, true);
  // With four options, index 9 is held to 3, which is mission 4. The puzzle 9 checked below is
  // that mission's first one and has nothing to do with the 9 passed in.
  EXPECT_EQ(MissionList()->currentIndex(), 3);
  EXPECT_EQ(gs().GetCurrentScenario(), 4);
  EXPECT_EQ(gs().GetCurrentPuzzle(), 9);
  Screenshot("case_intro_mission4_en");
}

TEST_F(CaseScreensTest, OptionTextsAreTranslatedWhenThePrimaryButtonOpensTheList) {
  EnterCase(1);
  // Changing the language leaves the option texts as they were; they are filled again only when
  // the list is about to open, which is what the two presses below tell apart.
  lr().SetLanguage("DE");
  QTest::mousePress(MissionList(), Qt::RightButton);
  QTest::mouseRelease(MissionList(), Qt::RightButton);
  std::string before = MissionList()->itemText(1).toStdString();
  EXPECT_NE(before, lr().FindUIText("missionOption2")) << "a secondary button translates nothing";
  // The press alone must translate, so the text is read before any release. The popup is then
  // hidden by hand, without an option being picked.
  QTest::mousePress(MissionList(), Qt::LeftButton);
  EXPECT_EQ(MissionList()->itemText(1).toStdString(), lr().FindUIText("missionOption2"));
  MissionList()->hidePopup();
  Frames();
  EXPECT_EQ(gs().GetCurrentScenario(), 1) << "opening the list changes no mission";
}

// The closed face, the open list and the list itself draw in one font,
// the language's own: in Cyrillic no Latin numeral in another face.
TEST_F(CaseScreensTest, TheMissionListDrawsInTheLanguagesFont) {
  for (auto [language, family] : {std::pair{"RU", "PT Mono"}, std::pair{"UA", "PT Mono"}, std::pair{"EN", "Courier Prime"}}) {
    SCOPED_TRACE(language);
    EnterCase(2, language);
    ASSERT_NE(MissionList(), nullptr);
    QWidget* face = MissionList()->findChild<QWidget*>("closedFace");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(MissionList()->font().family().toStdString(), family);
    EXPECT_EQ(face->font().family().toStdString(), family);
    EXPECT_EQ(MissionList()->view()->font().family().toStdString(), family);
    Screenshot(std::string("mission_list_") + language);
    // Ends this language's app before the next EnterCase. The framework calls TearDown once more
    // after the body, so it has to bear running twice in a row.
    TearDown();
  }
}

TEST_F(CaseScreensTest, PuzzlePagesFollowTheirDescription) {
  EnterCase(1);
  Click("ShowPuzzles");
  ASSERT_EQ(OpenKind("Puzzle").size(), 1u);
  EXPECT_EQ(LabelText("Label"), "GERT VALDEN");
  EXPECT_EQ(Widget("blackPuzzleTXT"), nullptr) << "puzzle 0 has no black digit";
  EXPECT_EQ(LabelText("colourGreen"), lr().FindUIText("colourGreen"));
  EXPECT_EQ(windows().InputBoxes(windows().FindKind("PuzzleLead")).size(), 6u);
  // There are two kinds of blank: a fresh record holds a single space, while a digit cleared on
  // the page is an empty string. The tests here tell them apart.
  EXPECT_EQ(LabelText("greenPuzzleTXT"), " ") << "a fresh record's blank";
  Screenshot("puzzles_en");
  Click("NextPuzzle");
  Click("NextPuzzle");
  EXPECT_EQ(gs().GetCurrentPuzzle(), 2);
  EXPECT_EQ(OpenKind("Puzzle").size(), 1u) << "the page is replaced";
  EXPECT_NE(Widget("blackPuzzleTXT"), nullptr) << "puzzle 2 has a black digit";
  // The number of lead boxes changes with the page, 6 for puzzle 0 and 8 for puzzle 2, so the
  // boxes must be looked up again after each move.
  EXPECT_EQ(windows().InputBoxes(windows().FindKind("PuzzleLead")).size(), 8u);
  Click("PreviousPuzzle");
  Click("PreviousPuzzle");
  Click("PreviousPuzzle");
  // Mission 1 holds puzzles 0 to 4. From 2, three steps back go to 1, to 0 and then round to 4.
  EXPECT_EQ(gs().GetCurrentPuzzle(), 4) << "previous from 0 goes round to 4";
}

TEST_F(CaseScreensTest, ArrowsSaveValidationAndLeads) {
  EnterCase(1);
  Click("ShowPuzzles");
  Click("NextPuzzle");  // puzzle 1, CACHE: 2 3 1 2
  // A digit runs through blank and 0 to 9 in a ring, so three presses up from the blank give 0, 1
  // and 2. One press down from the blank gives 9.
  for (int i = 0; i < 3; ++i) Click("PuzzleArrowUp green");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), "2");
  Click("PuzzleArrowDown yellow");
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "9");

  // One wrong digit: the message, nothing stored.
  Type("leadBox0", "K");
  Click("SavePuzzle");
  EXPECT_EQ(LabelText("entryError"), lr().FindUIText("entryError"));
  // Green's 2 is right, but yellow's 9 is wrong where 3 is wanted, so the save is refused as a
  // whole. Neither the right digit nor the lead letter reaches the record, which keeps its fresh
  // blanks.
  EXPECT_EQ(Digit(aws().userSettings->Puzzle1->M->green), " ");
  EXPECT_EQ(aws().PuzzleLeadLoader(1), " ");
  EXPECT_EQ(LabelText("bluePuzzleTXT"), "") << "the blanks were cleared";
  Click("CloseBadEntryWindow");

  // Right but partial: saved, not solved.
  Click("PuzzleArrowDown yellow");  // 8 .. back to blank, then 3
  // Nine presses from 8: eight of them go from 7 down to 0 and the ninth goes below 0 to the
  // blank. The four presses up that follow give 0, 1, 2 and 3.
  for (int i = 0; i < 9; ++i) Click("PuzzleArrowDown yellow");
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "");
  Click("PuzzleArrowUp yellow");
  Click("PuzzleArrowUp yellow");
  Click("PuzzleArrowUp yellow");
  Click("PuzzleArrowUp yellow");
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "3");
  Type("leadBox2", "Y");
  Click("SavePuzzle");
  // The expected notice is built by the app's own function from the puzzle's answer and the digits
  // entered, with the unset places as empty strings.
  EXPECT_EQ(LabelText("entryError"),
            SavedPuzzleNotice(ui().Answers()[1], {"2", "3", "", "", ""},
                              {lr().FindUIText("puzzleSaved"), lr().FindUIText("puzzleSolved"),
                               lr().FindUIText("puzzleDigitsEmpty")}));
  // Written out here as a check that doesn't lean on SavedPuzzleNotice: CACHE has four digits, two
  // are set, so two are still empty.
  EXPECT_NE(LabelText("entryError").find("2 of 4 digits still empty"), std::string::npos);
  EXPECT_EQ(LabelText("entryError").find("iconBlack"), std::string::npos) << "CACHE has no black digit";
  Screenshot("puzzle_saved_partial_notice_en");
  EXPECT_EQ(aws().GetPuzzle(1), (std::vector<std::string>{"2", "3", "", "", ""}));
  // Six boxes: K with its mark, a space for empty box 1, Y with its mark, then three spaces. The K
  // typed before the refused save was still in its box and is stored now.
  EXPECT_EQ(aws().PuzzleLeadLoader(1), "K" + kZw + " Y" + kZw + "   ");
  EXPECT_FALSE(ui().CheckPuzzleComplete(1));
  Click("CloseBadEntryWindow");

  // Moving drops what was not saved; coming back shows what was.
  Click("PuzzleArrowUp blue");
  Click("NextPuzzle");
  Click("PreviousPuzzle");
  // Blue had been stepped up to 0 without a save, so the page has to come back from the record
  // with a blank there.
  EXPECT_EQ(LabelText("bluePuzzleTXT"), "");
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "3");
  auto boxes = windows().InputBoxes(windows().FindKind("PuzzleLead"));
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(windows().InputText(boxes[0]), "K");
  EXPECT_EQ(windows().InputText(boxes[1]), "");
  EXPECT_EQ(windows().InputText(boxes[2]), "Y");
  Screenshot("puzzles_saved_partial_en");
}

TEST_F(CaseScreensTest, ALeadBoxRefusesBrackets) {
  EnterCase(2);
  Click("ShowPuzzles");
  auto* box = qobject_cast<QLineEdit*>(Widget("leadBox0"));
  ASSERT_NE(box, nullptr);
  // The opening bracket, the closing one and a plain letter are typed in turn; the Z shows that
  // the box still takes keys after refusing two.
  QTest::keyClicks(box, "[");
  EXPECT_EQ(box->text().toStdString(), "");
  QTest::keyClicks(box, "]");
  EXPECT_EQ(box->text().toStdString(), "");
  QTest::keyClicks(box, "Z");
  EXPECT_EQ(box->text().toStdString(), "Z");
  // A bracket set from elsewhere never reaches the record either.
  box->setText("[");
  Click("SavePuzzle");
  EXPECT_EQ(aws().PuzzleLeadLoader(5).find('['), std::string::npos);
  // Writes the record out, passes it through CorrrectJson and parses it again: the round trip that
  // a bracket in a lead must not spoil.
  auto reread = ParseKCItem(*CorrrectJson(SerializeKCItem(*aws().userSettings)));
  ASSERT_TRUE(reread) << "the record stays readable";
}

TEST_F(CaseScreensTest, LeadBoxesRefuseSpacesAndZeroWidthSpaces) {
  EnterCase(1);
  Click("ShowPuzzles");
  auto* box = qobject_cast<QLineEdit*>(Widget("leadBox0"));
  ASSERT_NE(box, nullptr);
  // A space and U+200B are the marks the stored lead uses for empty and filled boxes. As box
  // contents they would move every later letter to another box when the lead is read back.
  for (const QString& refused : {QStringLiteral(" "), QString(QChar(0x200B)), QStringLiteral("[")}) {
    box->setFocus();
    // The character is sent as the text of an unknown key, since U+200B has no key of its own. The
    // insert on the next line tries the other way in, and both must leave the box empty.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, refused, Qt::NoModifier);
    box->insert(refused);
    EXPECT_EQ(box->text(), QString()) << refused.toStdString();
  }
  QTest::keyClicks(box, "K");
  // Set from elsewhere, they still never shift the boxes in the record.
  qobject_cast<QLineEdit*>(Widget("leadBox2"))->setText(QStringLiteral(" ") + QChar(0x200B));
  qobject_cast<QLineEdit*>(Widget("leadBox3"))->setText(QStringLiteral("Y"));
  Click("SavePuzzle");
  Click("CloseBadEntryWindow");
  // Box 2 was set to a space and U+200B, yet it is stored as one plain space. The text reads K
  // with its mark, spaces for boxes 1 and 2, Y with its mark, and spaces for boxes 4 and 5, so Y
  // stays in box 3.
  EXPECT_EQ(aws().PuzzleLeadLoader(0), "K" + kZw + "  Y" + kZw + "  ");
  Click("NextPuzzle");
  Click("PreviousPuzzle");
  auto boxes = windows().InputBoxes(windows().FindKind("PuzzleLead"));
  ASSERT_EQ(boxes.size(), 6u);
  std::vector<std::string> shown;
  for (auto b : boxes) shown.push_back(windows().InputText(b));
  // Leaving the page and coming back fills the boxes from the record, which proves the stored text
  // splits into the same six places.
  EXPECT_EQ(shown, (std::vector<std::string>{"K", "", "", "Y", "", ""}));
}

TEST_F(CaseScreensTest, ALeadTypedIntoMoreBoxesKeepsThemWhenSavedWithFewer) {
  EnterCase(1);
  // Puzzle 1 has seven boxes in DE and six in EN; the lead came from DE.
  const std::string typedInDe = "K" + kZw + "A" + kZw + "T" + kZw + "Z" + kZw + "E" + kZw + " N" + kZw;
  // Seven entries: K, A, T, Z, E, an empty one and N. The six boxes of the English page show all
  // but the last.
  aws().SaveLeadText("1", typedInDe);
  Click("ShowPuzzles");
  Click("NextPuzzle");
  ASSERT_EQ(windows().InputBoxes(windows().FindKind("PuzzleLead")).size(), 6u);
  Type("leadBox0", "H");
  Click("SavePuzzle");
  // Only the first entry changes. The seventh has no box on this page, and a save made from the
  // visible boxes alone would have cut the N off.
  EXPECT_EQ(aws().PuzzleLeadLoader(1), "H" + kZw + "A" + kZw + "T" + kZw + "Z" + kZw + "E" + kZw + " N" + kZw);
}

// Runs the same check once for each language code given below, on top of the usual case helpers.
class LeadBoxCountTest : public CaseScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LeadBoxCountTest, EachPuzzleShowsTheBoxesItsDescriptionGivesTheLanguage) {
  QFile file(QStringLiteral(":/content/templates/manifest.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The wanted counts are read straight from the bundled description, so the page is compared with
  // the data and not with the app's own reading of it.
  const auto pages = nlohmann::json::parse(file.readAll().toStdString())["templates"]["puzzlePages"]["puzzles"];
  const std::string language = GetParam();
  EnterCase(1, language);
  std::set<int> seen;
  for (int mission = 1; mission <= 4; ++mission) {
    // EnterCase has already opened mission 1, so only the later ones need a change. CloseAll then
    // clears the intro before the puzzle page is opened.
    if (mission > 1) ui().ChangeMission(mission);
    ui().CloseAll();
    Click("ShowPuzzles");
    for (std::size_t i = 0; i < PuzzlesOfMission(mission).size(); ++i) {
      // The puzzle number comes from the game state, not from the loop counter, because each
      // mission starts at its own number: i is 0 for puzzle 5 in mission 2.
      int puzzle = gs().GetCurrentPuzzle();
      SCOPED_TRACE("puzzle " + std::to_string(puzzle));
      seen.insert(puzzle);
      auto wanted = pages[static_cast<std::size_t>(puzzle)]["lead"][language].get<std::size_t>();
      EXPECT_EQ(windows().InputBoxes(windows().FindKind("PuzzleLead")).size(), wanted);
      // The boxes shown stand centred under the caption, which is centred too.
      QWidget* area = Widget("leadArea");
      QWidget* caption = Widget("leadCaption");
      ASSERT_TRUE(area && caption);
      QRect row;
      for (auto* box : area->findChildren<QLineEdit*>()) {
        // Boxes the page hides are left out, or they would pull the middle aside. Both this row
        // and the caption are mapped to the same window, so their positions can be compared.
        if (box->isVisibleTo(area)) row |= QRect(box->mapTo(area->window(), QPoint(0, 0)), box->size());
      }
      const QRect under(caption->mapTo(area->window(), QPoint(0, 0)), caption->size());
      ASSERT_FALSE(row.isEmpty());
      EXPECT_TRUE(static_cast<QLabel*>(caption)->alignment() & Qt::AlignHCenter);
      // The two centres may lie up to 6 pixels apart; whole-pixel positions rarely allow an exact
      // match.
      EXPECT_NEAR(row.center().x(), under.center().x(), 6) << "lead boxes centred under the caption";
      Click("NextPuzzle");
    }
  }
  // A set, so a puzzle met in more than one mission counts once; its size equals the number of
  // described puzzles only if none was left out.
  EXPECT_EQ(seen.size(), pages.size()) << "every puzzle was shown";
}

// The last argument makes the language code the suffix of each test's name, so a failure says
// which language broke.
INSTANTIATE_TEST_SUITE_P(Languages, LeadBoxCountTest,
                         ::testing::Values("EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CaseScreensTest, ReportOfAMissionWithASolvedPuzzleThenTicksAndTheEnd) {
  EnterCase(1);
  // The whole code of CACHE, 2 3 1 2; the fifth place is the black digit, which this puzzle lacks.
  // Saved straight to the record, it makes the puzzle solved without going through the page.
  aws().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
  Click("FinalReportStage1");
  ASSERT_EQ(OpenKind("FinalReport").size(), 1u);
  // The parts of a summary are parted by one blank line, and three newlines close the text. Tags
  // in the puzzle's text must already be replaced by sprites.
  EXPECT_EQ(LabelText("summary"), Resource("EN/1/solvedPuzzle") + "\n\n" +
                                      lr().ReplaceTagBySprite(Resource("EN/1/cache")) + "\n\n\n");
  Screenshot("report_puzzles_en");

  Click("FinalReportStage2");
  EXPECT_EQ(LabelText("summary"), Resource("EN/1/FRS1"));
  EXPECT_EQ(LabelText("actionM1A"), lr().FindUIText("actionM1A"));
  Tick("M1A");
  Click("FinalReport");
  // Mission 1 wants two actions and only one is ticked, so the report is refused with a message
  // and the question stage stays open.
  EXPECT_EQ(LabelText("entryError"), lr().FindUIText("tickMore"));
  Click("CloseBadEntryWindow");
  EXPECT_EQ(Widget("tickLimit"), nullptr);
  Tick("M1C");
  // At two ticks the unticked boxes are disabled, while the ticked ones stay enabled so that a
  // choice can be taken back.
  EXPECT_FALSE(Enabled("M1B"));
  EXPECT_FALSE(Enabled("M1D"));
  EXPECT_TRUE(Enabled("M1A"));
  EXPECT_EQ(LabelText("tickLimit"), lr().FindUIText("tickLimit")) << "the refused toggles say why";
  Screenshot("question_stage_full_en");
  Tick("M1A");
  EXPECT_TRUE(Enabled("M1B")) << "unticking one enables every toggle again";
  EXPECT_EQ(Widget("tickLimit"), nullptr);
  Tick("M1A");
  Screenshot("question_stage_en");
  Click("FinalReport");
  // The pair is stored as one text in the order of the actions, not of the ticks: M1A was unticked
  // and ticked again after M1C, yet it comes first.
  EXPECT_EQ(aws().userSettings->Action1->SS, "{'M1A', 'M1C'}");
  EXPECT_EQ(LabelText("summary"), lr().FindUIText("summary") + "\n\n" + Resource("EN/1/M1A") + "\n\n" +
                                      Resource("EN/1/M1C") + "\n\n\n");
  Screenshot("report_actions_en");

  Click("ShowWinScreen");
  EXPECT_EQ(aws().userSettings->missionFinished->S, "1");
  EXPECT_EQ(LabelText("winTitle1"), lr().FindUIText("winTitle1"));
  ASSERT_NE(Widget("Button"), nullptr);
  Screenshot("win_screen_mission1_en");
  Click("NextMissionButton");
  EXPECT_EQ(gs().GetCurrentScenario(), 2);
  EXPECT_EQ(MissionList()->currentIndex(), 1);
  EXPECT_EQ(Intros(), 1);

  // Back on mission 1: finished, so the report opens for review.
  MissionList()->setCurrentIndex(0);
  Frames();
  Click("FinalReportStage1");
  // With a solved puzzle and a finished mission, stage one shows both halves at once. The solved
  // part comes first, then the actions under the summary heading.
  EXPECT_EQ(LabelText("summary"), Resource("EN/1/solvedPuzzle") + "\n\n" +
                                      lr().ReplaceTagBySprite(Resource("EN/1/cache")) + "\n\n" +
                                      lr().FindUIText("summary") + "\n\n" + Resource("EN/1/M1A") + "\n\n" +
                                      Resource("EN/1/M1C") + "\n\n\n")
      << "one blank line between the puzzles and the actions, which keep their heading";
  auto* bar = Widget("summaryScroll") ? qobject_cast<QScrollArea*>(Widget("summaryScroll"))->verticalScrollBar() : nullptr;
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->styleSheet().indexOf("handle:vertical"), -1) << "the paper's scroll bar, not the platform's";
  Screenshot("report_review_en");
}

// Each part of a report under its own heading: the solved puzzles under
// theirs, the actions under "what you did", whichever came first.
TEST_F(CaseScreensTest, ReportSummaryGivesEachPartItsHeading) {
  // Each row gives a state of the record and the parts its report must show, in order. The third
  // has actions but no solved puzzle, the fourth a solved puzzle but no finished mission, so each
  // half is also seen alone.
  const struct {
    const char* language;
    bool solved, finished;
    std::vector<std::string> parts;  // resources, or "=key" for a text of the table
  } cases[] = {
      {"EN", true, true, {"1/solvedPuzzle", "1/cache", "=summary", "1/M1A", "1/M1C"}},
      {"DE", true, true, {"1/solvedPuzzle", "1/cache", "=summary", "1/M1A", "1/M1C"}},
      {"RU", false, true, {"=summary", "1/M1A", "1/M1C"}},
      {"EN", true, false, {"1/solvedPuzzle", "1/cache"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.solved ? " solved" : "") + (c.finished ? " finished" : ""));
    EnterCase(1, c.language);
    if (c.solved) aws().SavePuzzleAWS("Puzzle1", {"2", "3", "1", "2", ""});
    if (c.finished) {
      // Ticks and the finished mission are written straight into the record, which leads to the
      // review without playing the question stage.
      aws().SaveTickedAWS("1", "M1A", "M1C");
      aws().userSettings->missionFinished = Map{"1"};
    }
    ui().CloseAll();
    Click("FinalReportStage1");
    std::string wanted;
    for (const std::string& part : c.parts) {
      // A part marked with = is looked up in the language table; the others are resource files.
      // For DE, 1/cache becomes DE/1/cache. The inner brackets are needed because two plain C
      // strings can't be added.
      std::string text = part[0] == '=' ? lr().FindUIText(part.substr(1))
                                        : lr().ReplaceTagBySprite(Resource(c.language + ("/" + part)));
      wanted += (wanted.empty() ? "" : "\n\n") + text;
    }
    EXPECT_EQ(LabelText("summary"), wanted + "\n\n\n");
    StopApp();
  }
}

TEST_F(CaseScreensTest, LastMissionTakesOneTickAndEndsWithoutANextMission) {
  EnterCase(4);
  // A mission's report opens once the mission before it is finished, so mission 4 needs a 3 in the
  // record.
  aws().userSettings->missionFinished = Map{"3"};
  Click("FinalReportStage1");  // nothing solved: the question stage at once
  ASSERT_NE(Widget("M4B"), nullptr);
  Click("FinalReport");
  // The last mission wants one action, so its messages have keys of their own, in the singular.
  EXPECT_EQ(LabelText("entryError"), lr().FindUIText("tick1More"));
  Click("CloseBadEntryWindow");
  EXPECT_EQ(LabelText("confirmAction"), lr().FindUIText("confirmAction")) << "one action, said in the singular";
  Tick("M4B");
  EXPECT_FALSE(Enabled("M4A"));
  EXPECT_EQ(LabelText("tick1Limit"), lr().FindUIText("tick1Limit"));
  Click("FinalReport");
  // The record still holds a pair; the place of the second action is an empty string.
  EXPECT_EQ(aws().userSettings->Action4->SS, "{'M4B', ''}");
  EXPECT_EQ(LabelText("summary"), lr().FindUIText("summary") + "\n\n" + Resource("EN/4/M4B") + "\n\n\n");
  // The label now bears the name exit but still shows the old key's text. SetupUITXT fills labels
  // by their names, so the wording changes only when it runs.
  EXPECT_EQ(LabelText("exit"), lr().FindUIText("nextCase")) << "renamed; the text follows at the next refill";
  lr().SetupUITXT();
  EXPECT_EQ(LabelText("exit"), lr().FindUIText("exit"));
  Click("ShowWinScreen");
  EXPECT_EQ(aws().userSettings->missionFinished->S, "4");
  // After mission 1 this button is there to lead on; after mission 4 there is nothing to go to.
  EXPECT_EQ(Widget("Button"), nullptr);
  Screenshot("win_screen_mission4_en");
}

TEST_F(CaseScreensTest, ALaterMissionsReportIsNotOpenYet) {
  EnterCase(3);
  Click("FinalReportStage1");
  EXPECT_EQ(LabelText("noFinalReport"), lr().FindUIText("noFinalReport"));
  // The one intro that EnterCase opened is still there beneath the notice.
  EXPECT_EQ(Intros(), 1) << "no window is closed";
}

TEST_F(CaseScreensTest, TheResetCaptionStaysInsideItsButtonsCornerMarks) {
  EnterCase(1);
  for (const char* ln : {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"}) {
    SCOPED_TRACE(ln);
    // The language changes within one running scene, so the caption has to fit again each time
    // without being built anew.
    lr().SetLanguage(ln);
    Frames();
    auto* caption = qobject_cast<QLabel*>(Widget("menuReset"));
    ASSERT_NE(caption, nullptr);
    QWidget* button = caption->parentWidget();
    // The marks sit 15 to 23 units in from each end of a 340-unit button.
    const double mark = 24.0 * button->width() / 340.0;
    EXPECT_GE(caption->x(), mark - 1);
    EXPECT_LE(caption->x() + caption->width(), button->width() - mark + 1);
    EXPECT_LE(caption->sizeHint().width(), caption->width()) << "the caption fits its box";
    if (std::string(ln) == "FR") Screenshot("reset_button_fr");
  }
}

TEST_F(CaseScreensTest, ResetAsksFirstThenStartsMissionOneAgain) {
  EnterCase(2);
  aws().SavePuzzleAWS("Puzzle5", {"3", "1", "3", "5", ""});
  Click("ResetCampaignQuestion");
  // Asking only raises a flag. Closing the question must lower it again, or a later confirm could
  // act on a question the player had already turned down.
  EXPECT_TRUE(gs().GetResetCampaignStatus());
  Click("CloseBadEntryWindow");
  EXPECT_FALSE(gs().GetResetCampaignStatus());
  // After turning the question down, the saved first digit of puzzle 5 is untouched; after the
  // confirm below the same place holds a fresh record's blank.
  EXPECT_EQ(aws().GetPuzzle(5)[0], "3");
  Click("ResetCampaignQuestion");
  Screenshot("reset_question_en");
  Click("ClickButton confirm");
  EXPECT_EQ(gs().GetCurrentScenario(), 1);
  EXPECT_EQ(gs().GetCurrentPuzzle(), 0);
  EXPECT_EQ(aws().GetPuzzle(5)[0], " ");
  // The reset gives fresh progress but keeps the player's id, so the record still belongs to the
  // same player.
  EXPECT_EQ(aws().userSettings->userID, "me");
  EXPECT_EQ(Intros(), 1);
  EXPECT_EQ(LabelText("introTitle1"), lr().FindUIText("introTitle1"));
  EXPECT_TRUE(OpenKind("BadEntry").empty());
  EXPECT_EQ(MissionList()->currentIndex(), 0) << "the list shows mission I, without a second intro";
}

TEST_F(CaseScreensTest, BackToTheStartScene) {
  EnterCase(1);
  Click("BackToOrvane");
  Frames();
  EXPECT_EQ(app().ActiveSceneIndex(), App::kStartScene);
}

// Each content window has a visible Close, and Escape does what it does.
TEST_F(CaseScreensTest, RecordingsAndSolutionsCloseByTheirButtonOrEscape) {
  EnterCase(1);
  for (const char* binding : {"ShowRecordings", "OpenSolutions"}) {
    SCOPED_TRACE(binding);
    bool inCaseFile = std::string(binding) == "OpenSolutions";
    // Solutions are reached through the case file's menu, and choosing an entry closes that menu,
    // so it has to be opened again before the second round.
    if (inCaseFile) Click("ShowCaseFileMenu");
    Click(binding);
    auto window = windows().FindKind(std::string(binding) == "ShowRecordings" ? "Recordings" : "Solution");
    ASSERT_NE(window, platform::kNoElement);
    Screenshot(std::string("close_button_") + binding);
    Click("CloseWindow");
    EXPECT_FALSE(windows().IsAlive(window));
    if (inCaseFile) Click("ShowCaseFileMenu");
    Click(binding);
    window = windows().FindKind(std::string(binding) == "ShowRecordings" ? "Recordings" : "Solution");
    // The canvas is embedded in a graphics scene, so the key goes to the canvas's own focus
    // widget. This also checks that opening the window left the focus where Escape is heard.
    QTest::keyClick(windows().CanvasWidget()->focusWidget(), Qt::Key_Escape);
    Frames();
    EXPECT_FALSE(windows().IsAlive(window));
  }
}

TEST_F(CaseScreensTest, EveryMenuEntryOpensItsWindow) {
  EnterCase(1);
  struct Case {
    const char* binding;
    const char* kind;
    bool inCaseFile;  // behind the case file's menu
  } cases[] = {
      {"ShowRecordings", "Recordings", false},
      {"OpenSolutions", "Solution", true},
      {"ShowInstructions puzzles", "Instructions", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binding);
    if (c.inCaseFile) Click("ShowCaseFileMenu");
    Click(c.binding);
    EXPECT_EQ(OpenKind(c.kind).size(), 1u);
    EXPECT_TRUE(OpenKind("CaseFileMenu").empty()) << "an entry closes the menu";
    ui().CloseAll();
    // Any Instructions window still open is destroyed one by one, so the next round starts without
    // it.
    for (auto window : OpenKind("Instructions")) windows().Destroy(window);
  }
  Click("ShowCaseFileMenu");
  Click("ShowErrataScreen");
  EXPECT_NE(Widget("errataTitle"), nullptr);
  EXPECT_EQ(DebugLog().find("comes with a later part of the app"), std::string::npos);
}

// The case file's menu opens over what is open; closing it leaves that as it was.
TEST_F(CaseScreensTest, TheCaseFileMenuOpensOverTheOpenWindow) {
  EnterCase(1, "DE");
  Click("ShowPuzzles");
  ASSERT_EQ(OpenKind("Puzzles").size(), 1u);
  Click("ShowCaseFileMenu");
  Click("ShowCaseFileMenu");
  EXPECT_EQ(OpenKind("CaseFileMenu").size(), 1u) << "never twice";
  EXPECT_EQ(LabelText("caseFileHeader"), app().languageResolver().FindUIText("caseFileHeader"));
  EXPECT_EQ(LabelText("menuSolutions"), app().languageResolver().FindUIText("menuSolutions"));
  Click("CloseCaseFileMenu");
  EXPECT_TRUE(OpenKind("CaseFileMenu").empty());
  EXPECT_EQ(OpenKind("Puzzles").size(), 1u);
  Click("ShowCaseFileMenu");
  Click("ShowIntro");
  EXPECT_TRUE(OpenKind("CaseFileMenu").empty());
  EXPECT_TRUE(OpenKind("Puzzles").empty()) << "the chosen entry takes the content area";
}

// The captions of the last row share it and wrap onto two lines.
TEST_F(CaseScreensTest, TheCaseMenuCaptionsHoldTheirTextInGermanAndRussian) {
  for (const char* language : {"DE", "RU"}) {
    SCOPED_TRACE(language);
    EnterCase(1, language);
    ui().CloseAll();
    Frames();
    for (const char* name : {"menuPuzzles", "menuReport", "menuRecordings", "menuReset", "menuCaseFile", "menuBack"}) {
      auto* caption = qobject_cast<QLabel*>(Widget(name));
      ASSERT_NE(caption, nullptr) << name;
      EXPECT_EQ(LabelText(name), app().languageResolver().FindUIText(name)) << name;
      // A wrapped caption grows downward when its words need more lines, so the height it needs at
      // its present width must not pass the height it has.
      EXPECT_LE(caption->heightForWidth(caption->width()), caption->height()) << name;
    }
    Screenshot(std::string("case_menu_") + language);
    Click("ShowCaseFileMenu");
    Screenshot(std::string("case_file_menu_") + language);
    TearDown();
    // Sets the fixture up again for the next language, which also leaves the TearDown that follows
    // the test body a running fixture to end.
    SetUp();
  }
}

TEST_F(CaseScreensTest, CyrillicAndGermanScreens) {
  for (const char* language : {"RU", "UA", "DE"}) {
    SCOPED_TRACE(language);
    EnterCase(2, language);
    Click("ShowPuzzles");
    EXPECT_EQ(LabelText("puzzlesHeader"), lr().FindUIText("puzzlesHeader"));
    Screenshot(std::string("puzzles_") + language);
    Click("FinalReportStage1");
    // Marking mission 1 finished is what opens mission 2's report, so the second press reaches the
    // question stage.
    aws().userSettings->missionFinished = Map{"1"};
    Click("FinalReportStage1");
    EXPECT_EQ(LabelText("summary"), ui().TextResource(std::string(language) + "/2/FRS1"));
    Screenshot(std::string("question_stage_") + language);
    Tick("M2B");
    Tick("M2D");
    Click("FinalReport");
    Screenshot(std::string("report_actions_") + language);
    Click("ShowWinScreen");
    EXPECT_EQ(LabelText("winTitle2"), lr().FindUIText("winTitle2"));
    Screenshot(std::string("win_screen_mission2_") + language);
    TearDown();
  }
}

// The height of the action lines in a question stage template: the
// Cyrillic ones are taller for the longer texts, which tells them apart.
int ActionLineHeight(const std::string& templateFile, int mission) {
  QFile file(QString::fromStdString(":/content/templates/" + templateFile));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromUtf8(file.readAll());
  const QString name = QStringLiteral("actionM%1A").arg(mission);
  // Takes the first height that follows the named widget in the form's text. The lazy match and
  // the dot that also matches line breaks are both needed, since the height stands some lines
  // below the name; a height of 60 there gives 60.
  QRegularExpression geometry(QStringLiteral("name=\"%1\">.*?<height>([0-9]+)</height>").arg(name),
                              QRegularExpression::DotMatchesEverythingOption);
  auto match = geometry.match(text);
  // The result is -1 when the widget isn't found, as it is when the file can't be opened. If both
  // templates failed this way, the caller's check that the two heights differ would stop the test.
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST_F(CaseScreensTest, RussianAndUkrainianGetTheirOwnQuestionStages) {
  QFile file(QStringLiteral(":/content/templates/manifest.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto templates = nlohmann::json::parse(file.readAll().toStdString())["templates"];
  struct Case {
    const char* language;
    const char* list;
  };
  for (const Case& c : {Case{"EN", "finalReportQuestionStagePrefabs"}, Case{"DE", "finalReportQuestionStagePrefabs"},
                        Case{"RU", "finalReportQuestionPrefabRU"}, Case{"UA", "finalReportQuestionPrefabUA"}}) {
    for (int mission = 1; mission <= 4; ++mission) {
      SCOPED_TRACE(std::string(c.language) + " mission " + std::to_string(mission));
      const auto index = static_cast<std::size_t>(mission - 1);
      const std::string wanted = templates[c.list][index];
      // The template to tell the wanted one from: the Russian form for languages on the shared
      // list, the shared form for RU and UA.
      const std::string other = templates[std::string(c.list) == "finalReportQuestionStagePrefabs"
                                              ? "finalReportQuestionPrefabRU"
                                              : "finalReportQuestionStagePrefabs"][index];
      ASSERT_NE(ActionLineHeight(wanted, mission), ActionLineHeight(other, mission)) << "the two cannot be told apart";
      EnterCase(mission, c.language);
      if (mission > 1) aws().userSettings->missionFinished = Map{std::to_string(mission - 1)};
      Click("FinalReportStage1");  // nothing solved: the question stage at once
      QWidget* line = Widget("actionM" + std::to_string(mission) + "A");
      ASSERT_NE(line, nullptr);
      // The height of the line on screen shows which form was loaded, as the texts alone would be
      // the same in either.
      EXPECT_EQ(line->geometry().height(), ActionLineHeight(wanted, mission)) << "not " << wanted;
      EXPECT_EQ(LabelText("summary"), ui().TextResource(std::string(c.language) + "/" + std::to_string(mission) + "/FRS1"));
      TearDown();
    }
  }
}

TEST_F(CaseScreensTest, ASaveStuckForAMinuteIsShownUntilItLands) {
  EnterCase(1);  // the service's address answers nothing: saves keep failing
  QWidget* notice = Widget("saveRetrying");
  EXPECT_EQ(notice, nullptr) << "hidden while nothing waits";
  Click("ShowPuzzles");
  Click("SavePuzzle");
  Click("CloseBadEntryWindow");
  // A save must be waiting here, or the notice would stay away for the wrong reason.
  ASSERT_FALSE(app().accountService().SavesIdle());
  // The elapsed time is handed to the frame, so no real waiting is needed: 30 here and 31 below
  // make 61, just past the minute.
  app().Frame(30, {});
  Frames();
  EXPECT_EQ(Widget("saveRetrying"), nullptr) << "half a minute is no news";
  app().Frame(31, {});
  Frames();
  ASSERT_NE(Widget("saveRetrying"), nullptr);
  EXPECT_EQ(LabelText("saveRetrying"), lr().FindUIText("saveRetrying"));
  EXPECT_EQ(OpenKind("Puzzles").size(), 1u) << "nothing is closed or blocked";
  Screenshot("save_retrying_en");
}

TEST_F(CaseScreensTest, TheReportIsSavedAsAPdfWithoutOverwritingAnEarlierOne) {
  EnterCase(2);
  aws().userSettings->missionFinished = Map{"2"};
  aws().SaveTickedAWS("2", "M2A", "M2D");
  Click("FinalReportStage1");  // finished: the review
  Click("SaveReportPdf");
  QString folder = QDir(dataFolder_.path()).filePath("Documents");
  QString first = QDir(folder).filePath("kerrow_report_mission2.pdf");
  ASSERT_TRUE(QFileInfo::exists(first));
  QFile pdf(first);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
  EXPECT_GT(QFileInfo(first).size(), 1000);
  // QFile::copy doesn't overwrite, so the copy of an earlier run has to go first.
  QFile::remove(KERROW_SCREENS_DIR "/report_mission2.pdf");
  QFile::copy(first, KERROW_SCREENS_DIR "/report_mission2.pdf");  // to look at
  std::string said = lr().FindUIText("reportSaved");
  // Puts the real path in place of the six characters of [path]. If the text lacked that mark,
  // replace would throw and the test would fail here.
  said.replace(said.find("[path]"), 6, first.toStdString());
  EXPECT_EQ(LabelText("entryError"), said);
  Screenshot("report_saved_en");
  Click("CloseBadEntryWindow");
  Click("SaveReportPdf");
  // The second save keeps the first file and adds a number to its own name.
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("kerrow_report_mission2 (2).pdf")));
}

// The case file holds the solved puzzles and the actions with their texts
// under a letterhead; its pages are written to build/screens/ as pictures.
class CaseFileTest : public CaseScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CaseFileTest, SolvedPuzzlesAndActionsUnderALetterhead) {
  const std::string language = GetParam();
  std::string lower = language;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EnterCase(2, language);
  aws().userSettings->missionFinished = Map{"2"};
  aws().SavePuzzleAWS("Puzzle5", {"3", "1", "3", "5", ""});  // TORVINA solved
  // One digit of four makes this puzzle begun but not solved, so the file's solved section must
  // hold TORVINA alone.
  aws().SavePuzzleAWS("Puzzle6", {"4", "", "", "", ""});     // ZELTOV only begun
  aws().SaveTickedAWS("2", "M2A", "M2D");
  platform::CaseFile file = ui().CaseFileOf(2);
  EXPECT_EQ(file.title, lr().FindUIText("caseFileTitle"));
  EXPECT_EQ(file.mission, lr().FindUIText("missionOption2"));
  ASSERT_EQ(file.sections.size(), 2u);
  EXPECT_EQ(file.sections[0].heading, lr().FindUIText("caseFileSolved"));
  EXPECT_EQ(file.sections[0].text, Resource(language + "/2/solvedPuzzle") + "\n\n" +
                                       lr().ReplaceTagBySprite(Resource(language + "/2/TORVINA")));
  EXPECT_EQ(file.sections[1].heading, lr().FindUIText("caseFileActions"));
  EXPECT_EQ(file.sections[1].text, lr().ReplaceTagBySprite(Resource(language + "/2/M2A")) + "\n\n" +
                                       lr().ReplaceTagBySprite(Resource(language + "/2/M2D")));
  auto pages = QtDocuments::Pages(file, 100);
  ASSERT_FALSE(pages.empty());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A4 is 210 mm or 8.27 inches wide, which makes 827 pixels at 100 dpi; the 2 allows for
    // rounding.
    EXPECT_NEAR(pages[i].width(), 827, 2) << "A4 at 100 dpi";
    QString path = QStringLiteral(KERROW_SCREENS_DIR "/case_file_%1_page%2.png").arg(QString::fromStdString(lower)).arg(i + 1);
    EXPECT_TRUE(pages[i].save(path)) << path.toStdString();
  }
  Click("FinalReportStage1");
  Click("SaveReportPdf");
  EXPECT_TRUE(QFileInfo::exists(QDir(dataFolder_.path()).filePath("Documents/kerrow_report_mission2.pdf")));
}

INSTANTIATE_TEST_SUITE_P(Languages, CaseFileTest, ::testing::Values("EN", "DE", "RU"));

TEST_F(CaseScreensTest, NoCaseSceneWithoutARecord) {
  SeedText("ln", "EN");
  SeedText("uid", "someone");
  OverrideSettings({{"accountServiceBaseAddress", "http://127.0.0.1:9"}});
  StartApp();
  // The requests made at the start must have ended, failed, before the record is checked;
  // otherwise it could be missing only because an answer was still on its way.
  ASSERT_TRUE(WaitUntil([&] { return app().PendingRequests() == 0; }));
  ASSERT_FALSE(aws().userSettings) << "the service is down: no record";
  ui().CloseAll();
  Click("StartGame");
  // Without a record the button tries to load it again instead of changing the scene. When that
  // fails too, the loader closes and a message explains why the player stays on the start scene.
  EXPECT_EQ(OpenKind("CircleLoader").size(), 1u) << "loading again";
  ASSERT_TRUE(WaitUntil([&] { return app().PendingRequests() == 0; }));
  Frames(2);
  EXPECT_EQ(app().ActiveSceneIndex(), App::kStartScene);
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  EXPECT_EQ(LabelText("entryError"), lr().FindUIText("serviceUnreachable"));
}

// A partial and a whole right code say different things; the page of a
// solved puzzle carries the stamp and names the report that counts it.
class PuzzleFeedbackTest : public CaseScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PuzzleFeedbackTest, PartialThenSolvedThenStamped) {
  const std::string language = GetParam();
  std::string lower = language;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EnterCase(1, language);
  Click("ShowPuzzles");
  Click("NextPuzzle");  // puzzle 1, CACHE: 2 3 1 2
  EXPECT_FALSE(Widget("puzzleSolvedStamp")) << "not solved yet";
  std::string counts = LabelText("puzzleCountsIn");
  // The bytes are a no-break space in UTF-8, followed by the numeral of the mission whose report
  // counts this puzzle.
  EXPECT_NE(counts.find("\xC2\xA0I"), std::string::npos) << counts;
  const SaveNoticeTexts texts{lr().FindUIText("puzzleSaved"), lr().FindUIText("puzzleSolved"),
                              lr().FindUIText("puzzleDigitsEmpty")};
  for (int i = 0; i < 3; ++i) Click("PuzzleArrowUp green");
  Click("SavePuzzle");
  EXPECT_EQ(LabelText("entryError"), SavedPuzzleNotice(ui().Answers()[1], {"2", "", "", "", ""}, texts));
  // Guards the check above: it would mean little if the partial and the solved notice were the
  // same text.
  EXPECT_NE(LabelText("entryError"), SavedPuzzleNotice(ui().Answers()[1], {"2", "3", "1", "2", ""}, texts));
  Screenshot("puzzle_partial_save_" + lower);
  Click("CloseBadEntryWindow");
  EXPECT_FALSE(Widget("puzzleSolvedStamp"));

  // Counted from the blank, which a first press turns into 0: four presses give yellow 3, two give
  // blue 1 and three give red 2. With green's 2 already saved, the code is 2 3 1 2.
  for (int i = 0; i < 4; ++i) Click("PuzzleArrowUp yellow");
  for (int i = 0; i < 2; ++i) Click("PuzzleArrowUp blue");
  for (int i = 0; i < 3; ++i) Click("PuzzleArrowUp red");
  Click("SavePuzzle");
  EXPECT_EQ(LabelText("entryError"), SavedPuzzleNotice(ui().Answers()[1], {"2", "3", "1", "2", ""}, texts));
  Screenshot("puzzle_solved_save_" + lower);
  // The stamp is looked for while the notice is still open, so the page has to be updated by the
  // save itself and not by the next visit.
  ASSERT_NE(Widget("puzzleSolvedStamp"), nullptr) << "stamped as soon as it is solved";
  Click("CloseBadEntryWindow");
  EXPECT_EQ(LabelText("puzzleSolvedStamp"), lr().FindUIText("puzzleSolvedStamp"));
  Screenshot("puzzle_solved_page_" + lower);

  // Another page is not stamped; coming back shows the stamp again.
  Click("NextPuzzle");
  EXPECT_FALSE(Widget("puzzleSolvedStamp"));
  Click("PreviousPuzzle");
  EXPECT_NE(Widget("puzzleSolvedStamp"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, PuzzleFeedbackTest, ::testing::Values("EN", "DE", "RU"));

TEST_F(CaseScreensTest, APuzzleOfTheWholeCampaignNamesItsLastMission) {
  EnterCase(1);
  Click("ShowPuzzles");
  Click("PreviousPuzzle");  // puzzle 4, MUSKETEER, reached from mission I
  EXPECT_EQ(gs().GetCurrentPuzzle(), 4);
  std::string counts = LabelText("puzzleCountsIn");
  // The numeral is IV although the page was reached from mission I, so it follows the puzzle and
  // not the mission being played.
  EXPECT_NE(counts.find("\xC2\xA0IV"), std::string::npos) << counts;
}

TEST_F(CaseScreensTest, TheReportsNumeralWrapsWithItsWord) {
  EnterCase(1, "FR");
  Click("ShowPuzzles");
  Click("NextPuzzle");
  std::string counts = LabelText("puzzleCountsIn");
  const std::string tail = "\xC2\xA0I";
  ASSERT_GE(counts.size(), tail.size());
  // Compares only the last three bytes, two for the no-break space and one for I. The space keeps
  // the numeral on the same line as the word before it.
  EXPECT_EQ(counts.substr(counts.size() - tail.size()), tail) << counts;
  Screenshot("puzzle_page_fr");
}

// Typing on the puzzle page: the keys go where the player looks.
class PuzzleTypingTest : public CaseScreensTest {
 protected:
  // The focus inside the canvas, which may be null when no widget has taken it; Key and Keys check
  // for that first.
  QWidget* Focused() { return windows().CanvasWidget()->focusWidget(); }
  std::string FocusedName() { return Focused() ? Focused()->objectName().toStdString() : "<none>"; }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(Focused(), nullptr);
    QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
    Frames();
  }
  // The focus is looked up again for every character, since a box passes it on once it is filled.
  // Holding on to the first widget would send the whole word to one box.
  void Keys(const std::string& text) {
    for (char c : text) {
      ASSERT_NE(Focused(), nullptr);
      QTest::keyClick(Focused(), c);
      Frames();
    }
  }
  // Shows all boxes as one string, with _ for an empty one, so that a letter in the wrong box is
  // seen at once: K and Y with a gap between read K_Y___.
  std::string Boxes() {
    std::string out;
    for (auto box : windows().InputBoxes(windows().FindKind("PuzzleLead"))) {
      std::string text = windows().InputText(box);
      out += text.empty() ? "_" : text;
    }
    return out;
  }
  void OpenPage() {
    EnterCase(1);
    Click("ShowPuzzles");
    Click("NextPuzzle");  // CACHE: 2 3 1 2, six boxes
  }
};

TEST_F(PuzzleTypingTest, LeadBoxesAdvanceGoBackMoveAndTakeAPaste) {
  OpenPage();
  Widget("leadBox0")->setFocus();
  Keys("holm");
  EXPECT_EQ(Boxes(), "holm__");
  // Four letters fill boxes 0 to 3, and the focus has moved on to the empty one after them.
  EXPECT_EQ(FocusedName(), "leadBox4");
  Key(Qt::Key_Backspace);  // an empty box: back one and clear it
  EXPECT_EQ(Boxes(), "hol___");
  EXPECT_EQ(FocusedName(), "leadBox3");
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(FocusedName(), "leadBox1");
  Keys("a");  // a full box takes the new character
  EXPECT_EQ(Boxes(), "hal___");
  EXPECT_EQ(FocusedName(), "leadBox2");
  Key(Qt::Key_Backspace);  // a full box: cleared, the focus stays
  EXPECT_EQ(Boxes(), "ha____");
  EXPECT_EQ(FocusedName(), "leadBox2");
  Key(Qt::Key_Right);
  EXPECT_EQ(FocusedName(), "leadBox3");
  Keys("[");  // refused, and the focus stays
  EXPECT_EQ(Boxes(), "ha____");
  EXPECT_EQ(FocusedName(), "leadBox3");

  QGuiApplication::clipboard()->setText("Harbour");
  Widget("leadBox0")->setFocus();
  Key(Qt::Key_V, Qt::ControlModifier);
  // Seven letters meet six boxes: the last r is dropped, and the focus ends in the last box rather
  // than past it.
  EXPECT_EQ(Boxes(), "Harbou") << "as much as the boxes hold";
  EXPECT_EQ(FocusedName(), "leadBox5");
  Key(Qt::Key_Return);
  EXPECT_EQ(OpenKind("BadEntry").size(), 1u) << "Return in a box saves";
  // The first five bytes of the stored lead: H, the three bytes of its mark, then a. The pasted
  // letters are stored just as typed ones are.
  EXPECT_EQ(aws().PuzzleLeadLoader(1).substr(0, 5), "H" + kZw + "a");
}

TEST_F(PuzzleTypingTest, DigitBoxesTakeDigitsAndStepWithUpAndDown) {
  OpenPage();
  Widget("greenPuzzleTXT")->setFocus();
  Keys("2");
  EXPECT_EQ(LabelText("greenPuzzleTXT"), "2");
  EXPECT_EQ(FocusedName(), "yellowPuzzleTXT") << "on to the next digit";
  Keys("x");
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), " ") << "no digit, no change";
  Key(Qt::Key_Up);
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "0");
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  // Down from 0 goes to the blank first and then to 9, the same ring the arrow buttons follow.
  EXPECT_EQ(LabelText("yellowPuzzleTXT"), "9");
  Keys("3");
  // The 3 before this moved the focus from yellow to blue, so the 1 lands in blue and the 7 in
  // red, where the focus stays.
  Keys("1");
  Keys("7");
  EXPECT_EQ(FocusedName(), "redPuzzleTXT") << "the last box keeps the focus";
  Key(Qt::Key_Backspace);
  EXPECT_EQ(LabelText("redPuzzleTXT"), "");
  Keys("2");
  Key(Qt::Key_Return);
  // The numeral's place is first tied to the word before it, then filled with I, so the expected
  // sentence has the same no-break space as the one shown.
  EXPECT_NE(LabelText("entryError").find(FillPlaceholders(KeepWithWordBefore(lr().FindUIText("puzzleSolved"), "{0}"), {"I"})), std::string::npos);
  EXPECT_TRUE(ui().CheckPuzzleComplete(1)) << "Return on a digit box saves";
}

TEST_F(PuzzleTypingTest, TabReachesSaveAndEscapeClosesTheTopmostWindowThenTheFocusComesBack) {
  OpenPage();
  Widget("leadBox5")->setFocus();
  Key(Qt::Key_Tab);
  std::vector<std::string> after;
  // The name is noted before each Tab, so after four rounds the focus stands one past
  // nextPuzzleButton. Three steps back therefore pass next and close and reach savePuzzleButton.
  for (int i = 0; i < 4; ++i) {
    after.push_back(FocusedName());
    Key(Qt::Key_Tab);
  }
  EXPECT_EQ(after, (std::vector<std::string>{"previousPuzzleButton", "savePuzzleButton", "closePuzzlesButton",
                                             "nextPuzzleButton"}));
  Key(Qt::Key_Backtab);
  Key(Qt::Key_Backtab);
  Key(Qt::Key_Backtab);
  EXPECT_EQ(FocusedName(), "savePuzzleButton");

  Widget("leadBox2")->setFocus();
  Keys("z");
  Key(Qt::Key_Return);
  ASSERT_EQ(OpenKind("BadEntry").size(), 1u);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(OpenKind("BadEntry").empty()) << "the message goes first";
  EXPECT_EQ(OpenKind("Puzzles").size(), 1u);
  // Typing z in box 2 had already moved the focus to box 3, so that is where it returns when the
  // message closes.
  EXPECT_EQ(FocusedName(), "leadBox3") << "back where the typing was";
  Key(Qt::Key_Escape);
  EXPECT_TRUE(OpenKind("Puzzles").empty()) << "then the window beneath, as its Close button does";
}

// The closed mission list shows its whole text, on two lines if it must,
// for every mission in every language.
TEST_F(CaseScreensTest, TheClosedMissionListShowsItsWholeTextInEveryLanguage) {
  for (const char* language : {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"}) {
    SCOPED_TRACE(language);
    EnterCase(1, language);
    QComboBox* list = MissionList();
    ASSERT_NE(list, nullptr);
    QWidget* face = nullptr;
    for (auto* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The face is recognised by its traits: a visible direct child that lets mouse presses
      // through to the list beneath it.
      if (child->testAttribute(Qt::WA_TransparentForMouseEvents) && child->isVisible()) face = child;
    }
    ASSERT_NE(face, nullptr) << "the face that draws the closed text";
    for (int mission = 1; mission <= 4; ++mission) {
      QString text = QString::fromStdString(lr().FindUIText("missionOption" + std::to_string(mission)));
      // Measures the text wrapped at the face's own width and in its own font. A result that
      // reaches outside the face means that part of the text would be cut off.
      QRect needed = QFontMetrics(face->font()).boundingRect(face->rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
      EXPECT_TRUE(face->rect().contains(needed)) << text.toStdString() << ": " << needed.width() << "x" << needed.height()
                                                  << " in " << face->width() << "x" << face->height();
    }
    if (std::string(language) == "DE" || std::string(language) == "RU") {
      Screenshot(std::string("mission_list_closed_") + language);
    }
    TearDown();
    SetUp();
  }
}

// The page heads each puzzle with its name as the language writes it:
// Cyrillic in RU and UA, the common words translated, the names kept.
TEST_F(CaseScreensTest, PuzzleNamesAreWrittenInTheLanguage) {
  const struct {
    const char* language;
    int previous;  // presses of the left arrow from puzzle 0
    const char* name;
  } cases[] = {{"RU", 0, "ГЕРТ ВАЛДЕН"}, {"UA", 3, "ОДІССЕЙ"}, {"DE", 4, "VERSTECK"}, {"EN", 1, "MUSKETEER"},
               {"FR", 2, "BALANCE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EnterCase(1, c.language);
    Click("ShowPuzzles");
    // Each press goes one puzzle back in the ring of 0 to 4, so the 4 presses for DE pass 4, 3 and
    // 2 and stop at puzzle 1, while the 1 press for EN stops at puzzle 4.
    for (int i = 0; i < c.previous; ++i) Click("PreviousPuzzle");
    EXPECT_EQ(LabelText("Label"), c.name);
    if (std::string(c.language) == "RU") Screenshot("puzzle_name_ru");
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace kerrow::qt
