#include "account/account_service.h"

#include "account/request_bodies.h"
#include "account/service_origin.h"

namespace kerrow {

AccountService::AccountService(const std::string& baseAddress, platform::Http& http, platform::Logs& logs,
                               AccountLimits limits)
    : http_(http),
      logs_(logs),
      limits_(limits),
      saver_(http, logs, platform::AnswerLimits{limits.largestAnswerBytes, limits.answerSeconds}) {
  origin_ = CheckedServiceOrigin(baseAddress, refusal_);
  if (origin_.empty()) logs_.Error(refusal_);
}

std::unique_ptr<platform::HttpExchange> AccountService::Post(std::string_view path, const std::string& body,
                                                             std::string& refusal) {
  if (origin_.empty()) {
    refusal = refusal_;
    return nullptr;
  }
  bool load = path == AccountPath(AccountOperation::LoadUser);
  platform::AnswerLimits limits{load ? limits_.largestRecordBytes : limits_.largestAnswerBytes, limits_.answerSeconds};
  return http_.Post(origin_ + std::string(path), body, "application/json", limits);
}

void AccountService::SaveUserSettings(const std::string& accountId, const std::string& record) {
  if (origin_.empty()) {
    logs_.Error(refusal_);
    return;
  }
  saver_.Save(accountId, origin_ + std::string(AccountPath(AccountOperation::SaveUserSettings)),
              SaveUserSettingsBody(record));
}

}  // namespace kerrow
