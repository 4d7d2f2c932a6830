/*
 * Turns the service's event stream into loads of the account record. Frame drives it: it first
 * hands on a finished load, then feeds new stream bytes to the event reader, whose revisions raise
 * newestHeard_ and may start a load through LoadIfBehind. When a stream ends or cannot be opened,
 * Lost sets the pause that Frame counts down before the next Open. One stream and one load are
 * held at a time.
 */
#include "account/change_watcher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/request_bodies.h"

namespace kerrow {

namespace {

// The value of a field line ("event: revision"), one leading space dropped.
std::string FieldValue(const std::string& line, std::size_t nameLength) {
  // nameLength leaves out the colon: "event: revision" with 5 gives " revision", then "revision".
  std::string value = line.substr(nameLength + 1);
  if (value.starts_with(' ')) value.erase(0, 1);
  return value;
}

}  // namespace

std::vector<long long> RevisionEvents::Feed(const std::string& bytes) {
  std::vector<long long> revisions;
  for (char c : bytes) {
    // Dropping \r here lets "\r\n\r\n" end an event too, even when a feed splits the pair.
    if (c == '\r') continue;
    pending_ += c;
    if (!pending_.ends_with("\n\n")) {
      // An event of this stream is a few dozen bytes; anything longer is no event of ours.
      if (pending_.size() > 4096) pending_.clear();
      continue;
    }
    std::string event, data;
    std::size_t start = 0;
    while (start < pending_.size()) {
      std::size_t end = pending_.find('\n', start);
      std::string line = pending_.substr(start, end - start);
      start = end + 1;
      if (line.starts_with("event:")) event = FieldValue(line, 5);
      else if (line.starts_with("data:")) data += FieldValue(line, 4);
    }
    pending_.clear();
    // A keep-alive comment sets no event name, so it ends here.
    if (event != "revision") continue;
    // With exceptions off, bad JSON gives a discarded value, which is_object() turns down.
    auto parsed = nlohmann::json::parse(data, nullptr, false);
    if (parsed.is_object() && parsed.contains("revision") && parsed["revision"].is_number_integer()) {
      long long revision = parsed["revision"].get<long long>();
      if (revision >= 0) revisions.push_back(revision);
    }
  }
  return revisions;
}

ChangeWatcher::ChangeWatcher(AccountService& service, platform::Device& device, platform::Logs& logs,
                             std::string accountId, Loaded loaded)
    : service_(service),
      device_(device),
      logs_(logs),
      accountId_(std::move(accountId)),
      loaded_(std::move(loaded)) {}

void ChangeWatcher::Frame(double deltaSeconds) {
  if (accountId_.empty() || gaveUp_) return;
  bool reachable = device_.IsNetworkReachable();
  if (reachable && !reachable_) {
    // The network is back: no reason to wait out the pause.
    pauseLeft_ = 0;
    nextPause_ = kFirstPauseSeconds;
  }
  reachable_ = reachable;

  if (load_ && load_->IsDone()) {
    ServiceAnswer answer{load_->Body(), load_->Error(), load_->Status(), load_->Fault(), load_->Header("ETag")};
    // Cleared before LoadIfBehind, which starts nothing while load_ is set. A revision heard
    // during this load can then start the next one.
    load_.reset();
    if (loaded_) loaded_(answer);
    LoadIfBehind();
  }

  if (stream_) {
    for (long long revision : events_.Feed(stream_->Take())) Heard(revision);
    if (!status_) status_ = stream_->Status();
    if (stream_->IsDone()) {
      status_ = stream_->Status();
      Lost(stream_->Error());
    }
    return;
  }
  if (!reachable) return;
  pauseLeft_ -= deltaSeconds;
  if (pauseLeft_ <= 0) Open();
}

void ChangeWatcher::Open() {
  stream_ = service_.OpenStream(kWatchUserPath, LoadUserBody(accountId_), kStallSeconds);
  status_ = 0;
  heardOnce_ = false;
  // Half an event left from the old stream must not run into the first bytes of the new one.
  events_ = RevisionEvents{};
  if (!stream_) Lost("no stream could be opened");
}

void ChangeWatcher::Lost(const std::string& why) {
  bool heard = heardOnce_;
  int status = status_;
  stream_.reset();
  status_ = 0;
  if (status == 404 || status == 400) {
    // Another answer will not come for this account.
    logs_.Error("live updates: the service refuses the stream (" + std::to_string(status) + ")");
    gaveUp_ = true;
    return;
  }
  // A stream that worked starts the pauses anew.
  if (heard) nextPause_ = kFirstPauseSeconds;
  pauseLeft_ = nextPause_;
  // Failures in a row wait 1, 2, 4, 8, 16, then 30 s.
  nextPause_ = std::min(nextPause_ * 2, kLongestPauseSeconds);
  logs_.Info("live updates: stream lost (" + why + "), again in " + std::to_string(static_cast<int>(pauseLeft_)) + " s");
}

void ChangeWatcher::Heard(long long revision) {
  heardOnce_ = true;
  newestHeard_ = std::max(newestHeard_, revision);
  LoadIfBehind();
}

void ChangeWatcher::LoadIfBehind() {
  // A load that failed is not repeated before the next event.
  if (load_ || newestHeard_ <= asked_) return;
  auto known = service_.KnownRevision(accountId_);
  if (known && *known >= newestHeard_) return;
  // Marked before the post, so a revision starts one load at most: with 4 known and 5 heard,
  // asked_ becomes 5, and hearing 5 again starts nothing.
  asked_ = newestHeard_;
  std::string refusal;
  load_ = service_.Post(AccountPath(AccountOperation::LoadUser), LoadUserBody(accountId_), refusal);
  if (!load_) logs_.Error("live updates: " + refusal);
  else logs_.Info("live updates: revision " + std::to_string(newestHeard_) + " is newer, loading it");
}

}  // namespace kerrow
