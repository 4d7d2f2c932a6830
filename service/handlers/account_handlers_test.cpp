/*
 * Runs the account endpoints against a fixture that supplies a store, a settable clock, rate
 * limits and a mail outbox, and checks both the replies and what ends up stored. A request body
 * goes through f.Call to a handler, sometimes from a chosen client address; the tests then read
 * accounts, mails or limit counters back from the same fixture. Order and address matter, because
 * calls spend budgets that later calls in the same test meet: 5 registrations per address, 10
 * failed sign-ins per account and address, 100 per account over all addresses.
 */
#include "handlers/account_handlers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "accounts/secrets.h"
#include "accounts/text_keys.h"
#include "handlers/reset_page.h"
#include "testing/handler_fixture.h"
#include "testing/service_fixture.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;
using kerrow::testing::LoginBody;
using kerrow::testing::RegisterBody;
using kerrow::testing::ResetBody;

// GoogleTest builds a new fixture object for each test, so budgets spent and clock changes made
// through f do not carry over from one test to the next.
class AccountHandlersTest : public ::testing::Test {
 protected:
  // Registers an account that must be accepted and returns its id. Callers that keep the default
  // address share its budget of five registrations.
  std::string Register(const std::string& name, const std::string& email, const std::string& pw,
                       const std::string& client = "192.0.2.1") {
    // The qualification is needed: inside the fixture, plain Register names this helper and hides
    // the handler.
    Reply r = f.Call(handlers::Register, RegisterBody(false, name, email, pw, "DE"), client);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so only compile in void functions.
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body).value("id", "");
  }
  kerrow::testing::HandlerFixture f;
};

TEST_F(AccountHandlersTest, StoresOnlyASaltedArgon2idHashAndFoldedKeys) {
  // The spaces around the e-mail and its capitals are deliberate: the stored address is trimmed
  // but keeps its case, while the lookup key is folded as well.
  std::string id = Register("Ada", " Ada@Example.ORG ", "open sesame");
  store::Account a;
  ASSERT_TRUE(f.store().FindAccountById(id, &a).ok());
  EXPECT_TRUE(a.passwordHash.starts_with("$argon2id$"));
  EXPECT_EQ(a.passwordHash.find("sesame"), std::string::npos);
  EXPECT_EQ(a.name, "Ada");
  EXPECT_EQ(a.nameKey, "ada");
  EXPECT_EQ(a.email, "Ada@Example.ORG");
  EXPECT_EQ(a.emailKey, "ada@example.org");
  EXPECT_EQ(a.lang, "DE");
  EXPECT_EQ(a.createdAtSeconds, f.now);
  // An ordered_json keeps the members in the order of the text. Plain json sorts them by key, so
  // its first member would be "email" whatever PublicAccount wrote.
  nlohmann::ordered_json shown = nlohmann::ordered_json::parse(PublicAccount(a));
  EXPECT_FALSE(shown.contains("passwordHash"));
  EXPECT_EQ(shown.begin().key(), "id");
}

TEST_F(AccountHandlersTest, SignInIsLimitedPerAccountWhateverTheAddress) {
  Register("Bea", "bea@example.org", "pass-word");
  int limited = 0;
  // The first 100 guesses are answered 401 and each spends one failure of the account; the last 5
  // meet the full budget and get 429. Each address fails at most once, so the budgets by client
  // and by pair stay out of play.
  for (int i = 0; i < 105; ++i) {
    // A new address each time: only the per-login ceiling can stop this.
    Reply r = f.Call(Login, LoginBody("BEA", "wrong"),
                     "198.51." + std::to_string(i / 200) + "." + std::to_string(i % 200));
    if (r.status == 429u) ++limited;
  }
  EXPECT_EQ(limited, 5) << "the ceiling per login over all addresses is 100 failures";
  // A login that names no account has a rate-limit key of its own, so Bea's exhausted budget does
  // not reach it.
  EXPECT_EQ(f.Call(Login, LoginBody("someone-else", "x"), "203.0.113.9").status, 401u);
}

TEST_F(AccountHandlersTest, RegistrationIsLimitedPerAddress) {
  // Uses up the five registrations of the default address, so the next valid one from there is
  // refused.
  for (int i = 0; i < 5; ++i) Register("u" + std::to_string(i), "u" + std::to_string(i) + "@x.org", "pass-word");
  Reply r = f.Call(handlers::Register, RegisterBody(false, "u9", "u9@x.org", "pass-word", "EN"));
  EXPECT_EQ(r.status, 429u);
  EXPECT_TRUE(json::parse(r.body).contains("error"));
  // The same name and e-mail succeed from another address, which also shows that the refused
  // attempt left no account behind.
  EXPECT_EQ(f.Call(handlers::Register, RegisterBody(false, "u9", "u9@x.org", "pass-word", "EN"), "192.0.2.2").status,
            200u);
}

TEST_F(AccountHandlersTest, SignInUpgradesAHashOfAnOlderCost) {
  std::string id = Register("Cy", "cy@example.org", "pass-word");
  store::Account before;
  ASSERT_TRUE(f.store().FindAccountById(id, &before).ok());
  // Changed after registration, so the stored hash carries a different cost and the next
  // successful sign-in has to replace it.
  f.context().hashCost = accounts::HashCost{2, 16384};
  ASSERT_EQ(f.Call(Login, LoginBody("cy", "pass-word")).status, 200u);
  store::Account after;
  ASSERT_TRUE(f.store().FindAccountById(id, &after).ok());
  EXPECT_NE(after.passwordHash, before.passwordHash);
  EXPECT_FALSE(accounts::NeedsRehash(after.passwordHash, f.context().hashCost));
  // Signing in once more proves that the replacement hash was made from the same password.
  EXPECT_EQ(f.Call(Login, LoginBody("cy", "pass-word")).status, 200u);
}

TEST_F(AccountHandlersTest, ResetTokenIsStoredHashedAndExpiresAfterAnHour) {
  Register("Dee", "dee@example.org", "pass-word");
  ASSERT_EQ(f.Call(RequestPasswordReset, ResetBody("dee@example.org")).status, 200u);
  auto mails = kerrow::testing::OutboxMails(f.outbox());
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("https://accounts.example.org/reset-password?token="), std::string::npos);
  // "Setze dein Kerrow-Passwort zurück", encoded for the header.
  EXPECT_NE(mails[0].find("Subject: =?UTF-8?B?U2V0emUgZGVpbiBLZXJyb3ctUGFzc3dvcnQgenVyw7xjaw==?=\r\n"), std::string::npos);
  std::string token = kerrow::testing::TokenInMail(mails[0]);
  store::Account a;
  // The store is asked with the token exactly as mailed. It holds only the result of HashToken, so
  // a lookup has to hash first, as the next check does.
  EXPECT_EQ(f.store().PeekResetToken(token, f.now, &a).kind(), store::Status::Kind::kNotFound)
      << "the plain token is not what is stored";
  EXPECT_TRUE(f.store().PeekResetToken(accounts::HashToken(token), f.now, &a).ok());

  // The link lasts 3600 seconds. One second before the end the page still opens; two seconds
  // later, at 3601, it is gone.
  f.now += 3599;
  EXPECT_EQ(ShowResetPage(f.context(), "token=" + token).status, 200u);
  f.now += 2;
  EXPECT_EQ(ShowResetPage(f.context(), "token=" + token).status, 404u);
  // The password "n" would also be refused as too short, so the 404 shows that the expired token
  // decides first.
  Reply late = SubmitResetPage(f.context(), "token=" + token + "&password=n&confirm=n");
  EXPECT_EQ(late.status, 404u);
  // The late submission must leave the old password in force.
  EXPECT_EQ(f.Call(Login, LoginBody("dee", "pass-word")).status, 200u);
}

TEST_F(AccountHandlersTest, MailThatCannotBeSentIsReportedAsAFailure) {
  Register("Eli", "eli@example.org", "pass-word");
  // The outbox path is taken by a file, so no mail can be written.
  std::FILE* blocker = std::fopen(f.outbox().c_str(), "w");
  ASSERT_TRUE(blocker);
  std::fclose(blocker);
  Reply r = f.Call(RequestPasswordReset, ResetBody("eli@example.org"));
  // The token is stored before the mail is tried, so the request gets as far as the mailer; its
  // failure has to surface as 502 instead of a reply that a link was sent.
  EXPECT_EQ(r.status, 502u);
  EXPECT_TRUE(json::parse(r.body).contains("error"));
}

// The account id in a reply, or "" when the body is not a JSON object or has no id. Parsing with
// exceptions off yields a discarded value for bad JSON, which is_object() rejects.
std::string IdOf(const Reply& reply) {
  json body = json::parse(reply.body, nullptr, false);
  return body.is_object() ? body.value("id", "") : "";
}

// The "code" of a refusal, or "" when the body has none.
std::string CodeOf(const Reply& reply) {
  json body = json::parse(reply.body, nullptr, false);
  return body.is_object() ? body.value("code", "") : "";
}

TEST_F(AccountHandlersTest, UnusableRegistrationsAreRefusedWithTheirCode) {
  struct Case {
    const char* what;
    std::string name, email, password, lang = "EN";
    const char* code;
  };
  const std::string ok = "pass-word";
  // Each row has a single flaw, because Register reports the first check that fails: name, then
  // e-mail, password and language. Lengths sit just past the limits: a 65-byte name against 64, a
  // 256-byte e-mail against 254, a 1025-byte password against 1024. Strings holding a NUL give
  // their length, or they would end at it.
  const std::vector<Case> cases = {
      {"empty name", "", "a@x.org", ok, "EN", "nameMissing"},
      {"blank name", " \t\u3000", "a@x.org", ok, "EN", "nameMissing"},
      {"long name", std::string(65, 'n'), "a@x.org", ok, "EN", "nameTooLong"},
      {"NUL in name", std::string("Ann\0x", 5), "a@x.org", ok, "EN", "nameInvalid"},
      {"zero-width space", "An\u200Bn", "a@x.org", ok, "EN", "nameInvalid"},
      {"right-to-left override", "\u202Enna", "a@x.org", ok, "EN", "nameInvalid"},
      {"line separator", "Ann\u2028Bob", "a@x.org", ok, "EN", "nameInvalid"},
      {"an e-mail as name", "bea@example.org", "a@x.org", ok, "EN", "nameInvalid"},
      {"empty e-mail", "Ann", "  ", ok, "EN", "emailMissing"},
      {"long e-mail", "Ann", std::string(250, 'a') + "@x.org", ok, "EN", "emailTooLong"},
      {"two recipients", "Ann", "a@x.org, victim@y.org", ok, "EN", "emailInvalid"},
      {"two recipients without space", "Ann", "a@x.org,victim@y.org", ok, "EN", "emailInvalid"},
      {"display name", "Ann", "Ann <a@x.org>", ok, "EN", "emailInvalid"},
      {"two @", "Ann", "a@b@x.org", ok, "EN", "emailInvalid"},
      {"no @", "Ann", "a.x.org", ok, "EN", "emailInvalid"},
      {"no dot in domain", "Ann", "a@localhost", ok, "EN", "emailInvalid"},
      {"space inside", "Ann", "a b@x.org", ok, "EN", "emailInvalid"},
      {"NUL in e-mail", "Ann", std::string("a@x.org\0b", 9), ok, "EN", "emailInvalid"},
      {"header injection", "Ann", "a@x.org\r\nBcc: v@y.org", ok, "EN", "emailInvalid"},
      {"empty password", "Ann", "a@x.org", "", "EN", "passwordMissing"},
      {"7 characters", "Ann", "a@x.org", "seven77", "EN", "passwordTooShort"},
      {"7 characters in 14 bytes", "Ann", "a@x.org", "\u0105\u0119\u00f3\u0142\u015b\u017c\u017a", "EN",
       "passwordTooShort"},
      {"long password", "Ann", "a@x.org", std::string(1025, 'p'), "EN", "passwordTooLong"},
      {"bad language", "Ann", "a@x.org", ok, "E\nN", "langInvalid"},
  };
  for (const Case& c : cases) {
    // All rows come from one address, although it may register only five times: the budget is
    // charged after the field checks, so refused input costs nothing and the valid registration at
    // the end still passes.
    Reply r = f.Call(handlers::Register, RegisterBody(false, c.name, c.email, c.password, c.lang));
    EXPECT_EQ(r.status, 400u) << c.what;
    EXPECT_EQ(CodeOf(r), c.code) << c.what << ": " << r.body;
  }
  // Written by hand to send a string that is neither "true" nor "false" after folding. The
  // newsletter is checked before the other fields.
  Reply newsletter = f.Call(handlers::Register,
                            R"({"newsletter": "maybe", "name": "Ann", "email": "a@x.org", "password": "pass-word"})");
  EXPECT_EQ(CodeOf(newsletter), "newsletterInvalid");
  // Eight characters are enough, however many bytes they take.
  Register("Ann", "a@x.org", "\u0105\u0119\u00f3\u0142\u015b\u017c\u017a\u0107");
}

TEST_F(AccountHandlersTest, NamesAndEmailsThatLookAlikeAreOneAccount) {
  Register("Jos\u00e9", "Jose@Example.org", "pass-word");
  Register("Stra\u00dfe", "\u00c4rger@example.org", "pass-word");
  struct Case {
    const char* what;
    std::string name, email;
    const char* code;
  };
  // Rows expecting "loginTaken" bring an unused e-mail and rows expecting "emailTaken" an unused
  // name, so only one of the two can clash. "STRASSE" clashes because full case folding turns the
  // sharp s of the registered name into "ss".
  const std::vector<Case> cases = {
      {"trailing space", "Jos\u00e9 ", "other1@example.org", "loginTaken"},
      {"leading space", " Jos\u00e9", "other2@example.org", "loginTaken"},
      {"upper case", "JOS\u00c9", "other3@example.org", "loginTaken"},
      {"decomposed", "Jose\u0301", "other4@example.org", "loginTaken"},
      {"full case folding", "STRASSE", "other5@example.org", "loginTaken"},
      {"e-mail in another case", "Other6", "jose@EXAMPLE.ORG", "emailTaken"},
      {"e-mail with a folded umlaut", "Other7", "\u00e4rger@example.org", "emailTaken"},
      {"e-mail decomposed", "Other8", "A\u0308rger@example.org", "emailTaken"},
  };
  for (const Case& c : cases) {
    // Each row needs its own address: the registration budget is charged before the lookup for
    // taken names, so eight rows from one address would run into 429 after five. The row's index
    // comes from its position in the vector, which requires c to be a reference, not a copy.
    Reply r = f.Call(handlers::Register, RegisterBody(false, c.name, c.email, "pass-word", "EN"),
                     "198.51.100." + std::to_string(&c - cases.data()));
    EXPECT_EQ(r.status, 409u) << c.what;
    json body = json::parse(r.body);
    EXPECT_EQ(body["name"], c.code) << c.what;
    EXPECT_EQ(body["code"], c.code) << c.what;
  }
  // Sign-in folds the same way, and the stored name is the trimmed composed one.
  Reply in = f.Call(Login, LoginBody(" jose\u0301 ", "pass-word"));
  ASSERT_EQ(in.status, 200u) << in.body;
  EXPECT_EQ(json::parse(in.body)["name"], "Jos\u00e9");
  EXPECT_EQ(f.Call(Login, LoginBody("\u00e4RGER@example.org", "pass-word")).status, 200u);
}

TEST_F(AccountHandlersTest, PasswordsAreComparedInComposedForm) {
  Register("Ola", "ola@example.org", "Z\u00f3\u0142w-pass");
  // This spelling has an extra plain "l" before the barred one, so it stays a different password
  // after composition.
  EXPECT_EQ(f.Call(Login, LoginBody("Ola", "Zo\u0301l\u0142w-pass")).status, 401u) << "another word";
  // An "o" followed by U+0301 composes to the single character used at registration, so both
  // spellings reach the hash as the same bytes.
  EXPECT_EQ(f.Call(Login, LoginBody("Ola", "Zo\u0301\u0142w-pass")).status, 200u) << "decomposed";
  EXPECT_EQ(f.Call(Login, LoginBody("Ola", "Z\u00f3\u0142w-pass")).status, 200u);
}

TEST_F(AccountHandlersTest, AccountsMadeBeforeNormalisationStillSignIn) {
  // As the service stored them before: keys with ASCII letters folded only,
  // the password hashed as typed (decomposed here).
  store::Account old;
  old.id = accounts::NewAccountId();
  old.name = "\u00c4NNE ";
  old.nameKey = "\u00c4nne ";
  old.email = "Old@Example.org";
  old.emailKey = "old@example.org";
  old.passwordHash = accounts::HashPassword("Jose\u0301-pass", f.context().hashCost);
  old.lang = "EN";
  ASSERT_TRUE(f.store().CreateAccount(old).ok());

  // The name is found through the legacy key, and the password matches only as typed, not
  // composed. That second match makes Login store a new hash of the composed form, on which the
  // following sign-in depends.
  EXPECT_EQ(f.Call(Login, LoginBody("\u00c4NNE ", "Jose\u0301-pass")).status, 200u);
  EXPECT_EQ(f.Call(Login, LoginBody("old@example.org", "Jos\u00e9-pass")).status, 200u)
      << "the composed form of the same password";
  store::Account after;
  ASSERT_TRUE(f.store().FindAccountById(old.id, &after).ok());
  EXPECT_TRUE(accounts::VerifyPassword("Jos\u00e9-pass", after.passwordHash))
      << "the hash was renewed from the composed form";
  // The taken name is found only because Register looks it up as sent: trimming first would drop
  // the space that the legacy key still contains.
  EXPECT_EQ(f.Call(handlers::Register, RegisterBody(false, "\u00c4NNE ", "new@example.org", "pass-word", "EN"))
                .status,
            409u);

  // A second old account whose old key is the first one's new key: the
  // first keeps its old keys, the second gets the current ones.
  store::Account twin;
  twin.id = accounts::NewAccountId();
  twin.name = "\u00e4nne";
  // This differs in bytes from the first account's stored key, so both accounts can exist, yet it
  // equals the key the first one would get on renewal.
  twin.nameKey = "\u00e4nne";
  twin.email = "Twin@Example.org";
  twin.emailKey = "twin@example.org";
  twin.passwordHash = accounts::HashPassword("twin-pass", f.context().hashCost);
  twin.lang = "EN";
  ASSERT_TRUE(f.store().CreateAccount(twin).ok());
  int renewed = 0, kept = 0;
  // The first account is refused its new key as taken and counts as kept; the twin already holds
  // that key, so its update succeeds and counts as renewed.
  ASSERT_TRUE(RenewAccountKeys(f.store(), &renewed, &kept).ok());
  EXPECT_EQ(renewed, 1);
  EXPECT_EQ(kept, 1);
  ASSERT_TRUE(f.store().FindAccountById(old.id, &after).ok());
  EXPECT_EQ(after.nameKey, "\u00c4nne ");
  // The version must stay old too, since it is what makes the next renewal pick this account up
  // again.
  EXPECT_EQ(after.keyVersion, 1);
  ASSERT_TRUE(f.store().FindAccountById(twin.id, &after).ok());
  EXPECT_EQ(after.keyVersion, accounts::kKeyVersion);
  // Both still sign in: the twin by any form of its name, the first by
  // its e-mail.
  EXPECT_EQ(IdOf(f.Call(Login, LoginBody("  \u00c4NNE", "twin-pass"))), twin.id);
  EXPECT_EQ(IdOf(f.Call(Login, LoginBody("OLD@example.org", "Jos\u00e9-pass"))), old.id);
  // The counters are reset at the start of each run, so these are the figures of the second run
  // alone: the twin is up to date, and the first account is refused again.
  ASSERT_TRUE(RenewAccountKeys(f.store(), &renewed, &kept).ok());
  EXPECT_EQ(renewed, 0);
  EXPECT_EQ(kept, 1) << "tried again at the next start";
}

TEST_F(AccountHandlersTest, AStrangerCannotLockTheOwnerOut) {
  Register("Kit", "kit@example.org", "pass-word");
  const std::string owner = "192.0.2.10", stranger = "203.0.113.66";
  int strangerLimited = 0;
  // Ten guesses fail with 401 and fill the stranger's budget for this account; the other five get
  // 429. The owner's address forms a different pair, and the account has spent only 10 of its 100.
  for (int i = 0; i < 15; ++i)
    strangerLimited += f.Call(Login, LoginBody("kit", "guess"), stranger).status == 429u;
  EXPECT_EQ(strangerLimited, 5) << "10 failures per login and address";
  EXPECT_EQ(f.Call(Login, LoginBody("Kit", "pass-word"), owner).status, 200u);

  // Successes spend nothing, and one clears the owner's own failures.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.Call(Login, LoginBody("Kit", "typo"), owner).status, 401u);
  // Twelve successes exceed the ten failures a pair may have, so they would be stopped if a
  // success were charged.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.Call(Login, LoginBody("Kit", "pass-word"), owner).status, 200u) << i;
  // Without the clearing by the successes, these nine would add up with the earlier nine to 18 and
  // run into the limit of 10.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.Call(Login, LoginBody("Kit", "typo"), owner).status, 401u);
  EXPECT_EQ(f.Call(Login, LoginBody("Kit", "pass-word"), owner).status, 200u);
}

TEST_F(AccountHandlersTest, NameAndEmailOfOneAccountShareItsSignInBudgets) {
  Register("Ida", "ida@example.org", "pass-word");
  const std::string client = "192.0.2.44";
  int limited = 0;
  for (int i = 0; i < 20; ++i) {
    // Turn by turn the name, the e-mail and their other spellings.
    const char* logins[] = {"Ida", "ida@example.org", "IDA", " Ida@Example.org"};
    // The budget is keyed by the account's id, so ten tries fail and ten are limited. Separate
    // keys for name and e-mail would have taken ten failures each and limited none.
    limited += f.Call(Login, LoginBody(logins[i % 4], "guess"), client).status == 429u;
  }
  EXPECT_EQ(limited, 10) << "10 failures per account and address, not 10 per spelling";

  // Over all addresses too: the ceiling of 100 is the account's.
  for (int i = 0; i < 100; ++i)
    f.Call(Login, LoginBody(i % 2 ? "Ida" : "ida@example.org", "guess"), "198.51.100." + std::to_string(i));
  // Ten failures were already spent, so the first 90 of the loop above fill the 100 and its last
  // ten are refused. A fresh address does not help, whichever login is typed.
  EXPECT_EQ(f.Call(Login, LoginBody("ida@example.org", "guess"), "203.0.113.1").status, 429u);
  EXPECT_EQ(f.Call(Login, LoginBody("Ida", "guess"), "203.0.113.2").status, 429u);
}

TEST_F(AccountHandlersTest, ControlCharactersInALoginNameNoAccount) {
  Register("Victim", "victim@example.org", "pass-word");
  // The explicit lengths keep the NUL bytes in the strings. The password is the right one, so a
  // login cut off at the NUL would succeed and be noticed.
  for (const std::string& login : {std::string("Victim\0x", 8), std::string("Victim\0", 7),
                                   std::string("victim@example.org\0", 19), std::string("Vic\ttim")}) {
    Reply r = f.Call(Login, LoginBody(login, "pass-word"));
    EXPECT_EQ(r.status, 401u);
    EXPECT_EQ(r.body, "{\"message\": \"Auth failed\"}");
  }
  EXPECT_EQ(f.limits().loginFailuresByPair.size(), 0u) << "no rate-limit key was made for them";
  EXPECT_EQ(f.Call(RequestPasswordReset, ResetBody(std::string("victim@example.org\0", 19))).body,
            "{\"message\": \"user not found\"}");
}

TEST_F(AccountHandlersTest, ResetFindsTheAccountByEmailOrNameWithOneBudget) {
  Register("Gil", "gil@example.org", "pass-word");
  // Each request comes from another address, so the budget per client cannot be what limits the
  // fourth one; the account's budget of three resets is.
  EXPECT_EQ(f.Call(RequestPasswordReset, ResetBody("GIL"), "192.0.2.21").status, 200u);
  EXPECT_EQ(f.Call(RequestPasswordReset, ResetBody(" Gil@Example.org"), "192.0.2.22").status, 200u);
  EXPECT_EQ(f.Call(RequestPasswordReset, ResetBody("gil"), "192.0.2.23").status, 200u);
  auto mails = kerrow::testing::OutboxMails(f.outbox());
  ASSERT_EQ(mails.size(), 3u);
  // The mail goes to the address stored with the account, even where the request gave only the
  // name or another spelling.
  for (const std::string& mail : mails) EXPECT_NE(mail.find("To: gil@example.org\r\n"), std::string::npos);
  Reply limited = f.Call(RequestPasswordReset, ResetBody("gil@example.org"), "192.0.2.24");
  EXPECT_EQ(limited.status, 429u) << "name and e-mail share the account's budget";
  EXPECT_EQ(CodeOf(limited), "tooManyAttempts");
  EXPECT_EQ(f.Call(RequestPasswordReset, ResetBody("nobody"), "192.0.2.25").body,
            "{\"message\": \"user not found\"}");
}

}  // namespace
}  // namespace kerrow::handlers
