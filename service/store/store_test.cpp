// One suite for every Store implementation.

#include "store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "store/postgres_store.h"
#include "store/sqlite_store.h"
#include "testing/service_fixture.h"
#include "testing/temp_dir.h"

namespace kerrow::store {
namespace {

using Kind = Status::Kind;
using kerrow::testing::StoreKind;

// Opens a fresh store of the kind under test; Reopen gives a second store
// on the same data (a restart, or another process on PostgreSQL).
class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // A fatal failure in here keeps gtest from running the test body, so the tests can use store()
  // without checking it first.
  void SetUp() override {
    if (GetParam() == StoreKind::kSqlite) {
      dir_ = std::make_unique<kerrow::testing::TempDir>();
      location_ = dir_->path() + "/store.sqlite3";
    } else {
      // The process id keeps test processes on one cluster apart, and the counter does the same
      // for the tests within a process: the second test of process 4711 gets "store_4711_2".
      static std::atomic<int> counter{0};
      std::string error;
      location_ = kerrow::testing::SharedCluster().CreateDatabase(
          "store_" + std::to_string(getpid()) + "_" + std::to_string(++counter), &error);
      ASSERT_FALSE(location_.empty()) << error;
    }
    store_ = Open();
    ASSERT_TRUE(store_);
  }

  // A failed open is recorded with EXPECT, which doesn't stop the test, and the null pointer goes
  // back to the caller. Check the result before using it.
  std::unique_ptr<Store> Open() {
    std::string error;
    std::unique_ptr<Store> s;
    if (GetParam() == StoreKind::kSqlite) s = SqliteStore::Open(location_, 4, &error);
    else s = PostgresStore::Open(location_, 4, &error);
    EXPECT_TRUE(s) << error;
    return s;
  }

  // Name and e-mail serve as their own keys, unfolded, so a test picks the keys directly.
  // keyVersion keeps its default, which the test of older keys expects to be 1.
  static Account MakeAccount(const std::string& id, const std::string& name,
                             const std::string& email) {
    Account a;
    a.id = id;
    a.name = name;
    a.nameKey = name;
    a.email = email;
    a.emailKey = email;
    a.passwordHash = "hash-of-" + id;
    a.lang = "PL";
    a.newsletter = true;
    a.createdAtSeconds = 1700000000;
    return a;
  }

  Store& store() { return *store_; }
  // Closes the store under test and opens it again.
  void Restart() {
    // The old store must be gone before the new one opens. Assigning Open() alone would have both
    // alive at once and run the old destructor last, so the new store could start before the
    // queued saves were committed.
    store_.reset();
    store_ = Open();
  }

 private:
  // Declared before store_ and so destroyed after it: the database is closed before its directory
  // object goes. Stays null on PostgreSQL.
  std::unique_ptr<kerrow::testing::TempDir> dir_;
  // The file path on SQLite, or what CreateDatabase returned on PostgreSQL. Kept so that Open can
  // be called again on the same data.
  std::string location_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, AccountsAreFoundByIdNameKeyAndEmailKey) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  Account a;
  ASSERT_TRUE(store().FindAccountById("id1", &a).ok());
  EXPECT_EQ(a.name, "ann");
  EXPECT_EQ(a.email, "ann@x.org");
  EXPECT_EQ(a.passwordHash, "hash-of-id1");
  EXPECT_EQ(a.lang, "PL");
  EXPECT_TRUE(a.newsletter);
  EXPECT_EQ(a.createdAtSeconds, 1700000000);
  EXPECT_TRUE(store().FindAccountByNameKey("ann", &a).ok());
  EXPECT_TRUE(store().FindAccountByEmailKey("ann@x.org", &a).ok());
  EXPECT_EQ(store().FindAccountById("id2", &a).kind(), Kind::kNotFound);
  // In an SQL LIKE pattern "an%" would match "ann", so this fails if the lookup is ever built on
  // LIKE instead of equality.
  EXPECT_EQ(store().FindAccountByNameKey("an%", &a).kind(), Kind::kNotFound);
  EXPECT_EQ(store().FindAccountByNameKey("ANN", &a).kind(), Kind::kNotFound)
      << "keys are compared exactly; folding is the caller's";
}

TEST_P(StoreTest, TakenNameAndEmailKeysAreRefused) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  EXPECT_EQ(store().CreateAccount(MakeAccount("id2", "ann", "other@x.org")).kind(), Kind::kNameTaken);
  EXPECT_EQ(store().CreateAccount(MakeAccount("id3", "bob", "ann@x.org")).kind(), Kind::kEmailTaken);
  // Name and e-mail are new here, so only the repeated id can cause the refusal. It has no kind of
  // its own and comes back as kError.
  EXPECT_EQ(store().CreateAccount(MakeAccount("id1", "cid", "cid@x.org")).kind(), Kind::kError);
}

TEST_P(StoreTest, RecordIsReturnedByteForByteAndTellsMissingRecordFromMissingAccount) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  std::string body;
  EXPECT_EQ(store().LoadRecord("id1", &body).kind(), Kind::kNoRecord);
  EXPECT_EQ(store().LoadRecord("nobody", &body).kind(), Kind::kNotFound);
  EXPECT_EQ(store().SaveRecord("nobody", "{}").kind(), Kind::kNotFound);

  const std::string record = "{\"userID\":\"id1\", \"x\" : \"'; DROP TABLE records; -- \\u0000 \xC5\xBC\" }\n";
  ASSERT_TRUE(store().SaveRecord("id1", record).ok());
  ASSERT_TRUE(store().LoadRecord("id1", &body).ok());
  EXPECT_EQ(body, record);
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":2}").ok());
  ASSERT_TRUE(store().LoadRecord("id1", &body).ok());
  EXPECT_EQ(body, "{\"v\":2}");

  // The first store is still open, so this also has two stores working on the same file or
  // database.
  auto reopened = Open();
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(reopened->LoadRecord("id1", &body).ok()) << "migrations run again without harm";
  EXPECT_EQ(body, "{\"v\":2}");
}

TEST_P(StoreTest, RevisionGrowsWithTheBytesAndGuardsConditionalSaves) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  StoredRecord r;
  EXPECT_EQ(store().SaveRecord("id1", "{\"v\":1}", int64_t{3}, &r).kind(), Kind::kConflict)
      << "no record yet: only revision 0 matches";
  // A refusal fills the result too, and a missing record reads as revision 0.
  EXPECT_EQ(r.revision, 0);
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":1}", int64_t{0}, &r).ok());
  EXPECT_EQ(r.revision, 1);
  // nullopt sets no condition, so the save is taken over whatever revision is stored.
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":1}", std::nullopt, &r).ok());
  EXPECT_EQ(r.revision, 1) << "the same bytes keep their revision";
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":2}", std::nullopt, &r).ok());
  EXPECT_EQ(r.revision, 2);

  struct Case {
    std::optional<int64_t> expected;
    Kind kind;
  };
  // Each case saves its own bytes; the stored revision is 2 before the first.
  int64_t current = 2;
  // Bodies run from {"v":11} to {"v":16}, all different from each other and from the stored
  // {"v":2}. A repeated body would keep its revision and upset the count.
  int n = 10;
  // With revision 2 stored, 1, 0 and -1 are refused, then 2 is taken and makes it 3. The second 2
  // is now stale and refused, and 3 is taken and makes it 4.
  for (const Case& c : {Case{int64_t{1}, Kind::kConflict}, Case{int64_t{0}, Kind::kConflict},
                        Case{int64_t{-1}, Kind::kConflict}, Case{int64_t{2}, Kind::kOk},
                        Case{int64_t{2}, Kind::kConflict}, Case{int64_t{3}, Kind::kOk}}) {
    std::string body = "{\"v\":" + std::to_string(++n) + "}";
    StoredRecord before;
    ASSERT_TRUE(store().LoadRecord("id1", &before).ok());
    StoredRecord result;
    EXPECT_EQ(store().SaveRecord("id1", body, c.expected, &result).kind(), c.kind) << body;
    StoredRecord after;
    ASSERT_TRUE(store().LoadRecord("id1", &after).ok());
    if (c.kind == Kind::kOk) {
      EXPECT_EQ(result.revision, ++current);
      EXPECT_EQ(after.body, body);
    } else {
      EXPECT_EQ(result.body, before.body) << "a refusal brings the record that stands";
      EXPECT_EQ(result.revision, current);
      EXPECT_EQ(after.body, before.body) << "and leaves it";
    }
    EXPECT_EQ(after.revision, current);
  }
  // The missing account outranks the condition: even revision 0, which an account without a record
  // would accept, gives kNotFound.
  EXPECT_EQ(store().SaveRecord("nobody", "{}", int64_t{1}, &r).kind(), Kind::kNotFound);
  EXPECT_EQ(store().SaveRecord("nobody", "{}", int64_t{0}, &r).kind(), Kind::kNotFound);

  auto reopened = Open();
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(reopened->LoadRecord("id1", &r).ok());
  EXPECT_EQ(r.revision, current) << "the revision is stored, not counted in memory";
}

TEST_P(StoreTest, OfConcurrentSavesOverOneRevisionExactlyOneIsTaken) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  ASSERT_TRUE(store().SaveRecord("id1", "start").ok());
  // On PostgreSQL a second store is another process's pool.
  std::unique_ptr<Store> other = GetParam() == StoreKind::kPostgres ? Open() : nullptr;
  constexpr int kThreads = 8, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    StoredRecord base;
    ASSERT_TRUE(store().LoadRecord("id1", &base).ok());
    // The revision itself, a list holding it, or a refusal of the next one.
    SaveCondition condition = base.revision;
    // Round 1 starts at revision 2 and accepts {1, 999, 2}: one match in the list is enough. The
    // rounds never get near 999, so that entry can't match.
    if (round % 3 == 1) condition.accepted = std::vector<int64_t>{base.revision - 1, 999, base.revision};
    // Round 2 starts at revision 3 and refuses {0, 4}. The first save passes and makes the record
    // 4, which the other seven then run into. The comma keeps both assignments under the if.
    if (round % 3 == 2) condition = SaveCondition(), condition.refused = {0, base.revision + 1};
    std::atomic<int> taken{0}, refused{0};
    // Sized up front: running threads read their own element by reference while the loop fills
    // later ones, and a growing vector would move the strings under them.
    std::vector<std::string> bodies(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      bodies[t] = "round " + std::to_string(round) + " thread " + std::to_string(t);
      threads.emplace_back([&, t] {
        // Odd threads use the second store where there is one, so on PostgreSQL the saves race
        // between two stores and on SQLite within one.
        Store& s = other && t % 2 ? *other : store();
        StoredRecord result;
        Status status = s.SaveRecord("id1", bodies[t], condition, &result);
        // A status of another kind raises neither counter and so shows up below as a refused count
        // under seven.
        if (status.ok()) ++taken;
        else if (status.kind() == Kind::kConflict) ++refused;
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(taken, 1) << "round " << round;
    ASSERT_EQ(refused, kThreads - 1);
    StoredRecord after;
    ASSERT_TRUE(store().LoadRecord("id1", &after).ok());
    EXPECT_EQ(after.revision, base.revision + 1);
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), after.body), bodies.end());
  }
}

TEST_P(StoreTest, DeletingAnAccountTakesEverythingOfItAndNothingElse) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id2", "bob", "bob@x.org")).ok());
  for (const char* id : {"id1", "id2"}) {
    ASSERT_TRUE(store().SaveRecord(id, "{}").ok());
    ASSERT_TRUE(store().AddEvent(id, "finishscenario", "1", 5).ok());
    ASSERT_TRUE(store().AddResetToken(std::string("token-") + id, id, 100).ok());
  }
  ASSERT_TRUE(store().DeleteAccount("id1").ok());
  EXPECT_EQ(store().DeleteAccount("id1").kind(), Kind::kNotFound);
  std::string body;
  Account a;
  EXPECT_EQ(store().LoadRecord("id1", &body).kind(), Kind::kNotFound);
  // At time 0 a token that expires at 100 would still be live, so kNotFound means that it went
  // with its account.
  EXPECT_EQ(store().PeekResetToken("token-id1", 0, &a).kind(), Kind::kNotFound);
  EXPECT_TRUE(store().LoadRecord("id2", &body).ok());
  EXPECT_TRUE(store().PeekResetToken("token-id2", 0, &a).ok());
  // Name, e-mail and id are free again.
  EXPECT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  // The new account has the old id but must not inherit the old record, hence kNoRecord and not a
  // body.
  EXPECT_EQ(store().LoadRecord("id1", &body).kind(), Kind::kNoRecord);
}

TEST_P(StoreTest, ResetTokensExpireAndWorkOnce) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  EXPECT_EQ(store().AddResetToken("t0", "nobody", 100).kind(), Kind::kNotFound);
  ASSERT_TRUE(store().AddResetToken("t1", "id1", 100).ok());
  ASSERT_TRUE(store().AddResetToken("t2", "id1", 100).ok());
  Account a;
  EXPECT_TRUE(store().PeekResetToken("t1", 99, &a).ok());
  EXPECT_EQ(a.id, "id1");
  // The expiry second itself is already too late: a token with expiry 100 works at 99 and not at
  // 100.
  EXPECT_EQ(store().PeekResetToken("t1", 100, &a).kind(), Kind::kNotFound) << "expired";
  std::string id;
  EXPECT_EQ(store().UseResetToken("t1", 100, "late", &id).kind(), Kind::kNotFound);
  // Time is an argument, so the test can step back from 100 to 50. That this use succeeds shows
  // that the late attempt above neither spent the token nor removed it.
  ASSERT_TRUE(store().UseResetToken("t1", 50, "new-hash", &id).ok());
  EXPECT_EQ(id, "id1");
  ASSERT_TRUE(store().FindAccountById("id1", &a).ok());
  EXPECT_EQ(a.passwordHash, "new-hash");
  EXPECT_EQ(store().UseResetToken("t1", 50, "again", &id).kind(), Kind::kNotFound);
  EXPECT_EQ(store().UseResetToken("t2", 50, "other", &id).kind(), Kind::kNotFound)
      << "using one link spends all links of the account";
}

TEST_P(StoreTest, ConcurrentUsesOfOneTokenSucceedOnce) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  ASSERT_TRUE(store().AddResetToken("t", "id1", 100).ok());
  std::atomic<int> successes{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      std::string id;
      // If the token were checked in one step and spent in another, two threads could both pass
      // the check, and the count would exceed 1.
      if (store().UseResetToken("t", 1, "hash" + std::to_string(i), &id).ok()) ++successes;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes, 1);
}

TEST_P(StoreTest, ConcurrentWritersAllLand) {
  constexpr int kThreads = 8, kEach = 25;
  for (int t = 0; t < kThreads; ++t) {
    std::string id = "id" + std::to_string(t);
    // One account for each thread: the writers compete for the store but not for a record, so
    // every save is expected to succeed and the last body of each is known.
    ASSERT_TRUE(store().CreateAccount(MakeAccount(id, id, id + "@x.org")).ok());
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string id = "id" + std::to_string(t);
      for (int i = 0; i < kEach; ++i) {
        if (!store().SaveRecord(id, std::to_string(i)).ok()) ++failures;
        if (!store().AddEvent(id, "resetcampaign", "", i).ok()) ++failures;
      }
    });
  }
  // Saves for a missing account fail alone, whatever they are committed with.
  std::atomic<int> refused{0};
  threads.emplace_back([&] {
    for (int i = 0; i < kEach; ++i)
      if (store().SaveRecord("ghost", "x").kind() == Kind::kNotFound) ++refused;
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(refused, kEach);
  for (int t = 0; t < kThreads; ++t) {
    std::string body;
    ASSERT_TRUE(store().LoadRecord("id" + std::to_string(t), &body).ok());
    // Each thread saves "0" to "24" in turn, so anything but "24" means a lost or reordered save.
    EXPECT_EQ(body, std::to_string(kEach - 1));
  }
  EXPECT_TRUE(store().Ping().ok());
}

TEST_P(StoreTest, QueuedSavesLandInTheirOrderAndEachSaverIsToldOnce) {
  for (const char* id : {"a", "b", "c"})
    ASSERT_TRUE(store().CreateAccount(MakeAccount(id, id, std::string(id) + "@x.org")).ok());
  // Saves queued at once, many to a batch, checked against one save after
  // the other: "a" repeats its bodies (the revision grows only on a
  // change), "ghost" has no account, "c" saves over revisions, some stale.
  struct Expected {
    Kind kind;
    int64_t revision;
  };
  struct Model {
    std::string body;
    int64_t revision = 0;
  };
  std::map<std::string, Model> model;
  // Plays one save against the model and returns what the store should tell its saver. It has to
  // be called in queueing order, since each answer depends on the saves before it.
  auto apply = [&](const std::string& id, const std::string& body, std::optional<int64_t> over) {
    if (id == "ghost") return Expected{Kind::kNotFound, 0};
    Model& m = model[id];
    if (over && *over != m.revision) return Expected{Kind::kConflict, m.revision};
    // Adds 1 for a first record or for changed bytes, else 0. "a" saves x, x, y, x, x, y and so
    // gets revisions 1, 1, 2, 3, 3, 4.
    m.revision += m.revision == 0 || m.body != body;
    m.body = body;
    return Expected{Kind::kOk, m.revision};
  };
  constexpr int kRounds = 300;
  std::vector<Expected> expected;
  // Counts rather than flags, so a callback that runs twice shows as 2. Atomic because the
  // callbacks raise it before they take the mutex.
  std::vector<std::atomic<int>> told(kRounds * 4);
  std::vector<Expected> outcome(kRounds * 4);
  std::mutex mutex;
  std::condition_variable allTold;
  int pending = kRounds * 4;
  for (int i = 0; i < kRounds; ++i) {
    struct Save {
      std::string id, body;
      std::optional<int64_t> over;
    };
    // The condition for "c" is read from the model before this round is applied, so it names a
    // revision that may still be in the queue: the store must check each save against the earlier
    // ones of its batch. Rounds 0 to 2 save c0, c0, c1 over 0, 1, 1 and reach revisions 1, 1, 2.
    // Round 3 saves c1 over 1 and is refused as stale, although the bytes are the same.
    const Save saves[] = {
        {"a", i % 3 == 2 ? "y" : "x", std::nullopt},
        {"ghost", "g", std::nullopt},
        {"b", "b" + std::to_string(i), std::nullopt},
        {"c", "c" + std::to_string(i / 2), model["c"].revision - (i % 4 == 3 ? 1 : 0)},
    };
    for (const Save& save : saves) {
      // Callbacks get the index by value and stay away from expected, which this loop is still
      // growing and may reallocate.
      std::size_t slot = expected.size();
      expected.push_back(apply(save.id, save.body, save.over));
      Status queued = store().QueueSaveRecord(save.id, save.body, save.over,
                                              [&, slot](Status s, StoredRecord result) {
        ++told[slot];
        std::lock_guard lock(mutex);
        // For kNotFound the revision in the result is disregarded and noted as 0, the figure the
        // model gives for "ghost".
        outcome[slot] = {s.kind(), s.kind() == Kind::kNotFound ? 0 : result.revision};
        // Notified with the mutex held, so the test can't get past its wait before the notify call
        // has returned.
        if (--pending == 0) allTold.notify_all();
      });
      ASSERT_TRUE(queued.ok());
    }
  }
  {
    std::unique_lock lock(mutex);
    // The time limit turns a callback that never comes into a failed test instead of a hang.
    ASSERT_TRUE(allTold.wait_for(lock, std::chrono::seconds(30), [&] { return pending == 0; }));
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(told[i], 1) << i;
    EXPECT_EQ(outcome[i].kind, expected[i].kind) << "save " << i;
    EXPECT_EQ(outcome[i].revision, expected[i].revision) << "save " << i;
  }
  for (const char* id : {"a", "b", "c"}) {
    StoredRecord stored;
    ASSERT_TRUE(store().LoadRecord(id, &stored).ok());
    EXPECT_EQ(stored.body, model[id].body) << id;
    EXPECT_EQ(stored.revision, model[id].revision) << id;
  }
  // A store closed with saves still queued commits them first.
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(store().QueueSaveRecord("a", "late" + std::to_string(i), std::nullopt,
                                        [](Status, StoredRecord) {}).ok());
  Restart();
  std::string body;
  ASSERT_TRUE(store().LoadRecord("a", &body).ok());
  EXPECT_EQ(body, "late49");
}

TEST_P(StoreTest, PasswordHashUpdateNeedsAnAccount) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  EXPECT_TRUE(store().UpdatePasswordHash("id1", "h2").ok());
  EXPECT_EQ(store().UpdatePasswordHash("id9", "h2").kind(), Kind::kNotFound);
  EXPECT_EQ(store().AddEvent("id9", "resetcampaign", "", 1).kind(), Kind::kNotFound);
}

TEST_P(StoreTest, TextWithANulByteIsNeitherFoundNorStoredCutShort) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "victim", "victim@x.org")).ok());
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":1}").ok());
  // The length is passed because the constructor from a plain literal would stop at the NUL and
  // give an empty string. Appended to "id1", it makes a key that equals "id1" if anything cuts it
  // at the NUL.
  const std::string nul("\0x", 2);
  Account a;
  std::string body;
  // In a key, a NUL just means that nothing matches, so these calls answer kNotFound. In a value
  // to be stored it gives kError, as further down.
  EXPECT_EQ(store().FindAccountById("id1" + nul, &a).kind(), Kind::kNotFound);
  EXPECT_EQ(store().FindAccountByNameKey("victim" + nul, &a).kind(), Kind::kNotFound);
  EXPECT_EQ(store().FindAccountByEmailKey("victim@x.org" + nul, &a).kind(), Kind::kNotFound);
  EXPECT_EQ(store().LoadRecord("id1" + nul, &body).kind(), Kind::kNotFound);
  EXPECT_EQ(store().SaveRecord("id1" + nul, "{}").kind(), Kind::kNotFound);
  EXPECT_EQ(store().AddEvent("id1" + nul, "resetcampaign", "", 1).kind(), Kind::kNotFound);
  // Had the id been cut short, this would delete the very account that the later checks read.
  EXPECT_EQ(store().DeleteAccount("id1" + nul).kind(), Kind::kNotFound);
  EXPECT_EQ(store().UpdatePasswordHash("id1" + nul, "h").kind(), Kind::kNotFound);
  EXPECT_EQ(store().AddResetToken("t", "id1" + nul, 100).kind(), Kind::kNotFound);
  EXPECT_EQ(store().PeekResetToken("t" + nul, 0, &a).kind(), Kind::kNotFound);

  // Values with a NUL are refused whole, never kept up to the NUL.
  EXPECT_EQ(store().SaveRecord("id1", "{\"v\":2}" + nul).kind(), Kind::kError);
  ASSERT_TRUE(store().LoadRecord("id1", &body).ok());
  EXPECT_EQ(body, "{\"v\":1}");
  EXPECT_EQ(store().CreateAccount(MakeAccount("id2", "victim" + nul, "other@x.org")).kind(), Kind::kError);
  EXPECT_EQ(store().CreateAccount(MakeAccount("id3", "bob", "bob@x.org" + nul)).kind(), Kind::kError);
  // The refused creation left no account behind, not even one with a shortened name.
  EXPECT_EQ(store().FindAccountById("id2", &a).kind(), Kind::kNotFound);
  EXPECT_EQ(store().AddEvent("id1", "finishscenario", "1" + nul, 1).kind(), Kind::kError);
  EXPECT_EQ(store().UpdatePasswordHash("id1", "h" + nul).kind(), Kind::kError);
  ASSERT_TRUE(store().FindAccountById("id1", &a).ok());
  EXPECT_EQ(a.passwordHash, "hash-of-id1");
  // Escaped in the JSON text, a NUL is six plain characters and kept.
  ASSERT_TRUE(store().SaveRecord("id1", "{\"v\":\"a\\u0000b\"}").ok());
  ASSERT_TRUE(store().LoadRecord("id1", &body).ok());
  EXPECT_EQ(body, "{\"v\":\"a\\u0000b\"}");
}

TEST_P(StoreTest, KeysOfAnOlderVersionAreListedAndRenewed) {
  Account old1 = MakeAccount("id1", "Ann ", "Ann@x.org");
  old1.createdAtSeconds = 1;
  Account old2 = MakeAccount("id2", "ANN", "b@x.org");
  old2.createdAtSeconds = 2;
  Account current = MakeAccount("id3", "cid", "cid@x.org");
  // Equal to the version asked for below, so this account marks the edge: only versions under 2
  // count as older.
  current.keyVersion = 2;
  for (const Account& a : {old1, old2, current}) ASSERT_TRUE(store().CreateAccount(a).ok());
  std::vector<Account> stale;
  ASSERT_TRUE(store().FindAccountsWithOlderKeys(2, &stale).ok());
  ASSERT_EQ(stale.size(), 2u);
  EXPECT_EQ(stale[0].id, "id1") << "oldest first";
  EXPECT_EQ(stale[1].id, "id2");
  EXPECT_EQ(stale[0].keyVersion, 1);

  ASSERT_TRUE(store().UpdateAccountKeys("id1", "ann", "ann@x.org", 2).ok());
  // "ann" has just become the key of id1, so id2 can't take it. This is what happens when two old
  // keys fold to the same new one.
  EXPECT_EQ(store().UpdateAccountKeys("id2", "ann", "b@x.org", 2).kind(), Kind::kNameTaken);
  EXPECT_EQ(store().UpdateAccountKeys("id2", "annie", "ann@x.org", 2).kind(), Kind::kEmailTaken);
  EXPECT_EQ(store().UpdateAccountKeys("id9", "x", "y", 2).kind(), Kind::kNotFound);
  Account a;
  ASSERT_TRUE(store().FindAccountByNameKey("ann", &a).ok());
  EXPECT_EQ(a.id, "id1");
  EXPECT_EQ(a.keyVersion, 2);
  ASSERT_TRUE(store().FindAccountById("id2", &a).ok());
  EXPECT_EQ(a.nameKey, "ANN") << "a refused update changes nothing";
  // stale still holds two accounts from the first call, so a size of 1 also shows that the list is
  // replaced and not appended to.
  ASSERT_TRUE(store().FindAccountsWithOlderKeys(2, &stale).ok());
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].id, "id2");
}

TEST_P(StoreTest, ExpiredResetTokensAreDeletedAndLiveOnesKept) {
  ASSERT_TRUE(store().CreateAccount(MakeAccount("id1", "ann", "ann@x.org")).ok());
  ASSERT_TRUE(store().AddResetToken("old1", "id1", 100).ok());
  ASSERT_TRUE(store().AddResetToken("old2", "id1", 150).ok());
  ASSERT_TRUE(store().AddResetToken("live", "id1", 201).ok());
  int64_t removed = -1;
  // At 150 the tokens with expiry 100 and 150 go and the one with 201 stays, the same edge as in
  // PeekResetToken.
  ASSERT_TRUE(store().DeleteExpiredResetTokens(150, &removed).ok());
  EXPECT_EQ(removed, 2);
  Account a;
  EXPECT_TRUE(store().PeekResetToken("live", 200, &a).ok());
  ASSERT_TRUE(store().DeleteExpiredResetTokens(150, &removed).ok());
  // removed held 2 before this call, so 0 shows that the count is written even when nothing was
  // deleted.
  EXPECT_EQ(removed, 0);
  ASSERT_TRUE(store().DeleteExpiredResetTokens(201, &removed).ok());
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(store().PeekResetToken("live", 0, &a).kind(), Kind::kNotFound);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreTest, ::testing::Values(StoreKind::kSqlite),
                         kerrow::testing::StoreParamName<::testing::TestParamInfo<StoreKind>>);
INSTANTIATE_TEST_SUITE_P(Postgres, StoreTest, ::testing::Values(StoreKind::kPostgres),
                         kerrow::testing::StoreParamName<::testing::TestParamInfo<StoreKind>>);

}  // namespace
}  // namespace kerrow::store
