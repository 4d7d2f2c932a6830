/*
 * Save fills the pending slot and calls Frame, the one place that starts a send. When an exchange
 * is done, Finish drops its record or puts it back for another try after a growing pause.
 */
#include "progress/cloud_saver.h"

#include <algorithm>

namespace kerrow {

void CloudSaver::Save(std::string url, std::string body) {
  pending_ = Record{std::move(url), std::move(body)};
  Frame(0);  // goes out now unless a send is in flight or a pause runs
}

void CloudSaver::Finish() {
  int status = inFlight_->Status();
  std::string error = inFlight_->Error();
  // Status and error are copied first, because this destroys the exchange.
  inFlight_.reset();
  Record sent = std::move(*inFlightRecord_);
  inFlightRecord_.reset();
  if (status >= 200 && status < 300) {
    nextPause_ = kFirstPauseSeconds;
    return;
  }
  bool passing = status == 0 || status == 429 || status >= 500;
  if (!passing) {
    logs_.Error("the account service refused a progress save with status " + std::to_string(status));
    nextPause_ = kFirstPauseSeconds;
    return;
  }
  logs_.Info("progress save failed (" + (error.empty() ? "status " + std::to_string(status) : error) +
             "), trying again in " + std::to_string(nextPause_) + " s");
  // A newer record waiting to go supersedes the one that failed.
  if (!pending_) pending_ = std::move(sent);
  pauseLeft_ = nextPause_;
  // The pauses run 0.5, 1, 2, 4, 8 and then 15 instead of 16. An accepted or refused save sets the
  // next one back to 0.5.
  nextPause_ = std::min(nextPause_ * 2, kLongestPauseSeconds);
}

void CloudSaver::Frame(double deltaSeconds) {
  if (inFlight_ && inFlight_->IsDone()) Finish();
  if (pauseLeft_ > 0) pauseLeft_ -= deltaSeconds;
  if (inFlight_ || !pending_ || pauseLeft_ > 0) return;
  inFlightRecord_ = std::move(pending_);
  pending_.reset();
  inFlight_ = http_.Post(inFlightRecord_->url, inFlightRecord_->body, "application/json");
}

}  // namespace kerrow
