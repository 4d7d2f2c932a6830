#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/save_queue.h"
#include "store/store.h"

struct pg_conn;

namespace kerrow::store {

// Store on a PostgreSQL database through a pool of libpq connections.
// Several service processes may share one database: uniqueness and the
// single use of reset tokens are enforced by the database itself. A broken
// connection is reset on its next use. Record saves are queued to
// `saves.writers` writer threads with a connection each; every writer
// commits the saves it takes as one statement.
class PostgresStore : public Store {
 public:
  // Connects `connections` times with `conninfo` (a libpq connection
  // string) and runs the schema migrations under an advisory lock, so
  // processes starting together migrate once. Null and *error on failure.
  // A connect or statement taking over `timeoutSeconds` fails.
  static std::unique_ptr<PostgresStore> Open(const std::string& conninfo, int connections,
                                             std::string* error, SaveQueueOptions saves = {},
                                             int timeoutSeconds = 5);
  ~PostgresStore() override;

  Status CreateAccount(const Account& account) override;
  Status FindAccountById(std::string_view id, Account* account) override;
  Status FindAccountByNameKey(std::string_view nameKey, Account* account) override;
  Status FindAccountByEmailKey(std::string_view emailKey, Account* account) override;
  Status FindAccountsWithOlderKeys(int keyVersion, std::vector<Account>* accounts) override;
  Status UpdateAccountKeys(std::string_view id, std::string_view nameKey, std::string_view emailKey,
                           int keyVersion) override;
  Status UpdatePasswordHash(std::string_view id, std::string_view passwordHash) override;
  Status DeleteAccount(std::string_view id) override;
  using Store::LoadRecord;
  using Store::SaveRecord;
  Status LoadRecord(std::string_view id, StoredRecord* record) override;
  Status SaveRecord(std::string_view id, std::string_view body, SaveCondition condition,
                    StoredRecord* result) override;
  Status QueueSaveRecord(std::string id, std::string body, SaveCondition condition,
                         SaveDone done) override;
  Status AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                  int64_t atSeconds) override;
  Status AddResetToken(std::string_view tokenHash, std::string_view accountId,
                       int64_t expiresAtSeconds) override;
  Status PeekResetToken(std::string_view tokenHash, int64_t nowSeconds,
                        Account* account) override;
  Status UseResetToken(std::string_view tokenHash, int64_t nowSeconds,
                       std::string_view newPasswordHash, std::string* accountId) override;
  Status DeleteExpiredResetTokens(int64_t nowSeconds, int64_t* removed) override;
  Status Ping() override;

  // Runs `sql` with text parameters on a connection of the pool, under the
  // store's time-outs: for the other tables of the database (the rate
  // limits), so that one pool serves both. Ok and the rows' texts in *rows
  // (may be null), or Error named after `step`.
  Status Query(const char* step, const char* sql, const std::vector<std::string>& params,
               std::vector<std::vector<std::string>>* rows);

 private:
  class Lease;
  PostgresStore() = default;
  pg_conn* Acquire();
  void Release(pg_conn* conn);
  Status FindAccount(const char* column, std::string_view value, Account* account);
  std::size_t CommitSaves(pg_conn* conn, std::vector<SaveQueue::Save>& batch);

  std::mutex poolMutex_;
  std::condition_variable poolReady_;
  std::vector<pg_conn*> idle_;
  std::vector<pg_conn*> all_;
  std::vector<pg_conn*> writers_;
  // Last, so that it stops (committing what waits) before the connections close.
  std::unique_ptr<SaveQueue> saves_;
};

}  // namespace kerrow::store
