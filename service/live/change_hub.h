#pragma once
// Fans the revisions of saved records out to the change streams held by
// this process. A save anywhere (this process or, through the store's
// notifications, another one) ends in Deliver.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kerrow::live {

// One open stream. Told a revision from any thread; it must only hand it on
// to its own thread and keep the newest, never a queue: a stream that
// cannot keep up costs no more memory than one that can.
class Watcher {
 public:
  virtual ~Watcher() = default;
  virtual void Tell(int64_t revision) = 0;
};

class ChangeHub {
 public:
  // What a save is handed to besides the streams of this process (the
  // other processes' hubs); may be empty.
  using Forward = std::function<void(const std::string& accountId, int64_t revision)>;

  ChangeHub() = default;
  ChangeHub(const ChangeHub&) = delete;
  ChangeHub& operator=(const ChangeHub&) = delete;

  void SetForward(Forward forward) { forward_ = std::move(forward); }

  // Registers `watcher` for `accountId`; the ticket removes it again.
  uint64_t Add(const std::string& accountId, std::weak_ptr<Watcher> watcher);
  void Remove(const std::string& accountId, uint64_t ticket);

  // A save of `accountId` at `revision` has been committed: local streams
  // hear it now, other processes through the forward.
  void Saved(const std::string& accountId, int64_t revision);
  // A revision committed elsewhere: local streams only.
  void Deliver(std::string_view accountId, int64_t revision);

  std::size_t Streams() const;
  // The accounts that have a stream here now.
  std::vector<std::string> Accounts() const;

 private:
  struct Entry {
    uint64_t ticket;
    std::weak_ptr<Watcher> watcher;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Entry>> byAccount_;
  uint64_t next_ = 0;
  std::size_t count_ = 0;
  Forward forward_;
};

// The text of one stream event telling `revision`, and of a heartbeat.
std::string RevisionEvent(int64_t revision);
std::string HeartbeatEvent();

}  // namespace kerrow::live
