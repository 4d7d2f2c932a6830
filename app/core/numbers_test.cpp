/*
 * Checks WholeNumber against texts at the edges of the range and texts with something around the
 * number.
 */
#include "core/numbers.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(WholeNumberTest, OnlyAWholeDecimalTextInRangeIsANumber) {
  struct Case {
    std::string_view text;
    std::optional<int> value;
  };
  // {} stands for no value. The pair 2147483647 and 2147483648 straddles the largest 32-bit int.
  const Case cases[] = {
      {"0", 0},       {"42", 42},      {"-3", -3},      {"007", 7},         {"2147483647", 2147483647},
      {"", {}},       {" 1", {}},      {"1 ", {}},      {"2abc", {}},       {"+1", {}},
      {"1.5", {}},    {"0x10", {}},    {"-", {}},       {"2147483648", {}}, {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumber<int>(c.text), c.value) << c.text;
  // A minus sign is not accepted for an unsigned type, so nothing wraps round.
  EXPECT_EQ(WholeNumber<unsigned>("-1"), std::nullopt);
  EXPECT_EQ(WholeNumber<std::int64_t>("9000000000"), 9000000000LL);
}

}  // namespace
}  // namespace kerrow
