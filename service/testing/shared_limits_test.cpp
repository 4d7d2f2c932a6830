// Rate limits over several service processes on one PostgreSQL database.

#include <gtest/gtest.h>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

TEST(PostgresSharedLimitsTest, FailedSignInsOfOneLoginSpreadOverThreeProcessesRunOutAfterTheBudgetOnce) {
  RunningService first(StoreKind::kPostgres, {"--login-burst", "4", "--login-refill", "600"});
  RunningService second(first, ""), third(first, "");
  ASSERT_EQ(first.client->Post("/userlogin/korbannuserregister",
                               RegisterBody(false, "Spread", "spread@example.org", "secret-word", "EN"))
                .status,
            200);
  RunningService* processes[] = {&first, &second, &third};
  int refused = 0, failed = 0;
  for (int attempt = 0; attempt < 9; ++attempt) {
    HttpResult r = processes[attempt % 3]->client->Post("/userlogin/korbanuserlogin", LoginBody("Spread", "wrong-word"));
    if (r.status == 429) ++refused;
    else if (r.status == 401) ++failed;
  }
  EXPECT_EQ(failed, 4) << "the budget of 4 is spent once over all processes";
  EXPECT_EQ(refused, 5);
  // The right password is refused too while the budget is spent, on each process.
  for (RunningService* process : processes)
    EXPECT_EQ(process->client->Post("/userlogin/korbanuserlogin", LoginBody("Spread", "secret-word")).status, 429);
  // Another login keeps its own budget.
  EXPECT_EQ(second.client->Post("/userlogin/korbanuserlogin", LoginBody("Nobody", "wrong-word")).status, 401);
}

}  // namespace
}  // namespace kerrow::testing
