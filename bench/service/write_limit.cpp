// What the disk allows durable record saves, without the service: a tight
// loop of prepared upserts of changing 2 KB rows, one transaction per
// batch, on SQLite (WAL, synchronous=FULL) and on PostgreSQL
// (synchronous_commit on). Prints rows and commits per second, and where a
// commit's time goes: the statements, the commit itself (the sync), and on
// SQLite the checkpoints that the commits run.
//
//   kerrow_write_limit sqlite DIR [SECONDS]
//   kerrow_write_limit postgres CONNINFO [SECONDS]
//   kerrow_write_limit sync DIR [SECONDS]      (the cost of one fdatasync)
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Both databases are seeded with this many rows and later writes draw only from the same ids, so
// each timed upsert takes the conflict branch and the table keeps its row count.
constexpr int kAccounts = 1000;
constexpr std::size_t kBodyBytes = 2011;  // the bench's record

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The product wraps modulo 2^32, and the odd multiplier keeps ids distinct while scattering
// neighbours in key order: 1 ends in 9e3779b1, 2 in 3c6ef362, both zero-padded to 32 digits.
std::string AccountId(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "%032x", i * 2654435761u);
  return id;
}

// A record-sized body that no earlier one matched.
std::string Body(uint64_t n) {
  std::string body(kBodyBytes, 'x');
  // Five characters of prefix and 16 hex digits fill indexes 0 to 20, and snprintf ends them with
  // a NUL at 21. The comma then overwrites that NUL, which matters because PostgresRun passes the
  // body as a C string.
  std::snprintf(body.data(), 24, "{\"n\":%016llx", static_cast<unsigned long long>(n));
  body[21] = ',';
  body.back() = '}';
  return body;
}

// One sample per commit in commitMs, in milliseconds; the other durations are sums in seconds.
// PostgresRun leaves statements at zero, since there the statement and its commit are timed as
// one.
struct Times {
  std::vector<double> commitMs;
  double statements = 0, commits = 0, wall = 0;
  uint64_t rows = 0;
  void Print(const char* what, int batch, int writers) const {
    std::vector<double> sorted = commitMs;
    std::sort(sorted.begin(), sorted.end());
    // The index is truncated, so with 10 samples p99 is 0.99 * 9 = 8.91, the ninth value and not
    // the largest. The empty test comes first because size() - 1 would wrap.
    auto at = [&](double q) { return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(q * (sorted.size() - 1))]; };
    std::printf("%-34s batch %4d writers %d  %9.0f rows/s %7.0f commits/s  statements %6.3f ms  "
                "commit p50 %6.3f p99 %7.3f max %7.3f ms\n",
                what, batch, writers, rows / wall, sorted.size() / wall,
                sorted.empty() ? 0 : statements * 1000 / sorted.size(), at(0.5), at(0.99),
                sorted.empty() ? 0 : sorted.back());
  }
};

// ROW and DONE count as success because sqlite3_step reports them. Anything else ends the process,
// so callers need no error path.
void Check(int rc, sqlite3* db, const char* step) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", step, sqlite3_errmsg(db));
  std::exit(1);
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// NOMUTEX leaves out SQLite's own locking of the connection, so a handle must never be used by two
// threads at once. SqliteRun therefore opens a second one inside the checkpointer thread.
sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr),
        db, "open");
  sqlite3_busy_timeout(db, 10000);
  Exec(db, "PRAGMA journal_mode=WAL");
  // In WAL mode FULL syncs the log at every commit. With NORMAL the commits would skip that sync,
  // and the time measured would no longer be that of a durable save.
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "PRAGMA foreign_keys=ON");
  // More settings to compare, e.g. LIMIT_PRAGMAS="PRAGMA cache_size=-65536".
  if (const char* more = std::getenv("LIMIT_PRAGMAS")) Exec(db, more);
  return db;
}

// Checkpoints: "inline" as SQLite does by default (the commit that passes
// 1000 pages of log copies them into the database and syncs it), or
// "apart" on a second connection and thread, the writer never waiting.
Times SqliteRun(const std::string& dir, int batch, bool apart, double seconds) {
  std::string path = dir + "/limit.sqlite3";
  // The log and shared-memory files belong to the database file and must go with it. Every run
  // thus starts from the same fresh state; a missing file is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
  sqlite3* db = OpenSqlite(path);
  Exec(db, "CREATE TABLE accounts(id TEXT PRIMARY KEY)");
  Exec(db,
       "CREATE TABLE records(account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE, "
       "body TEXT NOT NULL, updated_at INTEGER NOT NULL, revision INTEGER NOT NULL DEFAULT 1)");
  // One transaction spares the seed a sync per row. Each account goes in before its record, as the
  // foreign key demands.
  Exec(db, "BEGIN");
  for (int i = 0; i < kAccounts; ++i) {
    std::string sql = "INSERT INTO accounts VALUES('" + AccountId(i) + "')";
    Exec(db, sql.c_str());
    sql = "INSERT INTO records VALUES('" + AccountId(i) + "', '" + Body(i) + "', 0, 1)";
    Exec(db, sql.c_str());
  }
  Exec(db, "COMMIT");
  // The setting belongs to this connection alone, and from here on its commits no longer
  // checkpoint.
  if (apart) Exec(db, "PRAGMA wal_autocheckpoint=0");
  sqlite3_stmt* upsert = nullptr;
  // The right-hand sides of SET read the old row, so the comparison sees the previous body and
  // adds 1 only if it differs. RETURNING makes the step yield a row.
  Check(sqlite3_prepare_v3(db,
                           "INSERT INTO records(account_id, body, updated_at, revision) VALUES(?1, ?2, ?3, 1) "
                           "ON CONFLICT(account_id) DO UPDATE SET revision = revision + (body IS NOT excluded.body), "
                           "body = excluded.body, updated_at = excluded.updated_at RETURNING revision",
                           -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr),
        db, "prepare");
  std::atomic<bool> stop{false};
  std::thread checkpointer;
  if (apart) {
    checkpointer = std::thread([&] {
      sqlite3* other = OpenSqlite(path);
      while (!stop) {
        int log = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        // A log of over 1000 frames is checkpointed again at once, a shorter one after 20 ms: 1500
        // means no pause, 300 a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(log > 1000 ? 0 : 20));
      }
      sqlite3_close(other);
    });
  }
  std::vector<std::string> ids;
  for (int i = 0; i < kAccounts; ++i) ids.push_back(AccountId(i));
  // The fixed seed gives every run the same sequence of accounts. An account may come twice in a
  // batch, which is harmless here as each row is its own statement.
  std::mt19937 random(7);
  Times t;
  // The seed used bodies 0 to 999 and the loop increments first, so every write brings a new body
  // and really changes its row.
  uint64_t n = kAccounts;
  const Clock::time_point start = Clock::now();
  while (Seconds(Clock::now() - start) < seconds) {
    Clock::time_point begun = Clock::now();
    // Takes the write lock up front, so any wait for it falls under the statements and not the
    // commit.
    Exec(db, "BEGIN IMMEDIATE");
    for (int i = 0; i < batch; ++i) {
      std::string body = Body(++n);
      const std::string& id = ids[random() % ids.size()];
      sqlite3_bind_text(upsert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      // The body dies at the end of this pass while the binding outlasts the reset, so SQLite must
      // copy it. The ids stay unchanged for the whole run and can be bound without a copy.
      sqlite3_bind_text(upsert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(upsert, 3, 1);
      Check(sqlite3_step(upsert), db, "upsert");
      sqlite3_reset(upsert);
    }
    Clock::time_point stepped = Clock::now();
    Exec(db, "COMMIT");
    Clock::time_point committed = Clock::now();
    t.statements += Seconds(stepped - begun);
    t.commits += Seconds(committed - stepped);
    t.commitMs.push_back(Seconds(committed - stepped) * 1000);
    t.rows += batch;
  }
  // Taken before the join and the close, whose final checkpoint would otherwise lower the rates.
  t.wall = Seconds(Clock::now() - start);
  stop = true;
  if (checkpointer.joinable()) checkpointer.join();
  // sqlite3_close refuses a connection that still has unfinalized statements, so this must come
  // first.
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  return t;
}

// Hands the result back on success, and the caller must PQclear it. A null result reads as a fatal
// error and so ends the process too.
PGresult* Must(PGconn* conn, PGresult* r, const char* step) {
  ExecStatusType s = PQresultStatus(r);
  if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return r;
  std::fprintf(stderr, "%s: %s\n", step, PQerrorMessage(conn));
  std::exit(1);
}

// `writers` connections, each over accounts of its own, each committing
// batches of one multi-row upsert in key order.
Times PostgresRun(const std::string& conninfo, int batch, int writers, double seconds) {
  {
    PGconn* setup = PQconnectdb(conninfo.c_str());
    if (PQstatus(setup) != CONNECTION_OK) {
      std::fprintf(stderr, "connect: %s\n", PQerrorMessage(setup));
      std::exit(1);
    }
    PQclear(Must(setup, PQexec(setup, "SET client_min_messages = warning; DROP TABLE IF EXISTS limit_records; "
                                      "CREATE TABLE limit_records(account_id TEXT PRIMARY KEY, body TEXT NOT NULL, "
                                      "updated_at BIGINT NOT NULL, revision BIGINT NOT NULL DEFAULT 1)"),
                 "create"));
    for (int i = 0; i < kAccounts; ++i) {
      std::string id = AccountId(i), body = Body(i);
      const char* values[] = {id.c_str(), body.c_str()};
      PQclear(Must(setup, PQexecParams(setup, "INSERT INTO limit_records VALUES($1, $2, 0, 1)", 2, nullptr,
                                       values, nullptr, nullptr, 0),
                   "seed"));
    }
    PQfinish(setup);
  }
  // Sized before any thread starts, so each writer can keep a reference to its own element and
  // fill it without a lock.
  std::vector<Times> each(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      PGconn* conn = PQconnectdb(conninfo.c_str());
      std::vector<std::string> mine;
      // With 4 writers, writer 1 gets accounts 1, 5, 9 and so on, 250 in all. No two writers share
      // a row, so none waits for another's row lock.
      for (int i = w; i < kAccounts; i += writers) mine.push_back(AccountId(i));

      std::string sql = "INSERT INTO limit_records AS r(account_id, body, updated_at) VALUES ";
      // A batch of 2 gives ($1,$2,1),($3,$4,1): odd parameters are ids, even ones bodies.
      for (int i = 0; i < batch; ++i)
        sql += (i ? ",($" : "($") + std::to_string(2 * i + 1) + ",$" + std::to_string(2 * i + 2) + ",1)";
      sql += " ON CONFLICT(account_id) DO UPDATE SET body = excluded.body, updated_at = excluded.updated_at, "
             "revision = r.revision + (r.body IS DISTINCT FROM excluded.body)::int";
      PQclear(Must(conn, PQprepare(conn, "upsert", sql.c_str(), 0, nullptr), "prepare"));
      std::mt19937 random(w + 1);
      // Each writer counts in a range of its own, 2^40 apart, so bodies match neither the seed's
      // nor another writer's.
      uint64_t n = (uint64_t{1} << 40) * (w + 1);
      Times& t = each[w];
      std::vector<std::string> ids, bodies;
      std::vector<const char*> values(2 * batch);
      const Clock::time_point start = Clock::now();
      while (Seconds(Clock::now() - start) < seconds) {
        // Distinct accounts in key order, as the store sends them.
        ids.clear();
        // PostgreSQL rejects an upsert that touches one row twice, so repeats are drawn again.
        // This ends only if the batch is no larger than the writer's share, which main ensures.
        while (ids.size() < static_cast<std::size_t>(batch)) {
          const std::string& id = mine[random() % mine.size()];
          if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        bodies.clear();
        for (int i = 0; i < batch; ++i) bodies.push_back(Body(++n));
        // Pointers are taken only once both vectors are complete, as growing or sorting them would
        // move the strings.
        for (int i = 0; i < batch; ++i) values[2 * i] = ids[i].c_str(), values[2 * i + 1] = bodies[i].c_str();
        Clock::time_point begun = Clock::now();
        // Without a BEGIN the statement is its own transaction, so the call returns after the
        // commit and its time covers both.
        PQclear(Must(conn, PQexecPrepared(conn, "upsert", 2 * batch, values.data(), nullptr, nullptr, 0),
                     "upsert"));
        double ms = Seconds(Clock::now() - begun) * 1000;
        t.commitMs.push_back(ms);
        t.commits += ms / 1000;
        t.rows += batch;
      }
      t.wall = Seconds(Clock::now() - start);
      PQfinish(conn);
    });
  }
  for (std::thread& t : threads) t.join();
  Times all;
  for (const Times& t : each) {
    all.commitMs.insert(all.commitMs.end(), t.commitMs.begin(), t.commitMs.end());
    all.rows += t.rows;
    // The writers ran side by side, so rows add up but time does not: 4 writers with 1000 rows
    // each in 5 s make 800 rows/s.
    all.wall = std::max(all.wall, t.wall);
  }
  return all;
}

// One 4 KiB page appended and synced, as a commit of a small batch does.
void SyncRun(const std::string& dir, double seconds) {
  std::string path = dir + "/limit.sync";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror("open");
    std::exit(1);
  }
  std::vector<char> page(4096, 'x');
  // The file is emptied for each size, so every write extends it and the sync must also store the
  // new length.
  for (std::size_t pages : {1, 16, 160}) {
    Times t;
    ::ftruncate(fd, 0);
    const Clock::time_point start = Clock::now();
    while (Seconds(Clock::now() - start) < seconds) {
      Clock::time_point begun = Clock::now();
      for (std::size_t i = 0; i < pages; ++i)
        if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) std::exit(1);
      ::fdatasync(fd);
      t.commitMs.push_back(Seconds(Clock::now() - begun) * 1000);
      // Counts syncs, not pages, so rows/s and commits/s print the same figure here.
      t.rows += 1;
    }
    t.wall = Seconds(Clock::now() - start);
    std::string what = "write " + std::to_string(pages) + " x 4 KiB + fdatasync";
    t.Print(what.c_str(), static_cast<int>(pages), 1);
  }
  ::close(fd);
  ::unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s sqlite DIR | postgres CONNINFO | sync DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], where = argv[2];
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5;
  if (mode == "sync") {
    SyncRun(where, seconds);
  } else if (mode == "sqlite") {
    const char* batches = std::getenv("LIMIT_BATCHES");
    std::vector<int> sizes{1, 16, 64, 160, 512};
    if (batches) sizes = {std::atoi(batches)};
    for (bool apart : {false, true})
      for (int batch : sizes)
        SqliteRun(where, batch, apart, seconds)
            .Print(apart ? "sqlite, checkpoints apart" : "sqlite, checkpoints in the commit", batch, 1);
  } else if (mode == "postgres") {
    for (int writers : {1, 2, 4, 8}) {
      int last = 0;
      for (int wanted : {1, 16, 64, 160}) {
        // Each writer has its own accounts, and a batch half of them at most.
        const int batch = std::min(wanted, kAccounts / writers / 2);
        // With 8 writers the cap is 62, so 64 and 160 both become 62 and the second is skipped.
        if (batch == last) continue;
        last = batch;
        PostgresRun(where, batch, writers, seconds).Print("postgres", batch, writers);
      }
    }
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  return 0;
}
