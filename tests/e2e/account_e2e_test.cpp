// Signing in and the progress record, through the real app on the
// headless Qt layer against the real account service binary.

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/kerrow_services_handler.h"
#include "broken_server.h"
#include "case/answer.h"
#include "case/ui_manager.h"
#include "record/kc_item.h"
#include "service_app_fixture.h"

namespace kerrow::e2e {
namespace {

using nlohmann::json;

// Adds nothing to the fixture but a suite name, and serves as the base of SignedInStartTest.
class AccountE2ETest : public ServiceAppFixture {};

// Follows a new account from the form through its first save to a second run of the app. The
// quotes in the name and the backslash in the password must survive JSON escaping on the way to
// the service and back.
TEST_F(AccountE2ETest, RegisterConfirmRestart) {
  StartService(/*tls=*/true);
  StartApp();
  RegisterThroughScreens("Ann \"The Hound\" O'Neil", "ann@example.org", "s3cret\\pass");
  ASSERT_TRUE(WaitUntil([&] { return !OpenKind("BadEntry").empty(); })) << service_.Log();
  std::string id = app().gameState().GetUserID();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(app().gameState().GetUserName(), "Ann \"The Hound\" O'Neil");
  EXPECT_NE(LabelText("entryError").find("Ann \"The Hound\" O'Neil"), std::string::npos) << LabelText("entryError");
  // The ID is on disk as soon as registration succeeds, before the player confirms.
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), id);
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  Screenshot("confirmation");

  // Confirming loads the record; a new account has none, so a fresh one is made and saved.
  Click("ClickButton confirm login");
  // Waiting for Idle() as well matters because StoredRecord below asks the service, not the app,
  // and the first save must have landed by then.
  ASSERT_TRUE(WaitUntil([&] { return app().progress().userSettings.has_value() && Idle(); }));
  EXPECT_TRUE(OpenKind("BadEntry").empty());
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  EXPECT_EQ(app().gameState().GetCurrentScenario(), 1) << "a new account starts at mission 1";
  json stored = StoredRecord(id);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["userID"], id);
  // The set is held as one string in this format, not as a JSON array.
  EXPECT_EQ(stored["Action1"]["SS"], "{' ', 'A'}");

  // The service now holds mission 3 for the account; a restart loads it without signing in.
  KCItem record = *ParseKCItem(stored.dump());
  // Only the mission is changed in a copy of the stored record, and it is posted past the app. The
  // running app still holds mission 1, so a 3 after the restart can come only from the service.
  record.scenarioID = Map{"3"};
  ASSERT_EQ(service_.Post("/prod/saveusersettings", SerializeKCItem(record)).status, 200);
  StopApp();
  StartApp();
  ASSERT_TRUE(WaitUntil([&] { return app().gameState().GetCurrentScenario() == 3; })) << DebugLog();
  EXPECT_EQ(app().gameState().GetUserID(), id);
  // FinalReport is the kind of the sign-in window; with none open, the stored ID was enough.
  EXPECT_TRUE(OpenKind("FinalReport").empty());
  EXPECT_TRUE(OpenKind("BadEntry").empty());
}

TEST_F(AccountE2ETest, RegistrationConflictsAndSignIn) {
  StartService();
  StartApp();
  std::string id = SignUpAndConfirm("Ann", "ann@example.org", "gumshoe-pw1");
  ASSERT_FALSE(id.empty()) << service_.Log();

  struct Conflict {
    const char* name;
    const char* email;
    const char* key;
  } conflicts[] = {{"ANN", "other@example.org", "loginTaken"}, {"Bob", " Ann@Example.org", "emailTaken"}};
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.key);
    ui().ShowLoginScreen();
    RegisterThroughScreens(c.name, c.email, "gumshoe-pw2");
    EXPECT_TRUE(MessageShows(Text(c.key)));
    // A refused registration must leave the account that is already signed in untouched.
    EXPECT_EQ(app().gameState().GetUserID(), id);
    Click("CloseBadEntryWindow");
  }

  ui().ShowLoginScreen();
  Type("Nick InputField (TMP)", "Ann");
  Type("PasswordInputField", "wrong");
  Click("Login");
  EXPECT_TRUE(MessageShows(Text("badLogin")));
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  Click("CloseBadEntryWindow");

  // Without clearing the ID, the wait after the next sign-in would be met at once by the ID left
  // from registration.
  app().gameState().SetUserID("");
  // The name field takes the e-mail address as well, so this signs in to the same account by its
  // other identifier.
  Type("Nick InputField (TMP)", "ann@example.org");
  Type("PasswordInputField", "gumshoe-pw1");
  Screenshot("sign_in_filled");
  Click("Login");
  ASSERT_TRUE(WaitUntil([&] { return app().gameState().GetUserID() == id; }));
  EXPECT_EQ(LabelText("entryError"), Text("loggedAs"));
}

TEST_F(AccountE2ETest, EnteredIdReadsAnotherAccountButKeepsTheSignedInOne) {
  StartService();
  // Two accounts: one with a record, one without.
  auto other = json::parse(service_.Post("/userlogin/korbannuserregister",
                                         R"({"newsletter": "False","name":"Other","email":"o@example.org","password":"gumshoe-pw","lang":"EN" })")
                               .body);
  auto bare = json::parse(service_.Post("/userlogin/korbannuserregister",
                                        R"({"newsletter": "False","name":"Bare","email":"b@example.org","password":"gumshoe-pw","lang":"EN" })")
                              .body);
  // Only the first account gets a record, and its mission is 2. A fresh account starts at 1, so
  // seeing 2 later proves that this record was loaded.
  KCItem otherRecord = FreshKCItem();
  otherRecord.userID = other["id"].get<std::string>();
  otherRecord.scenarioID = Map{"2"};
  ASSERT_EQ(service_.Post("/prod/saveusersettings", SerializeKCItem(otherRecord)).status, 200);

  StartApp();
  std::string me = SignUpAndConfirm("Me", "me@example.org", "gumshoe-pw");
  ASSERT_FALSE(me.empty()) << service_.Log();

  // Goes through the ID popup as a player would. A failed ASSERT in here leaves only the lambda,
  // so the test itself runs on and reports its later checks too.
  auto enter = [&](const std::string& id) {
    ui().ShowChangeIDScreen();
    Click("ShowEnterIDPopup");
    auto boxes = windows().InputBoxes(windows().FindKind("BadEntry"));
    ASSERT_EQ(boxes.size(), 1u);
    windows().SetInputText(boxes.front(), id);
    Click("CatchEnteredID");
  };

  // This account exists but has no record, which is answered differently from an ID that is not
  // known at all, tried next.
  enter(bare["id"].get<std::string>());
  EXPECT_TRUE(MessageShows(Text("idNotValid")));
  EXPECT_EQ(app().progress().userSettings->userID, me) << "a typed ID without a record keeps ours";
  ui().CloseAll();

  enter("no-such-account");
  EXPECT_TRUE(MessageShows(Text("accountNotFound"))) << "never the service's JSON";
  EXPECT_EQ(app().progress().userSettings->userID, me);
  ui().CloseAll();

  enter(other["id"].get<std::string>());
  ASSERT_TRUE(WaitUntil([&] { return app().gameState().GetCurrentScenario() == 2; }));
  EXPECT_TRUE(MessageShows(Text("campaignLoaded"))) << "the player is told what happened";
  Screenshot("campaign_loaded");
  // The loaded progress belongs to the other account, while the signed-in ID, in memory and on
  // disk, is still the player's own. The next start therefore comes back to the player's account.
  EXPECT_EQ(app().progress().userSettings->userID, other["id"]);
  EXPECT_EQ(app().gameState().GetUserID(), me);
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), me);
}

TEST_F(AccountE2ETest, PasswordResetNotices) {
  StartService();
  // Registered directly at the service, so the app starts with nobody signed in and shows the form
  // used below.
  service_.Post("/userlogin/korbannuserregister",
                R"({"newsletter": "True","name":"Ann","email":"ann@example.org","password":"gumshoe-pw","lang":"DE" })");
  StartApp();
  Type("Nick InputField (TMP)", "nobody@example.org");
  Click("ResetPassword");
  EXPECT_TRUE(MessageShows(Text("emailNotRegistered"))) << "the form asks for no name";
  Click("CloseBadEntryWindow");
  Type("Nick InputField (TMP)", "ann@example.org");
  Click("ResetPassword");
  EXPECT_TRUE(MessageShows(Text("messageSent")));
  Click("CloseBadEntryWindow");
  // The field says "Name or e-mail": the name finds the account too.
  Type("Nick InputField (TMP)", "Ann");
  Click("ResetPassword");
  EXPECT_TRUE(MessageShows(Text("messageSent")));
  QDir outbox(service_.DataFolder() + "/outbox");
  // One mail for the address and one for the name. The request for the unknown address must not
  // have written any.
  EXPECT_EQ(outbox.entryList({"*.eml"}).size(), 2);
}

TEST_F(AccountE2ETest, RefusalsAreReadInThePlayersLanguage) {
  StartService();
  // The language has to be in the preferences before StartApp, so that the app comes up in German.
  SeedText("ln", "DE");
  StartApp();
  // Each row breaks one rule and keeps the other fields valid: a password of four characters, two
  // addresses in one e-mail field, and a name in the form of an e-mail address.
  struct Case {
    const char* name;
    const char* email;
    const char* password;
    const char* key;
  } cases[] = {
      {"Ann", "ann@example.org", "kurz", "passwordTooShort"},
      {"Ann", "a@x.org, victim@y.org", "gumshoe-pw", "emailInvalid"},
      {"ann@example.org", "ann@example.org", "gumshoe-pw", "nameInvalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ui().ShowLoginScreen();
    RegisterThroughScreens(c.name, c.email, c.password);
    ASSERT_TRUE(MessageShows(Text(c.key)));
    // If the text were missing for this language, the expected message would be empty and the
    // comparison before this would prove nothing.
    EXPECT_NE(Text(c.key), "");
    // A brace on screen would mean raw JSON or a placeholder left unfilled.
    EXPECT_EQ(LabelText("entryError").find('{'), std::string::npos);
    // None of the refused attempts may sign anyone in, so the ID stays empty through the whole
    // loop.
    EXPECT_EQ(app().gameState().GetUserID(), "");
  }
  Screenshot("refusal_de");
}

TEST_F(AccountE2ETest, DeleteAccountAfterTheQuestion) {
  StartService();
  StartApp();
  std::string id = SignUpAndConfirm("Ann", "ann@example.org", "gumshoe-pw");
  ASSERT_FALSE(id.empty()) << service_.Log();

  ui().ShowChangeIDScreen();
  auto* shownId = qobject_cast<QLineEdit*>(Widget("playerIDDisplay"));
  ASSERT_NE(shownId, nullptr);
  EXPECT_EQ(shownId->text().toStdString(), id) << "the screen shows the ID to type on another device";
  // The line is filled with the name and the address, joined by a middle dot (U+00B7).
  EXPECT_EQ(LabelText("signedInAs"), FillPlaceholders(Text("signedInAs"), {"Ann \u00B7 ann@example.org"}));
  EXPECT_EQ(LabelText("backToLogin"), Text("useAnotherAccount")) << "a signed-in player is not sent back to sign in";
  Screenshot("change_id_signed_in");
  Click("ChangeLanguage");
  // Makes sure the language did change; otherwise the two checks after it would only repeat the
  // ones above.
  ASSERT_NE(app().languageResolver().GetLanguage(), "EN");
  EXPECT_EQ(LabelText("signedInAs"), FillPlaceholders(Text("signedInAs"), {"Ann \u00B7 ann@example.org"}))
      << "a language switch with the screen open keeps the holder named";
  EXPECT_EQ(LabelText("backToLogin"), Text("useAnotherAccount"));
  Click("ChangeLanguageBack");
  Click("ClickButton delete user");
  // The flag is up only while the question is open: set by the first click, and down again once
  // the deletion has gone through.
  EXPECT_TRUE(app().gameState().GetDeleteUserStatus());
  EXPECT_EQ(LabelText("noWayOut"), Text("noWayOut"));
  Screenshot("delete_question");
  Click("ClickButton confirm");
  // The ID is emptied once the deletion is through, so the checks below wait for that and not
  // merely for the click.
  ASSERT_TRUE(WaitUntil([&] { return app().gameState().GetUserID().empty(); }));
  EXPECT_FALSE(app().gameState().GetDeleteUserStatus());
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "");
  EXPECT_FALSE(app().progress().userSettings) << "nothing of the deleted account's progress stays";
  EXPECT_TRUE(MessageShows(Text("accountDeleted")));
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u);
  EXPECT_NE(Widget("PasswordInputField"), nullptr) << "the sign-in screen is open beneath";
  Screenshot("account_deleted");
  // Asks the service directly, since an app that had merely forgotten the account would pass all
  // the checks above. The error body must not expose an internal KeyError either.
  auto gone = service_.Post("/prod/loaduser", "{\"id\": \"" + id + "\"}");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body.find("KeyError"), std::string::npos);
}

TEST_F(AccountE2ETest, SavesSurviveAServiceThatIsDownForAWhile) {
  StartService();
  StartApp();
  std::string id = SignUpAndConfirm("Ann", "ann@example.org", "gumshoe-pw");
  ASSERT_FALSE(id.empty()) << service_.Log();
  // Read before Stop(), because the app goes on using the address it was started with and the
  // service has to come back on the same port.
  int port = service_.Port();

  service_.Stop();
  app().progress().SaveLeadText("0", "the butler");
  // The log line proves that the first save has already failed, so the second one is made while
  // the first is waiting.
  ASSERT_TRUE(WaitUntil([&] { return DebugLog().find("trying again") != std::string::npos; }));
  app().progress().SaveLeadText("1", "the gardener");
  // The condition is never true, so this wait always lasts its full second.
  WaitUntil([] { return false; }, 1.0);  // a few failed tries
  EXPECT_FALSE(app().accountService().SavesIdle());

  ASSERT_TRUE(service_.Start(false, port)) << service_.Log();
  // Gets a limit of its own, as the waiting save goes out only with the next try after the service
  // is back.
  ASSERT_TRUE(WaitUntil([&] { return app().accountService().SavesIdle(); }, 30));
  // Both leads must be in the stored record: the later save may replace the waiting one only if it
  // carries the earlier lead too.
  json stored = StoredRecord(id);
  EXPECT_EQ(stored["puzzle0lead"]["S"], "the butler");
  EXPECT_EQ(stored["puzzle1lead"]["S"], "the gardener");
}

// A signed-in start, as after an earlier run: the stored ID loads its record.
class SignedInStartTest : public AccountE2ETest {
 protected:
  // Registers at the service, stores the ID as uid and only then starts the app, which reads it at
  // start-up. Returns an empty string when the answer has no id, so callers assert on it. The
  // result of the wait is not checked here.
  std::string StartSignedIn() {
    StartService();
    auto account = json::parse(service_.Post("/userlogin/korbannuserregister",
                                             R"({"newsletter": "False","name":"Ann","email":"ann@example.org","password":"gumshoe-pw","lang":"EN" })")
                                   .body);
    std::string id = account.value("id", "");
    SeedText("uid", id);
    StartApp();
    WaitUntil([&] { return app().progress().userSettings.has_value() && Idle(); });
    return id;
  }
};

TEST_F(SignedInStartTest, TheMenuReachesTheAccountScreenAndDeletesTheAccount) {
  std::string id = StartSignedIn();
  ASSERT_FALSE(id.empty()) << service_.Log();
  ASSERT_TRUE(OpenKind("FinalReport").empty()) << "a stored account needs no sign-in";

  Click("ShowSettingsMenu");
  ASSERT_EQ(OpenKind("SettingsMenu").size(), 1u);
  Screenshot("settings_menu");
  Click("ShowChangeIDFromMenu");
  // Opening the account screen from the menu must close the menu, or it would stay in front.
  EXPECT_TRUE(OpenKind("SettingsMenu").empty());
  auto* shownId = qobject_cast<QLineEdit*>(Widget("playerIDDisplay"));
  ASSERT_NE(shownId, nullptr);
  EXPECT_EQ(shownId->text().toStdString(), id);
  Screenshot("account_from_menu");

  // The first click only opens the question; the second one deletes.
  Click("ClickButton delete user");
  Click("ClickButton confirm");
  ASSERT_TRUE(MessageShows(Text("accountDeleted")));
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "");
  EXPECT_EQ(service_.Post("/prod/loaduser", "{\"id\": \"" + id + "\"}").status, 404);
}

TEST_F(SignedInStartTest, SignOutKeepsNothingOnTheDevice) {
  std::string id = StartSignedIn();
  ASSERT_FALSE(id.empty()) << service_.Log();
  // Signing out follows at once, without waiting for this save, so that it may still be under way
  // when the progress is cleared from memory.
  app().progress().SaveLeadText("3", "the chauffeur");
  Click("ShowSettingsMenu");
  Click("SignOut");
  EXPECT_TRUE(MessageShows(Text("signedOut")));
  EXPECT_EQ(app().gameState().GetUserID(), "");
  EXPECT_FALSE(app().progress().userSettings) << "nothing of the progress stays in memory";
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "");
  EXPECT_NE(Widget("PasswordInputField"), nullptr) << "the sign-in screen is open";
  // The save can land after the sign-out message is shown, so the service is asked only once
  // nothing is pending.
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
  EXPECT_EQ(StoredRecord(id)["puzzle3lead"]["S"], "the chauffeur") << "a save made before signing out still lands";

  // Nobody is signed in: the account screen offers no deletion.
  Click("CloseBadEntryWindow");
  Click("ShowChangeID");
  EXPECT_EQ(Widget("deleteAccountScreenButton"), nullptr);
  EXPECT_EQ(LabelText("signedInAs"), "");
  EXPECT_EQ(LabelText("backToLogin"), Text("backToLogin"));

  // A restart shows that the sign-out reached the disk: had the uid stayed in the preferences, the
  // app would load that account again.
  StopApp();
  StartApp();
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u) << "the next start asks to sign in";
}

TEST_F(SignedInStartTest, SoundIsRememberedAcrossRuns) {
  StartSignedIn();
  Click("ShowSettingsMenu");
  auto* toggle = qobject_cast<QAbstractButton*>(Widget("soundToggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  toggle->click();
  Frames();
  // The two are inverse: the toggle is checked while sound is on, and the preference holds 1 while
  // it is off.
  EXPECT_EQ(ReopenedPrefs().GetInt("mute"), 1);
  StopApp();
  StartApp();
  Click("ShowSettingsMenu");
  // The widget found before belonged to the app that was stopped, so it has to be looked up again;
  // the old pointer must not be used.
  toggle = qobject_cast<QAbstractButton*>(Widget("soundToggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
}

TEST_F(AccountE2ETest, SavesOfTwoAccountsWaitSideBySide) {
  StartService();
  // Registers at the service without the app and returns the new ID, or an empty string if the
  // answer holds none. The trailing underscore is needed because register is a C++ keyword.
  auto register_ = [&](const char* name, const char* email) {
    std::string body = json{{"newsletter", "False"}, {"name", name}, {"email", email}, {"password", "gumshoe-pw"},
                            {"lang", "EN"}}.dump();
    return json::parse(service_.Post("/userlogin/korbannuserregister", body).body).value("id", "");
  };
  std::string a = register_("Ann", "ann@example.org");
  std::string b = register_("Bob", "bob@example.org");
  ASSERT_FALSE(a.empty() || b.empty()) << service_.Log();
  // No uid is stored, so the app starts with nobody signed in. That leaves the saves below, made
  // directly on the account service with explicit IDs, as the only ones.
  StartApp();
  int port = service_.Port();
  service_.Stop();

  // Account A's save fails and waits; then account B's record is saved.
  KCItem recordA = FreshKCItem();
  recordA.userID = a;
  recordA.puzzle0lead = Map{"A's lead"};
  app().accountService().SaveUserSettings(a, recordA);
  // Holds B's save back until A's has failed once, so that two accounts really are waiting at the
  // same time.
  ASSERT_TRUE(WaitUntil([&] { return DebugLog().find("trying again") != std::string::npos; }));
  KCItem recordB = FreshKCItem();
  recordB.userID = b;
  recordB.puzzle0lead = Map{"B's lead"};
  app().accountService().SaveUserSettings(b, recordB);

  ASSERT_TRUE(service_.Start(false, port)) << service_.Log();
  // Idle only when both records have gone out; the checks below then tell a lost save from one
  // that is merely late.
  ASSERT_TRUE(WaitUntil([&] { return app().accountService().SavesIdle(); }, 30));
  EXPECT_EQ(StoredRecord(a)["puzzle0lead"]["S"], "A's lead") << "B's save must not drop A's";
  EXPECT_EQ(StoredRecord(b)["puzzle0lead"]["S"], "B's lead");
}

// Runs against a BrokenServer that answers with the fault given as parameter, so no real service
// is started.
class FaultyServiceTest : public qt::UiFixture, public ::testing::WithParamInterface<BrokenServer::Fault> {};

TEST_P(FaultyServiceTest, FaultyAnswersChangeNothingAndSaySo) {
  BrokenServer server(GetParam());
  ASSERT_TRUE(server.isListening());
  SeedText("ln", "EN");
  // A stored ID makes the app load that account at start-up, which is the first request to meet
  // the fault.
  SeedText("uid", "stored-account");
  OverrideSettings({{"accountServiceBaseAddress", server.Origin().toStdString()}});
  StartApp();
  std::string unavailable = app().languageResolver().FindUIText("serviceUnavailable");
  // A server error is expected to show its own text; the other four faults all show the general
  // one from the language file.
  std::string refusal = GetParam() == BrokenServer::Fault::ServerError ? "internal failure" : unavailable;

  // The start-up load of the stored account: no fresh record, nothing saved.
  ASSERT_TRUE(WaitUntil([&] { return !OpenKind("BadEntry").empty(); }));
  EXPECT_EQ(LabelText("entryError"), refusal);
  EXPECT_FALSE(app().progress().userSettings.has_value());
  // Leaves 0.3 seconds for an unwanted save or second load to go out before the requests are
  // counted.
  WaitUntil([] { return false; }, 0.3);
  EXPECT_EQ(server.Requests().size(), 1u) << "nothing but the load went out";
  // Closes the first message, because the wait after the sign-in looks for any BadEntry window and
  // would be met by the old one.
  ui().CloseAll();

  // A sign-in answered by the fault signs nobody in and closes its circle.
  app().gameState().SetUserID("");
  ui().ShowLoginScreen();
  Type("Nick InputField (TMP)", "Ann");
  Type("PasswordInputField", "gumshoe-pw");
  Click("Login");
  ASSERT_TRUE(WaitUntil([&] { return !OpenKind("BadEntry").empty(); }));
  EXPECT_EQ(LabelText("entryError"), refusal);
  EXPECT_EQ(app().gameState().GetUserID(), "");
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "");
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
}

// Runs the test once for each fault listed here; a new fault is covered only when it is added.
INSTANTIATE_TEST_SUITE_P(Faults, FaultyServiceTest,
                         ::testing::Values(BrokenServer::Fault::EmptyBody, BrokenServer::Fault::HtmlPage,
                                           BrokenServer::Fault::TruncatedJson, BrokenServer::Fault::ServerError,
                                           BrokenServer::Fault::KeyErrorPage));

// Answers that would cost the app without end: each is given up with a
// text of its own, nobody is signed in and no record replaces the progress.
struct HostileCase {
  BrokenServer::Fault fault;
  // Both fields hold keys of UI texts, not the texts. This one is expected for the load at
  // start-up, the next for the sign-in. They differ for oversized answers, where the load speaks
  // of the record and the sign-in of the service's answer.
  const char* loadText;
  const char* signInText;
};

// Also runs without the real service, but takes the expected texts along with the fault.
class HostileAnswerTest : public qt::UiFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileAnswerTest, IsGivenUpWithAReason) {
  // A redirect points at a second server that must never hear of the request.
  BrokenServer elsewhere(BrokenServer::Fault::EmptyBody);
  BrokenServer server(GetParam().fault, elsewhere.Origin());
  ASSERT_TRUE(server.isListening());
  SeedText("ln", "EN");
  SeedText("uid", "stored-account");
  // The limit of three seconds lets the case that ends in serviceTooSlow give up soon. It has to
  // be set before StartApp, as the first load goes out at start-up.
  OverrideSettings({{"accountServiceBaseAddress", server.Origin().toStdString()}, {"accountAnswerSeconds", 3}});
  StartApp();
  auto text = [&](const char* key) { return app().languageResolver().FindUIText(key); };

  ASSERT_TRUE(WaitUntil([&] { return !OpenKind("BadEntry").empty(); }));
  EXPECT_EQ(LabelText("entryError"), text(GetParam().loadText));
  // With no record in memory, a half-read or refused answer has not been taken for progress.
  EXPECT_FALSE(app().progress().userSettings.has_value());
  Screenshot(std::string("hostile-load-") + GetParam().loadText);
  ui().CloseAll();

  // Empties the seeded ID, so that the check after the sign-in would notice one set by a bad
  // answer.
  app().gameState().SetUserID("");
  ui().ShowLoginScreen();
  Type("Nick InputField (TMP)", "Ann");
  Type("PasswordInputField", "gumshoe-pw");
  Click("Login");
  ASSERT_TRUE(WaitUntil([&] { return !OpenKind("BadEntry").empty(); }));
  EXPECT_EQ(LabelText("entryError"), text(GetParam().signInText));
  EXPECT_EQ(app().gameState().GetUserID(), "");
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  // The message is built only when the check fails, so index 0 is never read from an empty list.
  EXPECT_TRUE(elsewhere.Requests().empty()) << "the request followed the redirect: " << elsewhere.Requests()[0];
}

// The order matters: HostileName below names the cases by their position in this array.
const HostileCase kHostileCases[] = {
    {BrokenServer::Fault::Endless, "recordTooLarge", "serviceAnswerTooLarge"},
    {BrokenServer::Fault::Oversize, "recordTooLarge", "serviceAnswerTooLarge"},
    {BrokenServer::Fault::Dripping, "serviceTooSlow", "serviceTooSlow"},
    {BrokenServer::Fault::Redirect, "serviceRedirected", "serviceRedirected"},
};

// Picks the name by the parameter's index, so the list must have the same order and length as
// kHostileCases. A fifth case without a name here would read past the end.
std::string HostileName(const ::testing::TestParamInfo<HostileCase>& info) {
  const char* names[] = {"Endless", "Oversize", "Dripping", "Redirect"};
  return names[info.index];
}

// With the names from HostileName, the first case runs as
// Answers/HostileAnswerTest.IsGivenUpWithAReason/Endless rather than ending in a bare 0.
INSTANTIATE_TEST_SUITE_P(Answers, HostileAnswerTest, ::testing::ValuesIn(kHostileCases), HostileName);

}  // namespace
}  // namespace kerrow::e2e
