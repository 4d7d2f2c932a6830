#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace kerrow::store {

// One account as the store keeps it. `nameKey` and `emailKey` are the
// case-folded forms on which uniqueness is enforced.
struct Account {
  std::string id;
  std::string name;
  std::string nameKey;
  std::string email;
  std::string emailKey;
  std::string passwordHash;
  std::string lang;
  bool newsletter = false;
  int64_t createdAtSeconds = 0;
  // Which way the keys were made (the callers number their ways).
  int keyVersion = 1;
};

// True when one of `texts` holds a NUL byte. PostgreSQL text cannot hold
// one (libpq would cut the value there), so both stores treat it alike: a
// key with a NUL names nothing (NotFound), a value with one is refused
// (Error), and nothing is ever stored cut short.
inline bool HoldsNul(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (t.find('\0') != std::string_view::npos) return true;
  return false;
}
inline Status NulRefused() { return Status::Error("text with a NUL byte"); }

// A progress record with its revision: a counter that is 1 after the first
// save and grows by one with every save that changes the stored bytes.
// Revision 0 stands for "no record yet".
struct StoredRecord {
  std::string body;
  int64_t revision = 0;
};

// A revision in a save's condition that any stored record matches.
inline constexpr int64_t kAnyRevision = -2;

// Which stored revision a save may replace (0: none stored). Without
// `accepted` any, else only one it lists; never one `refused` lists. In
// both lists kAnyRevision stands for every stored record. Converts from
// the single revision of the plain form (nullopt: unconditional).
struct SaveCondition {
  std::optional<std::vector<int64_t>> accepted;
  std::vector<int64_t> refused;

  SaveCondition() = default;
  SaveCondition(std::nullopt_t) {}
  SaveCondition(int64_t expected) : accepted(std::vector<int64_t>{expected}) {}
  SaveCondition(std::optional<int64_t> expected) {
    if (expected) accepted = std::vector<int64_t>{*expected};
  }

  bool conditional() const { return accepted || !refused.empty(); }
  bool Admits(int64_t stored) const {
    auto names = [stored](const std::vector<int64_t>& list) {
      for (int64_t r : list)
        if (r == stored || (r == kAnyRevision && stored > 0)) return true;
      return false;
    };
    return (!accepted || names(*accepted)) && !names(refused);
  }
};

// Persistent storage of accounts, progress records, campaign events and
// password-reset tokens.
//
// Texts are kept byte for byte (see HoldsNul for the one exception).
// Every implementation is safe to call from many threads at once. An
// operation that returns Ok has made its change durable before returning,
// so a caller may acknowledge it to a client. Deleting an account removes
// its record, its events and its reset tokens with it.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  virtual ~Store() = default;

  // Ok, NameTaken or EmailTaken (name wins when both are taken), or Error.
  virtual Status CreateAccount(const Account& account) = 0;

  // Ok and fills *account, NotFound, or Error.
  virtual Status FindAccountById(std::string_view id, Account* account) = 0;
  virtual Status FindAccountByNameKey(std::string_view nameKey, Account* account) = 0;
  virtual Status FindAccountByEmailKey(std::string_view emailKey, Account* account) = 0;

  // Ok and *accounts: every account whose keys were made with a version
  // below `keyVersion`; or Error.
  virtual Status FindAccountsWithOlderKeys(int keyVersion, std::vector<Account>* accounts) = 0;
  // Sets the keys of account `id` and their version. Ok, NameTaken,
  // EmailTaken (the keys belong to another account), NotFound, or Error.
  virtual Status UpdateAccountKeys(std::string_view id, std::string_view nameKey,
                                   std::string_view emailKey, int keyVersion) = 0;

  // Ok, NotFound, or Error.
  virtual Status UpdatePasswordHash(std::string_view id, std::string_view passwordHash) = 0;
  virtual Status DeleteAccount(std::string_view id) = 0;

  // Ok and fills *record with the record text exactly as saved and its
  // revision; NoRecord when the account exists without a record; NotFound
  // without the account.
  virtual Status LoadRecord(std::string_view id, StoredRecord* record) = 0;
  Status LoadRecord(std::string_view id, std::string* body) {
    StoredRecord record;
    Status s = LoadRecord(id, &record);
    if (s.ok()) *body = std::move(record.body);
    return s;
  }
  // Replaces the account's record when `condition` admits the stored
  // revision (see SaveCondition), checked and written in one step, so
  // that of two saves
  // over one revision exactly one is taken. Ok and the new revision in
  // result->revision; Conflict and the record that stands in *result;
  // NotFound (no such account); or Error.
  virtual Status SaveRecord(std::string_view id, std::string_view body,
                            SaveCondition condition, StoredRecord* result) = 0;
  Status SaveRecord(std::string_view id, std::string_view body) {
    StoredRecord result;
    return SaveRecord(id, body, std::nullopt, &result);
  }

  // The outcome of a queued save and its result, as SaveRecord gives them.
  using SaveDone = std::function<void(Status, StoredRecord)>;
  // Queues the same save and returns at once: Ok, and `done` runs exactly
  // once, on a thread of the store, when the commit holding the save is
  // durable or has failed; or Busy when too many saves wait, and `done`
  // never runs. The caller must not block inside `done`. This default
  // saves at once on the calling thread.
  virtual Status QueueSaveRecord(std::string id, std::string body, SaveCondition condition,
                                 SaveDone done) {
    StoredRecord result;
    Status s = SaveRecord(id, body, std::move(condition), &result);
    done(std::move(s), std::move(result));
    return Status::Ok();
  }

  // Appends a campaign event ("finishscenario", "resetcampaign") with an
  // optional detail. Ok, NotFound, or Error.
  virtual Status AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                          int64_t atSeconds) = 0;

  // Stores the hash of a reset token. Ok, NotFound (no such account), or Error.
  virtual Status AddResetToken(std::string_view tokenHash, std::string_view accountId,
                               int64_t expiresAtSeconds) = 0;
  // Ok and fills *account when the token is unused and not expired at
  // `nowSeconds`; NotFound otherwise.
  virtual Status PeekResetToken(std::string_view tokenHash, int64_t nowSeconds,
                                Account* account) = 0;
  // In one transaction: checks the token as PeekResetToken does, sets the
  // account's password hash and removes every reset token of that account.
  // Ok and fills *accountId; NotFound when the token is not (or no longer)
  // valid; Error.
  virtual Status UseResetToken(std::string_view tokenHash, int64_t nowSeconds,
                               std::string_view newPasswordHash, std::string* accountId) = 0;

  // Removes the reset tokens that expired at or before `nowSeconds`; Ok
  // and *removed, or Error.
  virtual Status DeleteExpiredResetTokens(int64_t nowSeconds, int64_t* removed) = 0;

  // Ok when the store answers and can take writes (a full disk, a
  // read-only file system or a database file removed under the process
  // are errors).
  virtual Status Ping() = 0;
};

}  // namespace kerrow::store
