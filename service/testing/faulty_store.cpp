/*
 * Stands in front of a real store and decides for each operation whether it gets through. The
 * overrides hand Call an operation name and a lambda; Call asks FaultOf first and runs the lambda
 * only when no fault is set. The faults live in faults_ by name and in all_ for everything, both
 * guarded by mutex_. FaultOf gives the lock back before the inner store is called, so a slow
 * operation does not block other threads or a test that changes the faults.
 */
#include "testing/faulty_store.h"

#include <utility>

namespace kerrow::testing {

using store::Status;

// A second call for the same name replaces the status. The name is not checked, so a misspelt one
// matches no operation and changes nothing.
void FaultyStore::Fail(std::string_view operation, Status status) {
  std::lock_guard lock(mutex_);
  faults_.insert_or_assign(std::string(operation), std::move(status));
}

// Faults set by name stay in place beside this one and win over it for their operation.
void FaultyStore::FailAll(Status status) {
  std::lock_guard lock(mutex_);
  all_ = std::move(status);
}

void FaultyStore::Heal() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  all_.reset();
}

// The named fault overrides the general one: after FailAll(A) and Fail("ping", B), Ping answers B
// and the other operations A. What counts is that an entry exists, so even an Ok status set as a
// fault keeps the call from the store.
std::optional<Status> FaultyStore::FaultOf(std::string_view operation) {
  std::lock_guard lock(mutex_);
  std::optional<Status> fault = all_;
  if (auto it = faults_.find(operation); it != faults_.end()) fault = it->second;
  if (fault) ++failed_;
  return fault;
}

Status FaultyStore::CreateAccount(const store::Account& a) {
  return Call("create_account", [&] { return inner_.CreateAccount(a); });
}
// The three lookups by key and FindAccountsWithOlderKeys share one name, so a single
// Fail("find_account", ...) stops all four. On a fault the output argument is left untouched.
Status FaultyStore::FindAccountById(std::string_view id, store::Account* a) {
  return Call("find_account", [&] { return inner_.FindAccountById(id, a); });
}
Status FaultyStore::FindAccountByNameKey(std::string_view k, store::Account* a) {
  return Call("find_account", [&] { return inner_.FindAccountByNameKey(k, a); });
}
Status FaultyStore::FindAccountByEmailKey(std::string_view k, store::Account* a) {
  return Call("find_account", [&] { return inner_.FindAccountByEmailKey(k, a); });
}
Status FaultyStore::FindAccountsWithOlderKeys(int version, std::vector<store::Account>* a) {
  return Call("find_account", [&] { return inner_.FindAccountsWithOlderKeys(version, a); });
}
Status FaultyStore::UpdateAccountKeys(std::string_view id, std::string_view n, std::string_view e,
                                      int version) {
  return Call("update_keys", [&] { return inner_.UpdateAccountKeys(id, n, e, version); });
}
Status FaultyStore::UpdatePasswordHash(std::string_view id, std::string_view h) {
  return Call("update_password", [&] { return inner_.UpdatePasswordHash(id, h); });
}
Status FaultyStore::DeleteAccount(std::string_view id) {
  return Call("delete_account", [&] { return inner_.DeleteAccount(id); });
}
Status FaultyStore::LoadRecord(std::string_view id, store::StoredRecord* record) {
  return Call("load_record", [&] { return inner_.LoadRecord(id, record); });
}
Status FaultyStore::SaveRecord(std::string_view id, std::string_view body,
                               store::SaveCondition condition, store::StoredRecord* result) {
  return Call("save_record", [&] { return inner_.SaveRecord(id, body, std::move(condition), result); });
}
Status FaultyStore::QueueSaveRecord(std::string id, std::string body, store::SaveCondition condition,
                                    SaveDone done) {
  // This check comes first, so under FailAll the save is refused here and `done` is not called.
  if (auto fault = FaultOf("queue_save")) return *fault;
  // A failing commit is told through `done`, as a real store tells it.
  if (auto fault = FaultOf("save_record")) {
    // The callback runs on the calling thread before this method returns, with an empty record. A
    // caller that holds a lock which `done` also takes would block itself.
    done(*fault, {});
    return Status::Ok();
  }
  return inner_.QueueSaveRecord(std::move(id), std::move(body), std::move(condition), std::move(done));
}
Status FaultyStore::AddEvent(std::string_view id, std::string_view kind, std::string_view detail,
                             int64_t at) {
  return Call("add_event", [&] { return inner_.AddEvent(id, kind, detail, at); });
}
Status FaultyStore::AddResetToken(std::string_view h, std::string_view id, int64_t expires) {
  return Call("add_reset_token", [&] { return inner_.AddResetToken(h, id, expires); });
}
Status FaultyStore::PeekResetToken(std::string_view h, int64_t now, store::Account* a) {
  return Call("peek_reset_token", [&] { return inner_.PeekResetToken(h, now, a); });
}
Status FaultyStore::UseResetToken(std::string_view h, int64_t now, std::string_view p,
                                  std::string* id) {
  return Call("use_reset_token", [&] { return inner_.UseResetToken(h, now, p, id); });
}
Status FaultyStore::DeleteExpiredResetTokens(int64_t now, int64_t* removed) {
  return Call("delete_expired_tokens", [&] { return inner_.DeleteExpiredResetTokens(now, removed); });
}
Status FaultyStore::Ping() {
  return Call("ping", [&] { return inner_.Ping(); });
}

}  // namespace kerrow::testing
