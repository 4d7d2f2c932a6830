#pragma once

#include <string>
#include <utility>

namespace kerrow::store {

// Outcome of a store operation. Stores never throw; every failure comes back
// as one of these kinds with a message meant for the log, not for clients.
class Status {
 public:
  enum class Kind { kOk, kNotFound, kNoRecord, kNameTaken, kEmailTaken, kConflict, kBusy, kError };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound() { return Status(Kind::kNotFound, "not found"); }
  static Status NoRecord() { return Status(Kind::kNoRecord, "no record"); }
  static Status NameTaken() { return Status(Kind::kNameTaken, "name taken"); }
  static Status EmailTaken() { return Status(Kind::kEmailTaken, "email taken"); }
  static Status Conflict() { return Status(Kind::kConflict, "revision conflict"); }
  // Not done because too much work is waiting; worth trying again soon.
  static Status Busy() { return Status(Kind::kBusy, "busy"); }
  static Status Error(std::string message) { return Status(Kind::kError, std::move(message)); }

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_ = Kind::kOk;
  std::string message_;
};

}  // namespace kerrow::store
