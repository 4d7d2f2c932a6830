#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kerrow::accounts {

// Random identifiers, tokens and password hashes, all from libsodium.
// InitSecrets must have returned true before any other call; after that
// every function is safe from any thread.

// Initialises libsodium. False when it cannot be used.
bool InitSecrets();

// `bytes` random bytes written as lower-case hex (2 * bytes characters).
std::string RandomHex(std::size_t bytes);

// A new account identifier: 128 random bits as 32 hex characters.
std::string NewAccountId();

// A new password-reset token: 256 random bits as 64 hex characters.
std::string NewResetToken();

// SHA-256 of `text` as hex: what the store keeps instead of a reset token.
std::string HashToken(std::string_view text);

// Argon2id cost. Defaults suit a server; tests lower them.
struct HashCost {
  unsigned long long opsLimit = 2;
  std::size_t memLimitBytes = 19u << 20;
};

// The encoded Argon2id hash of `password` (salt and cost inside), or empty
// text when hashing failed (out of memory).
std::string HashPassword(std::string_view password, const HashCost& cost);

// True when `password` matches `encodedHash`. Runs the full hash whatever
// the outcome, so the time does not tell how close a guess was.
bool VerifyPassword(std::string_view password, const std::string& encodedHash);

// True when `encodedHash` was made with a cost other than `cost`.
bool NeedsRehash(const std::string& encodedHash, const HashCost& cost);

// A valid hash of a password nobody knows, to spend the same time on a
// sign-in with an unknown login.
const std::string& DecoyHash(const HashCost& cost);

}  // namespace kerrow::accounts
