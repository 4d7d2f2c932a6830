#pragma once
// The progress the service has not acknowledged yet, kept on the device so
// that a kill, a crash or a flat battery loses nothing. One file per
// account in the outbox folder:
//   <account>.json       the newest record not yet acknowledged, the
//                        revision and record it was made over, the time;
//                        removed once the service takes it.
//   <account>.last.json  the last record the service acknowledged or sent,
//                        with its revision: what offline play starts from.
// Account IDs of letters and digits name their files as they are; any
// other ID is hex-encoded, so no ID reaches outside the folder. A file that
// cannot be read as an entry is renamed aside (".corrupt") with a log line
// and counts as none. The writes go to the disk off the frame loop; a
// record counts as kept once Kept says so.

#include <map>
#include <optional>
#include <string>

#include "platform/durable_files.h"
#include "platform/logs.h"
#include "record/kc_item.h"

namespace kerrow {

struct OutboxEntry {
  std::string accountId;
  KCItem record;               // the newest record of this device
  std::optional<KCItem> base;  // the service's record it was made over
  std::string baseRevision;    // that record's ETag; "" when unknown
};

struct AcknowledgedRecord {
  KCItem record;
  std::string revision;
};

class Outbox {
 public:
  // Without `files` nothing is kept (the logic's own tests).
  Outbox(platform::DurableFiles* files, platform::Logs& logs) : files_(files), logs_(logs) {}

  // Queues the entry; Kept(accountId) tells when it is on the disk.
  void Put(const OutboxEntry& entry);
  // The newest entry of the account put so far is on the disk (or its
  // write failed, which is logged): the record may go out.
  bool Kept(const std::string& accountId);
  // Logs the failures of the writes that have ended.
  void Poll();
  void Remove(const std::string& accountId);
  // Keeps a refused entry for a person to look at, out of the way of sends.
  void SetAside(const std::string& accountId);
  std::optional<OutboxEntry> Pending(const std::string& accountId);

  void KeepAcknowledged(const std::string& accountId, const AcknowledgedRecord& acknowledged);
  std::optional<AcknowledgedRecord> Acknowledged(const std::string& accountId);

  // The file name part of an account.
  static std::string FileStem(const std::string& accountId);

 private:
  std::optional<std::string> ReadOrSetAside(const std::string& name);
  void MoveAside(const std::string& name, const std::string& why);

  platform::DurableFiles* files_;
  platform::Logs& logs_;
  std::map<std::string, platform::DurableFiles::Ticket> putTickets_;  // by account
};

}  // namespace kerrow
