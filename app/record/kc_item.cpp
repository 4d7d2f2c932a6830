/*
 * Turns a player record between JSON text and KCItem, and mends or splits the texts found inside
 * it. Tables of member pointers tie each numbered field to its JSON name, and parsing, writing and
 * the checked accessors all go through them, so a field is listed once for all three. Reading is
 * lenient: a field that is absent or of the wrong type becomes an empty optional, which writing
 * puts out as null. CorrrectJson works on raw text and yields the quoted form that SetText builds
 * and SetTextItems takes apart.
 */
#include "record/kc_item.h"

#include <string>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace kerrow {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using ActionMember = std::optional<ActionMap> KCItem::*;
using PuzzleMember = std::optional<PuzzleMap> KCItem::*;
using MapMember = std::optional<Map> KCItem::*;
using ColourMember = std::optional<Map> PuzzleMap2::*;

// Entry i belongs to mission i + 1, the same shift that ActionName makes for the JSON name.
constexpr std::array<ActionMember, KCItem::ACTION_COUNT> ACTIONS = {
    &KCItem::Action1, &KCItem::Action2, &KCItem::Action3, &KCItem::Action4};

// The position in the table is the puzzle number. An entry out of order would be read and written
// under another puzzle's name, with no error to show it.
constexpr std::array<PuzzleMember, KCItem::PUZZLE_COUNT> PUZZLES = {
    &KCItem::Puzzle0, &KCItem::Puzzle1, &KCItem::Puzzle2, &KCItem::Puzzle3,
    &KCItem::Puzzle4, &KCItem::Puzzle5, &KCItem::Puzzle6, &KCItem::Puzzle7,
    &KCItem::Puzzle8, &KCItem::Puzzle9, &KCItem::Puzzle10};

constexpr std::array<MapMember, KCItem::PUZZLE_COUNT> LEADS = {
    &KCItem::puzzle0lead, &KCItem::puzzle1lead, &KCItem::puzzle2lead, &KCItem::puzzle3lead,
    &KCItem::puzzle4lead, &KCItem::puzzle5lead, &KCItem::puzzle6lead, &KCItem::puzzle7lead,
    &KCItem::puzzle8lead, &KCItem::puzzle9lead, &KCItem::puzzle10lead};

// Record order, which is also the wire order.
constexpr std::array<std::pair<const char*, ColourMember>, 5> COLOURS = {{
    {"green", &PuzzleMap2::green},
    {"yellow", &PuzzleMap2::yellow},
    {"red", &PuzzleMap2::red},
    {"blue", &PuzzleMap2::blue},
    {"black", &PuzzleMap2::black},
}};

// Missions count from 1 but puzzles and leads from 0, so index 0 gives "Action1" here and
// "Puzzle0" and "puzzle0lead" below.
std::string ActionName(int index) { return "Action" + std::to_string(index + 1); }
std::string PuzzleName(int index) { return "Puzzle" + std::to_string(index); }
std::string LeadName(int index) { return "puzzle" + std::to_string(index) + "lead"; }

// The member `name` of `object` if it is there with the JSON type wanted.
const json* Member(const json& object, const std::string& name, json::value_t type) {
  auto it = object.find(name);
  // A null or a value of another type is treated just like a missing one. The pointer returned
  // otherwise leads into the object, which must outlive its use.
  if (it == object.end() || it->type() != type) return nullptr;
  return &*it;
}

std::optional<std::string> ReadText(const json& object, const std::string& name) {
  const json* value = Member(object, name, json::value_t::string);
  if (!value) return std::nullopt;
  return value->get<std::string>();
}

// Two kinds of emptiness are kept apart: null or no object gives no Map at all, while {} gives a
// Map whose S is empty.
std::optional<Map> ReadMap(const json& object, const std::string& name) {
  const json* value = Member(object, name, json::value_t::object);
  if (!value) return std::nullopt;
  return Map{ReadText(*value, "S")};
}

std::optional<ActionMap> ReadActionMap(const json& object, const std::string& name) {
  const json* value = Member(object, name, json::value_t::object);
  if (!value) return std::nullopt;
  return ActionMap{ReadText(*value, "SS")};
}

std::optional<PuzzleMap> ReadPuzzleMap(const json& object, const std::string& name) {
  const json* value = Member(object, name, json::value_t::object);
  if (!value) return std::nullopt;
  PuzzleMap puzzle;
  // Without an object under "M" the puzzle exists but its M stays empty. With one, the five
  // colours are read independently, and a missing colour does not affect the others.
  if (const json* inner = Member(*value, "M", json::value_t::object)) {
    PuzzleMap2 colours;
    for (const auto& [colour, member] : COLOURS) colours.*member = ReadMap(*inner, colour);
    puzzle.M = std::move(colours);
  }
  return puzzle;
}

// An empty text is written as null and its key is kept. ReadText takes null as absent, so the
// value survives a round trip.
ordered_json WriteText(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// No Map gives null, a Map without text gives {"S": null}, matching the two cases that ReadMap
// tells apart.
ordered_json WriteMap(const std::optional<Map>& map) {
  if (!map) return nullptr;
  ordered_json out = ordered_json::object();
  out["S"] = WriteText(map->S);
  return out;
}

ordered_json WriteActionMap(const std::optional<ActionMap>& action) {
  if (!action) return nullptr;
  ordered_json out = ordered_json::object();
  out["SS"] = WriteText(action->SS);
  return out;
}

ordered_json WritePuzzleMap(const std::optional<PuzzleMap>& puzzle) {
  if (!puzzle) return nullptr;
  ordered_json out = ordered_json::object();
  if (puzzle->M) {
    ordered_json colours = ordered_json::object();
    for (const auto& [colour, member] : COLOURS) colours[colour] = WriteMap((*puzzle->M).*member);
    out["M"] = std::move(colours);
  } else {
    out["M"] = nullptr;
  }
  return out;
}


}  // namespace

// A null pointer means there is no such mission, as for 0 or 5; a pointer to an empty optional
// means the record has nothing for it. Action(1) leads to ACTIONS[0]. The pointer is into this
// item and lasts only as long as it does.
std::optional<ActionMap>* KCItem::Action(int mission) {
  if (mission < 1 || mission > ACTION_COUNT) return nullptr;
  return &(this->*ACTIONS[mission - 1]);
}

const std::optional<ActionMap>* KCItem::Action(int mission) const {
  // Casting const away is harmless here, as the other overload only works out an address and the
  // result is const again.
  return const_cast<KCItem*>(this)->Action(mission);
}

std::optional<PuzzleMap>* KCItem::Puzzle(int puzzle) {
  if (puzzle < 0 || puzzle >= PUZZLE_COUNT) return nullptr;
  return &(this->*PUZZLES[puzzle]);
}

const std::optional<PuzzleMap>* KCItem::Puzzle(int puzzle) const {
  return const_cast<KCItem*>(this)->Puzzle(puzzle);
}

// Takes the same numbers as Puzzle, 0 to PUZZLE_COUNT - 1, and gives null outside them.
std::optional<Map>* KCItem::Lead(int puzzle) {
  if (puzzle < 0 || puzzle >= PUZZLE_COUNT) return nullptr;
  return &(this->*LEADS[puzzle]);
}

const std::optional<Map>* KCItem::Lead(int puzzle) const {
  return const_cast<KCItem*>(this)->Lead(puzzle);
}

// Only a text that is not a JSON object gives nullopt; a wrong field merely stays empty. Keys not
// read here are dropped, so they will not come back when the item is serialized.
std::optional<KCItem> ParseKCItem(std::string_view text) {
  const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;  // also the "discarded" value of a parse error

  KCItem item;
  item.userID = ReadText(root, "userID");
  item.scenarioID = ReadMap(root, "scenarioID");
  for (int i = 0; i < KCItem::ACTION_COUNT; ++i) item.*ACTIONS[i] = ReadActionMap(root, ActionName(i));
  item.missionFinished = ReadMap(root, "missionFinished");
  for (int i = 0; i < KCItem::PUZZLE_COUNT; ++i) item.*PUZZLES[i] = ReadPuzzleMap(root, PuzzleName(i));
  for (int i = 0; i < KCItem::PUZZLE_COUNT; ++i) item.*LEADS[i] = ReadMap(root, LeadName(i));
  return item;
}

// ordered_json keeps keys in the order they are added, which makes the order of these statements
// the order in the text.
std::string SerializeKCItem(const KCItem& item) {
  ordered_json out = ordered_json::object();
  out["userID"] = WriteText(item.userID);
  out["scenarioID"] = WriteMap(item.scenarioID);
  for (int i = 0; i < KCItem::ACTION_COUNT; ++i) out[ActionName(i)] = WriteActionMap(item.*ACTIONS[i]);
  out["missionFinished"] = WriteMap(item.missionFinished);
  for (int i = 0; i < KCItem::PUZZLE_COUNT; ++i) out[PuzzleName(i)] = WritePuzzleMap(item.*PUZZLES[i]);
  for (int i = 0; i < KCItem::PUZZLE_COUNT; ++i) out[LeadName(i)] = WriteMap(item.*LEADS[i]);
  // Texts typed on the device are UTF-8 already; replacing a stray byte
  // keeps a save from failing over one bad character.
  return out.dump(-1, ' ', /*ensure_ascii=*/false, ordered_json::error_handler_t::replace);
}

// Holds every key that ParseKCItem reads. Blank values are one space and not an empty text, and
// the actions have the form that SetText(" ", "A") gives.
const std::string_view FRESH_RECORD_JSON = R"({"userID": " ",
 "scenarioID": {"S": "1"},
 "Action1": {"SS": "{' ', 'A'}"},
 "Action2": {"SS": "{' ', 'A'}"},
 "Action3": {"SS": "{' ', 'A'}"},
 "Action4": {"SS": "{' ', 'A'}"},
 "missionFinished": {"S": "0"},
 "Puzzle0": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle1": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle2": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle3": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle4": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle5": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle6": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle7": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle8": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle9": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "Puzzle10": {"M": {"green": {"S": " "}, "yellow": {"S": " "}, "red": {"S": " "}, "blue": {"S": " "}, "black": {"S": " "}}},
 "puzzle0lead": {"S": " "},
 "puzzle1lead": {"S": " "},
 "puzzle2lead": {"S": " "},
 "puzzle3lead": {"S": " "},
 "puzzle4lead": {"S": " "},
 "puzzle5lead": {"S": " "},
 "puzzle6lead": {"S": " "},
 "puzzle7lead": {"S": " "},
 "puzzle8lead": {"S": " "},
 "puzzle9lead": {"S": " "},
 "puzzle10lead": {"S": " "}})";

KCItem FreshKCItem() {
  // The template is a constant that the tests parse; it cannot fail here.
  static const KCItem fresh = *ParseKCItem(FRESH_RECORD_JSON);
  // The record is parsed on the first call only; each caller gets a copy it may change.
  return fresh;
}

// Nothing is escaped, so SetTextItems gives both parts back only if neither holds an apostrophe.
std::string SetText(std::string_view first, std::string_view second) {
  std::string text = "{'";
  text += first;
  text += "', '";
  text += second;
  text += "'}";
  return text;
}

// Cuts the text at its apostrophes and keeps pieces 1 and 3. For {' ', 'A'} the pieces are {, a
// space, the comma with its space, A and }, giving " " and "A". A text without apostrophes leaves
// both items empty.
std::array<std::string, 2> SetTextItems(std::string_view setText) {
  std::array<std::string, 2> items;
  int piece = 0;
  std::size_t from = 0;
  while (piece <= 3) {
    const std::size_t apostrophe = setText.find('\'', from);
    // A piece ends at the next apostrophe; the last one at the end of the text.
    const std::string_view text = setText.substr(
        from, apostrophe == std::string_view::npos ? std::string_view::npos : apostrophe - from);
    if (piece == 1) items[0] = text;
    if (piece == 3) items[1] = text;
    if (apostrophe == std::string_view::npos) break;
    from = apostrophe + 1;
    ++piece;
  }
  return items;
}

// One pass from left to right. Mending the first stretch mends every copy
// of it, so a stretch met again is mended the same way; a "]" that comes
// before the next "[" is only harmless while every "[" after it begins a
// stretch already seen (whose copies are gone by then).
std::optional<std::string> CorrrectJson(std::string_view recordText) {
  // As an example, [" ", "A"] becomes "{' ', 'A'}": the brackets turn into braces with a double
  // quote outside, and the inner double quotes into apostrophes, leaving one JSON string where an
  // array stood.
  std::string out;
  // Each bracket grows from one character to two, hence the extra eighth; it only saves
  // reallocation and sets no limit.
  out.reserve(recordText.size() + recordText.size() / 8);
  // The views point into recordText, which stays unchanged while out is built.
  std::unordered_set<std::string_view> seen;
  bool strayClose = false;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = recordText.find('[', at);
    if (start == std::string_view::npos) break;
    // Searched from at and not from start, so that a "]" standing before the next "[" is noticed.
    const std::size_t close = recordText.find(']', at);
    if (close == std::string_view::npos) return std::nullopt;
    if (close < start) strayClose = true;
    const std::size_t end = close < start ? recordText.find(']', start) : close;
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view stretch = recordText.substr(start, end - start + 1);
    // After a stray "]" only repeats are accepted: [a]][a] is mended with the extra "]" left in
    // place, while [a]][b] gives nullopt.
    if (strayClose && !seen.contains(stretch)) return std::nullopt;
    seen.insert(stretch);
    out.append(recordText.substr(at, start - at));
    for (char c : stretch) {
      if (c == '"') out += '\'';
      else if (c == ']') out += "}\"";
      else if (c == '[') out += "\"{";
      else out += c;
    }
    at = end + 1;
  }
  // Copies what follows the last stretch. A text without any "[" arrives here at once and is
  // returned unchanged.
  out.append(recordText.substr(at));
  return out;
}

}  // namespace kerrow
