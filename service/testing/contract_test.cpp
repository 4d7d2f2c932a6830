// The endpoint contract, over loopback against the real binary, on both
// stores: the exact bodies the app sends and the exact texts it compares.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "accounts/secrets.h"
#include "store/sqlite_store.h"
#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using nlohmann::json;

// Drives a running service through its HTTP endpoints and checks status, body and headers, once
// for each store kind. Every ContractTest case gets its own RunningService in SetUp, sends
// requests through client(), and mostly begins with Register, whose returned id names the account
// in later requests. State builds up on the service from request to request, so the order inside a
// test matters: a save decides which tag the next one must send, and a deletion comes after
// whatever it is to remove. KeyRenewalTest stands apart, because it stops its service, writes to
// the database file and starts it again.
constexpr const char* kAuthFailed = "{\"message\": \"Auth failed\"}";
// These texts are compared with the raw body, not as parsed JSON, so the space after the colon
// counts: a body written by json::dump(), which puts none there, would fail.
constexpr const char* kUserNotFound = "{\"message\": \"user not found\"}";
constexpr const char* kDeletionSuccessful = "{\"message\": \"Deletion successful!\"}";

// Tests may reuse names: "Ida" with the same address is registered in two of them and must succeed
// both times, so each RunningService has to begin with no accounts left over.
class ContractTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { service = std::make_unique<RunningService>(GetParam()); }
  HttpClient& client() { return *service->client; }

  // Registers an account and returns its id. A refusal is recorded with EXPECT, since ASSERT works
  // only in functions returning void, so the calling test goes on with whatever IdOf makes of the
  // answer.
  std::string Register(const std::string& name, const std::string& email,
                       const std::string& password = "secret-word", const std::string& lang = "EN") {
    // This path has a double n where the sign-in path, korbanuserlogin, has one. Both spellings
    // are part of the contract, so do not bring them into line.
    HttpResult r = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(true, name, email, password, lang));
    EXPECT_EQ(r.status, 200) << r.body;
    return IdOf(r);
  }

  std::unique_ptr<RunningService> service;
};

TEST_P(ContractTest, RegistrationAnswersThePublicAccountAndSignInFindsItByNameOrEmail) {
  HttpResult r = client().Post("/userlogin/korbannuserregister",
                               RegisterBody(false, "Ann", "Ann@Example.org", "pass-word-1", "PL"));
  ASSERT_EQ(r.status, 200) << r.body;
  json account = json::parse(r.body);
  EXPECT_EQ(account["name"], "Ann");
  std::string id = account["id"];
  // regex_match has to cover the whole string: exactly 32 lower-case hex digits. The made-up ids
  // in later tests, such as 32 times 'a', have this form too and so are well-formed but unknown.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // The search runs over the raw text, so a hash or password showing up under some unexpected
  // member is found as well.
  EXPECT_EQ(r.body.find("argon2"), std::string::npos) << "the hash must not leave the service";
  EXPECT_EQ(r.body.find("pass-word-1"), std::string::npos);

  // The name as registered, the name in other case, the address in lower case, and the address in
  // mixed case with outer spaces: sign-in must trim and fold all of them to the one account.
  for (const char* login : {"Ann", "ann", "ann@example.org", " ANN@example.ORG "}) {
    HttpResult in = client().Post("/userlogin/korbanuserlogin", LoginBody(login, "pass-word-1"));
    EXPECT_EQ(in.status, 200) << login;
    EXPECT_EQ(IdOf(in), id) << login;
    // The answer keeps the spelling given at registration, even when the login was "ann".
    EXPECT_EQ(json::parse(in.body)["name"], "Ann");
  }
}

TEST_P(ContractTest, RefusedSignInAnswersExactlyAuthFailed) {
  Register("Bob", "bob@example.org", "right-password");
  // A wrong password, an unknown name with a password that is right for Bob, and two empty fields
  // get the same status and text, so the answer does not tell which half was wrong.
  for (auto [login, password] : {std::pair{"Bob", "wrong"}, std::pair{"Bob", "Right"},
                                 std::pair{"nobody", "right-password"}, std::pair{"", ""}}) {
    HttpResult r = client().Post("/userlogin/korbanuserlogin", LoginBody(login, password));
    EXPECT_EQ(r.status, 401) << login;
    EXPECT_EQ(r.body, kAuthFailed) << login;
  }
}

TEST_P(ContractTest, TakenNameOrEmailAnswersItsCode) {
  Register("Cleo", "cleo@example.org");
  struct Case {
    const char* name;
    const char* email;
    const char* code;
  };
  for (const Case& c : {Case{"CLEO", "other@example.org", "loginTaken"},
                        Case{"Other", "  Cleo@Example.ORG ", "emailTaken"},
                        Case{"cleo", "cleo@example.org", "loginTaken"}}) {
    HttpResult r = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(false, c.name, c.email, "long-enough", "EN"));
    EXPECT_EQ(r.status, 409) << c.name;
    json body = json::parse(r.body);
    // On a 409 the member "name" carries the code, where a successful registration carries the
    // account's name. This is why the 400 answers in the next test must have no "name" at all.
    EXPECT_EQ(body["name"], c.code) << c.name;
    EXPECT_TRUE(body.contains("error"));
  }
}

TEST_P(ContractTest, UnusableRegistrationFieldsAnswer400WithoutName) {
  struct Case {
    std::string name, email, password;
  };
  // Empty and blank fields, an address without @, and lengths that must be refused: a name of 65
  // characters, an address of 256 (250 plus the 6 of "@x.org") and a password of 1025. Shorter
  // lengths are not tried here, so the table does not fix where the limits begin.
  const std::vector<Case> cases = {
      {"", "a@example.org", "x"},
      {"   ", "a@example.org", "x"},
      {"Dan", "", "x"},
      {"Dan", "no-at-sign.example.org", "x"},
      {std::string(65, 'n'), "a@example.org", "x"},
      {"Dan", std::string(250, 'e') + "@x.org", "x"},
      {"Dan", "a@example.org", std::string(1025, 'p')},
      {"Dan", "a@example.org", ""},
  };
  for (const Case& c : cases) {
    HttpResult r = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(true, c.name, c.email, c.password, "EN"));
    EXPECT_EQ(r.status, 400) << c.name << " / " << c.email;
    json body = json::parse(r.body);
    EXPECT_TRUE(body.contains("error")) << r.body;
    EXPECT_FALSE(body.contains("name")) << r.body;
  }
  // None of them made an account.
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Dan", "x")).body, kAuthFailed);
}

TEST_P(ContractTest, ProgressRecordComesBackExactlyAsSaved) {
  std::string id = Register("Eve", "eve@example.org");
  HttpResult none = client().Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(none.status, 404);
  // "KeyError" marks a known account that has no record yet. An unknown account also answers 404
  // but must not contain this word, as UnknownAccountIsNotTakenForAMissingRecord checks.
  EXPECT_NE(none.body.find("KeyError"), std::string::npos) << none.body;

  std::string record = RecordBody(id, "the butler");
  HttpResult saved = client().Post("/prod/saveusersettings", record);
  EXPECT_EQ(saved.status, 200) << saved.body;
  HttpResult loaded = client().Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(loaded.status, 200);
  // Text is compared with text, so the service must keep member order and spacing too; parsing the
  // record and writing it out again could break this while the JSON stays equal.
  EXPECT_EQ(loaded.body, record);

  // A record with absent members (written as null) replaces the old one whole.
  json partial = json::parse(record);
  partial["Puzzle3"] = nullptr;
  partial["puzzle4lead"] = nullptr;
  // Unlike the two members set to null, this one is left out altogether. If the service merged
  // saves, the old Action2 would come back in the next load.
  partial.erase("Action2");
  std::string partialText = partial.dump();
  EXPECT_EQ(client().Post("/prod/saveusersettings", partialText).status, 200);
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, partialText);
}

TEST_P(ContractTest, SavesOverAStaleRevisionAreRefusedWithTheStoredRecord) {
  std::string id = Register("Ida", "ida@example.org");
  HttpResult none = client().Post("/prod/loaduser", IdBody(id));
  // The quotes belong to the tag: the header value is the three characters "0", and it goes back
  // into If-Match in just that form.
  EXPECT_EQ(none.header("etag"), "\"0\"") << "no record yet is revision 0";

  std::string first = RecordBody(id, "the gardener");
  // Naming revision 0 makes this a save that succeeds only while there is no record.
  HttpResult created = client().Post("/prod/saveusersettings", first, {{"If-Match", "\"0\""}});
  ASSERT_EQ(created.status, 200) << created.body;
  HttpResult loaded = client().Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(loaded.body, first) << "the body stays the record";
  const std::string tag = loaded.header("etag");
  // Saving and loading report the same tag, so a client can chain its next save onto this one
  // without loading in between.
  EXPECT_EQ(tag, created.header("etag"));
  ASSERT_FALSE(tag.empty());

  std::string second = RecordBody(id, "the cook");
  HttpResult taken = client().Post("/prod/saveusersettings", second, {{"If-Match", tag}});
  ASSERT_EQ(taken.status, 200) << taken.body;
  const std::string newTag = taken.header("etag");
  // From here on tag is stale and newTag is current; the refusals below rest on this difference.
  EXPECT_NE(newTag, tag);

  // The same stale tag again, a tag of no revision, a weak tag, a list of stale ones.
  for (const std::string& stale : {tag, std::string("\"0\""), std::string("\"99\""), "W/" + newTag,
                                   std::string("abc"), tag + ", \"99\""}) {
    // "W/" + newTag names the current revision and is still refused, because If-Match compares
    // strongly and a weak tag never matches. "abc" has no quotes and so is not a tag at all.
    HttpResult refused = client().Post("/prod/saveusersettings", RecordBody(id, "the driver"),
                                       {{"If-Match", stale}});
    EXPECT_EQ(refused.status, 412) << stale;
    // With false as the third argument parse returns a discarded value instead of throwing, so a
    // body that is not JSON fails the is_object check below and its text is printed.
    json body = json::parse(refused.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << refused.body;
    EXPECT_EQ(body["code"], "revisionConflict");
    EXPECT_TRUE(body["error"].is_string());
    // The refusal brings both the stored record and its tag, which is what a client needs to
    // reconcile and save again without another load.
    EXPECT_EQ(body["record"], json::parse(second)) << "the stored record, as an object";
    EXPECT_EQ(refused.header("etag"), newTag);
  }
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, second);

  // "*" stands for whatever record is stored, but only for one that is.
  std::string any = RecordBody(id, "the porter");
  HttpResult anyTaken = client().Post("/prod/saveusersettings", any, {{"If-Match", " * "}});
  EXPECT_EQ(anyTaken.status, 200) << anyTaken.body;
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, any);
  std::string other = Register("Ivo", "ivo@example.org");
  HttpResult noneYet = client().Post("/prod/saveusersettings", RecordBody(other), {{"If-Match", "*"}});
  // A failed condition on an account without a record is 412 with tag "0", not 404; loading the
  // same account does answer 404.
  EXPECT_EQ(noneYet.status, 412) << noneYet.body;
  EXPECT_EQ(noneYet.header("etag"), "\"0\"");
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(other)).status, 404) << "still no record";
  // If-None-Match "*": only the first record; beside If-Match "*" never.
  std::string firstOfOther = RecordBody(other, "the clerk");
  EXPECT_EQ(client().Post("/prod/saveusersettings", firstOfOther, {{"If-None-Match", "*"}}).status, 200);
  for (const std::map<std::string, std::string>& headers :
       std::vector<std::map<std::string, std::string>>{{{"If-None-Match", "*"}},
                                                       {{"If-None-Match", "*"}, {"If-Match", "*"}}}) {
    // With both headers one condition must fail: If a record exists, If-None-Match "*" does not
    // hold, and if none exists, If-Match "*" does not. Here a record is stored, so the first of
    // these refuses the save.
    HttpResult again = client().Post("/prod/saveusersettings", RecordBody(other, "the guard"), headers);
    EXPECT_EQ(again.status, 412) << again.body;
    EXPECT_EQ(json::parse(again.body, nullptr, false)["record"], json::parse(firstOfOther));
  }
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(other)).body, firstOfOther);

  // Without If-Match the last writer wins, as older apps expect.
  std::string blind = RecordBody(id, "the nurse");
  HttpResult overwritten = client().Post("/prod/saveusersettings", blind);
  EXPECT_EQ(overwritten.status, 200);
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, blind);
  // A save without a condition moves the tag on as well, so a client still holding newTag would be
  // refused instead of overwriting this record unseen.
  EXPECT_NE(overwritten.header("etag"), newTag);
}

TEST_P(ContractTest, ConditionalSavesWeighEveryTagOfTheirLists) {
  std::string id = Register("Lena", "lena@example.org");
  ASSERT_EQ(client().Post("/prod/saveusersettings", RecordBody(id, "the baker")).status, 200);
  // "N" stands for the stored revision's tag, N for its number.
  struct Case {
    // An empty string here or in ifNoneMatch means that the header is not sent. If-Match needs at
    // least one listed tag to match; If-None-Match needs that none does.
    const char* ifMatch;
    const char* ifNoneMatch;
    int status;
  };
  // Every row expecting 200 moves the revision on, so 96 to 99 must stay numbers the record never
  // reaches; keep that in mind when adding rows. Splitting the "a,b" row at each comma would tear
  // the tag into two broken pieces. In the rows with both headers the two conditions must hold
  // together: "N" in If-Match passes, but "N" in If-None-Match still refuses.
  const Case cases[] = {
      {"\"99\", \"N\"", "", 200},
      {"\"N\" , \"98\"", "", 200},
      {", \"99\",, \"N\",", "", 200},    // empty elements
      {"\"a,b\", \"N\"", "", 200},       // a comma inside a tag
      {"W/\"N\", \"99\"", "", 412},      // weak tags never match strongly
      {"\"N\" \"99\"", "", 412},         // no comma: unreadable
      {"*, \"N\"", "", 412},              // "*" stands alone
      {"", "\"99\", \"N\"", 412},
      {"", "W/\"N\"", 412},               // weak comparison
      {"", "\"99\", W/\"98\", \"x\"", 200},
      {"", "\"N", 412},                    // unreadable: the condition does not hold
      {"\"N\"", "\"N\"", 412},
      {"\"N\", \"97\"", "\"96\", \"N\"", 412},
      {"\"97\", \"N\"", "\"96\"", 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Read afresh for each row, since an accepted row before this one has changed the tag that "N"
    // stands for.
    HttpResult before = client().Post("/prod/loaduser", IdBody(id));
    const std::string tag = before.header("etag");
    // Two quotes and at least one character between them; a shorter or missing tag would make the
    // substr below meaningless. The tag "7" in its quotes has size 3, so substr(1, 1) gives 7.
    ASSERT_GE(tag.size(), 3u);
    const std::string number = tag.substr(1, tag.size() - 2);
    // Puts the number in place of each N: with number 7, the list "99", "N" becomes "99", "7". The
    // loop ends because the number holds no N itself, and the W of a weak tag is left alone.
    auto fill = [&](std::string text) {
      for (std::size_t at; (at = text.find('N')) != std::string::npos;) text.replace(at, 1, number);
      return text;
    };
    std::map<std::string, std::string> headers;
    if (*c.ifMatch) headers["If-Match"] = fill(c.ifMatch);
    if (*c.ifNoneMatch) headers["If-None-Match"] = fill(c.ifNoneMatch);
    // The counter makes each body different from the stored one, so the load afterwards shows
    // whether this very save was taken.
    const std::string body = RecordBody(id, "the tailor " + std::to_string(++n));
    HttpResult saved = client().Post("/prod/saveusersettings", body, headers);
    const std::string label = fill(c.ifMatch) + " | " + fill(c.ifNoneMatch);
    EXPECT_EQ(saved.status, c.status) << label << ": " << saved.body;
    HttpResult after = client().Post("/prod/loaduser", IdBody(id));
    if (c.status == 200) {
      EXPECT_EQ(after.body, body) << label;
      EXPECT_EQ(saved.header("etag"), after.header("etag")) << label;
      EXPECT_NE(after.header("etag"), tag) << label;
    } else {
      // A refused save must change neither the record nor the tag, and its answer hands out the
      // record that was already there.
      EXPECT_EQ(after.body, before.body) << label << ": the stored record stays";
      EXPECT_EQ(saved.header("etag"), tag) << label;
      EXPECT_EQ(json::parse(saved.body, nullptr, false)["record"], json::parse(before.body)) << label;
    }
  }

  // A list may come in several field lines.
  {
    const std::string tag = client().Post("/prod/loaduser", IdBody(id)).header("etag");
    const std::string body = RecordBody(id, "the miller");
    // Written out as a raw request because the header map holds only one value for a name. The two
    // If-Match lines count as one list, "99" followed by the current tag, so the save is accepted;
    // a service reading only the first line would answer 412. Content-Length has to be the body's
    // size in bytes.
    HttpResult saved = client().Raw("POST /prod/saveusersettings HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nIf-Match: \"99\"\r\nIf-Match: " +
                                    tag + "\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, body);
  }

  // Without a record "0" names the absent one, in a list like any other.
  std::string other = Register("Mira", "mira@example.org");
  // The same list gives opposite results in the two headers: "0" matches the absent record, so
  // If-None-Match refuses the save here and If-Match lets it through below.
  EXPECT_EQ(client().Post("/prod/saveusersettings", RecordBody(other), {{"If-None-Match", "\"5\", \"0\""}}).status,
            412);
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(other)).status, 404) << "still no record";
  HttpResult first = client().Post("/prod/saveusersettings", RecordBody(other), {{"If-Match", "\"5\", \"0\""}});
  EXPECT_EQ(first.status, 200) << first.body;
  // Lena's record in the same store has been saved several times by now, yet this first save gets
  // 1: revisions count for each account by itself.
  EXPECT_EQ(first.header("etag"), "\"1\"");
}

TEST_P(ContractTest, UnknownAccountIsNotTakenForAMissingRecord) {
  std::string ghost(32, 'a');
  HttpResult loaded = client().Post("/prod/loaduser", IdBody(ghost));
  EXPECT_EQ(loaded.status, 404);
  EXPECT_EQ(loaded.body.find("KeyError"), std::string::npos) << loaded.body;
  EXPECT_TRUE(json::parse(loaded.body).contains("error"));

  // A save must not bring an account or record into being for an id nobody registered.
  HttpResult saved = client().Post("/prod/saveusersettings", RecordBody(ghost));
  EXPECT_EQ(saved.status, 404);
  EXPECT_TRUE(json::parse(saved.body).contains("error"));
}

TEST_P(ContractTest, DeletionRemovesAccountRecordAndSignIn) {
  std::string id = Register("Finn", "finn@example.org", "pass-word");
  ASSERT_EQ(client().Post("/prod/saveusersettings", RecordBody(id)).status, 200);
  // Together with the save above this gives the account a record and a mailed link, so that the
  // deletion has both to remove.
  ASSERT_EQ(client().Post("/userlogin/korbanreset", ResetBody("finn@example.org")).status, 200);

  HttpResult deleted = client().Post("/test/deleteuser", IdBody(id));
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, kDeletionSuccessful);

  HttpResult loaded = client().Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(loaded.status, 404);
  EXPECT_EQ(loaded.body.find("KeyError"), std::string::npos);
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Finn", "pass-word")).body, kAuthFailed);
  EXPECT_EQ(client().Post("/userlogin/korbanreset", ResetBody("finn@example.org")).body,
            kUserNotFound);
  // The reset link mailed before the deletion is dead too.
  auto mails = OutboxMails(service->process->outbox());
  // The outbox is read after the second reset request, so a single mail also shows that the
  // request for the deleted account sent none.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(client().Get("/reset-password?token=" + TokenInMail(mails[0])).status, 404);

  // A repeated deletion is a 404 and must not answer the success text again.
  HttpResult again = client().Post("/test/deleteuser", IdBody(id));
  EXPECT_EQ(again.status, 404);
  EXPECT_NE(again.body, kDeletionSuccessful);
  EXPECT_TRUE(json::parse(again.body).contains("error"));
  // The name is free again.
  EXPECT_EQ(client().Post("/userlogin/korbannuserregister",
                          RegisterBody(false, "Finn", "finn@example.org", "pass-word", "EN"))
                .status,
            200);
}

TEST_P(ContractTest, PasswordResetMailsASingleUseLink) {
  Register("Gus", "gus@example.org", "old-password", "PL");
  HttpResult unknown = client().Post("/userlogin/korbanreset", ResetBody("who@example.org"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, kUserNotFound);

  // The leading space and the capitals are normalised away: the mail goes to the address as
  // registered, in lower case.
  HttpResult known = client().Post("/userlogin/korbanreset", ResetBody(" GUS@example.org"));
  EXPECT_EQ(known.status, 200) << known.body;
  EXPECT_NE(known.body, kUserNotFound);
  auto mails = OutboxMails(service->process->outbox());
  // Exactly one mail, so the request for the unknown address before it sent nothing.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: gus@example.org"), std::string::npos);
  std::string token = TokenInMail(mails[0]);
  ASSERT_EQ(token.size(), 64u);

  // Opening the page must not use up the token, for the form below is sent with the same one. The
  // page follows the language given at registration, PL.
  HttpResult page = client().Get("/reset-password?token=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("lang=\"pl\""), std::string::npos);
  EXPECT_NE(page.body.find("Nowe hasło"), std::string::npos);

  // In form encoding %C3%A9 is the UTF-8 for é and + is a space, so the new password is "néw
  // pass". The sign-in below sends those bytes in JSON and works only if the form was decoded
  // fully.
  std::string form = "token=" + token + "&password=n%C3%A9w+pass&confirm=n%C3%A9w+pass";
  std::map<std::string, std::string> formType = {
      {"Content-Type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(client().Send("POST", "/reset-password", form, formType).status, 200);
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Gus", "old-password")).body, kAuthFailed);
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Gus", "n\xC3\xA9w pass")).status, 200);

  // Used once, the link is dead.
  EXPECT_EQ(client().Get("/reset-password?token=" + token).status, 404);
  std::string again = "token=" + token + "&password=x&confirm=x";
  // The used token is refused for the form as well as for the page, and the sign-in after it shows
  // that password "x" was not set.
  EXPECT_EQ(client().Send("POST", "/reset-password", again, formType).status, 404);
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Gus", "x")).body, kAuthFailed);
}

TEST_P(ContractTest, CampaignNoticesAreAcceptedForKnownAccountsOnly) {
  std::string id = Register("Hal", "hal@example.org");
  EXPECT_EQ(client().Post("/userlogin/finishscenario", FinishScenarioBody(id, 2)).status, 200);
  EXPECT_EQ(client().Post("/userlogin/resetcampaign", ResetCampaignBody(id)).status, 200);
  std::string ghost(32, 'b');
  // The same notices for a well-formed id that belongs to no account must answer 404 instead of
  // being silently accepted.
  for (const auto& [path, body] :
       {std::pair{"/userlogin/finishscenario", FinishScenarioBody(ghost, 1)},
        std::pair{"/userlogin/resetcampaign", ResetCampaignBody(ghost)}}) {
    HttpResult r = client().Post(path, body);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(json::parse(r.body).contains("error"));
  }
}

TEST_P(ContractTest, WrongPathMethodOrBodyAnswersAnErrorObject) {
  struct Case {
    std::string method, path, body;
    int status;
  };
  // A trailing slash makes another path and so a 404, while a known path with the wrong method is
  // a 405. The body ["id"] is valid JSON but not an object, and is refused like text that does not
  // parse.
  const std::vector<Case> cases = {
      {"POST", "/prod/nosuch", "{}", 404},
      {"POST", "/userlogin/korbanuserlogin/", "{}", 404},
      {"GET", "/prod/loaduser", "", 405},
      {"PUT", "/prod/saveusersettings", "{}", 405},
      {"POST", "/prod/loaduser", "[\"id\"]", 400},
      {"POST", "/prod/loaduser", "not json", 400},
      {"POST", "/prod/loaduser", "", 400},
  };
  for (const Case& c : cases) {
    HttpResult r = client().Send(c.method, c.path, c.body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    json body = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("error")) << r.body;
  }
}

TEST_P(ContractTest, EveryRefusalCarriesItsCodeAndTheFixedTextsStayBare) {
  std::string id = Register("Ida", "ida@example.org");
  std::string ghost(32, 'd');
  struct Case {
    const char* method;
    std::string path, body;
    int status;
    const char* code;
  };
  // Several rows share a status and differ only in the code: an unknown id gives accountNotFound,
  // a known one without a record noRecord, both with 404. An id with a tab is refused as idInvalid
  // instead of being looked up, and a login of 300 characters is a 400, not a failed sign-in.
  const std::vector<Case> cases = {
      {"POST", "/nowhere", "{}", 404, "notFound"},
      {"GET", "/prod/loaduser", "", 405, "methodNotAllowed"},
      {"POST", "/prod/loaduser", "[1]", 400, "badRequest"},
      {"POST", "/prod/loaduser", IdBody(ghost), 404, "accountNotFound"},
      {"POST", "/prod/loaduser", IdBody(id), 404, "noRecord"},
      {"POST", "/test/deleteuser", IdBody(ghost), 404, "accountNotFound"},
      {"POST", "/prod/saveusersettings", RecordBody(ghost), 404, "accountNotFound"},
      {"POST", "/userlogin/finishscenario", FinishScenarioBody(ghost, 1), 404, "accountNotFound"},
      {"POST", "/userlogin/resetcampaign", ResetCampaignBody(ghost), 404, "accountNotFound"},
      {"POST", "/userlogin/resetcampaign", ResetCampaignBody(std::string("a\tb")), 400, "idInvalid"},
      {"POST", "/userlogin/korbanuserlogin", LoginBody(std::string(300, 'l'), "x"), 400, "loginTooLong"},
      {"POST", "/userlogin/korbannuserregister", RegisterBody(false, "Ida", "x@example.org", "pass-word", "EN"),
       409, "loginTaken"},
      {"POST", "/userlogin/korbannuserregister", RegisterBody(false, "Ivo", "ida@example.org", "pass-word", "EN"),
       409, "emailTaken"},
      {"POST", "/userlogin/korbannuserregister", RegisterBody(false, "Ivo", "ivo@example.org", "short", "EN"),
       400, "passwordTooShort"},
  };
  for (const Case& c : cases) {
    HttpResult r = client().Send(c.method, c.path, c.body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.substr(0, 60);
    json body = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r.body;
    // value() falls back to an empty string when there is no code, so a missing member fails the
    // comparison instead of throwing.
    EXPECT_EQ(body.value("code", ""), c.code) << c.path << ": " << r.body;
    EXPECT_TRUE(body.contains("error")) << r.body;
  }
  // Comparing the whole body shows that these fixed texts have gained no code member. The deletion
  // comes last because it removes the account the earlier checks use.
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Ida", "wrong")).body, kAuthFailed);
  EXPECT_EQ(client().Post("/userlogin/korbanreset", ResetBody("who@example.org")).body, kUserNotFound);
  EXPECT_EQ(client().Post("/test/deleteuser", IdBody(id)).body, "{\"message\": \"Deletion successful!\"}");
}

// Runs on SQLite only, since it opens the database file directly to plant an old row.
TEST(KeyRenewalTest, AccountsOfAnOlderServiceGetTheCurrentKeysAtStart) {
  RunningService service(StoreKind::kSqlite);
  // The service must have ended before the test writes to its database, and a SIGTERM has to end
  // it with exit code 0. The block below closes the store again before Start.
  ASSERT_EQ(service.process->Stop(SIGTERM), 0);
  {
    // A row as the service wrote it before keys were normalised.
    std::string error;
    auto store = store::SqliteStore::Open(service.process->dataDir() + "/kerrow.sqlite3", 1, &error);
    ASSERT_TRUE(store) << error;
    store::Account old;
    old.id = std::string(32, 'c');
    old.name = "\u00c9mile";
    // The key still has its capital É, as if it had never been folded. Lookups by a folded key
    // would miss this row until the start renews it.
    old.nameKey = "\u00c9mile";
    old.email = "emile@example.org";
    old.emailKey = "emile@example.org";
    old.passwordHash = accounts::HashPassword("pass-word", {1, 8192});
    old.lang = "FR";
    ASSERT_TRUE(store->CreateAccount(old).ok());
  }
  service.Start();
  EXPECT_NE(service.process->ErrorLog().find("account keys renewed: 1"), std::string::npos)
      << service.process->ErrorLog();
  // The login has a small é and capital MILE, so it finds the account only if folding covers
  // letters beyond ASCII as well.
  EXPECT_EQ(IdOf(service.client->Post("/userlogin/korbanuserlogin", LoginBody("\u00e9MILE", "pass-word"))),
            std::string(32, 'c'));
  // The name is written as E followed by a combining acute accent, other bytes than the single
  // character É. It must be normalised to the same key; the address is new, so only the name can
  // clash.
  HttpResult taken = service.client->Post("/userlogin/korbannuserregister",
                                          RegisterBody(false, "E\u0301mile", "e2@example.org", "pass-word", "FR"));
  EXPECT_EQ(json::parse(taken.body)["code"], "loginTaken");
}

// Each store gets an instantiation of its own, so its prefix, Sqlite or Postgres, can be used in a
// test filter to run one store alone.
INSTANTIATE_TEST_SUITE_P(Sqlite, ContractTest, ::testing::Values(StoreKind::kSqlite),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);
INSTANTIATE_TEST_SUITE_P(Postgres, ContractTest, ::testing::Values(StoreKind::kPostgres),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);

}  // namespace
}  // namespace kerrow::testing
