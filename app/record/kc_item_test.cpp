/*
 * Pins down the record's JSON form, its set texts and the mending of arrays by comparing exact
 * texts and whole records. The writing tests build a record in memory, serialise it and then read
 * the text back, both through ParseKCItem and through nlohmann's own parser, so that a mistake
 * shared by writer and reader still shows. The reading tests feed short hand-written texts and
 * look at what is present or absent. The mending tests pass array texts through CorrrectJson and,
 * where the outcome matters to a record, on to ParseKCItem. No test leaves state for another.
 */
#include "record/kc_item.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kerrow {
namespace {

// Compared as a sequence with the keys of a written puzzle, so the order of these names is part of
// the check.
const std::vector<std::string> COLOURS = {"green", "yellow", "red", "blue", "black"};

// Gives 7 + 11 + 11 = 29 names. The two loops stay apart because every PuzzleN goes out before the
// first puzzleNlead.
std::vector<std::string> WireOrder() {
  std::vector<std::string> names = {"userID", "scenarioID", "Action1", "Action2",
                                    "Action3", "Action4", "missionFinished"};
  for (int i = 0; i <= 10; ++i) names.push_back("Puzzle" + std::to_string(i));
  for (int i = 0; i <= 10; ++i) names.push_back("puzzle" + std::to_string(i) + "lead");
  return names;
}

// Takes ordered_json because it keeps keys in the order of the text; plain nlohmann::json sorts
// them by name and would hide a wrong order.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

Map S(std::string text) { return Map{std::move(text)}; }

// Every member set, each to a different value, with the characters that
// JSON must escape and some that it must leave alone.
KCItem FullRecord() {
  KCItem item;
  item.userID = "user \"7\" \\ ok";
  item.scenarioID = S("3");
  // Action() hands back a pointer to the optional member, so assigning through it makes the member
  // present. Outside 1..4 the pointer is null and must not be dereferenced.
  for (int m = 1; m <= 4; ++m) *item.Action(m) = ActionMap{SetText("act" + std::to_string(m), "")};
  item.missionFinished = S("2");
  for (int p = 0; p <= 10; ++p) {
    // Keeps the digit to one character: puzzle 4 gets "4", puzzle 10 gets "0".
    const std::string n = std::to_string(p % 10);
    *item.Puzzle(p) = PuzzleMap{PuzzleMap2{S(n), S(" "), S(""), S("9"), S(n)}};
    *item.Lead(p) = S("lead " + std::to_string(p) + " Łódź, ключ\tline\nnext");
  }
  return item;
}

TEST(KCItemTest, FreshRecordHoldsTheTemplateValues) {
  const KCItem fresh = FreshKCItem();
  EXPECT_EQ(fresh.userID, " ");
  EXPECT_EQ(fresh.scenarioID, S("1"));
  EXPECT_EQ(fresh.missionFinished, S("0"));
  // Comparing the optional itself with a value is enough: an absent member is unequal to it, so
  // the check fails without reading an empty optional.
  for (int m = 1; m <= 4; ++m) EXPECT_EQ(*fresh.Action(m), ActionMap{"{' ', 'A'}"}) << m;
  const PuzzleMap blank{PuzzleMap2{S(" "), S(" "), S(" "), S(" "), S(" ")}};
  for (int p = 0; p <= 10; ++p) {
    EXPECT_EQ(*fresh.Puzzle(p), blank) << p;
    EXPECT_EQ(*fresh.Lead(p), S(" ")) << p;
  }
  // Missions count from 1 and puzzles from 0, so 0 is outside the range for Action but inside it
  // for Puzzle and Lead.
  EXPECT_EQ(fresh.Action(0), nullptr);
  EXPECT_EQ(fresh.Action(5), nullptr);
  EXPECT_EQ(fresh.Puzzle(-1), nullptr);
  EXPECT_EQ(fresh.Puzzle(11), nullptr);
  EXPECT_EQ(fresh.Lead(11), nullptr);
}

TEST(KCItemTest, SerialisesCompactlyInWireOrder) {
  KCItem fresh = FreshKCItem();
  fresh.userID = "u-1";
  const std::string text = SerializeKCItem(fresh);

  // A search with rfind from position 0 can match at the very start only, so a result of 0 means
  // that the text begins with this piece.
  EXPECT_EQ(text.rfind(R"({"userID":"u-1","scenarioID":{"S":"1"},"Action1":{"SS":"{' ', 'A'}"},)", 0),
            0u)
      << text;
  EXPECT_NE(text.find(R"(,"missionFinished":{"S":"0"},"Puzzle0":{"M":{"green":{"S":" "},)"
                      R"("yellow":{"S":" "},"red":{"S":" "},"blue":{"S":" "},"black":{"S":" "}}},)"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("puzzle10lead":{"S":" "}})")) << text;
  // These two searches hold only for values without such sequences. The set text {' ', 'A'} does
  // have a blank after its comma, but an apostrophe follows it, not a quotation mark.
  EXPECT_EQ(text.find(": "), std::string::npos) << "no blank after a colon";
  EXPECT_EQ(text.find(", \""), std::string::npos) << "no blank after a separating comma";

  // Read back by the library rather than by ParseKCItem, which finds members by name and so would
  // accept them in any order.
  const auto parsed = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(KeysOf(parsed), WireOrder());
  EXPECT_EQ(KeysOf(parsed["Puzzle7"]["M"]), COLOURS);
}

TEST(KCItemTest, FullRecordSurvivesARoundTrip) {
  const KCItem item = FullRecord();
  const std::string text = SerializeKCItem(item);

  const std::optional<KCItem> back = ParseKCItem(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(*back, item);
  // Writing the parsed record again must give the same bytes, so a record that is loaded and saved
  // without a change does not alter its text.
  EXPECT_EQ(SerializeKCItem(*back), text);

  // Quotation mark, reverse solidus and control characters escaped; other
  // UTF-8 kept as it is.
  EXPECT_NE(text.find(R"("userID":"user \"7\" \\ ok")"), std::string::npos) << text;
  // The doubled backslashes stand for the two characters \t and \n in the JSON text: the tab and
  // the line break go out in their short escapes, the Polish and Russian letters as they are.
  EXPECT_NE(text.find("Łódź, ключ\\tline\\nnext"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\u"), std::string::npos) << text;
  // For puzzle 4 the digit text is "4", which FullRecord gives to green and black. Red is the
  // empty text and must go out as "", not as null.
  EXPECT_NE(text.find(R"("Puzzle4":{"M":{"green":{"S":"4"},"yellow":{"S":" "},"red":{"S":""},)"
                      R"("blue":{"S":"9"},"black":{"S":"4"}}})"),
            std::string::npos)
      << text;
}

TEST(KCItemTest, MissingMembersStayAbsentAndGoOutAsNull) {
  // Puts the kinds of "nothing" side by side: an empty text, an object without its inner member, a
  // puzzle with one digit of five, members left out altogether, and a name the record does not
  // know.
  const std::optional<KCItem> item = ParseKCItem(
      R"({"userID": "", "scenarioID": {}, "Puzzle3": {"M": {"green": {"S": "4"}}},)"
      R"( "Puzzle5": {}, "puzzle2lead": {"S": ""}, "unknown": {"S": "x"}})");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->userID, "") << "empty is not absent";
  // An empty object leaves the outer member present and only S absent. The two levels go out
  // differently: scenarioID becomes {"S":null}, while the missing Action1 becomes null.
  ASSERT_TRUE(item->scenarioID.has_value());
  EXPECT_FALSE(item->scenarioID->S.has_value());
  EXPECT_FALSE(item->Action1.has_value());
  EXPECT_FALSE(item->missionFinished.has_value());
  // Stops the test here if either level is absent, since the next lines dereference both.
  ASSERT_TRUE(item->Puzzle3 && item->Puzzle3->M);
  EXPECT_EQ(item->Puzzle3->M->green, S("4"));
  EXPECT_FALSE(item->Puzzle3->M->yellow.has_value());
  EXPECT_EQ(item->Puzzle5, PuzzleMap{});
  EXPECT_EQ(item->puzzle2lead, S(""));
  EXPECT_FALSE(item->puzzle10lead.has_value());

  const std::string text = SerializeKCItem(*item);
  EXPECT_EQ(text.rfind(R"({"userID":"","scenarioID":{"S":null},"Action1":null,"Action2":null,)", 0), 0u)
      << text;
  EXPECT_NE(text.find(R"("Puzzle3":{"M":{"green":{"S":"4"},"yellow":null,"red":null,"blue":null,)"
                      R"("black":null}},"Puzzle4":null,"Puzzle5":{"M":null},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("puzzle2lead":{"S":""},)"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(R"("puzzle10lead":null})")) << text;
  EXPECT_EQ(text.find("unknown"), std::string::npos);
  // Holds because null at either level parses to the same absent member it was written from. The
  // unknown member was dropped at the first parse, so it plays no part.
  EXPECT_EQ(ParseKCItem(text), item) << "null reads back as absent";
}

TEST(KCItemTest, MembersOfTheWrongTypeAreAbsent) {
  struct Case {
    const char* text;
    bool (*absent)(const KCItem&);
  };
  // The wrong type costs only the member that has it. With "scenarioID": "1" the whole scenarioID
  // is absent; with {"S": 1} scenarioID stays and its S is absent. The Action2 row shows why a
  // text with arrays has to pass through CorrrectJson before it is parsed: an array under SS is
  // otherwise lost without an error.
  const Case cases[] = {
      {R"({"userID": 5})", [](const KCItem& i) { return !i.userID; }},
      {R"({"userID": {"S": "x"}})", [](const KCItem& i) { return !i.userID; }},
      {R"({"scenarioID": "1"})", [](const KCItem& i) { return !i.scenarioID; }},
      {R"({"scenarioID": {"S": 1}})", [](const KCItem& i) { return i.scenarioID && !i.scenarioID->S; }},
      {R"({"Action2": {"SS": [" ", "A"]}})", [](const KCItem& i) { return i.Action2 && !i.Action2->SS; }},
      {R"({"Puzzle0": {"M": []}})", [](const KCItem& i) { return i.Puzzle0 && !i.Puzzle0->M; }},
      {R"({"Puzzle0": {"M": {"red": "4"}}})",
       [](const KCItem& i) { return i.Puzzle0 && i.Puzzle0->M && !i.Puzzle0->M->red; }},
      {R"({"puzzle1lead": null})", [](const KCItem& i) { return !i.puzzle1lead; }},
  };
  for (const Case& c : cases) {
    const std::optional<KCItem> item = ParseKCItem(c.text);
    ASSERT_TRUE(item.has_value()) << c.text;
    EXPECT_TRUE(c.absent(*item)) << c.text;
  }
}

TEST(KCItemTest, TextThatIsNoObjectIsNoRecord) {
  // The fresh record is much longer than 200 bytes, so this cut ends before its closing brace.
  const std::string truncated = std::string(FRESH_RECORD_JSON.substr(0, 200));
  // Covers both reasons for refusal: text that is valid JSON but no object (null, [], a lone
  // string), and text that is not valid JSON, including a complete object with something after it.
  for (const std::string& text : {std::string(), std::string("null"), std::string("[]"),
                                 std::string(R"("KeyError")"), std::string("{"),
                                 std::string("<html><body>502 Bad Gateway</body></html>"), truncated,
                                 std::string(R"({"userID": "a"} trailing)")}) {
    EXPECT_FALSE(ParseKCItem(text).has_value()) << text;
  }
}

TEST(KCItemTest, SetTextWritesAndReadsTwoItems) {
  EXPECT_EQ(SetText(" ", "A"), "{' ', 'A'}");
  EXPECT_EQ(SetText("B", ""), "{'B', ''}");

  struct Case {
    const char* text;
    const char* first;
    const char* second;
  };
  // Worked example: {'B','toggle 2'} split at its apostrophes gives "{", "B", ",", "toggle 2" and
  // "}", and pieces 1 and 3 are the items. {'only'} gives just three pieces, so the second item
  // reads as empty.
  const Case cases[] = {
      {"{' ', 'A'}", " ", "A"},
      {"{'', ''}", "", ""},
      {"{'B','toggle 2'}", "B", "toggle 2"},  // no blank after the comma
      {"{'B', ''}", "B", ""},
      {"{'only'}", "only", ""},  // a set of one item
      {"", "", ""},
      {"{}", "", ""},
  };
  for (const Case& c : cases) {
    const auto items = SetTextItems(c.text);
    EXPECT_EQ(items[0], c.first) << c.text;
    EXPECT_EQ(items[1], c.second) << c.text;
  }
}

TEST(CorrrectJsonTest, TextWithoutBracketsIsUnchanged) {
  // The fresh record already holds its sets as set texts, so it has no "[" and must come back byte
  // for byte.
  EXPECT_EQ(CorrrectJson(FRESH_RECORD_JSON), std::string(FRESH_RECORD_JSON));
  EXPECT_EQ(CorrrectJson(""), "");
  // A "]" alone has no stretch to mend and stays.
  EXPECT_EQ(CorrrectJson(R"({"puzzle0lead": {"S": "a]"}})"), R"({"puzzle0lead": {"S": "a]"}})");
}

TEST(CorrrectJsonTest, ArraysBecomeSetTexts) {
  // Actions 1, 3 and 4 hold the same array and Action2 a different one, so both the replacement of
  // identical copies and a further step for another array are exercised.
  const std::string text =
      R"({"userID": "u", "scenarioID": {"S": "2"},)"
      R"( "Action1": {"SS": [" ", "A"]}, "Action2": {"SS": ["B", ""]},)"
      R"( "Action3": {"SS": [" ", "A"]}, "Action4": {"SS": [" ", "A"]}})";
  const std::optional<std::string> mended = CorrrectJson(text);
  ASSERT_TRUE(mended.has_value());
  EXPECT_EQ(*mended,
            R"({"userID": "u", "scenarioID": {"S": "2"},)"
            R"( "Action1": {"SS": "{' ', 'A'}"}, "Action2": {"SS": "{'B', ''}"},)"
            R"( "Action3": {"SS": "{' ', 'A'}"}, "Action4": {"SS": "{' ', 'A'}"}})");

  // Mending is useful only if the result parses, so the set texts are followed through to the two
  // items of a mission.
  const std::optional<KCItem> item = ParseKCItem(*mended);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->Action2, ActionMap{"{'B', ''}"});
  EXPECT_EQ(SetTextItems(*item->Action4->SS), (std::array<std::string, 2>{" ", "A"}));
}

TEST(CorrrectJsonTest, MalformedBracketsAreRefused) {
  for (const char* text : {
           R"({"a": "]", "b": [" ", "A"]})",  // "]" before the first "["
           R"({"Action1": {"SS": [" ", "A"})",   // "[" without a "]"
           "[",
           "][",
           R"({"a": ["x"]], "b": ["y"]})",  // the second step finds "]" first
           R"({"a": ["x"], "b": "]", "c": ["y"]})",  // a new stretch after a lone "]"
       }) {
    // Trace of the last text: once ["x"] is mended, the first "]" left is the lone one under "b",
    // and it stands before the "[" of ["y"], so the whole text is refused and no half-mended text
    // comes back.
    EXPECT_EQ(CorrrectJson(text), std::nullopt) << text;
  }
}

TEST(CorrrectJsonTest, CopiesOfAMendedStretchAreMendedEvenAfterALoneClose) {
  // The first step mends both copies, so the lone "]" never meets a "[".
  EXPECT_EQ(CorrrectJson(R"({"a": ["x"], "b": "]", "c": ["x"]})"), R"({"a": "{'x'}", "b": "]", "c": "{'x'}"})");
  // Has 100,000 arrays but only seven different ones, since i % 7 runs from 0 to 6. Replacing
  // identical arrays together needs seven steps; one step per array would go over a text of some
  // 600,000 bytes 100,000 times.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "[\"" + std::to_string(i % 7) + "\"],";
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += "\"{'" + std::to_string(i % 7) + "'}\",";
  EXPECT_EQ(CorrrectJson(many), expected);
}

// Arrays inside arrays are not refused by CorrrectJson itself; the text it returns is no valid
// record and ParseKCItem turns it down. A caller therefore has to check both results.
TEST(CorrrectJsonTest, NestedArrayEndsAsNoRecord) {
  const std::optional<std::string> mended = CorrrectJson(R"({"Action1": {"SS": [["a"]]}})");
  ASSERT_TRUE(mended.has_value());
  EXPECT_FALSE(ParseKCItem(*mended).has_value()) << *mended;
}

}  // namespace
}  // namespace kerrow
