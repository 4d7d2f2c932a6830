/*
 * Keeps the puzzle solutions and works out from them what an entered or stored code is worth.
 * Entered digits are checked by WrongDigits, and SavedPuzzleNotice then turns an accepted code
 * into a message, using the blank count and the mission that reports the puzzle. Ring and digit
 * steps are pure functions of their arguments, and no state is shared between calls. The lead
 * functions form a pair: what LeadTextFromBoxes writes, BoxTextsOfLead must be able to split into
 * the same boxes.
 */
#include "case/answer.h"

namespace kerrow {

namespace {

// U+200B in UTF-8, three bytes long; it ends each filled box in a stored lead.
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Both forms occur: StepDigit yields "", while other texts hold a single space.
bool Blank(const std::string& text) { return text.empty() || text == " "; }

// Bytes of the UTF-8 character starting at `at`.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  // Without the unsigned cast a byte above 0x7F could be negative, and the shifts below would not
  // match.
  auto lead = static_cast<unsigned char>(text[at]);
  // The high bits of the lead byte give the length: 0xD0 >> 5 is 6, so two bytes; 0xE2 >> 4 is
  // 0xE, so three. A byte that leads nothing counts as one, so a caller's loop still moves on.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A character cut off at the end yields only the bytes left. `at` must lie inside the text.
  return std::min(length, text.size() - at);
}

}  // namespace

// Each row stands at the index equal to its number, which lets callers use the puzzle number as
// index. The last digits read blue, red, black: ODYSSEUS has blue 2 and red 4.
std::vector<Answer> AnswerKey() {
  return {
      Answer("GERT VALDEN", 0, "1", "2", "4", "1", ""),
      Answer("CACHE", 1, "2", "3", "1", "2", ""),
      Answer("ODYSSEUS", 2, "5", "7", "2", "4", "1"),
      Answer("SCALES", 3, "9", "8", "4", "6", "2"),
      Answer("MUSKETEER", 4, "6", "4", "8", "2", "3"),
      Answer("TORVINA", 5, "3", "1", "3", "5", ""),
      Answer("ZELTOV", 6, "4", "6", "2", "3", ""),
      Answer("MISSION", 7, "1", "3", "5", "2", ""),
      Answer("BROWN JACKET", 8, "4", "1", "7", "3", ""),
      Answer("KALMIROV", 9, "7", "5", "6", "8", ""),
      Answer("SOUD", 10, "8", "1", "2", "3", ""),
  };
}

// Each puzzle stands in exactly one list; ReportMissionOfPuzzle searches these lists and depends
// on that.
std::vector<MissionPuzzle> PuzzlesOfMission(int mission) {
  switch (mission) {
    case 1: return {{0, "gertValden"}, {1, "cache"}};
    case 2: return {{5, "TORVINA"}, {6, "ZELTOV"}, {2, "ODYSSEUS"}};
    case 3: return {{7, "MISSION"}, {8, "BROWNJACKET"}, {3, "SCALES"}};
    case 4: return {{9, "KALMIROV"}, {10, "SOUD"}, {4, "MUSKETEER"}};
    default: return {};
  }
}

// Must agree with the first entry of each list in PuzzlesOfMission.
int FirstPuzzleOfMission(int mission) {
  switch (mission) {
    case 1: return 0;
    case 2: return 5;
    case 3: return 7;
    case 4: return 9;
    default: return -1;
  }
}

// Compares the exact text, so "04" or an unknown ID falls back to puzzle 0, not to -1.
int FirstPuzzleOfScenarioText(std::string_view scenarioID) {
  if (scenarioID == "2") return 5;
  if (scenarioID == "3") return 7;
  if (scenarioID == "4") return 9;
  return 0;
}

// Ten digits and the blank make a cycle of eleven: up from 9 gives "", and up again gives 0.
std::string StepDigit(std::string_view text, bool up) {
  if (text.empty() || text == " ") return up ? "0" : "9";
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::string(text);
  int digit = text[0] - '0';
  if (up) return digit == 9 ? "" : std::to_string(digit + 1);
  return digit == 0 ? "" : std::to_string(digit - 1);
}

// The rings are 0 1 2 3 4, then 5 6 2 3 4, then 7 3 8, then 9 10 4. The special cases are the
// places where the next number is not p + 1, such as 6 to 2 in mission 2.
int NextPuzzleOf(int mission, int p) {
  switch (mission) {
    case 1: return p > 3 ? 0 : p + 1;
    case 2: return p == 4 ? 5 : p == 6 ? 2 : p + 1;
    case 3: return p == 3 ? 8 : p == 7 ? 3 : p == 8 ? 7 : p;
    case 4: return p == 4 ? 9 : p == 10 ? 4 : p + 1;
    default: return p;
  }
}

// The inverse of NextPuzzleOf on each ring; a change to one ring has to be made in both.
int PreviousPuzzleOf(int mission, int p) {
  switch (mission) {
    case 1: return p < 1 ? 4 : p - 1;
    case 2: return p == 2 ? 6 : p - 1;
    case 3: return p == 3 ? 7 : p == 7 ? 8 : p == 8 ? 3 : p;
    case 4: return p == 4 ? 10 : p == 9 ? 4 : p - 1;
    default: return p;
  }
}

int WrongDigits(const Answer& key, const std::array<std::string, 5>& entered) {
  // Must follow the order of `entered`, blue before red, although Answer declares red first. For
  // CACHE a swap would test blue against 2 instead of 1.
  const std::array<const std::string*, 5> wanted{&key.green, &key.yellow, &key.blue, &key.red, &key.black};
  int wrong = 0;
  for (std::size_t i = 0; i < entered.size(); ++i) {
    // On a four-colour puzzle the wanted black is "", so a black digit counts as wrong there.
    if (!Blank(entered[i]) && entered[i] != *wanted[i]) ++wrong;
  }
  return wrong;
}

int DifferingDigits(const Answer& key, const std::vector<std::string>& stored) {
  const std::array<const std::string*, 5> wanted{&key.green, &key.yellow, &key.blue, &key.red, &key.black};
  int differing = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // A list that is too short counts its missing digits as differing, and " " is not equal to "".
    // Entries after the fifth are ignored.
    if (i >= stored.size() || stored[i] != *wanted[i]) ++differing;
  }
  return differing;
}

bool HasBlackDigit(const Answer& key) { return !key.black.empty(); }

int EmptyDigits(const Answer& key, const std::array<std::string, 5>& entered) {
  int empty = 0;
  for (std::size_t i = 0; i < entered.size(); ++i) {
    // Index 4 is black; without this skip a complete four-colour code would still have one blank.
    if (i == 4 && !HasBlackDigit(key)) continue;
    if (Blank(entered[i])) ++empty;
  }
  return empty;
}

int ReportMissionOfPuzzle(int puzzle) {
  for (int mission = 1; mission <= 4; ++mission) {
    for (const MissionPuzzle& p : PuzzlesOfMission(mission)) {
      if (p.puzzle == puzzle) return mission;
    }
  }
  return 0;
}

std::string MissionNumeral(int mission) {
  static constexpr std::array<const char*, 4> kNumerals{"I", "II", "III", "IV"};
  // The range is tested before the cast, since mission 0 would otherwise become a huge index.
  return mission >= 1 && mission <= 4 ? kNumerals[static_cast<std::size_t>(mission - 1)] : "";
}

std::string KeepWithWordBefore(std::string text, std::string_view mark) {
  // An empty mark would be found at the same place for ever.
  if (mark.empty()) return text;
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) {
    if (at > 0 && text[at - 1] == ' ') {
      text.replace(at - 1, 1, "\xC2\xA0");
      // The no-break space is one byte longer than the space, so the mark has moved up by one.
      ++at;
    }
  }
  return text;
}

std::string EnteredCodeMarkup(const Answer& key, const std::array<std::string, 5>& entered) {
  static constexpr std::array<const char*, 5> kIcons{"iconGreen", "iconYellow", "iconBlue", "iconRed", "iconBlack"};
  std::string code;
  for (std::size_t i = 0; i < entered.size(); ++i) {
    if (i == 4 && !HasBlackDigit(key)) continue;
    // Two spaces part the colours, with none before the first.
    if (!code.empty()) code += "  ";
    code += "<sprite=\"" + std::string(kIcons[i]) + "\" index=0>";
    code += Blank(entered[i]) ? std::string("\xE2\x80\x93") : entered[i];
  }
  return code;
}

std::string SavedPuzzleNotice(const Answer& key, const std::array<std::string, 5>& entered,
                              const SaveNoticeTexts& texts) {
  const std::string mission = MissionNumeral(ReportMissionOfPuzzle(key.id));
  const int empty = EmptyDigits(key, entered);
  const int digits = HasBlackDigit(key) ? 5 : 4;
  std::string notice = FillPlaceholders(texts.saved, {EnteredCodeMarkup(key, entered)});
  // Validation passed, so a code without blanks is the key's own.
  notice += "\n";
  // The space has to be replaced before the values go in, because the search needs the mark
  // itself. With one blank in ODYSSEUS the values are 1, 5 and II.
  notice += empty == 0 ? FillPlaceholders(KeepWithWordBefore(texts.solved, "{0}"), {mission})
                       : FillPlaceholders(KeepWithWordBefore(texts.digitsEmpty, "{2}"),
                                          {std::to_string(empty), std::to_string(digits), mission});
  return notice;
}

std::string LeadTextFromBoxes(const std::vector<std::string>& displayTexts) {
  std::string lead;
  // Taken by value because the text is stripped below.
  for (std::string text : displayTexts) {
    // The stored form marks boxes with " " and zero-width spaces, and the
    // brackets belong to the record's syntax: none of them is a letter.
    std::erase_if(text, [](char c) { return c == '[' || c == ']' || c == ' '; });
    for (auto at = text.find(kZeroWidthSpace); at != std::string::npos; at = text.find(kZeroWidthSpace)) {
      text.erase(at, kZeroWidthSpace.size());
    }
    // Each box leaves a trace even when empty, which keeps later letters in their boxes: A, empty,
    // B becomes A, U+200B, space, B, U+200B.
    lead += text.empty() ? std::string(" ") : text + std::string(kZeroWidthSpace);
  }
  return lead;
}

std::string LeadTextKeepingHidden(std::vector<std::string> shownDisplayTexts, std::string_view storedLead) {
  auto stored = BoxTextsOfLead(storedLead);
  // Starts at the first box not shown; if the stored lead has no more boxes than that, nothing is
  // added.
  for (std::size_t i = shownDisplayTexts.size(); i < stored.size(); ++i) {
    // An empty stored box becomes U+200B alone, which is stripped again and saved as a space.
    shownDisplayTexts.push_back(stored[i] + std::string(kZeroWidthSpace));
  }
  return LeadTextFromBoxes(shownDisplayTexts);
}

std::vector<std::string> BoxTextsOfLead(std::string_view lead) {
  std::vector<std::string> boxes;
  // So a single space gives no boxes at all, not one empty box.
  if (lead.size() < 2) return boxes;
  for (std::size_t at = 0; at < lead.size();) {
    // An empty box is one byte with no U+200B after it.
    if (lead[at] == ' ') {
      boxes.emplace_back();
      ++at;
      continue;
    }
    std::size_t length = CharacterLength(lead, at);
    boxes.emplace_back(lead.substr(at, length));
    at += length;
    // The character after it, its zero-width space, is skipped.
    if (at < lead.size()) at += lead.substr(at, kZeroWidthSpace.size()) == kZeroWidthSpace ? kZeroWidthSpace.size()
                                                                                          : CharacterLength(lead, at);
  }
  return boxes;
}

int RequiredTicks(int mission) { return mission == 4 ? 1 : 2; }

std::array<std::string, 2> TickedIds(int mission, const std::vector<std::string>& tickedNames) {
  std::array<std::string, 2> ids;
  // Every name after the first overwrites the second slot, so M2A, M2B, M2D gives M2A and M2D.
  for (std::size_t i = 0; i < tickedNames.size(); ++i) ids[i == 0 ? 0 : 1] = tickedNames[i];
  // Clears a second name even if two were ticked.
  if (mission == 4) ids[1].clear();
  return ids;
}

}  // namespace kerrow
