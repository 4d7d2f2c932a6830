#include "accounts/progress_record.h"

#include <gtest/gtest.h>

namespace kerrow::accounts {
namespace {

using nlohmann::json;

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

TEST(ProgressRecordTest, AcceptsTheFreshRecordAndNullOrMissingMembers) {
  std::string id, error;
  json r = Fresh();
  ASSERT_TRUE(CheckProgressRecord(r, &id, &error)) << error;
  EXPECT_EQ(id, "u1");
  r["Puzzle4"] = nullptr;
  r["puzzle10lead"] = nullptr;
  r["Action3"] = nullptr;
  r.erase("missionFinished");
  r["Puzzle2"]["M"]["red"] = nullptr;
  r["Puzzle3"]["M"].erase("blue");
  r["Action4"]["SS"] = json::array({" ", "A"});  // the database's own set form
  EXPECT_TRUE(CheckProgressRecord(r, &id, &error)) << error;
  EXPECT_TRUE(CheckProgressRecord(json{{"userID", "u2"}}, &id, &error)) << error;
}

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
    EXPECT_FALSE(CheckProgressRecord(r, &id, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace kerrow::accounts
