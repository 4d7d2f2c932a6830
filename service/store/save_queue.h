#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/status.h"
#include "store/store.h"

namespace kerrow::store {

// How a store queues record saves: at most `capacity` waiting (more are
// refused as Busy), `writers` threads committing (where the store can use
// more than one), and who is told each batch's size and how long its commit took.
struct SaveQueueOptions {
  std::size_t capacity = 2048;
  int writers = 1;
  std::function<void(std::size_t saves, std::size_t rows, double commitSeconds)> observer;
};

// Record saves waiting for their commit, and the writer threads that commit
// them in batches. Each account belongs to one writer, so the saves of one
// account are committed in the order they were queued and two writers of
// one process never wait for each other's rows. Each saver is told alone,
// once the commit holding its save has ended. Safe to use from any thread.
class SaveQueue {
 public:
  // One queued save; the committer sets `status` and `result` as
  // Store::SaveRecord would.
  struct Save {
    std::string id;
    std::string body;
    SaveCondition condition;
    Status status;
    StoredRecord result;
    Store::SaveDone done;
  };
  // Commits `batch` (in the order it was queued) in as few transactions as
  // the store can, and returns the rows it wrote. Runs on the thread of
  // writer `writer` (0 .. writers - 1), one batch at a time per writer.
  using Commit = std::function<std::size_t(int writer, std::vector<Save>& batch)>;

  // Starts the writer threads; a batch takes at most `maxBatch` saves.
  // `commit` must stay callable until the queue is destroyed.
  SaveQueue(SaveQueueOptions options, std::size_t maxBatch, Commit commit);
  // Commits every save still queued, tells their savers, then stops.
  ~SaveQueue();
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  // Queues a save: Ok, and `done` runs once on a writer thread after the
  // commit; or Busy when `capacity` saves already wait (`done` never runs).
  // A text with a NUL byte is never queued: `done` is told at once.
  Status Push(std::string id, std::string body, SaveCondition condition,
              Store::SaveDone done);
  // Queues a save whatever waits already, and returns its outcome after
  // the commit. For callers that may block.
  Status PushAndWait(std::string id, std::string body, SaveCondition condition,
                     StoredRecord* result);

 private:
  // The saves of one writer.
  struct Lane {
    std::deque<Save> queue;
    std::condition_variable ready;
  };
  Lane& LaneOf(const std::string& id) { return *lanes_[std::hash<std::string>{}(id) % lanes_.size()]; }
  void Write(int writer);

  const std::size_t capacity_;
  const std::size_t maxBatch_;
  const Commit commit_;
  const std::function<void(std::size_t, std::size_t, double)> observer_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::size_t waiting_ = 0;  // over all lanes
  bool stopping_ = false;
  std::vector<std::thread> writers_;
};

}  // namespace kerrow::store
