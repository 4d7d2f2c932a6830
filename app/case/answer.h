#pragma once
// The answer key of the campaign's eleven puzzles and the rules of entering
// a code: digit arrows, the puzzle rings of each mission, checking entered
// digits against the key, the lead boxes' stored form and the action ticks.
// Plain functions and data; no window is touched here.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/placeholders.h"

namespace kerrow {

// One row of the answer key. The constructor takes blue before red; the
// fields keep red before blue.
struct Answer {
  std::string name;
  int id = 0;
  std::string green, yellow, red, blue, black;  // black "" on puzzles without one

  Answer(std::string puzzleName, int puzzleID, std::string greenValue, std::string yellowValue,
         std::string blueValue, std::string redValue, std::string blackValue)
      : name(std::move(puzzleName)),
        id(puzzleID),
        green(std::move(greenValue)),
        yellow(std::move(yellowValue)),
        red(std::move(redValue)),
        blue(std::move(blueValue)),
        black(std::move(blackValue)) {}
  // Rows are never ordered: every comparison says "after".
  int CompareTo(const Answer&) const { return 1; }
};

// The eleven rows, by puzzle number.
std::vector<Answer> AnswerKey();

// A mission's puzzles in report order, with the names of their report texts.
struct MissionPuzzle {
  int puzzle;
  const char* textName;
};
std::vector<MissionPuzzle> PuzzlesOfMission(int mission);  // empty outside 1..4
int FirstPuzzleOfMission(int mission);                     // -1 outside 1..4
int FirstPuzzleOfScenarioText(std::string_view scenarioID);

// Colours in the order the case screens exchange digits: green, yellow, blue, red, black.
inline constexpr std::array<const char*, 5> kDigitColours{"green", "yellow", "blue", "red", "black"};

// One arrow step of a digit label's text: blank, 0..9, blank going up;
// blank, 9..0, blank going down. A text that is no digit stays as it is.
std::string StepDigit(std::string_view text, bool up);

// The neighbours of puzzle `puzzle` on the ring of `mission`; a puzzle off
// its ring (or another mission) stays where it is.
int NextPuzzleOf(int mission, int puzzle);
int PreviousPuzzleOf(int mission, int puzzle);

// Entered digits (green, yellow, blue, red, black) that are filled and
// differ from the key row; blanks ("" or " ") never count.
int WrongDigits(const Answer& key, const std::array<std::string, 5>& entered);
// Stored digits that differ from the key row, compared exactly as texts.
int DifferingDigits(const Answer& key, const std::vector<std::string>& stored);
// Whether the key row has a black digit (four-colour puzzles have none).
bool HasBlackDigit(const Answer& key);
// The digits of the key row's colours that are blank in `entered`.
int EmptyDigits(const Answer& key, const std::array<std::string, 5>& entered);
// The mission whose final report counts `puzzle` as solved; 0 for none.
// The puzzles that run through the campaign are entered on earlier
// missions' rings too, but only this mission's report shows them.
int ReportMissionOfPuzzle(int puzzle);
// "I" to "IV", as the missions are named; "" otherwise.
std::string MissionNumeral(int mission);

// The texts of the notice after a saved answer, in the player's language:
// `saved` holds {0} for the code, `solved` {0} for the mission, and
// `digitsEmpty` {0} empty of {1} digits and {2} for the mission.
struct SaveNoticeTexts {
  std::string saved, solved, digitsEmpty;
};
// The code as entered, in the key row's colours only: each colour's icon
// markup and its digit, or a dash for a blank.
std::string EnteredCodeMarkup(const Answer& key, const std::array<std::string, 5>& entered);
// The notice of an answer that passed validation: the code, then whether
// it is solved or how many digits are still empty.
std::string SavedPuzzleNotice(const Answer& key, const std::array<std::string, 5>& entered,
                              const SaveNoticeTexts& texts);
using platform::FillPlaceholders;
// `text` with the space before each `mark` made a no-break space (U+00A0),
// so that a mission's numeral put there never wraps away from its word.
std::string KeepWithWordBefore(std::string text, std::string_view mark);

// The stored lead text from the lead boxes' display texts, box by box: a
// character and U+200B, or " " for an empty box. Brackets are dropped: the
// record's normalisation cuts at them; so are spaces and U+200B, which
// would shift the boxes when the text is read back.
std::string LeadTextFromBoxes(const std::vector<std::string>& displayTexts);
// The same for the boxes a language shows, keeping the stored lead's boxes
// beyond them (a language with more boxes typed them).
std::string LeadTextKeepingHidden(std::vector<std::string> shownDisplayTexts, std::string_view storedLead);
// The box texts of a stored lead; empty for a lead shorter than two bytes.
std::vector<std::string> BoxTextsOfLead(std::string_view leadText);

// Ticks an action report needs, which is also the most that may be ticked.
int RequiredTicks(int mission);
// The two saved IDs from the names of the ticked toggles in their order:
// the first, then the last of the others; the second "" in mission 4.
std::array<std::string, 2> TickedIds(int mission, const std::vector<std::string>& tickedNames);

}  // namespace kerrow
