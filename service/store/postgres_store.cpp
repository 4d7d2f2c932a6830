#include "store/postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

#include "numbers.h"
#include "store/migrations.h"

namespace kerrow::store {
namespace {

// How long a statement may go without an answer. The server enforces its
// own statement_timeout; this covers a server that answers nothing at all
// (stopped, or its host gone), which no server-side limit can.
std::atomic<int> answerWaitMs{6000};

constexpr const char* kUnanswered = "no answer from the server in time";

// A connection whose last statement was given up still has it under way:
// it is reset before the next lease, and nothing more is sent on it now.
bool Unusable(PGconn* conn) {
  return PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) == PQTRANS_ACTIVE;
}

// PQexecParams with a bounded wait; null when the answer did not come in
// time (the connection then reads as unusable).
PGresult* Exec(PGconn* conn, const char* sql, int count = 0, const char* const* values = nullptr,
               const int* lengths = nullptr) {
  if (Unusable(conn)) return nullptr;
  // Without parameters through the simple protocol, which takes several
  // statements in one string as PQexec does.
  if (!(count ? PQsendQueryParams(conn, sql, count, nullptr, values, lengths, nullptr, 0)
              : PQsendQuery(conn, sql)))
    return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs.load());
  auto wait = [&](short events) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{PQsocket(conn), events, 0};
    int n;
    do n = ::poll(&p, 1, static_cast<int>(left.count()));
    while (n < 0 && errno == EINTR);
    return n > 0;
  };
  for (int flushed; (flushed = PQflush(conn)) != 0;)
    if (flushed < 0 || !wait(POLLIN | POLLOUT)) return nullptr;
  while (PQisBusy(conn)) {
    if (!wait(POLLIN) || !PQconsumeInput(conn)) return nullptr;
  }
  // The last result, or the first that failed, as PQexec returns.
  PGresult* last = nullptr;
  while (PGresult* r = PQgetResult(conn)) {
    ExecStatusType kept = last ? PQresultStatus(last) : PGRES_COMMAND_OK;
    if (kept == PGRES_FATAL_ERROR || kept == PGRES_BAD_RESPONSE) {
      PQclear(r);
    } else {
      PQclear(last);
      last = r;
    }
    if (PQisBusy(conn) && (!wait(POLLIN) || !PQconsumeInput(conn))) {
      PQclear(last);
      return nullptr;
    }
  }
  return last;
}

// A query result, cleared on scope exit.
class Result {
 public:
  // A result without a server error (the connection broke, no memory) has
  // its reason only on the connection: it is taken at once, as the next
  // call on the connection replaces it.
  Result(PGresult* r, PGconn* conn) : r_(r) {
    if (!r_ && PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
      connError_ = kUnanswered;
    } else if (!ok()) {
      connError_ = PQerrorMessage(conn);
      if (auto cut = connError_.find('\n'); cut != std::string::npos) connError_.resize(cut);
    }
  }
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  ExecStatusType status() const { return PQresultStatus(r_); }
  bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
  int rows() const { return PQntuples(r_); }
  int columns() const { return PQnfields(r_); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column), PQgetlength(r_, row, column));
  }
  std::string Affected() const { return PQcmdTuples(r_); }
  std::string Field(int code) const {
    const char* v = PQresultErrorField(r_, code);
    return v ? v : "";
  }
  std::string Error() const { return PQresultErrorMessage(r_); }
  const std::string& ConnectionError() const { return connError_; }

 private:
  PGresult* r_;
  std::string connError_;
};

// Text parameters only; the server converts them to the column types.
Result Run(PGconn* conn, const char* sql, std::initializer_list<std::string_view> params) {
  std::vector<std::string> owned(params.begin(), params.end());
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& p : owned) {
    values.push_back(p.c_str());
    lengths.push_back(static_cast<int>(p.size()));
  }
  return Result(Exec(conn, sql, static_cast<int>(owned.size()), values.data(), lengths.data()), conn);
}

// Only the primary message and the code: the detail lines may quote values
// (an account id is a credential), and errors end up in the log.
Status Failed(const Result& r, const char* step) {
  std::string message = r.Field(PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) {
    message = r.Error();
    if (auto cut = message.find('\n'); cut != std::string::npos) message.resize(cut);
  }
  if (message.empty()) message = r.ConnectionError();
  if (message.empty()) message = "no answer from the server";
  std::string code = r.Field(PG_DIAG_SQLSTATE);
  return Status::Error(std::string(step) + ": " + message + (code.empty() ? "" : " [" + code + "]"));
}

bool IsForeignKeyViolation(const Result& r) { return r.Field(PG_DIAG_SQLSTATE) == "23503"; }

// Saves of one batch at most (four parameters a row, of the 65535 one
// statement may have).
constexpr std::size_t kMaxSaveBatch = 512;

constexpr const char* kAccountColumns =
    "id, name, name_key, email, email_key, password_hash, lang, newsletter, created_at, key_version";

// Unreadable columns fail the call rather than throw out of the store.
Status Unreadable(const char* what) { return Status::Error(std::string(what) + ": a number column is unreadable"); }

bool ReadAccount(const Result& r, Account* a, int row = 0) {
  a->id = r.Text(row, 0);
  a->name = r.Text(row, 1);
  a->nameKey = r.Text(row, 2);
  a->email = r.Text(row, 3);
  a->emailKey = r.Text(row, 4);
  a->passwordHash = r.Text(row, 5);
  a->lang = r.Text(row, 6);
  a->newsletter = r.Text(row, 7) == "t";
  auto created = ParseNumber<int64_t>(r.Text(row, 8));
  auto version = ParseNumber<int>(r.Text(row, 9));
  if (!created || !version) return false;
  a->createdAtSeconds = *created;
  a->keyVersion = *version;
  return true;
}

Status Migrate(PGconn* conn) {
  Result begin(Exec(conn, "BEGIN"), conn);
  if (!begin.ok()) return Failed(begin, "migration begin");
  // Serialises migrations of processes that start at the same moment.
  Result lock(Exec(conn, "SELECT pg_advisory_xact_lock(7346012)"), conn);
  Result table(Exec(conn,
                      "CREATE TABLE IF NOT EXISTS schema_migrations ("
                      "version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)"), conn);
  if (!lock.ok() || !table.ok()) {
    Result rollback(Exec(conn, "ROLLBACK"), conn);
    return Failed(lock.ok() ? table : lock, "migration table");
  }
  for (const Migration& m : Migrations(Dialect::kPostgres)) {
    std::string version = std::to_string(m.version);
    Result check = Run(conn, "SELECT 1 FROM schema_migrations WHERE version = $1", {version});
    if (!check.ok()) {
      Result rollback(Exec(conn, "ROLLBACK"), conn);
      return Failed(check, "migration check");
    }
    if (check.rows() > 0) continue;
    Result step(Exec(conn, m.sql.c_str()), conn);
    Result mark = Run(conn, "INSERT INTO schema_migrations(version, applied_at) VALUES($1, $2)",
                      {version, std::to_string(std::time(nullptr))});
    if (!step.ok() || !mark.ok()) {
      Result rollback(Exec(conn, "ROLLBACK"), conn);
      return Failed(step.ok() ? mark : step, "migration");
    }
  }
  Result commit(Exec(conn, "COMMIT"), conn);
  return commit.ok() ? Status::Ok() : Failed(commit, "migration commit");
}

}  // namespace

// Borrows one connection for a scope; resets it first if it broke.
class PostgresStore::Lease {
 public:
  explicit Lease(PostgresStore* store) : store_(store), conn_(store->Acquire()) {
    if (Unusable(conn_)) PQreset(conn_);
  }
  ~Lease() { store_->Release(conn_); }
  PGconn* get() const { return conn_; }

 private:
  PostgresStore* store_;
  PGconn* conn_;
};

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& conninfo, int connections,
                                                   std::string* error, SaveQueueOptions saves,
                                                   int timeoutSeconds) {
  // Ours first: a setting of the same name in `conninfo` overrides it.
  const std::string connectTimeout = std::to_string(timeoutSeconds);
  const std::string options = "-c statement_timeout=" + std::to_string(timeoutSeconds * 1000);
  const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
  const char* values[] = {connectTimeout.c_str(), options.c_str(), conninfo.c_str(), nullptr};
  // A little over the server's own limit, so that its reason is the one seen.
  answerWaitMs = timeoutSeconds * 1000 + 1000;
  std::unique_ptr<PostgresStore> store(new PostgresStore());
  if (connections < 1) connections = 1;
  const int writers = std::max(1, saves.writers);
  for (int i = 0; i < connections + writers; ++i) {
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    store->all_.push_back(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
      *error = std::string("connect: ") + PQerrorMessage(conn);
      while (!error->empty() && error->back() == '\n') error->pop_back();
      return nullptr;
    }
    // Server notices ("already exists, skipping") are not errors; keep
    // them out of the log.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    if (i < connections) store->idle_.push_back(conn);
    else store->writers_.push_back(conn);
    if (i == 0) {
      if (Status s = Migrate(conn); !s.ok()) {
        *error = "migrations: " + s.message();
        return nullptr;
      }
    }
  }
  PostgresStore* self = store.get();
  saves.writers = writers;
  store->saves_ = std::make_unique<SaveQueue>(
      std::move(saves), kMaxSaveBatch, [self](int writer, std::vector<SaveQueue::Save>& batch) {
        return self->CommitSaves(self->writers_[writer], batch);
      });
  return store;
}

PostgresStore::~PostgresStore() {
  saves_.reset();
  for (PGconn* conn : all_) PQfinish(conn);
}

PGconn* PostgresStore::Acquire() {
  std::unique_lock lock(poolMutex_);
  poolReady_.wait(lock, [this] { return !idle_.empty(); });
  PGconn* conn = idle_.back();
  idle_.pop_back();
  return conn;
}

void PostgresStore::Release(PGconn* conn) {
  {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(conn);
  }
  poolReady_.notify_one();
}

Status PostgresStore::Query(const char* step, const char* sql, const std::vector<std::string>& params,
                            std::vector<std::vector<std::string>>* rows) {
  for (const std::string& p : params)
    if (HoldsNul({p})) return NulRefused();
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& p : params) {
    values.push_back(p.c_str());
    lengths.push_back(static_cast<int>(p.size()));
  }
  Lease lease(this);
  Result r(Exec(lease.get(), sql, static_cast<int>(params.size()), values.data(), lengths.data()), lease.get());
  if (!r.ok()) return Failed(r, step);
  if (rows) {
    rows->assign(static_cast<std::size_t>(r.rows()), {});
    for (int row = 0; row < r.rows(); ++row)
      for (int column = 0; column < r.columns(); ++column)
        (*rows)[static_cast<std::size_t>(row)].push_back(r.Text(row, column));
  }
  return Status::Ok();
}

Status PostgresStore::CreateAccount(const Account& a) {
  if (HoldsNul({a.id, a.name, a.nameKey, a.email, a.emailKey, a.passwordHash, a.lang}))
    return NulRefused();
  Lease lease(this);
  Result r = Run(lease.get(),
                 "INSERT INTO accounts(id, name, name_key, email, email_key, password_hash, lang, "
                 "newsletter, created_at, key_version) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                 {a.id, a.name, a.nameKey, a.email, a.emailKey, a.passwordHash, a.lang,
                  a.newsletter ? "true" : "false", std::to_string(a.createdAtSeconds),
                  std::to_string(a.keyVersion)});
  if (r.ok()) return Status::Ok();
  if (r.Field(PG_DIAG_SQLSTATE) == "23505") {
    std::string constraint = r.Field(PG_DIAG_CONSTRAINT_NAME);
    if (constraint == "accounts_name_key_unique") return Status::NameTaken();
    if (constraint == "accounts_email_key_unique") return Status::EmailTaken();
  }
  return Failed(r, "create account");
}

Status PostgresStore::FindAccount(const char* column, std::string_view value, Account* account) {
  if (HoldsNul({value})) return Status::NotFound();
  Lease lease(this);
  std::string sql =
      std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " + column + " = $1";
  Result r = Run(lease.get(), sql.c_str(), {value});
  if (!r.ok()) return Failed(r, "find account");
  if (r.rows() == 0) return Status::NotFound();
  if (!ReadAccount(r, account)) return Unreadable("find account");
  return Status::Ok();
}

Status PostgresStore::FindAccountById(std::string_view id, Account* account) {
  return FindAccount("id", id, account);
}
Status PostgresStore::FindAccountByNameKey(std::string_view nameKey, Account* account) {
  return FindAccount("name_key", nameKey, account);
}
Status PostgresStore::FindAccountByEmailKey(std::string_view emailKey, Account* account) {
  return FindAccount("email_key", emailKey, account);
}

Status PostgresStore::FindAccountsWithOlderKeys(int keyVersion, std::vector<Account>* accounts) {
  Lease lease(this);
  std::string sql = std::string("SELECT ") + kAccountColumns +
                    " FROM accounts WHERE key_version < $1 ORDER BY created_at, id";
  Result r = Run(lease.get(), sql.c_str(), {std::to_string(keyVersion)});
  if (!r.ok()) return Failed(r, "find accounts with older keys");
  accounts->assign(r.rows(), Account{});
  for (int row = 0; row < r.rows(); ++row)
    if (!ReadAccount(r, &(*accounts)[row], row)) return Unreadable("find accounts with older keys");
  return Status::Ok();
}

Status PostgresStore::UpdateAccountKeys(std::string_view id, std::string_view nameKey,
                                        std::string_view emailKey, int keyVersion) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({nameKey, emailKey})) return NulRefused();
  Lease lease(this);
  Result r = Run(lease.get(),
                 "UPDATE accounts SET name_key = $1, email_key = $2, key_version = $3 WHERE id = $4",
                 {nameKey, emailKey, std::to_string(keyVersion), id});
  if (!r.ok()) {
    if (r.Field(PG_DIAG_SQLSTATE) == "23505") {
      std::string constraint = r.Field(PG_DIAG_CONSTRAINT_NAME);
      if (constraint == "accounts_name_key_unique") return Status::NameTaken();
      if (constraint == "accounts_email_key_unique") return Status::EmailTaken();
    }
    return Failed(r, "update keys");
  }
  return r.Affected() == "1" ? Status::Ok() : Status::NotFound();
}

Status PostgresStore::UpdatePasswordHash(std::string_view id, std::string_view passwordHash) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({passwordHash})) return NulRefused();
  Lease lease(this);
  Result r = Run(lease.get(), "UPDATE accounts SET password_hash = $1 WHERE id = $2",
                 {passwordHash, id});
  if (!r.ok()) return Failed(r, "update password");
  return r.Affected() == "1" ? Status::Ok() : Status::NotFound();
}

Status PostgresStore::DeleteAccount(std::string_view id) {
  if (HoldsNul({id})) return Status::NotFound();
  Lease lease(this);
  Result r = Run(lease.get(), "DELETE FROM accounts WHERE id = $1", {id});
  if (!r.ok()) return Failed(r, "delete account");
  return r.Affected() == "1" ? Status::Ok() : Status::NotFound();
}

Status PostgresStore::LoadRecord(std::string_view id, StoredRecord* record) {
  if (HoldsNul({id})) return Status::NotFound();
  Lease lease(this);
  Result r = Run(lease.get(),
                 "SELECT r.body IS NOT NULL, r.body, r.revision FROM accounts a "
                 "LEFT JOIN records r ON r.account_id = a.id WHERE a.id = $1",
                 {id});
  if (!r.ok()) return Failed(r, "load record");
  if (r.rows() == 0) return Status::NotFound();
  if (r.Text(0, 0) != "t") return Status::NoRecord();
  auto revision = ParseNumber<int64_t>(r.Text(0, 2));
  if (!revision) return Unreadable("load record");
  record->body = r.Text(0, 1);
  record->revision = *revision;
  return Status::Ok();
}

Status PostgresStore::SaveRecord(std::string_view id, std::string_view body,
                                 SaveCondition condition, StoredRecord* result) {
  return saves_->PushAndWait(std::string(id), std::string(body), std::move(condition), result);
}

Status PostgresStore::QueueSaveRecord(std::string id, std::string body,
                                      SaveCondition condition, SaveDone done) {
  return saves_->Push(std::move(id), std::move(body), std::move(condition), std::move(done));
}

namespace {

// One save as its own statement (and commit).
Status SaveOne(PGconn* conn, SaveQueue::Save& save, const std::string& now) {
  // The revision grows only when the bytes change. The condition is
  // weighed in the statement: ON CONFLICT DO UPDATE and UPDATE re-check
  // their WHERE on the row a concurrent save left, so of two saves over
  // one revision only the first is taken.
  const SaveCondition& condition = save.condition;
  auto listed = [](const std::vector<int64_t>& list, bool* any) {
    std::string array = "{";
    for (int64_t r : list) {
      if (r == kAnyRevision) *any = true;
      if (r <= 0) continue;
      if (array.size() > 1) array += ',';
      array += std::to_string(r);
    }
    return array + "}";
  };
  bool acceptsAny = !condition.accepted, refusesAny = false;
  const std::string accepted = condition.accepted ? listed(*condition.accepted, &acceptsAny) : "{}";
  const std::string refused = listed(condition.refused, &refusesAny);
  // $6 and $7: whether every stored revision is accepted, refused.
  // A first record only where the condition admits none stored.
  const char* sql =
      condition.Admits(0)
          ? "INSERT INTO records(account_id, body, updated_at, revision) VALUES($1, $2, $3, 1) "
            "ON CONFLICT(account_id) DO UPDATE SET revision = records.revision + "
            "CASE WHEN records.body = $2 THEN 0 ELSE 1 END, body = $2, updated_at = $3 "
            "WHERE (records.revision = ANY($4::bigint[]) OR $6::boolean) "
            "AND NOT (records.revision = ANY($5::bigint[]) OR $7::boolean) RETURNING revision"
          : "UPDATE records SET revision = revision + CASE WHEN body = $2 THEN 0 ELSE 1 END, "
            "body = $2, updated_at = $3 WHERE account_id = $1 "
            "AND (revision = ANY($4::bigint[]) OR $6::boolean) "
            "AND NOT (revision = ANY($5::bigint[]) OR $7::boolean) RETURNING revision";
  Result r = Run(conn, sql, {save.id, save.body, now, accepted, refused, acceptsAny ? "true" : "false",
                             refusesAny ? "true" : "false"});
  if (!r.ok()) return IsForeignKeyViolation(r) ? Status::NotFound() : Failed(r, "save record");
  if (r.rows() == 1) {
    auto made = ParseNumber<int64_t>(r.Text(0, 0));
    if (!made) return Unreadable("save record");
    save.result.revision = *made;
    return Status::Ok();
  }
  // Nothing written: another revision stands, or the account is gone.
  Result stored = Run(conn,
                      "SELECT r.body IS NOT NULL, r.body, r.revision FROM accounts a "
                      "LEFT JOIN records r ON r.account_id = a.id WHERE a.id = $1",
                      {save.id});
  if (!stored.ok()) return Failed(stored, "save record");
  if (stored.rows() == 0) return Status::NotFound();
  bool held = stored.Text(0, 0) == "t";
  save.result.body = held ? stored.Text(0, 1) : std::string();
  auto standing = held ? ParseNumber<int64_t>(stored.Text(0, 2)) : std::optional<int64_t>(0);
  if (!standing) return Unreadable("save record");
  save.result.revision = *standing;
  return Status::Conflict();
}

}  // namespace

// The plain saves of a batch (no If-Match) are one statement, so one
// commit: one row per account with the newest body, rows in key order, so
// that the writers of several processes on one database take their row
// locks in one order and cannot deadlock. The revision counts every change
// of the bytes along the account's saves, as one save after the other
// would have. Rows of unknown accounts are left out by the join; the
// returned ids tell which rows were written. Saves over a revision go one
// after the other in a second transaction.
std::size_t PostgresStore::CommitSaves(PGconn* conn, std::vector<SaveQueue::Save>& batch) {
  if (Unusable(conn)) PQreset(conn);
  const std::string now = std::to_string(std::time(nullptr));
  std::vector<std::size_t> order(batch.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return batch[a].id < batch[b].id; });
  struct Group {
    std::size_t begin, end;  // in `order`
    int64_t changes = 0;     // changes of the bytes from its first save to its last
  };
  std::vector<Group> plain, oneByOne;
  for (std::size_t k = 0; k < order.size();) {
    std::size_t end = k;
    bool conditional = false;
    for (; end < order.size() && batch[order[end]].id == batch[order[k]].id; ++end)
      if (batch[order[end]].condition.conditional()) conditional = true;
    Group g{k, end};
    for (std::size_t i = k + 1; i < end; ++i)
      g.changes += batch[order[i]].body != batch[order[i - 1]].body;
    (conditional ? oneByOne : plain).push_back(g);
    k = end;
  }
  std::size_t rows = 0;

  if (!plain.empty()) {
    std::string sql = "WITH v(id, body, first, changes) AS (VALUES ";
    std::vector<const char*> values{now.c_str()};
    std::vector<int> lengths{static_cast<int>(now.size())};
    std::vector<std::string> numbers;
    numbers.reserve(plain.size());
    int n = 1;
    for (const Group& g : plain) {
      const SaveQueue::Save& first = batch[order[g.begin]];
      const SaveQueue::Save& last = batch[order[g.end - 1]];
      if (n > 1) sql += ',';
      sql += "($" + std::to_string(n + 1) + "::text,$" + std::to_string(n + 2) + "::text,$" +
             std::to_string(n + 3) + "::text,$" + std::to_string(n + 4) + "::bigint)";
      n += 4;
      numbers.push_back(std::to_string(g.changes));
      // libpq reads each value up to its length: the bodies are not copied.
      values.insert(values.end(), {last.id.c_str(), last.body.c_str(),
                                   first.body == last.body ? nullptr : first.body.c_str(),
                                   numbers.back().c_str()});
      lengths.insert(lengths.end(), {static_cast<int>(last.id.size()), static_cast<int>(last.body.size()),
                                     static_cast<int>(first.body.size()),
                                     static_cast<int>(numbers.back().size())});
    }
    sql +=
        "), cur AS (SELECT r.account_id, r.body, r.revision FROM records r "
        "WHERE r.account_id IN (SELECT id FROM v) ORDER BY r.account_id COLLATE \"C\" FOR UPDATE OF r), "
        "upd AS (UPDATE records r SET body = v.body, updated_at = $1::bigint, revision = cur.revision + "
        "CASE WHEN cur.body = COALESCE(v.first, v.body) THEN 0 ELSE 1 END + v.changes "
        "FROM v JOIN cur ON cur.account_id = v.id WHERE r.account_id = v.id "
        "RETURNING r.account_id, r.revision), "
        // A first record written meanwhile by another process counts as a change.
        "ins AS (INSERT INTO records(account_id, body, updated_at, revision) "
        "SELECT v.id, v.body, $1::bigint, 1 + v.changes FROM v JOIN accounts a ON a.id = v.id "
        "WHERE NOT EXISTS (SELECT 1 FROM cur WHERE cur.account_id = v.id) ORDER BY v.id COLLATE \"C\" "
        "ON CONFLICT (account_id) DO UPDATE SET body = excluded.body, "
        "updated_at = excluded.updated_at, revision = records.revision + excluded.revision "
        "RETURNING account_id, revision) "
        "SELECT account_id, revision FROM upd UNION ALL SELECT account_id, revision FROM ins";
    Result r(Exec(conn, sql.c_str(), static_cast<int>(values.size()), values.data(), lengths.data()),
             conn);
    std::vector<std::pair<std::string, int64_t>> written;
    bool readable = true;
    for (int i = 0; r.ok() && i < r.rows(); ++i) {
      auto revision = ParseNumber<int64_t>(r.Text(i, 1));
      readable = readable && revision;
      if (revision) written.emplace_back(r.Text(i, 0), *revision);
    }
    if (r.ok() && !readable) {
      Status failed = Unreadable("save records");
      for (const Group& g : plain)
        for (std::size_t i = g.begin; i < g.end; ++i) batch[order[i]].status = failed;
    } else if (r.ok()) {
      std::sort(written.begin(), written.end());
      for (const Group& g : plain) {
        const std::string& id = batch[order[g.begin]].id;
        auto it = std::lower_bound(written.begin(), written.end(), std::make_pair(id, INT64_MIN));
        bool found = it != written.end() && it->first == id;
        rows += found;
        // Each saver gets the revision its own save made.
        int64_t revision = found ? it->second - g.changes : 0;
        for (std::size_t i = g.begin; i < g.end; ++i) {
          SaveQueue::Save& save = batch[order[i]];
          if (i > g.begin) revision += save.body != batch[order[i - 1]].body;
          save.status = found ? Status::Ok() : Status::NotFound();
          save.result.revision = found ? revision : 0;
        }
      }
    } else if (IsForeignKeyViolation(r)) {
      // An account went away between the join and the insert.
      for (const Group& g : plain) oneByOne.push_back(g);
    } else {
      Status failed = Failed(r, "save records");
      for (const Group& g : plain)
        for (std::size_t i = g.begin; i < g.end; ++i) batch[order[i]].status = failed;
    }
  }
  if (oneByOne.empty()) return rows;
  std::sort(oneByOne.begin(), oneByOne.end(), [&](const Group& a, const Group& b) {
    return batch[order[a.begin]].id < batch[order[b.begin]].id;
  });
  // The others in one transaction of their own, accounts in key order; a
  // statement that fails there (an account deleted meanwhile) spoils the
  // transaction, and then each save is made on its own.
  bool together = Result(Exec(conn, "BEGIN"), conn).ok();
  for (const Group& g : oneByOne) {
    for (std::size_t i = g.begin; together && i < g.end; ++i) {
      SaveQueue::Save& save = batch[order[i]];
      save.status = SaveOne(conn, save, now);
      together = save.status.kind() != Status::Kind::kError && save.status.kind() != Status::Kind::kNotFound;
    }
  }
  if (together) together = Result(Exec(conn, "COMMIT"), conn).ok();
  else Result(Exec(conn, "ROLLBACK"), conn);
  for (const Group& g : oneByOne) {
    for (std::size_t i = g.begin; i < g.end; ++i) {
      SaveQueue::Save& save = batch[order[i]];
      if (!together) {
        save.result = {};
        save.status = SaveOne(conn, save, now);
      }
      rows += save.status.ok();
    }
  }
  return rows;
}

Status PostgresStore::AddEvent(std::string_view id, std::string_view kind,
                               std::string_view detail, int64_t atSeconds) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({kind, detail})) return NulRefused();
  Lease lease(this);
  Result r = Run(lease.get(), "INSERT INTO events(account_id, kind, detail, at) VALUES($1, $2, $3, $4)",
                 {id, kind, detail, std::to_string(atSeconds)});
  if (r.ok()) return Status::Ok();
  if (IsForeignKeyViolation(r)) return Status::NotFound();
  return Failed(r, "add event");
}

Status PostgresStore::AddResetToken(std::string_view tokenHash, std::string_view accountId,
                                    int64_t expiresAtSeconds) {
  if (HoldsNul({accountId})) return Status::NotFound();
  if (HoldsNul({tokenHash})) return NulRefused();
  Lease lease(this);
  Result r = Run(lease.get(),
                 "INSERT INTO reset_tokens(token_hash, account_id, expires_at) VALUES($1, $2, $3)",
                 {tokenHash, accountId, std::to_string(expiresAtSeconds)});
  if (r.ok()) return Status::Ok();
  if (IsForeignKeyViolation(r)) return Status::NotFound();
  return Failed(r, "add reset token");
}

Status PostgresStore::PeekResetToken(std::string_view tokenHash, int64_t nowSeconds,
                                     Account* account) {
  if (HoldsNul({tokenHash})) return Status::NotFound();
  Lease lease(this);
  Result r = Run(lease.get(),
                 "SELECT a.id, a.name, a.name_key, a.email, a.email_key, a.password_hash, a.lang, "
                 "a.newsletter, a.created_at, a.key_version FROM reset_tokens t JOIN accounts a "
                 "ON a.id = t.account_id WHERE t.token_hash = $1 AND t.expires_at > $2",
                 {tokenHash, std::to_string(nowSeconds)});
  if (!r.ok()) return Failed(r, "peek reset token");
  if (r.rows() == 0) return Status::NotFound();
  if (!ReadAccount(r, account)) return Unreadable("peek reset token");
  return Status::Ok();
}

Status PostgresStore::UseResetToken(std::string_view tokenHash, int64_t nowSeconds,
                                    std::string_view newPasswordHash, std::string* accountId) {
  if (HoldsNul({tokenHash})) return Status::NotFound();
  if (HoldsNul({newPasswordHash})) return NulRefused();
  Lease lease(this);
  PGconn* conn = lease.get();
  // One statement, so one transaction: the token row is deleted as it is
  // used (two concurrent uses cannot both succeed), the password set and
  // the account's other links removed.
  Result r = Run(conn,
                 "WITH used AS (DELETE FROM reset_tokens WHERE token_hash = $1 AND expires_at > $2 "
                 "RETURNING account_id), "
                 "updated AS (UPDATE accounts SET password_hash = $3 WHERE id IN "
                 "(SELECT account_id FROM used) RETURNING id), "
                 "others AS (DELETE FROM reset_tokens WHERE token_hash <> $1 AND account_id IN "
                 "(SELECT id FROM updated)) "
                 "SELECT id FROM updated",
                 {tokenHash, std::to_string(nowSeconds), newPasswordHash});
  if (!r.ok()) return Failed(r, "use reset token");
  if (r.rows() == 0) return Status::NotFound();
  *accountId = r.Text(0, 0);
  return Status::Ok();
}

Status PostgresStore::DeleteExpiredResetTokens(int64_t nowSeconds, int64_t* removed) {
  Lease lease(this);
  Result r = Run(lease.get(), "DELETE FROM reset_tokens WHERE expires_at <= $1",
                 {std::to_string(nowSeconds)});
  if (!r.ok()) return Failed(r, "delete expired reset tokens");
  auto count = ParseNumber<int64_t>(r.Affected());
  if (!count) return Unreadable("delete expired reset tokens");
  *removed = *count;
  return Status::Ok();
}

Status PostgresStore::Ping() {
  Lease lease(this);
  Result r(Exec(lease.get(), "SELECT 1"), lease.get());
  return r.ok() ? Status::Ok() : Failed(r, "ping");
}

}  // namespace kerrow::store
