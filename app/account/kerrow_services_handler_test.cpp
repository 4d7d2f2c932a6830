/*
 * Drives the handler over scripted HTTP and records what it tells its windows, the record
 * controller and the deletion listener. A test calls an operation on a Client, scripts the answer,
 * runs Frame and compares the recorded texts and counts. The text table gives each key its own
 * words, so an expectation such as "error: TOO MANY" shows which key was chosen.
 */
#include "account/kerrow_services_handler.h"

#include <gtest/gtest.h>

#include "account/request_bodies.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/scripted_http.h"

namespace kerrow {
namespace {

using platform::ScriptedAnswer;

// The header line names the column that SetLanguage("EN") selects. The "[name]" in loggedAs lets
// the tests see that the user was set before the text was looked up.
const char* kTable =
    "Key;EN\n"
    "loggedAs;Signed in as [name]\n"
    "badLogin;BAD LOGIN\n"
    "loginTaken;LOGIN TAKEN\n"
    "emailTaken;EMAIL TAKEN\n"
    "enterYourEmail;ENTER EMAIL\n"
    "emailNotRegistered;NOT REGISTERED\n"
    "messageSent;SENT\n"
    "tooManyAttempts;TOO MANY\n"
    "serviceTryLater;TRY LATER\n"
    "serviceUnreachable;UNREACHABLE\n"
    "serviceUnavailable;UNREADABLE\n"
    "serviceTooSlow;TOO SLOW\n";

// What the handler showed and told, in order.
struct Seen : AccountWindows, RecordLoads, AccountDeletion {
  // Errors and confirmations share one list, told apart by the prefix, so a test that compares the
  // whole list also notices an extra message.
  void ShowLoginError(const std::string& text) override { shown.push_back("error: " + text); }
  void ShowLoginConfirm(const std::string& text) override { shown.push_back("confirm: " + text); }
  void ShowLoginScreen() override { shown.push_back("login screen"); }
  void CloseLoadingCircle() override { ++circlesClosed; }
  void SetLoadedStats(const ServiceAnswer& answer, bool ownAccount) override {
    // Copied, because the answer is a local of Frame and is gone once the completion has returned.
    loads.push_back(answer);
    ownAccounts.push_back(ownAccount);
  }
  void AccountDeleted() override { ++deletions; }

  std::vector<std::string> shown;
  int circlesClosed = 0;
  std::vector<ServiceAnswer> loads;
  std::vector<bool> ownAccounts;
  int deletions = 0;
};

// Members are built in the order they are declared, and each one refers only to those above it,
// whatever the initializer list names first. The handler comes last, so it is destroyed first,
// while everything it refers to still exists.
struct Client {
  explicit Client(const std::string& address = "https://service.test") : service(address, http, logs) {
    lr.SetLanguage("EN");
  }
  platform::ScriptedHttp http;
  platform::MemoryLogs logs;
  platform::MemoryPreferenceStore store;
  PlayerPrefsController prefs{store};
  GameState gameState{prefs};
  LanguageResolver lr{kTable, FontFamilies{}, gameState, prefs, nullptr};
  AccountService service;
  Seen seen;
  KerrowServicesHandler handler{service, gameState, lr, seen, seen, seen};

  // Answers the one open request and runs the completion.
  void Answer(ScriptedAnswer answer) {
    http.Script(std::move(answer));
    handler.Frame();
  }
};

ScriptedAnswer Status(int status, std::string body) { return ScriptedAnswer{status, std::move(body)}; }
// Status 0 and no body, with the fault and the error text set: a transfer that failed before any
// HTTP answer came.
ScriptedAnswer Transfer() {
  ScriptedAnswer answer{0, ""};
  answer.error = "connection refused";
  answer.fault = platform::ExchangeFault::kTransfer;
  return answer;
}

TEST(KerrowServicesHandlerTest, ASignInAnswerSignsInOnlyWithAnAccountObject) {
  // Differs from Transfer only in the fault and the error text, which is all that separates TOO
  // SLOW from UNREACHABLE in the table below.
  ScriptedAnswer slow = Status(0, "");
  slow.fault = platform::ExchangeFault::kTooSlow;
  slow.error = "too slow";
  struct Case {
    ScriptedAnswer answer;
    std::string shown;
  };
  // The 429 row has both a code and an error, and the code picks the text: "slow down" is not
  // shown. The 502 row is no JSON object, so it ends in Usable.
  const Case cases[] = {
      {Status(200, R"({"id":"A1","name":"Ann","email":"ann@example.com"})"), "confirm: Signed in as Ann"},
      {Status(200, R"({"message": "Auth failed"})"), "error: BAD LOGIN"},
      {Status(200, R"({"message":"hello"})"), "error: BAD LOGIN"},
      {Status(429, R"({"code":"tooManyAttempts","error":"slow down"})"), "error: TOO MANY"},
      {Status(503, R"({"code":"serviceBusy"})"), "error: TRY LATER"},
      {Status(502, "<html>Bad gateway</html>"), "error: UNREADABLE"},
      {Transfer(), "error: UNREACHABLE"},
      {slow, "error: TOO SLOW"},
  };
  for (const Case& c : cases) {
    // A fresh client for each row, so that the texts, the circle count and the stored ID start out
    // empty.
    Client client;
    client.handler.LogIn("ann", "pa\"ss");
    ASSERT_EQ(client.http.sent.size(), 1u);
    EXPECT_EQ(client.http.sent[0].url, "https://service.test/userlogin/korbanuserlogin");
    // The expected body comes from LogInBody as well, so this checks which arguments the handler
    // passes and in what order.
    EXPECT_EQ(client.http.sent[0].body, LogInBody("ann", "pa\"ss"));
    client.Answer(c.answer);
    EXPECT_EQ(client.seen.shown, std::vector<std::string>{c.shown}) << c.answer.body;
    // Exactly once, whether the sign-in worked or not.
    EXPECT_EQ(client.seen.circlesClosed, 1);
    // The expected text also decides the expected ID: a confirm row wants "A1" in both the game
    // state and the preferences, the other rows want none in either.
    bool signedIn = c.shown.starts_with("confirm");
    EXPECT_EQ(client.gameState.GetUserID(), signedIn ? "A1" : "") << c.answer.body;
    EXPECT_EQ(client.prefs.GetUserID(), signedIn ? "A1" : "");
    EXPECT_EQ(client.handler.PendingTasks(), 0u);
  }
}

TEST(KerrowServicesHandlerTest, ARegistrationTellsWhatIsTakenAndSignsInOnAnAccount) {
  struct Case {
    ScriptedAnswer answer;
    std::string shown;
  };
  // {"name":"Bo"} has neither an ID nor a refusal and so asks for the email, while the 500 row has
  // a code and gets the failure text.
  const Case cases[] = {
      {Status(200, R"({"id":"B2","name":"Bo"})"), "confirm: Signed in as Bo"},
      {Status(409, R"({"name":"loginTaken"})"), "error: LOGIN TAKEN"},
      {Status(409, R"({"name":"emailTaken"})"), "error: EMAIL TAKEN"},
      {Status(200, R"({"name":"Bo"})"), "error: ENTER EMAIL"},
      {Status(500, R"({"code":"internalError"})"), "error: TRY LATER"},
  };
  for (const Case& c : cases) {
    Client client;
    client.handler.RegisterKSO(true, "Bo", "bo@example.com", "secret12", "EN");
    // at() throws when nothing was sent, where an index would read past the end.
    EXPECT_EQ(client.http.sent.at(0).url, "https://service.test/userlogin/korbannuserregister");
    client.Answer(c.answer);
    EXPECT_EQ(client.seen.shown, std::vector<std::string>{c.shown}) << c.answer.body;
  }
}

TEST(KerrowServicesHandlerTest, APasswordResetSaysSentOnlyWhenNothingRefusedIt) {
  struct Case {
    ScriptedAnswer answer;
    std::string shown;
  };
  // The first row is the successful one and still reads "error: SENT", because the handler shows
  // that message through ShowLoginError.
  const Case cases[] = {
      {Status(200, R"({"message": "ok"})"), "error: SENT"},
      {Status(200, R"({"message": "user not found"})"), "error: NOT REGISTERED"},
      {Status(429, R"({"code":"tooManyAttempts"})"), "error: TOO MANY"},
      {Transfer(), "error: UNREACHABLE"},
  };
  for (const Case& c : cases) {
    Client client;
    client.handler.PasswordReset("bo@example.com");
    client.Answer(c.answer);
    EXPECT_EQ(client.seen.shown, std::vector<std::string>{c.shown}) << c.answer.body;
    EXPECT_EQ(client.seen.circlesClosed, 0) << "the reset form has no circle";
  }
}

TEST(KerrowServicesHandlerTest, AnAccountIsForgottenOnlyWhenTheServiceConfirmsItsDeletion) {
  Client client;
  // Set beforehand, so that the failed attempt can be seen to leave it alone and the confirmed one
  // to clear it.
  client.gameState.SetDeleteUserStatus(true);
  client.handler.DeleteUser("A1");
  EXPECT_EQ(client.http.sent.at(0).body, DeleteUserBody("A1"));
  // An error without a code is shown in the service's own words.
  client.Answer(Status(500, R"({"error":"database down"})"));
  EXPECT_EQ(client.seen.deletions, 0);
  EXPECT_EQ(client.seen.shown, std::vector<std::string>{"error: database down"});
  EXPECT_TRUE(client.gameState.GetDeleteUserStatus());

  // The same client tries again, so one failed deletion does not block the next.
  client.handler.DeleteUser("A1");
  client.Answer(Status(200, R"({"message": "Deletion successful!"})"));
  EXPECT_EQ(client.seen.deletions, 1);
  EXPECT_FALSE(client.gameState.GetDeleteUserStatus());
}

TEST(KerrowServicesHandlerTest, ALoadHandsItsAnswerWithTheRevisionToTheRecordController) {
  Client client;
  // The parameter defaults to true, so passing false shows that the flag really travels to the
  // controller.
  client.handler.LoadUser("A1", /*ownAccount=*/false);
  EXPECT_EQ(client.http.sent.at(0).url, "https://service.test/prod/loaduser");
  // A record load has its own size limit; the campaign reset further down is held to
  // largestAnswerBytes.
  EXPECT_EQ(client.http.sent.at(0).limits.largestBytes, AccountLimits{}.largestRecordBytes);
  // The header is spelled "etag" here while the handler asks for "ETag", so the lookup has to
  // ignore case. The quotation marks are part of the value and stay in the revision.
  client.Answer(ScriptedAnswer{200, R"({"userID":"A1"})", {{"etag", "\"12\""}}});
  ASSERT_EQ(client.seen.loads.size(), 1u);
  EXPECT_EQ(client.seen.loads[0].revision, "\"12\"");
  EXPECT_EQ(client.seen.loads[0].body, R"({"userID":"A1"})");
  EXPECT_EQ(client.seen.ownAccounts, std::vector<bool>{false});
}

TEST(KerrowServicesHandlerTest, TheEndOfACaseAndTheCampaignResetReachTheService) {
  Client client;
  client.gameState.SetUserID("A1");
  client.gameState.SetCurrentScenario(3);
  client.handler.FinishScenario();
  // No Frame in between: both requests go out at once, without waiting for each other.
  client.handler.ResetCampaign();
  ASSERT_EQ(client.http.sent.size(), 2u);
  EXPECT_EQ(client.http.sent[0].url, "https://service.test/userlogin/finishscenario");
  EXPECT_EQ(client.http.sent[0].body, FinishScenarioBody("A1", 3));
  EXPECT_EQ(client.http.sent[1].url, "https://service.test/userlogin/resetcampaign");
  EXPECT_EQ(client.http.sent[1].body, ResetCampaignBody("A1"));
  EXPECT_EQ(client.http.sent[1].limits.largestBytes, AccountLimits{}.largestAnswerBytes);
  client.http.Script(200, "{}");
  client.http.Script(200, "{}");
  // One call finishes both tasks, and with no completion to run, nothing is shown.
  client.handler.Frame();
  EXPECT_EQ(client.handler.PendingTasks(), 0u);
  EXPECT_TRUE(client.seen.shown.empty());
}

TEST(KerrowServicesHandlerTest, ARefusedAddressSendsNothingAndThePlayerReadsThatNothingAnswered) {
  Client client("http://service.example.com");
  client.handler.LogIn("ann", "secret");
  // The refusal is known when LogIn returns but is told only here, in the next frame.
  client.handler.Frame();
  EXPECT_TRUE(client.http.sent.empty());
  EXPECT_EQ(client.seen.shown, std::vector<std::string>{"error: UNREACHABLE"});
}

TEST(KerrowServicesHandlerTest, RequestsStillOpenDieWithTheHandlerAndTheirCompletionsNeverRun) {
  Client client;
  {
    // A second handler in its own scope, so that it can be destroyed while the client's HTTP and
    // records live on to be checked.
    KerrowServicesHandler handler{client.service, client.gameState, client.lr, client.seen, client.seen, client.seen};
    handler.LogIn("ann", "secret");
    handler.LoadUser("A1");
    // Nothing has been scripted yet, so this finishes neither task.
    handler.Frame();
    EXPECT_EQ(handler.PendingTasks(), 2u);
  }
  // Destroying the handler destroys its exchanges, and each open one counts as aborted.
  EXPECT_EQ(client.http.aborted, 2);
  // An answer that comes this late must reach nobody.
  client.http.Script(200, R"({"id":"A1"})");
  EXPECT_TRUE(client.seen.shown.empty());
  EXPECT_TRUE(client.seen.loads.empty());
}

}  // namespace
}  // namespace kerrow
