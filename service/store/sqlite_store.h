#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/save_queue.h"
#include "store/store.h"

struct sqlite3;

namespace kerrow::store {

// Store on one SQLite file in WAL mode with full synchronisation: a commit
// has reached the disk when an operation returns. Readers use a small pool
// of connections; writers are serialised inside the process, and record
// saves are queued to one writer thread, which commits all the saves
// waiting at once in one transaction. The file belongs to one process at a time
// (use PostgreSQL for several).
class SqliteStore : public Store {
 public:
  // Opens (creating if needed) the database at `path` and runs the schema
  // migrations. Returns null and fills *error on failure.
  // `saves.writers` is ignored: one file has one writer.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, int connections,
                                           std::string* error, SaveQueueOptions saves = {});
  ~SqliteStore() override;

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

  struct Connection;

 private:
  class Lease;
  SqliteStore() = default;
  Connection* Acquire();
  void Release(Connection* connection);
  Status FindAccount(const char* sql, std::string_view value, Account* account);
  static Status SaveOne(Connection& connection, SaveQueue::Save& save, int64_t now);
  void CommitSaves(std::vector<SaveQueue::Save>& batch);
  // An error when the database file was removed or replaced under the
  // open connection: writes would land in a file nobody opens again.
  static Status FileInPlace(sqlite3* db);

  std::string path_;
  std::mutex poolMutex_;
  std::condition_variable poolReady_;
  std::vector<Connection*> idle_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::mutex writeMutex_;
  // Last, so that it stops (committing what waits) before the connections close.
  std::unique_ptr<SaveQueue> saves_;
};

}  // namespace kerrow::store
