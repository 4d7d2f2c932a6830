/*
 * Stores the progress of an account as JSON files and checks, when reading them back, that the
 * content belongs to the account asked for. Put and KeepAcknowledged assemble the text and queue a
 * write; Put also remembers its ticket, which Kept compares with the writes finished so far.
 * Pending and Acknowledged read through ReadOrSetAside and rename what they cannot use, so the
 * same bad file is not met again under its name. Without a file store nothing is written or read,
 * and Kept answers true.
 */
#include "account/outbox.h"

#include <cctype>
#include <ctime>
#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

namespace kerrow {

namespace {

using nlohmann::json;

// The Z in the format is literal text and holds because gmtime_r yields UTC. The result has 20
// characters, so it fits the buffer with its terminator.
std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A file of members in the order given; records go in as their wire text,
// which is JSON already.
std::string FileText(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (text.size() > 1) text += ",";
    // Only the name is escaped here, so callers must dump plain strings themselves before passing
    // them as values.
    text += json(name).dump() + ":" + value;
  }
  return text + "}";
}

// Null is no object and gives no record, which is how a base written as "null" comes back as none.
std::optional<KCItem> RecordOf(const json& value) {
  if (!value.is_object()) return std::nullopt;
  return ParseKCItem(value.dump());
}

std::string PendingName(const std::string& accountId) { return Outbox::FileStem(accountId) + ".json"; }
std::string LastName(const std::string& accountId) { return Outbox::FileStem(accountId) + ".last.json"; }

}  // namespace

std::string Outbox::FileStem(const std::string& accountId) {
  bool plain = !accountId.empty() && accountId.size() <= 64;
  // isalnum depends on the locale, so the second test keeps bytes from 0x80 up out of file names.
  for (unsigned char c : accountId) plain = plain && std::isalnum(c) && c < 0x80;
  if (plain) return accountId;
  static const char* kHex = "0123456789abcdef";
  // A plain ID holds no hyphen, so an encoded stem cannot equal one. "a.b" becomes "x-612e62", and
  // an empty ID becomes "x-".
  std::string stem = "x-";
  for (unsigned char c : accountId.substr(0, 64)) {
    stem += kHex[c >> 4];
    stem += kHex[c & 15];
  }
  return stem;
}

// Needs files_ to be set; the callers have checked it.
void Outbox::MoveAside(const std::string& name, const std::string& why) {
  std::string aside = name + "." + std::to_string(std::time(nullptr)) + ".corrupt";
  files_->Rename(name, aside);
  logs_.Error("outbox file " + name + " " + why + "; moved aside as " + aside);
}

std::optional<std::string> Outbox::ReadOrSetAside(const std::string& name) {
  if (!files_) return std::nullopt;
  std::string error;
  auto bytes = files_->Read(name, error);
  // No bytes and no error text simply means no entry; a file is renamed only when the read reports
  // an error.
  if (!bytes && !error.empty()) MoveAside(name, "cannot be read (" + error + ")");
  return bytes;
}

void Outbox::Put(const OutboxEntry& entry) {
  if (!files_) return;
  std::string file = FileText({{"account", json(entry.accountId).dump()},
                               {"record", SerializeKCItem(entry.record)},
                               {"base", entry.base ? SerializeKCItem(*entry.base) : "null"},
                               {"baseRevision", json(entry.baseRevision).dump()},
                               {"savedAt", json(UtcNow()).dump()}});
  // A later Put replaces the ticket, so Kept waits for the newest write of the account.
  putTickets_[entry.accountId] = files_->Write(PendingName(entry.accountId), std::move(file));
}

bool Outbox::Kept(const std::string& accountId) {
  auto it = putTickets_.find(accountId);
  // An account without a Put in this object's lifetime has nothing to wait for and counts as kept.
  return !files_ || it == putTickets_.end() || files_->Finished() >= it->second;
}

void Outbox::Poll() {
  if (!files_) return;
  for (const std::string& error : files_->TakeErrors()) logs_.Error("progress not kept on the device: " + error);
}

// The last acknowledged record has its own file and stays.
void Outbox::Remove(const std::string& accountId) {
  if (files_) files_->Remove(PendingName(accountId));
}

void Outbox::SetAside(const std::string& accountId) {
  if (files_) MoveAside(PendingName(accountId), "was refused by the service");
}

std::optional<OutboxEntry> Outbox::Pending(const std::string& accountId) {
  const std::string name = PendingName(accountId);
  auto bytes = ReadOrSetAside(name);
  if (!bytes) return std::nullopt;
  // With exceptions off, broken text gives a discarded value that is no object, so record stays
  // empty and the test below stops before calling value(), which throws on anything but an object.
  json file = json::parse(*bytes, nullptr, false);
  std::optional<KCItem> record = file.is_object() ? RecordOf(file.value("record", json())) : std::nullopt;
  if (!record || file.value("account", json()) != accountId || !file.value("baseRevision", json()).is_string()) {
    MoveAside(name, "is no outbox entry of this account");
    return std::nullopt;
  }
  // A missing "base" is inserted as null by operator[] and so reads as no base.
  return OutboxEntry{accountId, std::move(*record), RecordOf(file["base"]), file["baseRevision"]};
}

void Outbox::KeepAcknowledged(const std::string& accountId, const AcknowledgedRecord& acknowledged) {
  if (!files_) return;
  // The ticket is not remembered: Kept follows the writes of Put alone.
  files_->Write(LastName(accountId), FileText({{"account", json(accountId).dump()},
                                               {"record", SerializeKCItem(acknowledged.record)},
                                               {"revision", json(acknowledged.revision).dump()},
                                               {"savedAt", json(UtcNow()).dump()}}));
}

std::optional<AcknowledgedRecord> Outbox::Acknowledged(const std::string& accountId) {
  const std::string name = LastName(accountId);
  auto bytes = ReadOrSetAside(name);
  if (!bytes) return std::nullopt;
  json file = json::parse(*bytes, nullptr, false);
  std::optional<KCItem> record = file.is_object() ? RecordOf(file.value("record", json())) : std::nullopt;
  if (!record || file.value("account", json()) != accountId || !file.value("revision", json()).is_string()) {
    MoveAside(name, "is no acknowledged record of this account");
    return std::nullopt;
  }
  return AcknowledgedRecord{std::move(*record), file["revision"]};
}

}  // namespace kerrow
