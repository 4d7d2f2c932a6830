#pragma once
// The progress record of one account: its classes, its JSON form on the
// wire (DynamoDB typed attributes), the fresh record, the set text and the
// normalisation of records that arrive from the account service.
//
// Plain data and pure functions; no I/O, nothing thrown. Any thread, but
// the app uses them on its one thread.
//
// Every member is optional: a member missing from a parsed text stays
// absent (std::nullopt), which is not the same as an empty text. Parsing
// also treats a member of the wrong JSON type (a number where a text is
// expected, a text or array where an object is expected) and a null as
// absent, so a record never holds a value of a type it does not declare.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kerrow {

// {"S": text}
struct Map {
  std::optional<std::string> S;
  friend bool operator==(const Map&, const Map&) = default;
};

// {"SS": set text}; see SetText.
struct ActionMap {
  std::optional<std::string> SS;
  friend bool operator==(const ActionMap&, const ActionMap&) = default;
};

// The five digit texts of one puzzle, in the record's colour order.
struct PuzzleMap2 {
  std::optional<Map> green;
  std::optional<Map> yellow;
  std::optional<Map> red;
  std::optional<Map> blue;
  std::optional<Map> black;
  friend bool operator==(const PuzzleMap2&, const PuzzleMap2&) = default;
};

// {"M": PuzzleMap2}
struct PuzzleMap {
  std::optional<PuzzleMap2> M;
  friend bool operator==(const PuzzleMap&, const PuzzleMap&) = default;
};

struct KCItem {
  static constexpr int ACTION_COUNT = 4;   // Action1 .. Action4
  static constexpr int PUZZLE_COUNT = 11;  // Puzzle0 .. Puzzle10, puzzle0lead .. puzzle10lead

  std::optional<std::string> userID;  // a plain JSON string, no type wrapper
  std::optional<Map> scenarioID;
  std::optional<ActionMap> Action1;
  std::optional<ActionMap> Action2;
  std::optional<ActionMap> Action3;
  std::optional<ActionMap> Action4;
  std::optional<Map> missionFinished;
  std::optional<PuzzleMap> Puzzle0;
  std::optional<PuzzleMap> Puzzle1;
  std::optional<PuzzleMap> Puzzle2;
  std::optional<PuzzleMap> Puzzle3;
  std::optional<PuzzleMap> Puzzle4;
  std::optional<PuzzleMap> Puzzle5;
  std::optional<PuzzleMap> Puzzle6;
  std::optional<PuzzleMap> Puzzle7;
  std::optional<PuzzleMap> Puzzle8;
  std::optional<PuzzleMap> Puzzle9;
  std::optional<PuzzleMap> Puzzle10;
  std::optional<Map> puzzle0lead;
  std::optional<Map> puzzle1lead;
  std::optional<Map> puzzle2lead;
  std::optional<Map> puzzle3lead;
  std::optional<Map> puzzle4lead;
  std::optional<Map> puzzle5lead;
  std::optional<Map> puzzle6lead;
  std::optional<Map> puzzle7lead;
  std::optional<Map> puzzle8lead;
  std::optional<Map> puzzle9lead;
  std::optional<Map> puzzle10lead;

  // The member of a mission (1..4), a puzzle (0..10) or a puzzle's lead
  // (0..10); nullptr for a number outside the range.
  std::optional<ActionMap>* Action(int mission);
  const std::optional<ActionMap>* Action(int mission) const;
  std::optional<PuzzleMap>* Puzzle(int puzzle);
  const std::optional<PuzzleMap>* Puzzle(int puzzle) const;
  std::optional<Map>* Lead(int puzzle);
  const std::optional<Map>* Lead(int puzzle) const;

  friend bool operator==(const KCItem&, const KCItem&) = default;
};

// Reads a record by member name; members the record does not declare are
// ignored. std::nullopt when the text is not valid JSON or not an object.
std::optional<KCItem> ParseKCItem(std::string_view json);

// Compact JSON without white space, members in declaration order (inside a
// PuzzleMap2: green, yellow, red, blue, black), null for every absent
// member. Non-ASCII text is written as UTF-8, not \u-escaped; a byte that
// is no valid UTF-8 is written as U+FFFD.
std::string SerializeKCItem(const KCItem& item);

// The record of an account that has none yet, in the typed JSON form:
// userID " ", mission "1", no mission finished, every action set {' ', 'A'},
// every digit and every lead " ".
extern const std::string_view FRESH_RECORD_JSON;

// FRESH_RECORD_JSON parsed; the caller sets userID.
KCItem FreshKCItem();

// The set text of two items: {'first', 'second'}. Neither item may hold an
// apostrophe.
std::string SetText(std::string_view first, std::string_view second);

// The two items of a set text: pieces 1 and 3 of the text split at every
// apostrophe, so the blank after the comma does not matter. A piece the
// text does not have (a set of one item, a text without apostrophes) reads
// as the empty text.
std::array<std::string, 2> SetTextItems(std::string_view setText);

// Turns every JSON array of texts in a record text from the service into a
// set text: ["a", "b"] becomes "{'a', 'b'}", every identical array at once.
// A text without "[" comes back unchanged. std::nullopt when the text cannot
// be normalised: at some step a "]" stands before the first "[" left, or a
// "[" has no "]" after it. Any other text is normalised; whether the result is a record
// is ParseKCItem's to say.
std::optional<std::string> CorrrectJson(std::string_view json);

}  // namespace kerrow
