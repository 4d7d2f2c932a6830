/*
 * Spreads record saves over per-writer queues and commits them in batches on background threads.
 * An ID's hash picks its lane, and one thread drains each lane, taking a batch under the shared
 * mutex but committing and calling back outside it, so savers can keep queueing during a commit.
 * Destruction lets the writers empty their lanes before joining them.
 */
#include "store/save_queue.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace kerrow::store {

SaveQueue::SaveQueue(SaveQueueOptions options, std::size_t maxBatch, Commit commit)
    : capacity_(options.capacity),
      maxBatch_(std::max<std::size_t>(1, maxBatch)),
      commit_(std::move(commit)),
      observer_(std::move(options.observer)) {
  const int writers = std::max(1, options.writers);
  // Every lane exists before the first thread starts, since lanes_ is read without the lock and
  // must not change afterwards.
  for (int i = 0; i < writers; ++i) lanes_.push_back(std::make_unique<Lane>());
  for (int i = 0; i < writers; ++i) writers_.emplace_back([this, i] { Write(i); });
}

SaveQueue::~SaveQueue() {
  {
    // Setting the flag under the mutex keeps a writer from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& lane : lanes_) lane->ready.notify_all();
  for (std::thread& t : writers_) t.join();
}

Status SaveQueue::Push(std::string id, std::string body, SaveCondition condition,
                       Store::SaveDone done) {
  // No row can hold a NUL: an ID with one names no account.
  if (HoldsNul({id})) {
    done(Status::NotFound(), {});
    return Status::Ok();
  }
  if (HoldsNul({body})) {
    done(NulRefused(), {});
    return Status::Ok();
  }
  // The lane is chosen before `id` is moved into the queue.
  Lane& lane = LaneOf(id);
  {
    std::lock_guard lock(mutex_);
    // Blocking saves count too and can exceed the limit: with capacity 2 and 3 waiting, this
    // refuses until 1 is left.
    if (waiting_ >= capacity_) return Status::Busy();
    lane.queue.push_back(Save{std::move(id), std::move(body), std::move(condition), Status::Ok(), {}, std::move(done)});
    ++waiting_;
  }
  lane.ready.notify_one();
  return Status::Ok();
}

Status SaveQueue::PushAndWait(std::string id, std::string body, SaveCondition condition,
                              StoredRecord* result) {
  if (HoldsNul({id})) return Status::NotFound();
  if (HoldsNul({body})) return NulRefused();
  std::promise<Status> outcome;
  std::future<Status> status = outcome.get_future();
  Lane& lane = LaneOf(id);
  {
    std::lock_guard lock(mutex_);
    lane.queue.push_back(Save{std::move(id), std::move(body), std::move(condition), Status::Ok(), {},
                              [&outcome, result](Status s, StoredRecord r) {
                                *result = std::move(r);
                                outcome.set_value(std::move(s));
                              }});
    ++waiting_;
  }
  lane.ready.notify_one();
  return status.get();
}

void SaveQueue::Write(int writer) {
  std::vector<Save> batch;
  Lane& lane = *lanes_[writer];
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      lane.ready.wait(lock, [&] { return stopping_ || !lane.queue.empty(); });
      // Reached with an empty lane only when stopping; otherwise the remaining saves go first, so
      // 7 saves with maxBatch_ 3 leave as 3, 3 and 1.
      if (lane.queue.empty()) return;
      std::size_t n = std::min(maxBatch_, lane.queue.size());
      for (std::size_t i = 0; i < n; ++i) {
        batch.push_back(std::move(lane.queue.front()));
        lane.queue.pop_front();
      }
      waiting_ -= n;
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t rows = commit_(writer, batch);
    if (observer_)
      observer_(batch.size(), rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (Save& save : batch) {
      try {
        save.done(std::move(save.status), std::move(save.result));
      } catch (...) {
        // A saver's fault must not stop the writer of all the others.
      }
    }
    batch.clear();
  }
}

}  // namespace kerrow::store
