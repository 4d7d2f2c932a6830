/*
 * Tests the progress handlers through the fixture's Call, with an account registered anew for each
 * test. They hold fast that a record comes back byte for byte, which of the two 404 answers
 * contains KeyError, and what forms a scenario may take.
 */
#include "handlers/progress_handlers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handlers/account_handlers.h"
#include "testing/handler_fixture.h"
#include "testing/service_fixture.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;

class ProgressHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reply r = f.Call(handlers::Register,
                     kerrow::testing::RegisterBody(true, "Fay", "fay@example.org", "pass-word", "EN"));
    id = json::parse(r.body)["id"];
  }
  kerrow::testing::HandlerFixture f;
  std::string id;
};

// The odd spaces and the line break would be lost if the body were parsed and dumped again, so
// equal text shows that the raw body was stored.
TEST_F(ProgressHandlersTest, TheRawBodyIsStoredWithItsOwnSpacing) {
  std::string body = "{ \"userID\" :\"" + id + "\",\n  \"scenarioID\": {\"S\":\"3\"}  }";
  EXPECT_EQ(f.Call(SaveUserSettings, body).status, 200u);
  Reply loaded = f.Call(LoadUser, kerrow::testing::IdBody(id));
  EXPECT_EQ(loaded.status, 200u);
  EXPECT_EQ(loaded.body, body);
}

TEST_F(ProgressHandlersTest, OnlyAnExistingAccountWithoutRecordAnswersKeyError) {
  Reply none = f.Call(LoadUser, kerrow::testing::IdBody(id));
  EXPECT_EQ(none.status, 404u);
  EXPECT_NE(none.body.find("KeyError"), std::string::npos);
  // Both loads answer 404; only the body tells a missing record from a missing account.
  ASSERT_EQ(f.Call(DeleteUser, kerrow::testing::IdBody(id)).status, 200u);
  Reply gone = f.Call(LoadUser, kerrow::testing::IdBody(id));
  EXPECT_EQ(gone.status, 404u);
  EXPECT_EQ(gone.body.find("KeyError"), std::string::npos);
}

TEST_F(ProgressHandlersTest, ScenarioNoticeTakesTextOrNumberOfBoundedLength) {
  EXPECT_EQ(f.Call(FinishScenario, "{\"id\": \"" + id + "\",\"scenario\": \"4\"}").status, 200u);
  EXPECT_EQ(f.Call(FinishScenario, "{\"id\": \"" + id + "\",\"scenario\": 2}").status, 200u);
  EXPECT_EQ(f.Call(FinishScenario, "{\"id\": \"" + id + "\"}").status, 400u);
  // 17 characters, one more than kMaxScenario allows.
  EXPECT_EQ(f.Call(FinishScenario, "{\"id\": \"" + id + "\",\"scenario\": \"" + std::string(17, '1') + "\"}").status,
            400u);
  // A JSON number but no integer, so it is refused like a missing member.
  EXPECT_EQ(f.Call(FinishScenario, "{\"id\": \"" + id + "\",\"scenario\": 1.5}").status, 400u);
}

}  // namespace
}  // namespace kerrow::handlers
