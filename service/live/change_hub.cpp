/*
 * Keeps a map from account to the watchers of its open streams, guarded by one mutex, and passes
 * revisions on to them. Saved tells the local watchers through Deliver and then calls the forward,
 * if one is set. The map holds weak pointers, so an entry does not keep its stream alive; it stays
 * until Remove is called with the ticket that Add gave.
 */
#include "live/change_hub.h"

#include <algorithm>

namespace kerrow::live {

uint64_t ChangeHub::Add(const std::string& accountId, std::weak_ptr<Watcher> watcher) {
  std::lock_guard lock(mutex_);
  uint64_t ticket = ++next_;
  byAccount_[accountId].push_back(Entry{ticket, std::move(watcher)});
  ++count_;
  return ticket;
}

void ChangeHub::Remove(const std::string& accountId, uint64_t ticket) {
  std::lock_guard lock(mutex_);
  auto it = byAccount_.find(accountId);
  if (it == byAccount_.end()) return;
  auto& entries = it->second;
  auto before = entries.size();
  std::erase_if(entries, [ticket](const Entry& e) { return e.ticket == ticket; });
  // Counts what was really erased: a ticket that is already gone takes nothing off count_.
  count_ -= before - entries.size();
  // Accounts lists the map's keys, so an account without entries must not stay behind.
  if (entries.empty()) byAccount_.erase(it);
}

void ChangeHub::Saved(const std::string& accountId, int64_t revision) {
  Deliver(accountId, revision);
  if (forward_) forward_(accountId, revision);
}

void ChangeHub::Deliver(std::string_view accountId, int64_t revision) {
  std::vector<std::shared_ptr<Watcher>> live;
  {
    std::lock_guard lock(mutex_);
    auto it = byAccount_.find(std::string(accountId));
    if (it == byAccount_.end()) return;
    for (const Entry& e : it->second)
      if (auto w = e.watcher.lock()) live.push_back(std::move(w));
  }
  // Outside the lock: a watcher going away removes itself.
  for (auto& w : live) w->Tell(revision);
}

std::size_t ChangeHub::Streams() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::vector<std::string> ChangeHub::Accounts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> accounts;
  accounts.reserve(byAccount_.size());
  for (const auto& [account, entries] : byAccount_) accounts.push_back(account);
  return accounts;
}

std::string RevisionEvent(int64_t revision) {
  return "event: revision\ndata: {\"revision\":" + std::to_string(revision) + "}\n\n";
}

std::string HeartbeatEvent() { return ": keep-alive\n\n"; }

}  // namespace kerrow::live
