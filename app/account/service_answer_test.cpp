#include "account/service_answer.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_preference_store.h"

namespace kerrow {
namespace {

TEST(FailureTextTest, PlayersReadTheirLanguageAndNeverJson) {
  platform::MemoryPreferenceStore store;
  PlayerPrefsController prefs(store);
  GameState gameState(prefs);
  LanguageResolver lr(
      "Key;EN;DE\n"
      "serviceUnreachable;cannot reach;nicht erreichbar\n"
      "serviceUnavailable;unreadable;unlesbar\n"
      "emailInvalid;bad address;ungültige Adresse\n"
      "accountNotFound;no such ID;unbekannte ID\n"
      "serviceTryLater;later;später\n",
      FontFamilies{}, gameState, prefs, nullptr);
  lr.SetLanguage("DE");
  struct Case {
    int status;
    const char* body;
    const char* expected;
  } cases[] = {
      {0, "", "nicht erreichbar"},
      {502, "<html><h1>Bad Gateway</h1></html>", "unlesbar"},
      {200, "{\"id\": ", "unlesbar"},
      {400, R"({"error": "the e-mail address is not valid", "code": "emailInvalid"})", "ungültige Adresse"},
      {404, R"({"error": "account not found", "code": "accountNotFound"})", "unbekannte ID"},
      {500, R"({"error": "internal error, please try again", "code": "internalError"})", "später"},
      // A code this app does not know yet: the service's own words.
      {400, R"({"error": "the moon is full", "code": "moonPhase"})", "the moon is full"},
      {404, R"({"error": "account not found"})", "account not found"},
      {404, R"({"error": ""})", "unlesbar"},
      {404, R"({"other": 1})", "unlesbar"},
  };
  for (const auto& c : cases) {
    ServiceAnswer answer{c.body, c.status == 0 ? "Connection refused" : "", c.status};
    EXPECT_EQ(FailureText(answer, Response::FromBody(answer.body), lr), c.expected) << c.body;
  }
}

}  // namespace
}  // namespace kerrow
