/*
 * Checks the password-reset page, from form decoding up to a login with the new password. The flow
 * tests share a fixture whose TokenFor registers an account, requests a reset and takes the token
 * out of the mail in the outbox; the test then hands that token straight to ShowResetPage or
 * SubmitResetPage. Within a flow the submissions that must fail come first and the accepted one
 * last, because success spends the token.
 */
#include "handlers/reset_page.h"

#include <gtest/gtest.h>

#include "accounts/secrets.h"
#include "handlers/account_handlers.h"
#include "testing/handler_fixture.h"
#include "testing/service_fixture.h"

namespace kerrow::handlers {
namespace {

TEST(ResetPageTest, FormDecodingHandlesEscapesPlusAndBrokenInput) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> fields;
  };
  // The second case fixes the order of decoding: "+" turns into a space before "%2B" turns into
  // "+", so the last character stays a plus. In "flag&&x=" a name without "=" gets an empty value,
  // and the empty piece between the two "&" adds no field.
  const std::vector<Case> cases = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"p=a+b%20c%2B", {{"p", "a b c+"}}},
      {"p=%C5%BC", {{"p", "\xC5\xBC"}}},
      {"p=%zz%4", {{"p", "%zz%4"}}},
      {"a=1&a=2", {{"a", "1"}}},
      {"flag&&x=", {{"flag", ""}, {"x", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeForm(c.text), c.fields) << c.text;
}

TEST(ResetPageTest, HtmlIsEscaped) {
  // The "&" of an entity must not be escaped again: replacing "&" after "<" would turn "&lt;" into
  // "&amp;lt;".
  EXPECT_EQ(EscapeHtml("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ResetFlowTest : public ::testing::Test {
 protected:
  std::string TokenFor(const std::string& lang) {
    std::string email = lang + "@example.org";
    f.Call(Register, kerrow::testing::RegisterBody(false, "n" + lang, email, "old-password", lang));
    // Each from its own address, below the per-address limit.
    std::string client = "192.0.2." + std::to_string(++calls_);
    EXPECT_EQ(f.Call(RequestPasswordReset, kerrow::testing::ResetBody(email), client).status, 200u);
    // Mails of one millisecond come in no set order: find this one's.
    for (const std::string& mail : kerrow::testing::OutboxMails(f.outbox()))
      if (mail.find("To: " + email + "\r\n") != std::string::npos)
        return kerrow::testing::TokenInMail(mail);
    // ShowResetPage is expected to answer 404 to an empty token, so a missing mail still fails a
    // test that opens the page.
    return "";
  }
  kerrow::testing::HandlerFixture f;
  // Incremented before use, so the first client is 192.0.2.1. GoogleTest builds a new fixture
  // object for each test, which starts the count again.
  int calls_ = 0;
};

TEST_F(ResetFlowTest, PageSpeaksTheAccountLanguageElseEnglish) {
  struct Case {
    const char* lang;
    const char* htmlLang;
    const char* word;
  };
  // The page has to carry standard language tags, not the account's own codes: "UA" becomes "uk"
  // and "BR" becomes "pt-BR". "XX" stands for a language without a translation.
  for (const Case& c : {Case{"PL", "pl", "Nowe hasło"}, Case{"UA", "uk", "Новий пароль"},
                        Case{"BR", "pt-BR", "Nova senha"}, Case{"XX", "en", "New password"}}) {
    Reply page = ShowResetPage(f.context(), "token=" + TokenFor(c.lang));
    EXPECT_EQ(page.status, 200u) << c.lang;
    EXPECT_NE(page.body.find(std::string("lang=\"") + c.htmlLang + "\""), std::string::npos) << c.lang;
    EXPECT_NE(page.body.find(c.word), std::string::npos) << c.lang;
    // The token is part of the page's address, which a browser could otherwise pass on in the
    // Referer header.
    bool noReferrer = false;
    for (const auto& [name, value] : page.headers) noReferrer |= name == "Referrer-Policy";
    EXPECT_TRUE(noReferrer);
  }
}

TEST_F(ResetFlowTest, AMistakeInTheFormKeepsTheLinkUsable) {
  std::string token = TokenFor("EN");
  Reply mismatch = SubmitResetPage(f.context(), "token=" + token + "&password=a&confirm=b");
  EXPECT_EQ(mismatch.status, 400u);
  EXPECT_NE(mismatch.body.find("differ"), std::string::npos);
  // Both fields are equal here, so the refusal can only come from the password being empty, not
  // from a mismatch.
  Reply empty = SubmitResetPage(f.context(), "token=" + token + "&password=&confirm=");
  EXPECT_EQ(empty.status, 400u);
  // "seven77" has seven characters, one fewer than the minimum.
  Reply shortOne = SubmitResetPage(f.context(), "token=" + token + "&password=seven77&confirm=seven77");
  EXPECT_EQ(shortOne.status, 400u);
  EXPECT_NE(shortOne.body.find("at least 8 characters"), std::string::npos);
  EXPECT_EQ(SubmitResetPage(f.context(), "token=" + token + "&password=new-password&confirm=new-password").status, 200u);
  EXPECT_EQ(f.Call(Login, kerrow::testing::LoginBody("nEN", "new-password")).status, 200u);
}

// Bytes that are no UTF-8 would all read as U+FFFD: different passwords
// would become one. They are refused, and the link stays usable.
TEST_F(ResetFlowTest, APasswordThatIsNoTextIsRefused) {
  std::string token = TokenFor("EN");
  // In order: bytes that never occur in UTF-8, an overlong "/", the surrogate U+D800, U+110000
  // just past the last code point, a three-byte sequence cut short by "w", and a lead byte at the
  // very end.
  for (const char* bad : {"pass-%FF%FEword", "pass-%C0%AFword", "pass-%ED%A0%80word", "pass-%F4%90%80%80word",
                          "pass-%E2%82word", "pass-word-%C3"}) {
    Reply r = SubmitResetPage(f.context(), "token=" + token + "&password=" + bad + "&confirm=" + bad);
    EXPECT_EQ(r.status, 400u) << bad;
    EXPECT_NE(r.body.find("not text"), std::string::npos) << bad;
  }
  EXPECT_EQ(SubmitResetPage(f.context(), "token=" + token + "&password=p%C3%A4ss-w%C3%B6rd-%F0%9F%94%91&confirm=p%C3%A4ss-w%C3%B6rd-%F0%9F%94%91")
                .status,
            200u)
      << "any well-formed text is a password";
}

TEST_F(ResetFlowTest, TheNewPasswordIsKeptInComposedForm) {
  // The two fields differ as bytes, "o" plus U+0301 against U+00F3, so composing has to happen
  // before they are compared as well as before the password is stored.
  std::string token = TokenFor("EN");
  // "Józef-pass" typed decomposed, "%CC%81" being the combining acute accent.
  EXPECT_EQ(SubmitResetPage(f.context(), "token=" + token +
                                             "&password=Jo%CC%81zef-pass&confirm=J%C3%B3zef-pass")
                .status,
            200u)
      << "both forms are the same password";
  EXPECT_EQ(f.Call(Login, kerrow::testing::LoginBody("nEN", "J\u00f3zef-pass")).status, 200u);
}

TEST_F(ResetFlowTest, MailAndPageLookLikeTheGameAndLoadNothing) {
  struct Case {
    const char* lang;
    const char* subject;  // as the header carries it, if ASCII
  };
  // A subject with non-ASCII letters travels as a Base64 encoded word, so for "UA" only its prefix
  // is compared.
  for (const Case& c : {Case{"EN", "Reset your Kerrow password"}, Case{"XX", "Reset your Kerrow password"},
                        Case{"BR", "Redefina sua senha do Kerrow"}, Case{"UA", "=?UTF-8?B?"}}) {
    std::string token = TokenFor(c.lang);
    std::string mail;
    // The outbox keeps the mails of the earlier rounds too; the token picks out this round's.
    for (const std::string& m : kerrow::testing::OutboxMails(f.outbox()))
      if (m.find(token) != std::string::npos) mail = m;
    EXPECT_NE(mail.find(std::string("Subject: ") + c.subject), std::string::npos) << c.lang;
    Reply page = ShowResetPage(f.context(), "token=" + token);
    ASSERT_EQ(page.status, 200u);
    const std::string& html = page.body;
    EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_NE(html.find("\"Courier Prime\",\"Courier New\""), std::string::npos);
    EXPECT_NE(html.find("<label for=\"password\">"), std::string::npos);
    EXPECT_NE(html.find("id=\"password\""), std::string::npos);
    EXPECT_NE(html.find("<label for=\"confirm\">"), std::string::npos);
    EXPECT_EQ(Count(html, "<style>"), 1u);
    // Each of these would let the page fetch something or point to another site, so styles have to
    // stay in the single inline block counted above.
    for (const char* outside : {"<script", "<link", "http://", "https://", "@import", "url("})
      EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST_F(ResetFlowTest, MalformedTokensAreNotLookedUp) {
  // The escaped query decodes to "><script>, which would break out of an attribute if the page
  // echoed it unescaped; the body check below covers that.
  for (const char* query : {"", "token=", "token=%22%3E%3Cscript%3E", "token=abc",
                            "token=zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
    Reply page = ShowResetPage(f.context(), query);
    EXPECT_EQ(page.status, 404u) << query;
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  }
}

}  // namespace
}  // namespace kerrow::handlers
