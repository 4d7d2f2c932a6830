/*
 * Wraps libsodium for random identifiers, token digests and password hashes, with binary results
 * written as hex. Tokens get a plain SHA-256, which gives the same text each time and so can be
 * compared directly; passwords get a salted Argon2id string, which has to be checked through
 * VerifyPassword.
 */
#include "accounts/secrets.h"

#include <sodium.h>

#include <mutex>
#include <vector>

namespace kerrow::accounts {
namespace {

std::string ToHex(const unsigned char* data, std::size_t size) {
  // sodium_bin2hex also writes a closing zero, so 16 bytes need room for 33 characters; pop_back
  // then drops that zero.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

}  // namespace

// sodium_init returns 1 when it has run already, so repeated calls also succeed.
bool InitSecrets() { return sodium_init() >= 0; }

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return ToHex(buffer.data(), buffer.size());
}

std::string NewAccountId() { return RandomHex(16); }

std::string NewResetToken() { return RandomHex(32); }

std::string HashToken(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return ToHex(digest, sizeof digest);
}

std::string HashPassword(std::string_view password, const HashCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit,
                            cost.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return out;
}

// Salt and cost are read from encodedHash, so hashes made at another cost still verify.
bool VerifyPassword(std::string_view password, const std::string& encodedHash) {
  return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

bool NeedsRehash(const std::string& encodedHash, const HashCost& cost) {
  return crypto_pwhash_str_needs_rehash(encodedHash.c_str(), cost.opsLimit,
                                        cost.memLimitBytes) != 0;
}

const std::string& DecoyHash(const HashCost& cost) {
  static std::once_flag once;
  static std::string decoy;
  std::call_once(once, [&] { decoy = HashPassword(RandomHex(16), cost); });
  return decoy;
}

}  // namespace kerrow::accounts
