#include "handlers/account_handlers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handlers/reset_page.h"
#include "testing/handler_fixture.h"
#include "testing/service_fixture.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;
using kerrow::testing::LoginBody;
using kerrow::testing::RegisterBody;
using kerrow::testing::ResetBody;

class AccountHandlersTest : public ::testing::Test {
 protected:
  std::string Register(const std::string& name, const std::string& email, const std::string& pw,
                       const std::string& client = "192.0.2.1") {
    Reply r = f.Call(handlers::Register, RegisterBody(false, name, email, pw, "DE"), client);
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body).value("id", "");
  }
  kerrow::testing::HandlerFixture f;
};

TEST_F(AccountHandlersTest, StoresOnlyASaltedArgon2idHashAndFoldedKeys) {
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
  nlohmann::ordered_json shown = nlohmann::ordered_json::parse(PublicAccount(a));
  EXPECT_FALSE(shown.contains("passwordHash"));
  EXPECT_EQ(shown.begin().key(), "id");
}

TEST_F(AccountHandlersTest, SignInIsLimitedPerAccountWhateverTheAddress) {
  Register("Bea", "bea@example.org", "pass-word");
  int limited = 0;
  for (int i = 0; i < 105; ++i) {
    // A new address each time: only the per-login ceiling can stop this.
    Reply r = f.Call(Login, LoginBody("BEA", "wrong"),
                     "198.51." + std::to_string(i / 200) + "." + std::to_string(i % 200));
    if (r.status == 429u) ++limited;
  }
  EXPECT_EQ(limited, 5) << "the ceiling per login over all addresses is 100 failures";
  EXPECT_EQ(f.Call(Login, LoginBody("someone-else", "x"), "203.0.113.9").status, 401u);
}

TEST_F(AccountHandlersTest, RegistrationIsLimitedPerAddress) {
  for (int i = 0; i < 5; ++i) Register("u" + std::to_string(i), "u" + std::to_string(i) + "@x.org", "pass-word");
  Reply r = f.Call(handlers::Register, RegisterBody(false, "u9", "u9@x.org", "pass-word", "EN"));
  EXPECT_EQ(r.status, 429u);
  EXPECT_TRUE(json::parse(r.body).contains("error"));
  EXPECT_EQ(f.Call(handlers::Register, RegisterBody(false, "u9", "u9@x.org", "pass-word", "EN"), "192.0.2.2").status,
            200u);
}

TEST_F(AccountHandlersTest, SignInUpgradesAHashOfAnOlderCost) {
  std::string id = Register("Cy", "cy@example.org", "pass-word");
  store::Account before;
  ASSERT_TRUE(f.store().FindAccountById(id, &before).ok());
  f.context().hashCost = accounts::HashCost{2, 16384};
  ASSERT_EQ(f.Call(Login, LoginBody("cy", "pass-word")).status, 200u);
  store::Account after;
  ASSERT_TRUE(f.store().FindAccountById(id, &after).ok());
  EXPECT_NE(after.passwordHash, before.passwordHash);
  EXPECT_FALSE(accounts::NeedsRehash(after.passwordHash, f.context().hashCost));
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
  EXPECT_EQ(f.store().PeekResetToken(token, f.now, &a).kind(), store::Status::Kind::kNotFound)
      << "the plain token is not what is stored";
  EXPECT_TRUE(f.store().PeekResetToken(accounts::HashToken(token), f.now, &a).ok());

  f.now += 3599;
  EXPECT_EQ(ShowResetPage(f.context(), "token=" + token).status, 200u);
  f.now += 2;
  EXPECT_EQ(ShowResetPage(f.context(), "token=" + token).status, 404u);
  Reply late = SubmitResetPage(f.context(), "token=" + token + "&password=n&confirm=n");
  EXPECT_EQ(late.status, 404u);
  EXPECT_EQ(f.Call(Login, LoginBody("dee", "pass-word")).status, 200u);
}

TEST_F(AccountHandlersTest, MailThatCannotBeSentIsReportedAsAFailure) {
  Register("Eli", "eli@example.org", "pass-word");
  // The outbox path is taken by a file, so no mail can be written.
  std::FILE* blocker = std::fopen(f.outbox().c_str(), "w");
  ASSERT_TRUE(blocker);
  std::fclose(blocker);
  Reply r = f.Call(RequestPasswordReset, ResetBody("eli@example.org"));
  EXPECT_EQ(r.status, 502u);
  EXPECT_TRUE(json::parse(r.body).contains("error"));
}

}  // namespace
}  // namespace kerrow::handlers
