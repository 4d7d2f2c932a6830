/*
 * Tests the streaming check of progress records in three ways. Changes made to a valid parsed
 * record must be accepted or refused as listed; fixed texts pin the exact verdict and message
 * where the text itself matters, as with repeated names; and thousands of randomly altered texts
 * must get the same answer from the stream as from a plain walk of the parsed object. TreeVerdict
 * and StreamVerdict reduce both checks to one short wording, so they can be compared as strings.
 */
#include "accounts/progress_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <random>

namespace kerrow::accounts {
namespace {

using nlohmann::json;

// A record with 29 members: three single ones, Action1 to Action4, and Puzzle0 to Puzzle10 each
// with its lead. A double-braced pair such as {{"S", "1"}} becomes the object {"S":"1"}, because
// the library reads a list of pairs that start with a string as an object.
json Fresh() {
  json r = {{"userID", "u1"}, {"scenarioID", {{"S", "1"}}}, {"missionFinished", {{"S", "0"}}}};
  for (int i = 1; i <= 4; ++i) r["Action" + std::to_string(i)] = {{"SS", "{' ', 'A'}"}};
  for (int i = 0; i <= 10; ++i) {
    json colours;
    for (const char* c : {"green", "yellow", "red", "blue", "black"}) colours[c] = {{"S", " "}};
    r["Puzzle" + std::to_string(i)] = {{"M", colours}};
    r["puzzle" + std::to_string(i) + "lead"] = {{"S", " "}};
  }
  return r;
}

// Goes through dump(), so the text checked has no repeated names and lists its members in sorted
// order; cases that need anything else have to write their text by hand.
bool Check(const json& record, std::string* id, std::string* error) {
  return CheckProgressRecordText(record.dump(), id, error) == RecordVerdict::kRecord;
}

TEST(ProgressRecordTest, AcceptsTheFreshRecordAndNullOrMissingMembers) {
  std::string id, error;
  json r = Fresh();
  ASSERT_TRUE(Check(r, &id, &error)) << error;
  EXPECT_EQ(id, "u1");
  r["Puzzle4"] = nullptr;
  r["puzzle10lead"] = nullptr;
  r["Action3"] = nullptr;
  r.erase("missionFinished");
  r["Puzzle2"]["M"]["red"] = nullptr;
  r["Puzzle3"]["M"].erase("blue");
  r["Action4"]["SS"] = json::array({" ", "A"});  // the database's own set form
  EXPECT_TRUE(Check(r, &id, &error)) << error;
  EXPECT_TRUE(Check(json{{"userID", "u2"}}, &id, &error)) << error;
}

// Each case spoils one thing in an otherwise valid record, so a refusal comes from that change.
// Puzzle11, for instance, gets a copy of Puzzle0's valid value, which leaves the name as the sole
// offence.
TEST(ProgressRecordTest, RefusesAnythingOutsideTheTypedForm) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
  };
  const std::vector<Case> cases = {
      {"no userID", [](json& r) { r.erase("userID"); }},
      {"empty userID", [](json& r) { r["userID"] = ""; }},
      {"typed userID", [](json& r) { r["userID"] = {{"S", "u1"}}; }},
      {"plain text member", [](json& r) { r["scenarioID"] = "1"; }},
      {"number in S", [](json& r) { r["scenarioID"] = {{"S", 1}}; }},
      {"wrong type letter", [](json& r) { r["missionFinished"] = {{"N", "0"}}; }},
      {"two type members", [](json& r) { r["scenarioID"] = {{"S", "1"}, {"N", "1"}}; }},
      {"S for a set", [](json& r) { r["Action1"] = {{"S", "x"}}; }},
      {"set of numbers", [](json& r) { r["Action1"] = {{"SS", json::array({1})}}; }},
      {"unknown colour", [](json& r) { r["Puzzle0"]["M"]["white"] = {{"S", "1"}}; }},
      {"bare digit", [](json& r) { r["Puzzle0"]["M"]["green"] = "1"; }},
      {"M not an object", [](json& r) { r["Puzzle0"]["M"] = json::array(); }},
      {"Puzzle11", [](json& r) { r["Puzzle11"] = r["Puzzle0"]; }},
      {"lead of puzzle 11", [](json& r) { r["puzzle11lead"] = {{"S", ""}}; }},
      {"capital lead", [](json& r) { r["Puzzle0lead"] = {{"S", ""}}; }},
      {"Action0", [](json& r) { r["Action0"] = {{"SS", ""}}; }},
      {"extra member", [](json& r) { r["admin"] = true; }},
  };
  for (const Case& c : cases) {
    json r = Fresh();
    c.change(r);
    std::string id, error;
    EXPECT_FALSE(Check(r, &id, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Texts the parsed form cannot show: repeated members, bytes around the
// value, the order in which offending members are named.
TEST(ProgressRecordTest, VerdictsOnTheText) {
  struct Case {
    const char* text;
    RecordVerdict verdict;
    const char* result;  // the id on success, else the message
  };
  // The cases also fix which finding wins. Broken JSON beats a bad shape: the text with an unknown
  // "x" and no closing brace is kNotJson, so the shape cannot be judged before the end is reached.
  // Next comes userID, reported ahead of a bad scenarioID. Other members are taken in byte order
  // of their names, where capitals precede small letters, so "Admin" is named before "scenarioID".
  // 1e999 counts as broken JSON because it does not fit a double.
  const Case cases[] = {
      {R"({"userID":"a","userID":"b"})", RecordVerdict::kRecord, "b"},
      {R"({"userID":"a","userID":""})", RecordVerdict::kNotRecord, "userID must be a non-empty string"},
      {R"({"userID":{"S":"a"},"userID":"c"})", RecordVerdict::kRecord, "c"},
      {R"({"userID":"a","Puzzle1":5,"Puzzle1":null})", RecordVerdict::kRecord, "a"},
      {R"({"userID":"a","Puzzle1":null,"Puzzle1":5})", RecordVerdict::kNotRecord,
       R"(member "Puzzle1" is not in its typed form)"},
      {R"({"userID":"a","scenarioID":{"S":1,"S":"2"}})", RecordVerdict::kRecord, "a"},
      {R"({"userID":"a","scenarioID":{"N":"1","N":"2"}})", RecordVerdict::kNotRecord,
       R"(member "scenarioID" is not in its typed form)"},
      {R"({"userID":"a","scenarioID":{}})", RecordVerdict::kNotRecord,
       R"(member "scenarioID" is not in its typed form)"},
      {R"({"userID":"a","Puzzle0":{"M":{"red":1,"red":{"S":"3"}}}})", RecordVerdict::kRecord, "a"},
      {R"({"userID":"a","Puzzle0":{"M":[],"M":{}}})", RecordVerdict::kRecord, "a"},
      {R"({"userID":"a","Action2":{"SS":["x",["y"]]}})", RecordVerdict::kNotRecord,
       R"(member "Action2" is not in its typed form)"},
      // Named in the order of the names, not of the text.
      {R"({"zeta":1,"userID":"a","Puzzle3":1,"Action1":2})", RecordVerdict::kNotRecord,
       R"(member "Action1" is not in its typed form)"},
      {R"({"userID":"a","scenarioID":1,"Admin":true})", RecordVerdict::kNotRecord,
       R"(unknown member "Admin")"},
      {R"({"userID":"a","puzzle10lead":{"S":"x"},"puzzle01lead":{"S":"x"}})",
       RecordVerdict::kNotRecord, R"(unknown member "puzzle01lead")"},
      {R"({"userID":"a","Puzzle10":null,"Puzzle012":null})", RecordVerdict::kNotRecord,
       R"(unknown member "Puzzle012")"},
      {R"({"scenarioID":1})", RecordVerdict::kNotRecord, "userID must be a non-empty string"},
      {R"({"userID":"a"} x)", RecordVerdict::kNotJson, "the body is not valid JSON"},
      {R"({"userID":"a","x":1)", RecordVerdict::kNotJson, "the body is not valid JSON"},
      {R"({"userID":"a","Puzzle1":1e999})", RecordVerdict::kNotJson, "the body is not valid JSON"},
      {"{\"userID\":\"\xff\"}", RecordVerdict::kNotJson, "the body is not valid JSON"},
      {"", RecordVerdict::kNotJson, "the body is not valid JSON"},
      {R"(["userID","a"])", RecordVerdict::kNotObject, "the body must be a JSON object"},
      {R"("text")", RecordVerdict::kNotObject, "the body must be a JSON object"},
      {" \n{\"userID\":\"a\"}\n ", RecordVerdict::kRecord, "a"},
  };
  for (const Case& c : cases) {
    std::string id, error;
    RecordVerdict verdict = CheckProgressRecordText(c.text, &id, &error);
    EXPECT_EQ(verdict, c.verdict) << c.text;
    EXPECT_EQ(verdict == RecordVerdict::kRecord ? id : error, c.result) << c.text;
  }
}

// The check as a walk of the parsed object, the way it was made before the
// streaming one: the reference the streaming check must agree with.
std::string TreeVerdict(const std::string& text) {
  // With exceptions turned off, a failed parse gives a discarded value instead of throwing. For a
  // repeated name the parser keeps the last value, which is the rule the stream has to reproduce.
  json record = json::parse(text, nullptr, false);
  if (record.is_discarded()) return "json";
  if (!record.is_object()) return "object";
  auto typed = [](const json& v, const char* type) {
    if (v.is_null()) return true;
    // size() counts distinct names, so {"S":1,"S":"2"} has size 1 and is judged by "2", while
    // {"S":"1","N":"1"} has size 2 and fails.
    if (!v.is_object() || v.size() != 1 || !v.contains(type)) return false;
    const json& inner = v.at(type);
    if (inner.is_null() || inner.is_string()) return true;
    if (std::string_view(type) == "SS" && inner.is_array()) {
      for (const json& item : inner)
        if (!item.is_string()) return false;
      return true;
    }
    return false;
  };
  auto id = record.find("userID");
  if (id == record.end() || !id->is_string() || id->get<std::string>().empty()) return "userID";
  // items() runs in sorted order of names because the library's default object is a std::map, so
  // the offence returned here is the one with the smallest name, and the stream must name the same
  // one.
  for (const auto& [name, value] : record.items()) {
    if (name == "userID") continue;
    bool fits = false, known = true;
    if (name == "scenarioID" || name == "missionFinished") fits = typed(value, "S");
    else if (name.size() == 7 && name.starts_with("Action") && name[6] >= '1' && name[6] <= '4')
      fits = typed(value, "SS");
    else {
      known = false;
      // Building each name from its number keeps out other spellings: "Puzzle012" and
      // "puzzle01lead" equal none of the names made from 0 to 10 and stay unknown.
      for (int i = 0; i <= 10; ++i) {
        if (name == "puzzle" + std::to_string(i) + "lead") known = true, fits = typed(value, "S");
        if (name != "Puzzle" + std::to_string(i)) continue;
        known = true;
        // Null fits as a whole, and so do {"M":null} and {"M":{}}; otherwise every colour must be
        // one of the five with its value typed as "S". One bad colour clears fits, and the &&
        // keeps it false for the rest.
        fits = value.is_null();
        if (value.is_object() && value.size() == 1 && value.contains("M")) {
          const json& m = value.at("M");
          fits = m.is_null() || m.is_object();
          if (m.is_object())
            for (const auto& [colour, digit] : m.items())
              fits = fits && (colour == "green" || colour == "yellow" || colour == "red" ||
                              colour == "blue" || colour == "black") &&
                     typed(digit, "S");
        }
      }
    }
    // The unknown name has to be tested first, since fits is false for it as well.
    if (!known) return "unknown " + name;
    if (!fits) return "shape " + name;
  }
  return "ok " + id->get<std::string>();
}

// Turns the verdict and message into the wording of TreeVerdict, so that equal strings mean the
// same verdict and also the same id or offending member.
std::string StreamVerdict(const std::string& text) {
  std::string id, error;
  switch (CheckProgressRecordText(text, &id, &error)) {
    case RecordVerdict::kRecord: return "ok " + id;
    case RecordVerdict::kNotJson: return "json";
    case RecordVerdict::kNotObject: return "object";
    case RecordVerdict::kNotRecord: break;
  }
  if (error.starts_with("userID")) return "userID";
  // Cuts from the first quote to the last, both included, and parses that as a JSON string, which
  // undoes any escapes in the name. A message about member "Puzzle1" thus yields Puzzle1.
  std::string name = json::parse(error.substr(error.find('"'), error.rfind('"') - error.find('"') + 1));
  return (error.starts_with("unknown") ? "unknown " : "shape ") + name;
}

// Records changed at random, a piece at a time: members dropped, doubled,
// renamed, their values swapped for other JSON, the text cut short.
TEST(ProgressRecordTest, StreamingCheckAgreesWithTheParsedObject) {
  const std::string fresh = Fresh().dump();
  const std::vector<std::string> pieces = {
      "null", "1", "\"\"", "\"x\"", "[]", "[\"a\"]", "[1]", "{}", "{\"S\":\"1\"}", "{\"S\":null}",
      "{\"SS\":[\"a\",\"b\"]}", "{\"SS\":\"a\"}", "{\"M\":{}}", "{\"M\":null}",
      "{\"M\":{\"red\":{\"S\":\"1\"}}}", "{\"M\":{\"pink\":{\"S\":\"1\"}}}",
      "{\"M\":{\"red\":\"1\"}}", "{\"S\":\"1\",\"S\":2}", "{\"S\":2,\"S\":\"1\"}", "true",
      "{\"M\":{\"red\":{\"S\":1},\"red\":null}}", "[[[[]]]]", "{\"S\":{\"S\":\"1\"}}"};
  const std::vector<std::string> names = {"userID", "scenarioID", "Action1", "Action5", "Puzzle3",
                                          "Puzzle10", "Puzzle11", "puzzle4lead", "Puzzle4lead",
                                          "missionFinished", "extra", ""};
  // The fixed seed makes every run draw the same texts.
  std::mt19937 random(18);
  auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  for (int round = 0; round < 4000; ++round) {
    std::string text = fresh;
    int changes = 1 + static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) {
      std::string member = "\"" + pick(names) + "\":" + pick(pieces);
      switch (random() % 4) {
        case 0:  // a member added (or repeated) at the front
          text.insert(1, member + ",");
          break;
        case 1:  // ... or at the end
          text.insert(text.size() - 1, "," + member);
          break;
        case 2: {  // a value inside replaced
          // Nothing is removed: the piece goes in after the colon and the old value moves to a new
          // member "k". With the piece null, "scenarioID":{"S":"1"} becomes
          // "scenarioID":null,"k":{"S":"1"}. The text stays as it is when no ":{" follows the
          // random starting point.
          std::size_t at = text.find(":{", random() % text.size());
          if (at != std::string::npos) text.replace(at + 1, 0, pick(pieces) + ",\"k\":");
          break;
        }
        default:  // the text cut short
          if (random() % 8 == 0) text.resize(random() % text.size());
          break;
      }
    }
    ASSERT_EQ(StreamVerdict(text), TreeVerdict(text)) << text;
  }
}

}  // namespace
}  // namespace kerrow::accounts
