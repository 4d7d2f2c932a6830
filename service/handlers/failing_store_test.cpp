// The handlers on a store that fails (FaultyStore): the client learns
// only that it failed, the log learns why, and nothing changes.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "handlers/account_handlers.h"
#include "handlers/progress_handlers.h"
#include "handlers/reset_page.h"
#include "testing/handler_fixture.h"
#include "testing/service_fixture.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;
namespace t = kerrow::testing;

// One text looked for in two places: the log must hold it, and its word "disk" must not reach the
// reply.
constexpr const char* kReason = "disk I/O error on page 7";

std::string CodeOf(const Reply& r) {
  // The false turns exceptions off: a body that is no JSON is not an object, so the result is ""
  // and the expectation fails with the body printed instead of a throw.
  json body = json::parse(r.body, nullptr, false);
  return body.is_object() ? body.value("code", "") : "";
}

// The first header of exactly this name, case included; "" when there is none.
std::string Header(const Reply& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

// Each test starts from an account with a saved record and an unspent reset token, all made while
// the store still works, so that ExpectUntouched has a known state to compare with.
class FailingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reply r = f.Call(Register, t::RegisterBody(false, "Fay", "fay@example.org", "pass-word", "EN"));
    ASSERT_EQ(r.status, 200u) << r.body;
    id = json::parse(r.body)["id"];
    // Kept as text, because LoadUser must later give back these very bytes.
    record = t::RecordBody(id, "the gardener lied");
    ASSERT_EQ(f.Call(SaveUserSettings, record).status, 200u);
    ASSERT_EQ(f.Call(RequestPasswordReset, t::ResetBody("fay@example.org")).status, 200u);
    // The token is read from the newest mail, as its owner would get it; 64 is the length the
    // reset page demands.
    token = t::TokenInMail(t::OutboxMails(f.outbox()).back());
    ASSERT_EQ(token.size(), 64u);
  }
  // Looks for a part of a line, since StoreFailure puts the step and a colon before the reason.
  bool Logged(const std::string& part) const {
    for (const std::string& line : f.logged())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The account as it stood before the faults.
  void ExpectUntouched() {
    // The faults are lifted first, or the checks below would fail on the store themselves.
    f.faults().Heal();
    Reply loaded = f.Call(LoadUser, t::IdBody(id));
    EXPECT_EQ(loaded.status, 200u);
    EXPECT_EQ(loaded.body, record);
    // The old password must still sign in, which shows that no failed reset has replaced it.
    EXPECT_EQ(f.Call(Login, t::LoginBody("Fay", "pass-word"), "192.0.2.9").status, 200u);
    // Showing the page only peeks at the token, so this check can run after every case without
    // spending it.
    EXPECT_EQ(ShowResetPage(f.context(), "token=" + token).status, 200u) << "the link is unspent";
  }

  t::HandlerFixture f;
  std::string id, record, token;
};

TEST_F(FailingStoreTest, EveryEndpointAnswers500AndLogsTheReasonWhenTheStoreFails) {
  struct Case {
    const char* what;
    std::function<Reply()> call;
  };
  // Fills both password fields alike. "a+new+one" decodes to "a new one", 9 characters where 8 are
  // needed, so the form gives no reason of its own for a refusal.
  auto form = [this](const std::string& password) {
    return "token=" + token + "&password=" + password + "&confirm=" + password;
  };
  // The calls are held as lambdas and run in the loop, each after the faults are set.
  const std::vector<Case> cases = {
      {"login", [&] { return f.Call(Login, t::LoginBody("Fay", "pass-word")); }},
      {"register",
       [&] { return f.Call(Register, t::RegisterBody(false, "Gus", "gus@example.org", "pass-word", "EN")); }},
      {"reset", [&] { return f.Call(RequestPasswordReset, t::ResetBody("fay@example.org"), "192.0.2.2"); }},
      {"delete", [&] { return f.Call(DeleteUser, t::IdBody(id)); }},
      {"load", [&] { return f.Call(LoadUser, t::IdBody(id)); }},
      {"save", [&] { return f.Call(SaveUserSettings, t::RecordBody(id, "the cook")); }},
      {"watch", [&] { return f.Call(WatchUser, t::IdBody(id)); }},
      {"finish", [&] { return f.Call(FinishScenario, t::FinishScenarioBody(id, 2)); }},
      {"campaign", [&] { return f.Call(ResetCampaign, t::ResetCampaignBody(id)); }},
      {"reset page", [&] { return ShowResetPage(f.context(), "token=" + token); }},
      {"reset form", [&] { return SubmitResetPage(f.context(), form("a+new+one")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew in each round, because ExpectUntouched has healed the store at the end of the last
    // one.
    f.faults().FailAll(store::Status::Error(kReason));
    // Taken before the call: a higher count afterwards shows that this call reached the store.
    const int before = f.faults().failed();
    Reply r = c.call();
    EXPECT_EQ(r.status, 500u) << r.body;
    EXPECT_EQ(CodeOf(r), "internalError") << r.body;
    EXPECT_EQ(r.body.find("disk"), std::string::npos) << "the reason stays in the log: " << r.body;
    EXPECT_GT(f.faults().failed(), before) << "the store was asked";
    EXPECT_TRUE(Logged(kReason));
    ExpectUntouched();
  }
}

TEST_F(FailingStoreTest, ASaveWhoseCommitFailsIsA500AndAFullQueueA503WithRetryAfter) {
  // The fault named "save_record" must come out as a 500, the busy "queue_save" below as a 503
  // that invites another try.
  f.faults().Fail("save_record", store::Status::Error(kReason));
  Reply failed = f.Call(SaveUserSettings, t::RecordBody(id, "the cook"));
  EXPECT_EQ(failed.status, 500u) << failed.body;
  EXPECT_TRUE(Logged(kReason));
  ExpectUntouched();

  f.faults().Fail("queue_save", store::Status::Busy());
  Reply busy = f.Call(SaveUserSettings, t::RecordBody(id, "the cook"));
  EXPECT_EQ(busy.status, 503u) << busy.body;
  EXPECT_EQ(CodeOf(busy), "serviceBusy");
  EXPECT_EQ(Header(busy, "Retry-After"), "1");
  ExpectUntouched();
}

TEST_F(FailingStoreTest, AHashThatCannotBeMadeIs503AndStoresNothing) {
  // Below libsodium's least memory: no hash can be made.
  f.context().hashCost = accounts::HashCost{1, 1};
  Reply joined = f.Call(Register, t::RegisterBody(false, "Gus", "gus@example.org", "pass-word", "EN"));
  EXPECT_EQ(joined.status, 503u) << joined.body;
  EXPECT_EQ(CodeOf(joined), "serviceBusy");
  // The hash is made after the token is peeked at and before it is used, so a failure here must
  // leave the link unspent.
  Reply reset = SubmitResetPage(f.context(), "token=" + token + "&password=a+new+one&confirm=a+new+one");
  EXPECT_EQ(reset.status, 503u) << reset.body;
  EXPECT_EQ(CodeOf(reset), "serviceBusy");

  // A workable cost is put back first, since the last registration below needs a hash again.
  f.context().hashCost = accounts::HashCost{1, 8192};
  ExpectUntouched();
  EXPECT_EQ(f.Call(Login, t::LoginBody("Gus", "pass-word"), "192.0.2.9").status, 401u)
      << "no account was made";
  // The name and address of the failed try are still free.
  EXPECT_EQ(f.Call(Register, t::RegisterBody(false, "Gus", "gus@example.org", "pass-word", "EN")).status,
            200u);
}

}  // namespace
}  // namespace kerrow::handlers
