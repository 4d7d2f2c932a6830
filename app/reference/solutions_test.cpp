/*
 * Checks how typed entries become solution keys and which keys are accepted. The first test sends
 * entries through SolutionKey and its result on to IsSolutionKey, as ShowSolution does; the second
 * asks IsSolutionKey directly.
 */
#include "reference/solutions.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(SolutionKeyTest, NormalisesTheTypedCardNumber) {
  const struct {
    const char* entered;
    const char* key;
    bool accepted;
  } cases[] = {
      {"104", "104", true},          {" 1 0 4 ", "104", true},  {"104b", "104", true},
      {"104?", "104", true},         {"$104&", "104", true},     {"\xC2\xA7" "104", "104", true},
      {"104B", "104", true},         {"ABC", "ac", false},       {"Intro", "introSolution", true},
      {"INTRO", "introSolution", true}, {"in tro?", "introSolution", true}, {"203", "203", false},
      {"", "", false},               {"introSolution", "introsolution", false}, {"0104", "0104", false},
  };
  // "ABC" is lower-cased to "abc" and loses its "b", which leaves "ac". "0104" keeps its leading
  // zero, since keys are compared as text and not as numbers.
  for (const auto& c : cases) {
    EXPECT_EQ(SolutionKey(c.entered), c.key) << '"' << c.entered << '"';
    EXPECT_EQ(IsSolutionKey(SolutionKey(c.entered)), c.accepted) << '"' << c.entered << '"';
  }
}

TEST(SolutionKeyTest, AcceptsTheTwentyFourCardsAndTheIntro) {
  for (const char* key : {"100", "101", "104", "108", "115", "121", "123", "205", "206", "208", "210", "212", "215",
                          "304", "311", "314", "401", "402", "403", "404", "405", "407", "411", "416",
                          "introSolution"}) {
    EXPECT_TRUE(IsSolutionKey(key)) << key;
  }
  // "intro" is refused here because only SolutionKey maps it to "introSolution".
  for (const char* key : {"102", "200", "316", "417", "intro", "solution", "solutionNotFound"}) {
    EXPECT_FALSE(IsSolutionKey(key)) << key;
  }
}

}  // namespace
}  // namespace kerrow
