/*
 * Wraps a Store with timing. Blocking calls go as lambdas through one helper, which reads the
 * steady clock, runs the inner call, tells the observer and returns the status unchanged. A queued
 * save ends later than the call that queues it, so there the completion callback is wrapped
 * instead. Both kinds of save are reported under the same operation name. The observer runs on the
 * thread that made the call or ran the callback, with no lock held here, so it must cope with
 * concurrent calls if the store is shared.
 */
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "store/store.h"

namespace kerrow::store {

// Forwards every call to another store and reports how long it took and
// whether it failed (NotFound and the like are answers, not failures).
class TimedStore : public Store {
 public:
  using Observer = std::function<void(std::string_view operation, double seconds, bool ok)>;
  // `inner` must outlive this object.
  TimedStore(Store& inner, Observer observer) : inner_(inner), observer_(std::move(observer)) {}

  Status CreateAccount(const Account& a) override {
    return Time("create_account", [&] { return inner_.CreateAccount(a); });
  }
  // The three lookups and the listing of older keys share one operation name, so the observer
  // can't tell them apart.
  Status FindAccountById(std::string_view id, Account* a) override {
    return Time("find_account", [&] { return inner_.FindAccountById(id, a); });
  }
  Status FindAccountByNameKey(std::string_view k, Account* a) override {
    return Time("find_account", [&] { return inner_.FindAccountByNameKey(k, a); });
  }
  Status FindAccountByEmailKey(std::string_view k, Account* a) override {
    return Time("find_account", [&] { return inner_.FindAccountByEmailKey(k, a); });
  }
  Status FindAccountsWithOlderKeys(int version, std::vector<Account>* a) override {
    return Time("find_account", [&] { return inner_.FindAccountsWithOlderKeys(version, a); });
  }
  Status UpdateAccountKeys(std::string_view id, std::string_view n, std::string_view e,
                           int version) override {
    return Time("update_keys", [&] { return inner_.UpdateAccountKeys(id, n, e, version); });
  }
  Status UpdatePasswordHash(std::string_view id, std::string_view h) override {
    return Time("update_password", [&] { return inner_.UpdatePasswordHash(id, h); });
  }
  Status DeleteAccount(std::string_view id) override {
    return Time("delete_account", [&] { return inner_.DeleteAccount(id); });
  }
  using Store::LoadRecord;
  using Store::SaveRecord;
  Status LoadRecord(std::string_view id, StoredRecord* record) override {
    return Time("load_record", [&] { return inner_.LoadRecord(id, record); });
  }
  Status SaveRecord(std::string_view id, std::string_view body, SaveCondition condition,
                    StoredRecord* result) override {
    return Time("save_record", [&] { return inner_.SaveRecord(id, body, std::move(condition), result); });
  }
  // Timed from the queueing to the end of the commit that holds it.
  Status QueueSaveRecord(std::string id, std::string body, SaveCondition condition,
                         SaveDone done) override {
    // Captured by value, since the callback may run after this method has returned. It also uses
    // `this`, so the object must live until the last queued save is done.
    auto start = std::chrono::steady_clock::now();
    // The returned status is about the queueing alone and isn't reported. The observer hears of
    // the save when the callback runs, just before the saver does.
    return inner_.QueueSaveRecord(
        std::move(id), std::move(body), std::move(condition),
        [this, start, done = std::move(done)](Status s, StoredRecord result) {
          observer_("save_record",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    s.kind() != Status::Kind::kError);
          done(std::move(s), std::move(result));
        });
  }
  Status AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                  int64_t at) override {
    return Time("add_event", [&] { return inner_.AddEvent(id, kind, detail, at); });
  }
  Status AddResetToken(std::string_view h, std::string_view id, int64_t expires) override {
    return Time("add_reset_token", [&] { return inner_.AddResetToken(h, id, expires); });
  }
  Status PeekResetToken(std::string_view h, int64_t now, Account* a) override {
    return Time("peek_reset_token", [&] { return inner_.PeekResetToken(h, now, a); });
  }
  Status UseResetToken(std::string_view h, int64_t now, std::string_view p,
                       std::string* id) override {
    return Time("use_reset_token", [&] { return inner_.UseResetToken(h, now, p, id); });
  }
  Status DeleteExpiredResetTokens(int64_t now, int64_t* removed) override {
    return Time("delete_expired_tokens", [&] { return inner_.DeleteExpiredResetTokens(now, removed); });
  }
  Status Ping() override {
    return Time("ping", [&] { return inner_.Ping(); });
  }

 private:
  // The callable runs before this returns, so the lambdas above can capture their arguments by
  // reference.
  template <class F>
  Status Time(std::string_view operation, F&& call) {
    auto start = std::chrono::steady_clock::now();
    Status s = call();
    // The duration is in fractional seconds: a call of 250 ms is reported as 0.25. A kConflict or
    // kNameTaken goes out with ok true.
    observer_(operation,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              s.kind() != Status::Kind::kError);
    return s;
  }
  Store& inner_;
  Observer observer_;
};

}  // namespace kerrow::store
