/*
 * Gets progress records to the service through one send at a time. Save stores the newest record
 * as pending and writes it to the outbox; Frame posts it once the outbox has kept it, and passes
 * the answer to Finish, which acknowledges, merges through Conflict, retries after a pause or sets
 * the record aside. Accounts have their own Track but share the send in flight and the pause.
 * After a pending record changes, Keep brings the outbox in line with it.
 */
#include "account/cloud_saver.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "record/record_merge.h"

namespace kerrow {

std::optional<long long> RevisionNumber(const std::string& tag) {
  // 3 to 20 characters mean 1 to 18 digits between the quotes, which cannot overflow a long long.
  // An unquoted or empty tag gives no number, which is not the same as revision 0.
  if (tag.size() < 3 || tag.size() > 20 || tag.front() != '"' || tag.back() != '"') return std::nullopt;
  long long number = 0;
  for (std::size_t i = 1; i + 1 < tag.size(); ++i) {
    if (tag[i] < '0' || tag[i] > '9') return std::nullopt;
    number = number * 10 + (tag[i] - '0');
  }
  return number;
}

// Adds a track for an unknown account. The reference holds only until tracks_ grows or is
// reordered.
CloudSaver::Track& CloudSaver::TrackOf(const std::string& accountId) {
  for (Track& track : tracks_) {
    if (track.accountId == accountId) return track;
  }
  tracks_.push_back(Track{accountId});
  return tracks_.back();
}

const CloudSaver::Track* CloudSaver::Find(const std::string& accountId) const {
  for (const Track& track : tracks_) {
    if (track.accountId == accountId) return &track;
  }
  return nullptr;
}

void CloudSaver::Restore(Track& track) {
  if (track.restored) return;
  track.restored = true;
  // The acknowledged record goes in first, so the entry's own base replaces it unless its revision
  // is lower.
  if (auto last = outbox_.Acknowledged(track.accountId)) TakeBase(track, last->record, last->revision);
  auto entry = outbox_.Pending(track.accountId);
  if (!entry) return;
  if (!track.pending) track.pending = std::move(entry->record);
  // The entry's base is the one its record was made over; it stands unless
  // the device knows a newer one.
  if (entry->base) TakeBase(track, *entry->base, entry->baseRevision);
  else if (!track.base) track.baseRevision = entry->baseRevision;
  logs_.Info("progress of the last run not yet acknowledged; sending it");
}

bool CloudSaver::TakeBase(Track& track, const KCItem& record, const std::string& revision) {
  auto known = RevisionNumber(track.baseRevision);
  auto offered = RevisionNumber(revision);
  // Refusal needs a base and two readable numbers: 11 after 12 is refused, while an equal or
  // unreadable revision is taken.
  if (track.base && known && offered && *offered < *known) return false;
  track.base = record;
  track.baseRevision = revision;
  return true;
}

// Writes what the account's track holds to the outbox.
void CloudSaver::Keep(Track& track) {
  if (track.pending) {
    outbox_.Put(OutboxEntry{track.accountId, *track.pending, track.base, track.baseRevision});
  } else {
    outbox_.Remove(track.accountId);
  }
}

void CloudSaver::Save(const std::string& accountId, const KCItem& record) {
  // Asked before the record becomes pending, since Idle() would be false from then on.
  if (Idle()) unsavedSeconds_ = 0;
  Track& track = TrackOf(accountId);
  Restore(track);
  track.pending = record;
  Keep(track);
  Frame(0);  // goes out once kept on the device, unless a send is in flight or a pause runs
}

KCItem CloudSaver::Loaded(const std::string& accountId, const KCItem& record, const std::string& revision) {
  Track& track = TrackOf(accountId);
  Restore(track);
  // Copied before TakeBase overwrites it: the merge needs the record both sides started from.
  std::optional<KCItem> base = track.base;
  if (!TakeBase(track, record, revision)) {
    logs_.Info("a load brought an older revision than this device holds; it is not taken");
    return track.pending ? *track.pending : *track.base;
  }
  if (track.pending) {
    MergedRecord merged = MergeKCItem(base.value_or(record), *track.pending, record);
    for (const std::string& field : merged.conflicts) logs_.Info("merge: " + field + " changed on both sides; this device's value stands");
    // A merge equal to the loaded record leaves nothing to tell the service, so Keep then removes
    // the outbox entry.
    if (merged.record == record) track.pending.reset();
    else track.pending = std::move(merged.record);
    Keep(track);
  }
  outbox_.KeepAcknowledged(accountId, AcknowledgedRecord{record, revision});
  return track.pending ? *track.pending : record;
}

// An existing base stays unless the tag is "0"; a waiting record is returned as it is, not merged.
std::optional<KCItem> CloudSaver::NoRecord(const std::string& accountId, const KCItem& fresh,
                                           const std::string& revision) {
  Track& track = TrackOf(accountId);
  Restore(track);
  // Both devices of a new account start from the fresh record.
  if (!track.base || RevisionNumber(revision) == 0) {
    track.base = fresh;
    track.baseRevision = revision;
  }
  if (track.pending) Keep(track);
  return track.pending;
}

std::optional<KCItem> CloudSaver::Held(const std::string& accountId) {
  Track& track = TrackOf(accountId);
  Restore(track);
  if (track.pending) return track.pending;
  return track.base;
}

bool CloudSaver::Waiting(const std::string& accountId) const {
  const Track* track = Find(accountId);
  return track && track->pending;
}

bool CloudSaver::Idle() const {
  // A send in flight counts even when its record is no longer pending, as after a load that made
  // it needless.
  if (inFlight_) return false;
  return std::none_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.pending.has_value(); });
}

void CloudSaver::Conflict(Track& track, const std::string& body, const std::string& revision) {
  nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  std::optional<KCItem> remote;
  if (answer.is_object() && answer.contains("record") && answer["record"].is_object()) {
    auto corrected = CorrrectJson(answer["record"].dump());
    if (corrected) remote = ParseKCItem(*corrected);
  }
  if (!remote) {
    // No record stands (or none came): the next try goes over the revision named.
    if (RevisionNumber(revision) == 0) track.base.reset();
    // The waiting record stays as it is; the next try names this revision in If-Match.
    track.baseRevision = revision;
    Keep(track);
    return;
  }
  std::optional<KCItem> base = track.base;
  // Nothing may be pending by now: a load during the send can have settled it.
  if (!TakeBase(track, *remote, revision) || !track.pending) {
    Keep(track);
    return;
  }
  MergedRecord merged = MergeKCItem(base.value_or(*remote), *track.pending, *remote);
  for (const std::string& field : merged.conflicts) {
    logs_.Info("merge: " + field + " changed on both sides; this device's value stands");
  }
  logs_.Info("progress changed elsewhere; merged with this device's");
  if (merged.record == *remote) track.pending.reset();
  else track.pending = merged.record;
  Keep(track);
  outbox_.KeepAcknowledged(track.accountId, AcknowledgedRecord{*remote, revision});
  if (merged_) merged_(track.accountId, merged.record);
}

void CloudSaver::Finish() {
  int status = inFlight_->Status();
  std::string error = inFlight_->Error();
  std::string revision = inFlight_->Header("ETag");
  std::string body = inFlight_->Body();
  platform::ExchangeFault fault = inFlight_->Fault();
  inFlight_.reset();
  Track& track = TrackOf(inFlightAccount_);
  if (status >= 200 && status < 300 && fault != platform::ExchangeFault::kRedirected) {
    nextPause_ = kFirstPauseSeconds;
    unsavedSeconds_ = 0;
    ++landed_;
    track.conflictsInRow = 0;
    TakeBase(track, sent_, revision);
    // A record saved during the send differs from sent_ and stays pending: with a sent and c saved
    // meanwhile, c goes next over the new revision.
    if (track.pending == sent_) track.pending.reset();
    Keep(track);
    outbox_.KeepAcknowledged(track.accountId, AcknowledgedRecord{sent_, revision});
    return;
  }
  if (status == 412 && fault == platform::ExchangeFault::kNone) {
    Conflict(track, body, revision);
    // A service that keeps refusing is not asked again at once.
    if (++track.conflictsInRow > kQuickConflicts) {
      // Conflicts 1 to 3 are retried without a pause; the fourth waits 0.5 s and the fifth 1 s, if
      // no other failure lengthened the pause.
      pauseLeft_ = nextPause_;
      nextPause_ = std::min(nextPause_ * 2, kLongestPauseSeconds);
    }
    return;
  }
  // A redirect is a misplaced service, not a refusal of this record: keep it;
  // so is a conflict whose record did not come whole.
  bool passing = status == 0 || status == 429 || status >= 500 || status == 412 ||
                 fault == platform::ExchangeFault::kRedirected;
  if (!passing) {
    logs_.Error("the account service refused a progress save with status " + std::to_string(status));
    nextPause_ = kFirstPauseSeconds;
    // A newer save does not fall with the refused one; it stays pending.
    if (track.pending == sent_) {
      track.pending.reset();
      outbox_.SetAside(track.accountId);
    }
    return;
  }
  logs_.Info("progress save failed (" + (error.empty() ? "status " + std::to_string(status) : error) +
             "), trying again in " + std::to_string(nextPause_) + " s");
  // The one that failed is first in line again, with whatever is newest.
  auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.accountId == inFlightAccount_; });
  // Moves this account to the front and the ones before it one place back. `track` may name
  // another account from here on.
  if (it != tracks_.begin()) std::rotate(tracks_.begin(), it, it + 1);
  pauseLeft_ = nextPause_;
  nextPause_ = std::min(nextPause_ * 2, kLongestPauseSeconds);
}

void CloudSaver::Frame(double deltaSeconds) {
  // Polled first, so that a write finished since the last frame can be sent in this one.
  outbox_.Poll();
  if (!Idle()) unsavedSeconds_ += deltaSeconds;
  if (inFlight_ && inFlight_->IsDone()) Finish();
  if (pauseLeft_ > 0) pauseLeft_ -= deltaSeconds;
  if (inFlight_ || pauseLeft_ > 0 || url_.empty()) return;
  for (Track& track : tracks_) {
    // Nothing goes out before it is kept on the device.
    if (!track.pending || !outbox_.Kept(track.accountId)) continue;
    sent_ = *track.pending;
    inFlightAccount_ = track.accountId;
    platform::HttpHeaders headers;
    if (!track.baseRevision.empty()) headers.emplace_back("If-Match", track.baseRevision);
    inFlight_ = http_.Post(url_, SerializeKCItem(sent_), "application/json", limits_, headers);
    return;
  }
}

// Does not read the outbox: an account not yet restored in this run has no known revision.
std::optional<long long> CloudSaver::KnownRevision(const std::string& accountId) const {
  const Track* track = Find(accountId);
  if (!track) return std::nullopt;
  return RevisionNumber(track->baseRevision);
}

}  // namespace kerrow
