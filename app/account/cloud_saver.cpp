#include "account/cloud_saver.h"

#include <algorithm>

namespace kerrow {

CloudSaver::Record* CloudSaver::WaitingOf(const std::string& accountId) {
  for (Record& record : waiting_) {
    if (record.accountId == accountId) return &record;
  }
  return nullptr;
}

void CloudSaver::Save(const std::string& accountId, std::string url, std::string body) {
  if (Idle()) unsavedSeconds_ = 0;
  if (Record* waiting = WaitingOf(accountId)) {
    waiting->url = std::move(url);
    waiting->body = std::move(body);
  } else {
    waiting_.push_back(Record{accountId, std::move(url), std::move(body)});
  }
  Frame(0);  // goes out now unless a send is in flight or a pause runs
}

void CloudSaver::Finish() {
  int status = inFlight_->Status();
  std::string error = inFlight_->Error();
  platform::ExchangeFault fault = inFlight_->Fault();
  inFlight_.reset();
  Record sent = std::move(*inFlightRecord_);
  inFlightRecord_.reset();
  if (status >= 200 && status < 300 && fault != platform::ExchangeFault::kRedirected) {
    nextPause_ = kFirstPauseSeconds;
    unsavedSeconds_ = 0;
    return;
  }
  // A redirect is a misplaced service, not a refusal of this record: keep it.
  bool passing = status == 0 || status == 429 || status >= 500 ||
                 fault == platform::ExchangeFault::kRedirected;
  if (!passing) {
    logs_.Error("the account service refused a progress save with status " + std::to_string(status));
    nextPause_ = kFirstPauseSeconds;
    return;
  }
  logs_.Info("progress save failed (" + (error.empty() ? "status " + std::to_string(status) : error) +
             "), trying again in " + std::to_string(nextPause_) + " s");
  // A newer record of the same account supersedes the one that failed;
  // otherwise it is first in line again.
  if (!WaitingOf(sent.accountId)) waiting_.push_front(std::move(sent));
  pauseLeft_ = nextPause_;
  nextPause_ = std::min(nextPause_ * 2, kLongestPauseSeconds);
}

void CloudSaver::Frame(double deltaSeconds) {
  if (!Idle()) unsavedSeconds_ += deltaSeconds;
  if (inFlight_ && inFlight_->IsDone()) Finish();
  if (pauseLeft_ > 0) pauseLeft_ -= deltaSeconds;
  if (inFlight_ || waiting_.empty() || pauseLeft_ > 0) return;
  inFlightRecord_ = std::move(waiting_.front());
  waiting_.pop_front();
  inFlight_ = http_.Post(inFlightRecord_->url, inFlightRecord_->body, "application/json", limits_);
}

}  // namespace kerrow
