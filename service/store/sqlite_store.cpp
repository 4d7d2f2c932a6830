/*
 * Keeps accounts, progress records, events and reset tokens in one SQLite file through a fixed
 * pool of connections. Reads borrow a connection with Lease, run a cached Statement on it and give
 * both back at scope end. Direct writes first take writeMutex_, then a lease. Record saves go
 * through saves_, which hands batches to CommitSaves; that runs SaveOne for each inside one
 * Transaction. Open must configure SQLite, migrate the schema and fill the pool before it starts
 * the queue, and the destructor ends the queue before anything it uses goes away.
 */
#include "store/sqlite_store.h"

#include <cstring>

#include <cerrno>

#include <unistd.h>

#include <fcntl.h>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "store/migrations.h"

namespace kerrow::store {
namespace {

}  // namespace

// One connection and its prepared statements, used by one thread at a time.
struct SqliteStore::Connection {
  sqlite3* db = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  // Statements go first: sqlite3_close refuses with SQLITE_BUSY and leaves the connection open
  // while a prepared statement is not finalized. A null handle from a failed open is accepted by
  // both the empty loop and sqlite3_close.
  ~Connection() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

namespace {

// A statement of the connection's cache, reset for reuse on scope exit.
// Keyed by the address of the SQL text, so callers pass string literals.
class Statement {
 public:
  // Only a successful prepare enters the cache, so a failed one leaves stmt_ null and is tried
  // again at the next use. Two live Statements with the same SQL pointer on one connection would
  // share one sqlite3_stmt and disturb each other's bindings and position, so the first must leave
  // its scope before the second begins.
  Statement(SqliteStore::Connection& c, const char* sql) : db_(c.db) {
    auto it = c.statements.find(sql);
    if (it != c.statements.end()) {
      stmt_ = it->second;
      rc_ = SQLITE_OK;
    } else {
      rc_ = sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
      if (rc_ == SQLITE_OK) c.statements.emplace(sql, stmt_);
    }
  }
  // The reset ends the statement's hold on its read or write, which would otherwise outlast the
  // lease. Clearing the bindings also drops pointers given through BindKept, so nothing in the
  // cache refers to a caller's text afterwards.
  ~Statement() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be passed. Parameter
  // indexes start at 1, while the columns read by Text and Int start at 0.
  Statement& Bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Without a copy: `text` must stay as it is until the statement is reset.
  Statement& BindKept(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // When the prepare failed this returns its error code instead of stepping, so callers need only
  // one check, after Step, and Error still describes the failed prepare.
  int Step() { return rc_ = stmt_ ? sqlite3_step(stmt_) : rc_; }
  // The text pointer is fetched before the byte count, because sqlite3_column_text may convert the
  // value and so change its length. The explicit length keeps embedded NUL bytes; an SQL NULL
  // becomes an empty string, so callers that must tell the two apart select an extra IS NOT NULL
  // column.
  std::string Text(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, column)) : std::string();
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  // Code and message belong to the connection's most recent failed call, not to this statement, so
  // they have to be read before anything else runs on the same connection.
  int ExtendedCode() const { return sqlite3_extended_errcode(db_); }
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

Status Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "sqlite error";
    sqlite3_free(message);
    return Status::Error(text);
  }
  return Status::Ok();
}

// Callers return this while the statement is still in scope: the text is built before the
// destructors reset the statement and roll back, either of which could replace the connection's
// message.
Status Failed(const Statement& statement, const char* step) {
  return Status::Error(std::string(step) + ": " + statement.Error());
}

// Rolls back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock now rather than at the first write, so what is read inside the
  // transaction cannot be changed by another writer before it is replaced. Callers must check
  // status() before going on; if BEGIN failed, the destructor has nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db) { status_ = Exec(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (status_.ok() && !done_) Exec(db_, "ROLLBACK");
  }
  const Status& status() const { return status_; }
  // done_ is set first so that the destructor does not roll back a second time. A COMMIT can fail
  // and leave the transaction open, for example on SQLITE_BUSY, and the explicit ROLLBACK keeps
  // the pooled connection from being handed on in that state.
  Status Commit() {
    done_ = true;
    Status s = Exec(db_, "COMMIT");
    if (!s.ok()) Exec(db_, "ROLLBACK");
    return s;
  }

 private:
  sqlite3* db_;
  Status status_;
  bool done_ = false;
};

// A macro, so that the list is joined into each query at compile time and every query has one
// fixed address for the statement cache. ReadAccount reads by position: a change of order here
// must be made there and in the column list of PeekResetToken too.
#define KERROW_ACCOUNT_COLUMNS \
  "id, name, name_key, email, email_key, password_hash, lang, newsletter, created_at, key_version"
constexpr const char* kFindById = "SELECT " KERROW_ACCOUNT_COLUMNS " FROM accounts WHERE id = ?";
constexpr const char* kFindByName =
    "SELECT " KERROW_ACCOUNT_COLUMNS " FROM accounts WHERE name_key = ?";
constexpr const char* kFindByEmail =
    "SELECT " KERROW_ACCOUNT_COLUMNS " FROM accounts WHERE email_key = ?";
constexpr const char* kFindOlderKeys =
    "SELECT " KERROW_ACCOUNT_COLUMNS " FROM accounts WHERE key_version < ? ORDER BY created_at, id";
#undef KERROW_ACCOUNT_COLUMNS

// Expects the columns in the order of KERROW_ACCOUNT_COLUMNS and a statement whose last Step
// returned SQLITE_ROW.
void ReadAccount(const Statement& s, Account* a) {
  a->id = s.Text(0);
  a->name = s.Text(1);
  a->nameKey = s.Text(2);
  a->email = s.Text(3);
  a->emailKey = s.Text(4);
  a->passwordHash = s.Text(5);
  a->lang = s.Text(6);
  a->newsletter = s.Int(7) != 0;
  a->createdAtSeconds = s.Int(8);
  a->keyVersion = static_cast<int>(s.Int(9));
}

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Rows of one save transaction at most: large enough that a full queue
// drains in a few commits, small enough that one commit stays short.
constexpr std::size_t kMaxSaveBatch = 512;

// Applies each listed migration at most once, each in its own transaction together with its row in
// schema_migrations, so a failure leaves neither half behind. With versions 1 and 2 recorded and 3
// new, the first two passes find their row and skip, and the third runs the script and marks it.
// Earlier migrations stay applied when a later one fails. A script must not begin or commit a
// transaction itself, since it already runs inside one.
Status Migrate(SqliteStore::Connection& c) {
  sqlite3* db = c.db;
  Status s = Exec(db,
                  "CREATE TABLE IF NOT EXISTS schema_migrations ("
                  "version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
  if (!s.ok()) return s;
  for (const Migration& m : Migrations(Dialect::kSqlite)) {
    Transaction tx(db);
    if (!tx.status().ok()) return tx.status();
    // Asked after BEGIN IMMEDIATE: another process starting on the same file waits for the lock
    // and then sees the version as applied.
    Statement check(c, "SELECT 1 FROM schema_migrations WHERE version = ?");
    check.Bind(1, static_cast<int64_t>(m.version));
    // Leaving the pass rolls back a transaction that has written nothing.
    if (check.Step() == SQLITE_ROW) continue;
    if (s = Exec(db, m.sql.c_str()); !s.ok()) return s;
    Statement mark(c, "INSERT INTO schema_migrations(version, applied_at) VALUES(?, ?)");
    mark.Bind(1, static_cast<int64_t>(m.version)).Bind(2, NowSeconds());
    if (mark.Step() != SQLITE_DONE) return Failed(mark, "migration");
    if (s = tx.Commit(); !s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace

// Borrows one connection from the pool for a scope.
class SqliteStore::Lease {
 public:
  // Waits until a connection is free. A thread that holds one Lease must not take another: with a
  // pool of one it would wait for itself forever. Statements are declared after the lease, so they
  // are reset before the connection goes back.
  explicit Lease(SqliteStore* store) : store_(store), connection_(store->Acquire()) {}
  ~Lease() { store_->Release(connection_); }
  Connection& get() const { return *connection_; }
  sqlite3* db() const { return connection_->db; }

 private:
  SqliteStore* store_;
  Connection* connection_;
};

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, int connections,
                                               std::string* error, SaveQueueOptions saves) {
  static std::once_flag configured;
  // sqlite3_config works only before the library is initialised, which the first open does, and it
  // holds for the whole process; hence once, ahead of the loop.
  std::call_once(configured, [] {
    // Memory statistics take a global mutex on every allocation, which
    // serialises all connections; each connection is used by one thread.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // This mode and SQLITE_OPEN_NOMUTEX below leave out SQLite's own locks on a connection.
    // Exclusive use then rests entirely on Acquire and Release.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
  });
  std::unique_ptr<SqliteStore> store(new SqliteStore());
  store->path_ = path;
  if (connections < 1) connections = 1;
  for (int i = 0; i < connections; ++i) {
    auto connection = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(path.c_str(), &connection->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    sqlite3* db = connection->db;
    // The store takes ownership before rc is looked at, because a failed open usually still yields
    // a handle that has to be closed. Returning null destroys the store and with it every
    // connection opened so far.
    store->idle_.push_back(connection.get());
    store->all_.push_back(std::move(connection));
    if (rc != SQLITE_OK) {
      *error = "open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
      return nullptr;
    }
    // A connection that finds the file locked retries for up to 10000 ms before it reports
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    // FULL syncs the WAL on every commit, so an acknowledged write survives
    // a power cut, not only a crash of the process. A checkpoint every
    // 4000 pages (16 MiB of log) instead of 1000 copies a page that many
    // saves changed once for all of them: busy records cost the disk fewer
    // bytes.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA foreign_keys=ON", "PRAGMA wal_autocheckpoint=4000"}) {
      // synchronous, foreign_keys and wal_autocheckpoint belong to the connection, not to the
      // file, so each one in the pool has to set them. Without foreign_keys the
      // SQLITE_CONSTRAINT_FOREIGNKEY checks that turn a missing account into NotFound would not
      // fire.
      if (Status s = Exec(db, pragma); !s.ok()) {
        *error = std::string(pragma) + ": " + s.message();
        return nullptr;
      }
    }
    // The first connection brings the schema up to date before the others are opened and before
    // any operation can run.
    if (i == 0) {
      if (Status s = Migrate(*store->all_.back()); !s.ok()) {
        *error = "migrations: " + s.message();
        return nullptr;
      }
    }
  }
  // The callback keeps a plain pointer to the store. It stays valid when the unique_ptr is
  // returned, since only ownership moves, and the queue is destroyed before the store is.
  SqliteStore* self = store.get();
  saves.writers = 1;
  store->saves_ = std::make_unique<SaveQueue>(
      std::move(saves), kMaxSaveBatch, [self](int, std::vector<SaveQueue::Save>& batch) {
        self->CommitSaves(batch);
        return batch.size();
      });
  return store;
}

// CommitSaves needs the mutexes, the idle list and an open connection, so the queue is ended here
// while all members still exist.
SqliteStore::~SqliteStore() { saves_.reset(); }

// Waits without a time limit while every connection is out. Taking from the back reuses the
// connection returned last, whose statement and page caches are the likeliest to be filled.
SqliteStore::Connection* SqliteStore::Acquire() {
  std::unique_lock lock(poolMutex_);
  poolReady_.wait(lock, [this] { return !idle_.empty(); });
  Connection* c = idle_.back();
  idle_.pop_back();
  return c;
}

void SqliteStore::Release(Connection* c) {
  {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(c);
  }
  // Each return frees exactly one connection, so waking one waiter is enough; it is woken after
  // the lock is released so that it need not block on poolMutex_ at once.
  poolReady_.notify_one();
}

Status SqliteStore::CreateAccount(const Account& a) {
  if (HoldsNul({a.id, a.name, a.nameKey, a.email, a.emailKey, a.passwordHash, a.lang}))
    return NulRefused();
  // The write mutex comes before the lease in every writer. In the other order, writers queuing
  // for the mutex would each hold a connection, and four of them would empty a pool of four and
  // stall the readers.
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  if (Status here = FileInPlace(lease.db()); !here.ok()) return here;
  Statement s(lease.get(),
              "INSERT INTO accounts(id, name, name_key, email, email_key, password_hash, lang, "
              "newsletter, created_at, key_version) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, a.id).Bind(2, a.name).Bind(3, a.nameKey).Bind(4, a.email).Bind(5, a.emailKey);
  s.Bind(6, a.passwordHash).Bind(7, a.lang).Bind(8, int64_t{a.newsletter ? 1 : 0});
  s.Bind(9, a.createdAtSeconds).Bind(10, static_cast<int64_t>(a.keyVersion));
  if (s.Step() == SQLITE_DONE) return Status::Ok();
  // SQLite names the column of a broken UNIQUE constraint in its message, and that is the only way
  // to tell the two keys apart. "email_key" does not contain "name_key", so the first search
  // cannot match the wrong one. A renamed column would need the new name here and in
  // UpdateAccountKeys.
  if (s.ExtendedCode() == SQLITE_CONSTRAINT_UNIQUE) {
    std::string message = s.Error();
    if (message.find("name_key") != std::string::npos) return Status::NameTaken();
    if (message.find("email_key") != std::string::npos) return Status::EmailTaken();
  }
  return Failed(s, "create account");
}

// `sql` has to be one of the kFind constants, as its address is the cache key, with a single
// parameter and the account columns. *account is written only when a row is found.
Status SqliteStore::FindAccount(const char* sql, std::string_view value, Account* account) {
  if (HoldsNul({value})) return Status::NotFound();
  Lease lease(this);
  Statement s(lease.get(), sql);
  s.Bind(1, value);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    ReadAccount(s, account);
    return Status::Ok();
  }
  if (rc == SQLITE_DONE) return Status::NotFound();
  return Failed(s, "find account");
}

Status SqliteStore::FindAccountById(std::string_view id, Account* account) {
  return FindAccount(kFindById, id, account);
}
Status SqliteStore::FindAccountByNameKey(std::string_view nameKey, Account* account) {
  return FindAccount(kFindByName, nameKey, account);
}
Status SqliteStore::FindAccountByEmailKey(std::string_view emailKey, Account* account) {
  return FindAccount(kFindByEmail, emailKey, account);
}

Status SqliteStore::FindAccountsWithOlderKeys(int keyVersion, std::vector<Account>* accounts) {
  Lease lease(this);
  Statement s(lease.get(), kFindOlderKeys);
  s.Bind(1, static_cast<int64_t>(keyVersion));
  // The output is emptied first and filled row by row, so after an error it may hold part of the
  // result and is meaningful only with Ok.
  accounts->clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) ReadAccount(s, &accounts->emplace_back());
  return rc == SQLITE_DONE ? Status::Ok() : Failed(s, "find accounts with older keys");
}

Status SqliteStore::UpdateAccountKeys(std::string_view id, std::string_view nameKey,
                                      std::string_view emailKey, int keyVersion) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({nameKey, emailKey})) return NulRefused();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(),
              "UPDATE accounts SET name_key = ?, email_key = ?, key_version = ? WHERE id = ?");
  s.Bind(1, nameKey).Bind(2, emailKey).Bind(3, static_cast<int64_t>(keyVersion)).Bind(4, id);
  if (s.Step() != SQLITE_DONE) {
    if (s.ExtendedCode() == SQLITE_CONSTRAINT_UNIQUE) {
      std::string message = s.Error();
      if (message.find("name_key") != std::string::npos) return Status::NameTaken();
      if (message.find("email_key") != std::string::npos) return Status::EmailTaken();
    }
    return Failed(s, "update keys");
  }
  // The count is that of the last statement on this connection, which the lease keeps to this
  // thread. SQLite counts matched rows even if the values were already the same, so 0 means that
  // no such account exists.
  return sqlite3_changes(lease.db()) == 1 ? Status::Ok() : Status::NotFound();
}

Status SqliteStore::UpdatePasswordHash(std::string_view id, std::string_view passwordHash) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({passwordHash})) return NulRefused();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(), "UPDATE accounts SET password_hash = ? WHERE id = ?");
  s.Bind(1, passwordHash).Bind(2, id);
  if (s.Step() != SQLITE_DONE) return Failed(s, "update password");
  return sqlite3_changes(lease.db()) == 1 ? Status::Ok() : Status::NotFound();
}

Status SqliteStore::DeleteAccount(std::string_view id) {
  if (HoldsNul({id})) return Status::NotFound();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(), "DELETE FROM accounts WHERE id = ?");
  s.Bind(1, id);
  if (s.Step() != SQLITE_DONE) return Failed(s, "delete account");
  // Rows removed through foreign key actions are not part of sqlite3_changes, so the count is 1
  // however many dependent rows go with the account.
  return sqlite3_changes(lease.db()) == 1 ? Status::Ok() : Status::NotFound();
}

Status SqliteStore::LoadRecord(std::string_view id, StoredRecord* record) {
  if (HoldsNul({id})) return Status::NotFound();
  Lease lease(this);
  // The LEFT JOIN separates three cases in one query: no row means no account, a row with 0 in the
  // first column means an account without a record, and 1 means that body and revision are there.
  Statement s(lease.get(),
              "SELECT r.body IS NOT NULL, r.body, r.revision FROM accounts a "
              "LEFT JOIN records r ON r.account_id = a.id WHERE a.id = ?");
  s.Bind(1, id);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Status::NotFound();
  if (rc != SQLITE_ROW) return Failed(s, "load record");
  if (s.Int(0) == 0) return Status::NoRecord();
  record->body = s.Text(1);
  record->revision = s.Int(2);
  return Status::Ok();
}

Status SqliteStore::SaveRecord(std::string_view id, std::string_view body,
                               SaveCondition condition, StoredRecord* result) {
  // Blocks until the save's outcome is known. The views are copied into strings that the queue
  // owns.
  return saves_->PushAndWait(std::string(id), std::string(body), std::move(condition), result);
}

Status SqliteStore::QueueSaveRecord(std::string id, std::string body,
                                    SaveCondition condition, SaveDone done) {
  return saves_->Push(std::move(id), std::move(body), std::move(condition), std::move(done));
}

// One save inside the batch's transaction, which holds the write lock from
// its start, so the revision a condition is checked on is the one the save
// replaces. A failed statement undoes only itself; the others stay.
Status SqliteStore::SaveOne(Connection& c, SaveQueue::Save& p, int64_t now) {
  if (p.condition.conditional()) {
    Statement s(c,
                "SELECT r.body IS NOT NULL, r.body, r.revision FROM accounts a "
                "LEFT JOIN records r ON r.account_id = a.id WHERE a.id = ?");
    s.Bind(1, p.id);
    int rc = s.Step();
    if (rc == SQLITE_DONE) return Status::NotFound();
    if (rc != SQLITE_ROW) return Failed(s, "save record");
    // A missing record counts as revision 0, so a condition accepting only 0 means "create, do not
    // replace". If the condition accepts 3 and 4 is stored, the save is a conflict and the result
    // carries the stored body with revision 4.
    const int64_t stored = s.Int(0) ? s.Int(2) : 0;
    if (!p.condition.Admits(stored)) {
      p.result.body = s.Int(0) ? s.Text(1) : std::string();
      p.result.revision = stored;
      return Status::Conflict();
    }
  }
  // The revision grows only when the bytes change.
  Statement s(c,
              "INSERT INTO records(account_id, body, updated_at, revision) VALUES(?1, ?2, ?3, 1) "
              "ON CONFLICT(account_id) DO UPDATE SET revision = revision + (body IS NOT excluded.body), "
              "body = excluded.body, updated_at = excluded.updated_at RETURNING revision");
  // The body is bound without a copy because the batch keeps it in place until this statement is
  // reset at the end of the function.
  s.Bind(1, p.id).BindKept(2, p.body).Bind(3, now);
  int rc = s.Step();
  // RETURNING leaves the statement unfinished after its row. The reset on scope exit matters here,
  // since COMMIT fails while a writing statement is still pending.
  if (rc == SQLITE_ROW) {
    p.result.revision = s.Int(0);
    return Status::Ok();
  }
  // Unconditional saves do not look the account up first; the foreign key reports a missing one.
  if (s.ExtendedCode() == SQLITE_CONSTRAINT_FOREIGNKEY) return Status::NotFound();
  return Failed(s, "save record");
}

// One transaction for the whole batch, in the order the saves came: they
// share one sync of the log.
void SqliteStore::CommitSaves(std::vector<SaveQueue::Save>& batch) {
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  if (Status here = FileInPlace(lease.db()); !here.ok()) {
    for (SaveQueue::Save& p : batch) p.status = here;
    return;
  }
  Transaction tx(lease.db());
  if (!tx.status().ok()) {
    for (SaveQueue::Save& p : batch) p.status = tx.status();
    return;
  }
  const int64_t now = NowSeconds();
  // Each save sees those before it, being in the same transaction. If two in one batch both accept
  // only revision 3 and the first changes the body, the second finds 4 and becomes a conflict.
  for (SaveQueue::Save& p : batch) p.status = SaveOne(lease.get(), p, now);
  Status committed = tx.Commit();
  // A failed commit undoes the saves that had succeeded. Conflicts are overwritten too, because
  // the record they report may have been written by an earlier save of this batch and is then
  // gone. NotFound and errors keep their own status.
  if (!committed.ok()) {
    for (SaveQueue::Save& p : batch)
      if (p.status.ok() || p.status.kind() == Status::Kind::kConflict) p.status = committed;
  }
}

Status SqliteStore::AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                             int64_t atSeconds) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({kind, detail})) return NulRefused();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(), "INSERT INTO events(account_id, kind, detail, at) VALUES(?, ?, ?, ?)");
  s.Bind(1, id).Bind(2, kind).Bind(3, detail).Bind(4, atSeconds);
  if (s.Step() == SQLITE_DONE) return Status::Ok();
  // The insert itself tests for the account through the foreign key, so no separate lookup is
  // needed that a deletion could slip in after.
  if (s.ExtendedCode() == SQLITE_CONSTRAINT_FOREIGNKEY) return Status::NotFound();
  return Failed(s, "add event");
}

Status SqliteStore::AddResetToken(std::string_view tokenHash, std::string_view accountId,
                                  int64_t expiresAtSeconds) {
  if (HoldsNul({accountId})) return Status::NotFound();
  if (HoldsNul({tokenHash})) return NulRefused();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(),
              "INSERT INTO reset_tokens(token_hash, account_id, expires_at) VALUES(?, ?, ?)");
  s.Bind(1, tokenHash).Bind(2, accountId).Bind(3, expiresAtSeconds);
  if (s.Step() == SQLITE_DONE) return Status::Ok();
  if (s.ExtendedCode() == SQLITE_CONSTRAINT_FOREIGNKEY) return Status::NotFound();
  return Failed(s, "add reset token");
}

Status SqliteStore::PeekResetToken(std::string_view tokenHash, int64_t nowSeconds,
                                   Account* account) {
  if (HoldsNul({tokenHash})) return Status::NotFound();
  Lease lease(this);
  // The comparison is strict: a token expiring at 1000 is found at 999 and no longer at 1000,
  // matching the <= in DeleteExpiredResetTokens. The token is not consumed, so UseResetToken
  // checks it again.
  Statement s(lease.get(),
              "SELECT a.id, a.name, a.name_key, a.email, a.email_key, a.password_hash, a.lang, "
              "a.newsletter, a.created_at, a.key_version FROM reset_tokens t JOIN accounts a "
              "ON a.id = t.account_id WHERE t.token_hash = ? AND t.expires_at > ?");
  s.Bind(1, tokenHash).Bind(2, nowSeconds);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    ReadAccount(s, account);
    return Status::Ok();
  }
  if (rc == SQLITE_DONE) return Status::NotFound();
  return Failed(s, "peek reset token");
}

Status SqliteStore::UseResetToken(std::string_view tokenHash, int64_t nowSeconds,
                                  std::string_view newPasswordHash, std::string* accountId) {
  if (HoldsNul({tokenHash})) return Status::NotFound();
  if (HoldsNul({newPasswordHash})) return NulRefused();
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  sqlite3* db = lease.db();
  // Declared before the statements, so on every early return they are reset first and the rollback
  // follows.
  Transaction tx(db);
  if (!tx.status().ok()) return tx.status();
  {
    // The inner scope resets this query before the writes and the commit. *accountId is filled
    // here already, so after a later failure it may hold an id although nothing was changed.
    Statement find(lease.get(), "SELECT account_id FROM reset_tokens WHERE token_hash = ? AND expires_at > ?");
    find.Bind(1, tokenHash).Bind(2, nowSeconds);
    int rc = find.Step();
    if (rc == SQLITE_DONE) return Status::NotFound();
    if (rc != SQLITE_ROW) return Failed(find, "use reset token");
    *accountId = find.Text(0);
  }
  Statement update(lease.get(), "UPDATE accounts SET password_hash = ? WHERE id = ?");
  update.Bind(1, newPasswordHash).Bind(2, *accountId);
  if (update.Step() != SQLITE_DONE) return Failed(update, "set password");
  // Deletes by account rather than by token, so other links sent to the same account stop working
  // together with the one used.
  Statement clear(lease.get(), "DELETE FROM reset_tokens WHERE account_id = ?");
  clear.Bind(1, *accountId);
  if (clear.Step() != SQLITE_DONE) return Failed(clear, "clear reset tokens");
  return tx.Commit();
}

Status SqliteStore::DeleteExpiredResetTokens(int64_t nowSeconds, int64_t* removed) {
  std::lock_guard write(writeMutex_);
  Lease lease(this);
  Statement s(lease.get(), "DELETE FROM reset_tokens WHERE expires_at <= ?");
  s.Bind(1, nowSeconds);
  if (s.Step() != SQLITE_DONE) return Failed(s, "delete expired reset tokens");
  *removed = sqlite3_changes(lease.db());
  return Status::Ok();
}

// Asks SQLite's file layer whether the open file is still the one at its path. If the layer cannot
// answer, the file counts as in place, so only a definite yes stops the caller.
Status SqliteStore::FileInPlace(sqlite3* db) {
  int moved = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
    return Status::Error("the database file was removed or replaced while the service runs");
  return Status::Ok();
}

Status SqliteStore::Ping() {
  Lease lease(this);
  if (Status here = FileInPlace(lease.db()); !here.ok()) return here;
  {
    // The scope resets the query before the slower disk probe, though the lease itself is held
    // until the end.
    Statement s(lease.get(), "SELECT 1");
    if (s.Step() != SQLITE_ROW) return Failed(s, "ping");
  }
  // A page's worth written and synced beside the database: a full disk or
  // a read-only file system shows here before a save is lost to it.
  std::string probe = path_ + "-health";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("the data folder takes no writes: " + std::string(std::strerror(errno)));
  char page[4096] = {};
  // A short write counts as failure. The sync is part of the test because some file systems report
  // a lack of space only when the data is flushed.
  bool written = ::write(fd, page, sizeof page) == static_cast<ssize_t>(sizeof page) && ::fdatasync(fd) == 0;
  // Saved at once, since close and unlink may overwrite errno before the message is built.
  int error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) return Status::Error("the data folder takes no writes: " + std::string(std::strerror(error)));
  return Status::Ok();
}

}  // namespace kerrow::store
