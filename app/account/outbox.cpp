#include "account/outbox.h"

#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

namespace kerrow {

namespace {

using nlohmann::json;

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

json RecordJson(const KCItem& record) { return json::parse(SerializeKCItem(record)); }

std::optional<KCItem> RecordOf(const json& value) {
  if (!value.is_object()) return std::nullopt;
  return ParseKCItem(value.dump());
}

std::string PendingName(const std::string& accountId) { return Outbox::FileStem(accountId) + ".json"; }
std::string LastName(const std::string& accountId) { return Outbox::FileStem(accountId) + ".last.json"; }

}  // namespace

std::string Outbox::FileStem(const std::string& accountId) {
  bool plain = !accountId.empty() && accountId.size() <= 64;
  for (unsigned char c : accountId) plain = plain && std::isalnum(c) && c < 0x80;
  if (plain) return accountId;
  static const char* kHex = "0123456789abcdef";
  std::string stem = "x-";
  for (unsigned char c : accountId.substr(0, 64)) {
    stem += kHex[c >> 4];
    stem += kHex[c & 15];
  }
  return stem;
}

void Outbox::MoveAside(const std::string& name, const std::string& why) {
  std::string error;
  std::string aside = name + "." + std::to_string(std::time(nullptr)) + ".corrupt";
  if (files_->Rename(name, aside, error)) {
    logs_.Error("outbox file " + name + " " + why + "; moved aside as " + aside);
  } else {
    logs_.Error("outbox file " + name + " " + why + " and could not be moved aside: " + error);
  }
}

std::optional<std::string> Outbox::ReadOrSetAside(const std::string& name) {
  if (!files_) return std::nullopt;
  std::string error;
  auto bytes = files_->Read(name, error);
  if (!bytes && !error.empty()) MoveAside(name, "cannot be read (" + error + ")");
  return bytes;
}

bool Outbox::Put(const OutboxEntry& entry) {
  if (!files_) return true;
  json file = {{"account", entry.accountId},
               {"record", RecordJson(entry.record)},
               {"base", entry.base ? RecordJson(*entry.base) : json(nullptr)},
               {"baseRevision", entry.baseRevision},
               {"savedAt", UtcNow()}};
  std::string error;
  if (files_->Write(PendingName(entry.accountId), file.dump(), error)) return true;
  logs_.Error("progress not kept on the device: " + error);
  return false;
}

void Outbox::Remove(const std::string& accountId) {
  std::string error;
  if (files_ && !files_->Remove(PendingName(accountId), error)) logs_.Error("outbox: " + error);
}

void Outbox::SetAside(const std::string& accountId) {
  if (files_) MoveAside(PendingName(accountId), "was refused by the service");
}

std::optional<OutboxEntry> Outbox::Pending(const std::string& accountId) {
  const std::string name = PendingName(accountId);
  auto bytes = ReadOrSetAside(name);
  if (!bytes) return std::nullopt;
  json file = json::parse(*bytes, nullptr, false);
  std::optional<KCItem> record = file.is_object() ? RecordOf(file.value("record", json())) : std::nullopt;
  if (!record || file.value("account", json()) != accountId || !file.value("baseRevision", json()).is_string()) {
    MoveAside(name, "is no outbox entry of this account");
    return std::nullopt;
  }
  return OutboxEntry{accountId, std::move(*record), RecordOf(file["base"]), file["baseRevision"]};
}

bool Outbox::KeepAcknowledged(const std::string& accountId, const AcknowledgedRecord& acknowledged) {
  if (!files_) return true;
  json file = {{"account", accountId},
               {"record", RecordJson(acknowledged.record)},
               {"revision", acknowledged.revision},
               {"savedAt", UtcNow()}};
  std::string error;
  if (files_->Write(LastName(accountId), file.dump(), error)) return true;
  logs_.Error("last acknowledged progress not kept on the device: " + error);
  return false;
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
