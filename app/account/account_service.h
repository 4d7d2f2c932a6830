#pragma once
// The account service as the whole run sees it: its checked origin, and the
// saver that repeats progress saves across scenes and keeps them in the
// outbox on the device. The per-scene client sends its requests through it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/cloud_saver.h"
#include "account/outbox.h"
#include "platform/durable_files.h"
#include "platform/http.h"
#include "platform/logs.h"
#include "record/kc_item.h"

namespace kerrow {

// How much of an answer the app takes before it gives the exchange up.
struct AccountLimits {
  std::int64_t largestAnswerBytes = 64 * 1024;  // every answer but a load
  std::int64_t largestRecordBytes = 1024 * 1024;  // a load's answer is the record
  int answerSeconds = 60;  // request to last byte
};

class AccountService {
 public:
  // `baseAddress` is the setting; a refused one is logged once here, and
  // then every request ends as if nothing had answered. `outbox` keeps the
  // records not yet acknowledged (null: none kept).
  AccountService(const std::string& baseAddress, platform::Http& http, platform::Logs& logs,
                 AccountLimits limits = {}, platform::DurableFiles* outbox = nullptr);

  // Starts a POST of `body` to `path`. Null, with `refusal` set, when the
  // address was refused.
  std::unique_ptr<platform::HttpExchange> Post(std::string_view path, const std::string& body,
                                               std::string& refusal);
  // Opens a streamed POST of `body` to `path`; null when the address was
  // refused or the platform has no streams.
  std::unique_ptr<platform::HttpStream> OpenStream(std::string_view path, const std::string& body, int stallSeconds);
  std::optional<long long> KnownRevision(const std::string& accountId) const { return saver_.KnownRevision(accountId); }
  // Sends the whole progress record of `accountId` until it is acknowledged.
  void SaveUserSettings(const std::string& accountId, const KCItem& record);
  // See CloudSaver: what a load brought, merged with what waits.
  KCItem RecordLoaded(const std::string& accountId, const KCItem& record, const std::string& revision) {
    return saver_.Loaded(accountId, record, revision);
  }
  std::optional<KCItem> NoRecordLoaded(const std::string& accountId, const KCItem& fresh, const std::string& revision) {
    return saver_.NoRecord(accountId, fresh, revision);
  }
  std::optional<KCItem> HeldRecord(const std::string& accountId) { return saver_.Held(accountId); }
  void OnMerged(CloudSaver::MergeListener listener) { saver_.OnMerged(std::move(listener)); }

  void Frame(double deltaSeconds) { saver_.Frame(deltaSeconds); }
  bool SavesIdle() const { return saver_.Idle(); }
  double UnsavedSeconds() const { return saver_.UnsavedSeconds(); }
  int SavesLanded() const { return saver_.Landed(); }

 private:
  platform::Http& http_;
  platform::Logs& logs_;
  std::string origin_;
  std::string refusal_;
  AccountLimits limits_;
  Outbox outbox_;
  CloudSaver saver_;
};

}  // namespace kerrow
