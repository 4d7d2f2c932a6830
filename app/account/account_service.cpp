/*
 * Gives account requests one checked origin: the constructor tests the configured address once,
 * and an empty origin_ then stops posts, streams and saves before they reach the network. Posts
 * and streams go straight to the platform's HTTP, while saves pass to the saver, which repeats
 * them and shares the outbox.
 */
#include "account/account_service.h"

#include "account/request_bodies.h"
#include "account/service_origin.h"

namespace kerrow {

// The saver is given a reference to outbox_, so outbox_ must stay declared before saver_ in the
// class.
AccountService::AccountService(const std::string& baseAddress, platform::Http& http, platform::Logs& logs,
                               AccountLimits limits, platform::DurableFiles* outbox)
    : http_(http),
      logs_(logs),
      limits_(limits),
      outbox_(outbox, logs),
      // A 412 answer brings a whole record: a save's answers may be as large as a load's.
      saver_(http, logs, outbox_, platform::AnswerLimits{limits.largestRecordBytes, limits.answerSeconds}) {
  origin_ = CheckedServiceOrigin(baseAddress, refusal_);
  if (origin_.empty()) logs_.Error(refusal_);
  else saver_.SetUrl(origin_ + std::string(AccountPath(AccountOperation::SaveUserSettings)));
}

std::unique_ptr<platform::HttpExchange> AccountService::Post(std::string_view path, const std::string& body,
                                                             std::string& refusal) {
  if (origin_.empty()) {
    refusal = refusal_;
    return nullptr;
  }
  // The answer limit follows from the path: by default a load may bring 1024 * 1024 bytes, other
  // posts 64 * 1024.
  bool load = path == AccountPath(AccountOperation::LoadUser);
  platform::AnswerLimits limits{load ? limits_.largestRecordBytes : limits_.largestAnswerBytes, limits_.answerSeconds};
  return http_.Post(origin_ + std::string(path), body, "application/json", limits);
}

std::unique_ptr<platform::HttpStream> AccountService::OpenStream(std::string_view path, const std::string& body,
                                                                int stallSeconds) {
  if (origin_.empty()) return nullptr;
  return http_.PostStream(origin_ + std::string(path), body, "application/json", stallSeconds);
}

void AccountService::SaveUserSettings(const std::string& accountId, const KCItem& record) {
  if (origin_.empty()) {
    logs_.Error(refusal_);
    return;
  }
  saver_.Save(accountId, record);
}

}  // namespace kerrow
