#include "account/request_bodies.h"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kerrow {
namespace {

using namespace std::string_literals;

// Values with a quotation mark, a reverse solidus and a control character.
const std::string QUOTED = "Ann \"Nan\" O'Neil";
const std::string BACKSLASH = R"(p\ss)";
const std::string CONTROL = "line1\nline2\t\x01";

TEST(RequestBodiesTest, EveryBodyIsExactAndOneValidObject) {
  const std::string record = R"({"userID":"u\"1","scenarioID":{"S":"2"}})";
  struct Case {
    const char* operation;
    std::string body;
    std::string expected;
    std::map<std::string, std::string> members;  // what the service reads back
  };
  const Case cases[] = {
      {"LogIn", LogInBody(QUOTED, BACKSLASH),
       R"({"login": "Ann \"Nan\" O'Neil","password":"p\\ss" })",
       {{"login", QUOTED}, {"password", BACKSLASH}}},
      {"RegisterKSO", RegisterBody(true, QUOTED, "a@b.c", CONTROL, "PL"),
       R"({"newsletter": "True","name":"Ann \"Nan\" O'Neil","email":"a@b.c","password":"line1\nline2\t\u0001","lang":"PL" })",
       {{"newsletter", "True"}, {"name", QUOTED}, {"email", "a@b.c"}, {"password", CONTROL}, {"lang", "PL"}}},
      {"RegisterKSO plain", RegisterBody(false, "zoë", "z@x.y", "pw", "EN"),
       R"({"newsletter": "False","name":"zoë","email":"z@x.y","password":"pw","lang":"EN" })",
       {{"newsletter", "False"}, {"name", "zoë"}, {"email", "z@x.y"}, {"password", "pw"}, {"lang", "EN"}}},
      {"PasswordReset", PasswordResetBody(BACKSLASH + "@x.y"),
       R"({"email": "p\\ss@x.y"})",
       {{"email", BACKSLASH + "@x.y"}}},
      {"DeleteUser", DeleteUserBody("id\"7"),
       R"({"id": "id\"7"})",
       {{"id", "id\"7"}}},
      {"LoadUser", LoadUserBody(CONTROL),
       R"({"id": "line1\nline2\t\u0001"})",
       {{"id", CONTROL}}},
      {"SaveUserSettings", SaveUserSettingsBody(record), record,
       {{"userID", "u\"1"}}},
      {"FinishScenario", FinishScenarioBody("a\\b", 3),
       R"({"id": "a\\b","scenario": "3"})",
       {{"id", "a\\b"}, {"scenario", "3"}}},
      // Differs from the DeleteUser body of the same ID only by the blank
      // before the first colon.
      {"ResetCampaign", ResetCampaignBody("id\"7"),
       R"({"id" : "id\"7"})",
       {{"id", "id\"7"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.body, c.expected) << c.operation;
    const auto parsed = nlohmann::json::parse(c.body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << c.operation << ": " << c.body;
    for (const auto& [name, value] : c.members) {
      ASSERT_TRUE(parsed.contains(name)) << c.operation << " lacks " << name;
      EXPECT_EQ(parsed[name], value) << c.operation << " member " << name;
    }
  }
}

TEST(RequestBodiesTest, JsonStringContentEscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain / text 'ok' {}", "plain / text 'ok' {}"},
      {"\"", R"(\")"},
      {"\\", R"(\\)"},
      {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {"a\0b"s, R"(a\u0000b)"},
      {"\x1f\x0b", R"(\u001f\u000b)"},
      {"\x7f", "\x7f"},  // DEL is no control character to JSON
      {"Łódź ключ 日本", "Łódź ключ 日本"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string escaped = JsonStringContent(c.in);
    EXPECT_EQ(escaped, c.out);
    EXPECT_EQ(nlohmann::json::parse("\"" + escaped + "\""), c.in) << c.out;
  }
}

}  // namespace
}  // namespace kerrow
