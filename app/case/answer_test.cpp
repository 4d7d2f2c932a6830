/*
 * Checks the puzzle rules mostly through tables of input and expected result, with a trace naming
 * the failing row in many loops. The tests go from the key and its digit and ring steps through
 * code checking and the notice text to the stored lead, the ticks and placeholder filling. Lead
 * tests work in both directions, since a saved text has to split into the boxes it came from. Each
 * test builds its own data, so their order does not matter.
 */
#include "case/answer.h"
#include "platform/logs.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kerrow {
namespace {

// The mark a lead box shows after its text, added by hand to the box texts below.
const std::string kZw = "\xE2\x80\x8B";

// ODYSSEUS serves as the sample because its blue 2 and red 4 differ, so swapped constructor
// arguments would show.
TEST(AnswerKeyTest, ConstructorTakesBlueBeforeRedAndRowsFollowTheirNumbers) {
  auto key = AnswerKey();
  // An assertion that ends the test, since the loop below indexes eleven rows.
  ASSERT_EQ(key.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(key[static_cast<std::size_t>(i)].id, i);
  const Answer& odysseus = key[2];
  EXPECT_EQ(odysseus.blue, "2");
  EXPECT_EQ(odysseus.red, "4");
  EXPECT_EQ(odysseus.black, "1");
  EXPECT_EQ(key[8].name, "BROWN JACKET");
  // Asked both ways round, the answer is 1, so CompareTo gives no usable sort order.
  EXPECT_EQ(key[0].CompareTo(key[1]), 1);
  EXPECT_EQ(key[1].CompareTo(key[0]), 1);
}

TEST(DigitArrowTest, BlankIsPartOfBothCycles) {
  // Columns are the text, the result of one step up and of one step down. Both blank forms step
  // alike, and "x" stays.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {" ", "0", "9"}, {"", "0", "9"}, {"9", "", "8"}, {"0", "1", ""}, {"4", "5", "3"}, {"x", "x", "x"},
  };
  for (const auto& [text, up, down] : cases) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_EQ(StepDigit(text, true), up);
    EXPECT_EQ(StepDigit(text, false), down);
  }
  std::string digit;
  for (int i = 0; i < 11; ++i) digit = StepDigit(digit, true);
  // From blank, the first step gives 0, the tenth 9 and the eleventh blank again.
  EXPECT_EQ(digit, "") << "eleven steps go round once";
}

// Puzzles 2, 3 and 4 lie on several rings with different neighbours: after 3 comes 4 in missions 1
// and 2, but 8 in mission 3.
TEST(PuzzleRingTest, NextAndPreviousWalkEachRingBothWays) {
  const std::pair<int, std::vector<int>> rings[] = {
      {1, {0, 1, 2, 3, 4}}, {2, {5, 6, 2, 3, 4}}, {3, {7, 3, 8}}, {4, {9, 10, 4}}};
  for (const auto& [mission, ring] : rings) {
    SCOPED_TRACE(mission);
    for (std::size_t i = 0; i < ring.size(); ++i) {
      // The remainder closes the ring, so the last puzzle is followed by the first.
      int next = ring[(i + 1) % ring.size()];
      EXPECT_EQ(NextPuzzleOf(mission, ring[i]), next);
      // Going back from the neighbour must lead to the start, which ties the two functions
      // together.
      EXPECT_EQ(PreviousPuzzleOf(mission, next), ring[i]);
    }
  }
  EXPECT_EQ(NextPuzzleOf(3, 5), 5) << "off the ring of mission 3: stays";
  EXPECT_EQ(PreviousPuzzleOf(3, 5), 5);
  // Missions 5 and 0 have no ring, so the puzzle comes back unchanged.
  EXPECT_EQ(NextPuzzleOf(5, 2), 2);
  EXPECT_EQ(PreviousPuzzleOf(0, 2), 2);
}

TEST(ValidationTest, OnlyFilledDigitsThatDifferCount) {
  auto key = AnswerKey();
  using Entry = std::array<std::string, 5>;
  // Columns are the puzzle, the digits as green, yellow, blue, red, black, and the wrong count. A
  // blank is not wrong even where the key has a digit, so a partial code can pass.
  const std::tuple<int, Entry, int> cases[] = {
      {0, {"", "", "", "", ""}, 0},         // blank
      {0, {" ", " ", " ", " ", " "}, 0},    // blank as the record holds it
      {0, {"1", "", "", "", ""}, 0},        // partial, right
      {0, {"1", "2", "4", "1", ""}, 0},     // whole, right
      {0, {"1", "2", "4", "2", ""}, 1},     // one wrong (red)
      {0, {"1", "2", "4", "1", "0"}, 1},    // a black where the puzzle has none
      {2, {"5", "7", "2", "4", ""}, 0},     // four-digit entry of a five-digit puzzle: passes
      {2, {"5", "7", "2", "4", "9"}, 1},    // wrong black
      {3, {"0", "0", "0", "0", "0"}, 5},
  };
  for (const auto& [puzzle, entry, wrong] : cases) {
    SCOPED_TRACE(puzzle);
    EXPECT_EQ(WrongDigits(key[static_cast<std::size_t>(puzzle)], entry), wrong);
  }
}

// Covers the whole text: icons in key order, a dash for each blank, then the line for a solved or
// a partial code.
TEST(SaveNoticeTest, TellsASolvedCodeFromAPartialOneInThePuzzlesColours) {
  auto key = AnswerKey();
  using Entry = std::array<std::string, 5>;
  const SaveNoticeTexts texts{"saved {0}", "solved in {0}", "{0} of {1} empty, counts in {2}"};
  // Pieces of the expected text: one icon per colour, the dash for a blank and the no-break space.
  // In the second row two blanks, one "" and one " ", give two dashes and "2 of 4".
  const std::string g = "<sprite=\"iconGreen\" index=0>", y = "<sprite=\"iconYellow\" index=0>",
                    b = "<sprite=\"iconBlue\" index=0>", r = "<sprite=\"iconRed\" index=0>",
                    k = "<sprite=\"iconBlack\" index=0>", dash = "\xE2\x80\x93", nb = "\xC2\xA0";
  const std::tuple<int, Entry, std::string> cases[] = {
      // Four colours: no black in the code, whatever the black label held.
      {1, {"2", "3", "1", "2", ""}, "saved " + g + "2  " + y + "3  " + b + "1  " + r + "2\nsolved in" + nb + "I"},
      {1, {"2", "3", "", " ", ""}, "saved " + g + "2  " + y + "3  " + b + dash + "  " + r + dash +
                                       "\n2 of 4 empty, counts in" + nb + "I"},
      {0, {"", "", "", "", ""}, "saved " + g + dash + "  " + y + dash + "  " + b + dash + "  " + r + dash +
                                    "\n4 of 4 empty, counts in" + nb + "I"},
      // Five colours; a puzzle that runs through the campaign counts in its last mission.
      {4, {"6", "4", "8", "2", "3"}, "saved " + g + "6  " + y + "4  " + b + "8  " + r + "2  " + k + "3\nsolved in" + nb + "IV"},
      {2, {"5", "7", "2", "4", ""}, "saved " + g + "5  " + y + "7  " + b + "2  " + r + "4  " + k + dash +
                                        "\n1 of 5 empty, counts in" + nb + "II"},
      {8, {"4", "", "", "", ""}, "saved " + g + "4  " + y + dash + "  " + b + dash + "  " + r + dash +
                                     "\n3 of 4 empty, counts in" + nb + "III"},
  };
  for (const auto& [puzzle, entry, notice] : cases) {
    SCOPED_TRACE(puzzle);
    EXPECT_EQ(SavedPuzzleNotice(key[static_cast<std::size_t>(puzzle)], entry, texts), notice);
  }
}

TEST(SaveNoticeTest, EveryPuzzleCountsInExactlyOneMissionsReport) {
  // Indexed by puzzle number. Puzzles 2, 3 and 4 are on the ring of mission 1 but are reported in
  // missions 2, 3 and 4.
  const int expected[] = {1, 1, 2, 3, 4, 2, 2, 3, 3, 4, 4};
  for (int puzzle = 0; puzzle < 11; ++puzzle) EXPECT_EQ(ReportMissionOfPuzzle(puzzle), expected[puzzle]) << puzzle;
  // One past the last puzzle, so no list holds it.
  EXPECT_EQ(ReportMissionOfPuzzle(11), 0);
  EXPECT_EQ(MissionNumeral(3), "III");
  EXPECT_EQ(MissionNumeral(0), "");
}

TEST(SaveNoticeTest, AMissionsNumeralStaysWithTheWordBeforeIt) {
  const std::string nb = "\xC2\xA0";
  // With two spaces before the mark only the nearer one changes; with none, nothing is inserted.
  const std::tuple<std::string, std::string> cases[] = {
      {"Compte dans le rapport de l'enquete {0}", "Compte dans le rapport de l'enquete" + nb + "{0}"},
      {"{0} of {1}, mission {0}.", "{0} of {1}, mission" + nb + "{0}."},  // the one at the start has no word before it
      {"mission{0}", "mission{0}"},
      {"mission  {0}", "mission " + nb + "{0}"},
      {"no mark", "no mark"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(KeepWithWordBefore(text, "{0}"), kept) << text;
}

// Stricter than the check of entered digits: here a blank where the key has a digit counts as a
// difference.
TEST(SolvedTest, StoredDigitsMustMatchExactly) {
  auto key = AnswerKey();
  using Stored = std::vector<std::string>;
  // The second row fails on black alone, because the stored " " is not the key's "". The third
  // passes WrongDigits but is not solved.
  const std::tuple<int, Stored, bool> cases[] = {
      {0, {"1", "2", "4", "1", ""}, true},
      {0, {"1", "2", "4", "1", " "}, false},  // black never saved through the window
      {2, {"5", "7", "2", "4", ""}, false},   // its black is 1
      {2, {"5", "7", "2", "4", "1"}, true},
      {1, {"2", "", "", "", ""}, false},      // partial
      {1, {" ", " ", " ", " ", " "}, false},  // fresh
  };
  for (const auto& [puzzle, stored, solved] : cases) {
    SCOPED_TRACE(puzzle);
    EXPECT_EQ(DifferingDigits(key[static_cast<std::size_t>(puzzle)], stored) == 0, solved);
  }
}

TEST(LeadTextTest, BoxesRoundTripThroughTheStoredText) {
  // Box display texts: character + U+200B, or U+200B alone for an empty box.
  EXPECT_EQ(LeadTextFromBoxes({"A" + kZw, kZw, "B" + kZw}), "A" + kZw + " B" + kZw);
  // The space is read as the empty middle box, so B stays in the third place.
  EXPECT_EQ(BoxTextsOfLead("A" + kZw + " B" + kZw), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(LeadTextFromBoxes({kZw, kZw}), "  ");
  // Two bytes are enough to be read, and each space is one box.
  EXPECT_EQ(BoxTextsOfLead("  "), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(BoxTextsOfLead(" ").empty()) << "shorter than two: the boxes keep the template's text";
  EXPECT_TRUE(BoxTextsOfLead("").empty());
  // Letters beyond ASCII are one box each.
  EXPECT_EQ(BoxTextsOfLead("Ж" + kZw + "ß" + kZw), (std::vector<std::string>{"Ж", "ß"}));
  EXPECT_EQ(LeadTextFromBoxes({"Ж" + kZw}), "Ж" + kZw);
}

TEST(LeadTextTest, BracketsNeverReachTheRecord) {
  // A box holding only a bracket becomes an empty one rather than vanishing, so A stays in the
  // second box.
  EXPECT_EQ(LeadTextFromBoxes({"[" + kZw, "A" + kZw, "]" + kZw}), " A" + kZw + " ");
}

// A stray space or U+200B inside a box would be read back as a box or end mark of its own and push
// the later letters along.
TEST(LeadTextTest, ABoxOfSpacesOrZeroWidthSpacesIsEmptyAndTheLeadReadsBackWhole) {
  // Each box as a lead box shows it (its text and the U+200B after it).
  const std::vector<std::vector<std::string>> cases{
      {" " + kZw, "A" + kZw, "B" + kZw},
      {"A" + kZw, "  " + kZw, "B" + kZw},
      {kZw + kZw, "A" + kZw, "B" + kZw},
      {"A " + kZw, kZw, "B" + kZw},
      {"A" + kZw + kZw, " " + kZw + kZw, "B" + kZw},
  };
  const std::vector<std::vector<std::string>> expected{
      {"", "A", "B"}, {"A", "", "B"}, {"", "A", "B"}, {"A", "", "B"}, {"A", "", "B"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // In the fourth case "A " loses its space; if it were kept, the lead would read back as four
    // boxes instead of three.
    std::string lead = LeadTextFromBoxes(cases[i]);
    EXPECT_EQ(BoxTextsOfLead(lead), expected[i]);
    // Saved again as read back, it stays the same.
    std::vector<std::string> shown;
    // Shows the boxes again as the window would, with U+200B after each, to prove that a second
    // save changes nothing.
    for (const auto& box : BoxTextsOfLead(lead)) shown.push_back(box + kZw);
    EXPECT_EQ(LeadTextFromBoxes(shown), lead);
  }
}

TEST(LeadTextTest, BoxesALanguageHidesKeepTheirLetters) {
  // Seven boxes, the sixth of them empty, so the N belongs to the seventh.
  const std::string seven = "K" + kZw + "A" + kZw + "T" + kZw + "Z" + kZw + "E" + kZw + " N" + kZw;
  struct Case {
    std::vector<std::string> shown;
    std::string stored, saved;
  };
  // In the first two cases only six boxes are shown and the N is taken from the stored lead. In
  // the last, both have two boxes, so the stored C is replaced and nothing is added.
  const std::vector<Case> cases{
      // Six boxes shown of a lead typed into seven: the seventh stays.
      {{"K" + kZw, "A" + kZw, "T" + kZw, "Z" + kZw, "E" + kZw, kZw}, seven, seven},
      // What is shown wins where it is shown.
      {{"H" + kZw, "A" + kZw, "T" + kZw, "Z" + kZw, "E" + kZw, "X" + kZw}, seven,
       "H" + kZw + "A" + kZw + "T" + kZw + "Z" + kZw + "E" + kZw + "X" + kZw + "N" + kZw},
      // All boxes shown, or nothing stored: the boxes alone.
      {{"A" + kZw, kZw}, " ", "A" + kZw + " "},
      {{"A" + kZw, kZw}, "", "A" + kZw + " "},
      {{"A" + kZw, "B" + kZw}, "C" + kZw + " ", "A" + kZw + "B" + kZw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // A stored text of "" or " " splits into no boxes, so it can add none.
    EXPECT_EQ(LeadTextKeepingHidden(c.shown, c.stored), c.saved);
  }
}

// TickedIds does not enforce the limit: three names are accepted, and the middle one is dropped.
TEST(TickTest, LimitsAndSavedOrder) {
  EXPECT_EQ(RequiredTicks(1), 2);
  EXPECT_EQ(RequiredTicks(3), 2);
  EXPECT_EQ(RequiredTicks(4), 1);
  using Ids = std::array<std::string, 2>;
  EXPECT_EQ(TickedIds(2, {"M2A", "M2C"}), (Ids{"M2A", "M2C"}));
  EXPECT_EQ(TickedIds(2, {"M2A", "M2B", "M2D"}), (Ids{"M2A", "M2D"})) << "the last listed wins";
  EXPECT_EQ(TickedIds(4, {"M4B"}), (Ids{"M4B", ""}));
  // With nothing ticked both IDs stay empty.
  EXPECT_EQ(TickedIds(1, {}), (Ids{"", ""}));
}

TEST(MissionTest, FirstPuzzlesAndReportOrder) {
  EXPECT_EQ(FirstPuzzleOfMission(3), 7);
  EXPECT_EQ(FirstPuzzleOfMission(5), -1);
  EXPECT_EQ(FirstPuzzleOfScenarioText("4"), 9);
  // The ID is compared as text, so a leading zero makes it unknown.
  EXPECT_EQ(FirstPuzzleOfScenarioText("04"), 0);
  // Has to hold before the third entry is read.
  ASSERT_EQ(PuzzlesOfMission(2).size(), 3u);
  EXPECT_EQ(PuzzlesOfMission(2)[2].puzzle, 2);
  // The report text name has no space, unlike the key's "BROWN JACKET". The comparison is by
  // characters, as textName is a plain pointer.
  EXPECT_STREQ(PuzzlesOfMission(3)[1].textName, "BROWNJACKET");
  EXPECT_TRUE(PuzzlesOfMission(0).empty());
}

// Values are put in without being searched again, and a mark with no value stays as text.
TEST(FillPlaceholdersTest, EachMarkTakesItsValueOnceAndNothingElseChanges) {
  struct Case {
    std::string text;
    std::vector<std::string> values;
    std::string filled;
  };
  // In the third case the value for {0} is itself "{1}" and must survive, while the {1} of the
  // text becomes "no".
  const Case cases[] = {
      {"{0} of {1} MB", {"2,5", "10,0"}, "2,5 of 10,0 MB"},
      {"{1} before {0}, {0} again", {"a", "b"}, "b before a, a again"},
      {"a value holding {1}: {0}", {"{1}", "no"}, "a value holding no: {1}"},
      {"no value for {2}", {"a"}, "no value for {2}"},
      {"{ 0} {0 } {} {x} {", {"v"}, "{ 0} {0 } {} {x} {"},
      {"", {"a"}, ""},
  };
  for (const Case& c : cases) {
    // The values are passed as a braced list whose length is fixed in the code, hence one call for
    // each count. Taking values[1] from a one-value case would read past its end.
    std::string filled = c.values.size() == 1 ? FillPlaceholders(c.text, {c.values[0]})
                                              : FillPlaceholders(c.text, {c.values[0], c.values[1]});
    EXPECT_EQ(filled, c.filled) << c.text;
  }
  // Index 10 must be read as a whole number, not as 1 followed by a stray 0.
  EXPECT_EQ(FillPlaceholders("{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}), "ten");
  // The value is "{0}" too, so a line that was filled again and again would not come to an end or
  // would lose text.
  EXPECT_EQ(platform::ConsoleLine("Message:'{0}' and '{0}'", "{0}"), "Message:'{0}' and '{0}'");
}

}  // namespace
}  // namespace kerrow
