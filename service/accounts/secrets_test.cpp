/*
 * Checks the length and alphabet of the random texts, the token digest against a known SHA-256
 * value, and the password hashes for salt, matching and cost. Each test calls InitSecrets itself,
 * so any one of them can run alone.
 */
#include "accounts/secrets.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kerrow::accounts {
namespace {

// The lowest cost libsodium accepts for Argon2id, one pass over 8192 bytes, which keeps the many
// hashes made here quick.
const HashCost kCheap{1, 8192};

TEST(SecretsTest, IdentifiersAre128RandomBitsInHex) {
  ASSERT_TRUE(InitSecrets());
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewAccountId();
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_TRUE(std::regex_match(NewResetToken(), std::regex("[0-9a-f]{64}")));
}

TEST(SecretsTest, TokenHashIsSha256) {
  ASSERT_TRUE(InitSecrets());
  EXPECT_EQ(HashToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SecretsTest, PasswordHashIsSaltedArgon2idAndVerifiesOnlyTheRightPassword) {
  ASSERT_TRUE(InitSecrets());
  std::string a = HashPassword("p\xC3\xA4ss word", kCheap);
  std::string b = HashPassword("p\xC3\xA4ss word", kCheap);
  EXPECT_TRUE(a.starts_with("$argon2id$")) << a;
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("word"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("p\xC3\xA4ss word", a));
  for (const char* wrong : {"p\xC3\xA4ss Word", "p\xC3\xA4ss word ", "", "pass word"})
    EXPECT_FALSE(VerifyPassword(wrong, a)) << wrong;
  // Text that is no encoded hash counts as a mismatch, not as an error.
  EXPECT_FALSE(VerifyPassword("x", "not a hash"));
}

TEST(SecretsTest, HashesOfAnotherCostNeedARehash) {
  ASSERT_TRUE(InitSecrets());
  std::string cheap = HashPassword("pw", kCheap);
  EXPECT_FALSE(NeedsRehash(cheap, kCheap));
  EXPECT_TRUE(NeedsRehash(cheap, HashCost{2, 16384}));
  EXPECT_TRUE(VerifyPassword("x", DecoyHash(kCheap)) == false);
}

}  // namespace
}  // namespace kerrow::accounts
