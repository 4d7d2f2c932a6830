#pragma once
// Durable files in memory, for tests of the logic. Operations queue as on
// the disk and end only when the test says so (`held`) or at once; a name
// in `failing` fails its writes, keeping the old content.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/durable_files.h"

namespace kerrow::platform {

class MemoryDurableFiles : public DurableFiles {
 public:
  std::string Folder() override { return "/data/outbox"; }
  Ticket Write(const std::string& name, std::string bytes) override {
    return Queue(Op{Op::kWrite, name, std::move(bytes)});
  }
  Ticket Remove(const std::string& name) override { return Queue(Op{Op::kRemove, name, {}}); }
  Ticket Rename(const std::string& name, const std::string& newName) override {
    return Queue(Op{Op::kRename, name, newName});
  }
  Ticket Finished() override { return finished_; }
  std::vector<std::string> TakeErrors() override { return std::exchange(errors_, {}); }
  std::optional<std::string> Read(const std::string& name, std::string& error) override {
    Drain();
    error.clear();
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> Names() override {
    Drain();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
  }

  // Ends every queued operation.
  void Drain() {
    for (Op& op : queue_) Do(op);
    queue_.clear();
    finished_ = next_;
  }

  bool held = false;  // operations wait for Drain
  std::set<std::string> failing;
  std::map<std::string, std::string> files;

 private:
  struct Op {
    enum Kind { kWrite, kRemove, kRename } kind;
    std::string name;
    std::string value;  // the bytes, or the new name
  };
  Ticket Queue(Op op) {
    queue_.push_back(std::move(op));
    ++next_;
    if (!held) Drain();
    return next_;
  }
  void Do(Op& op) {
    if (failing.contains(op.name)) {
      errors_.push_back("cannot write " + op.name);
      return;
    }
    if (op.kind == Op::kWrite) files[op.name] = std::move(op.value);
    if (op.kind == Op::kRemove) files.erase(op.name);
    if (op.kind == Op::kRename) {
      auto it = files.find(op.name);
      if (it == files.end()) return;
      files[op.value] = std::move(it->second);
      files.erase(op.name);
    }
  }

  std::vector<Op> queue_;
  std::vector<std::string> errors_;
  Ticket next_ = 0;
  Ticket finished_ = 0;
};

}  // namespace kerrow::platform
