#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace kerrow::testing {

// Forwards to a real store, except for the operations told to fail, which
// answer the given status instead without reaching it. Operations are
// named as TimedStore names them ("load_record", "find_account", ...);
// "queue_save" is the queueing of a save (a Busy there is the full queue),
// "save_record" its commit. Safe from many threads.
class FaultyStore : public store::Store {
 public:
  // `inner` must outlive this object.
  explicit FaultyStore(store::Store& inner) : inner_(inner) {}

  // From now on `operation` answers `status`.
  void Fail(std::string_view operation, store::Status status);
  // Every operation answers `status`.
  void FailAll(store::Status status);
  // Every operation reaches the store again.
  void Heal();
  // Calls answered by a fault so far.
  int failed() const { return failed_.load(); }

  store::Status CreateAccount(const store::Account& a) override;
  store::Status FindAccountById(std::string_view id, store::Account* a) override;
  store::Status FindAccountByNameKey(std::string_view k, store::Account* a) override;
  store::Status FindAccountByEmailKey(std::string_view k, store::Account* a) override;
  store::Status FindAccountsWithOlderKeys(int version, std::vector<store::Account>* a) override;
  store::Status UpdateAccountKeys(std::string_view id, std::string_view n, std::string_view e,
                                  int version) override;
  store::Status UpdatePasswordHash(std::string_view id, std::string_view h) override;
  store::Status DeleteAccount(std::string_view id) override;
  using Store::LoadRecord;
  using Store::SaveRecord;
  store::Status LoadRecord(std::string_view id, store::StoredRecord* record) override;
  store::Status SaveRecord(std::string_view id, std::string_view body, store::SaveCondition condition,
                           store::StoredRecord* result) override;
  store::Status QueueSaveRecord(std::string id, std::string body, store::SaveCondition condition,
                                SaveDone done) override;
  store::Status AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                         int64_t at) override;
  store::Status AddResetToken(std::string_view h, std::string_view id, int64_t expires) override;
  store::Status PeekResetToken(std::string_view h, int64_t now, store::Account* a) override;
  store::Status UseResetToken(std::string_view h, int64_t now, std::string_view p,
                              std::string* id) override;
  store::Status DeleteExpiredResetTokens(int64_t now, int64_t* removed) override;
  store::Status Ping() override;

 private:
  // The fault of `operation`, if it has one.
  std::optional<store::Status> FaultOf(std::string_view operation);
  template <class F>
  store::Status Call(std::string_view operation, F&& call) {
    if (auto fault = FaultOf(operation)) return *fault;
    return call();
  }

  store::Store& inner_;
  mutable std::mutex mutex_;
  std::map<std::string, store::Status, std::less<>> faults_;
  std::optional<store::Status> all_;
  std::atomic<int> failed_{0};
};

}  // namespace kerrow::testing
