#pragma once
// Sends progress records to the account service until each is acknowledged,
// and keeps them in the outbox on the device until then. Lives for the
// whole run, so a save survives a scene change.
//
// For each account it holds the base (the last record the service
// acknowledged, loaded or sent, with its revision) and the newest record of
// this device not yet acknowledged. A save goes out with If-Match naming
// the base's revision; when the service holds another revision it answers
// 412 with its record, which is merged with this device's (MergeKCItem)
// and sent again over the new revision. A newer save of an account replaces
// its waiting one, one send is in flight at a time, and no record older
// than one already known (by revision) ever becomes the base again: the
// device never goes back in time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/outbox.h"
#include "platform/http.h"
#include "platform/logs.h"
#include "record/kc_item.h"

namespace kerrow {

// The counter of a revision tag of the service ("\"12\"" is 12).
std::optional<long long> RevisionNumber(const std::string& tag);

class CloudSaver {
 public:
  static constexpr double kFirstPauseSeconds = 0.5;
  static constexpr double kLongestPauseSeconds = 15;
  // Conflicts answered in a row before the next try waits like a failure.
  static constexpr int kQuickConflicts = 3;

  // Told the record of an account after a merge changed it.
  using MergeListener = std::function<void(const std::string& accountId, const KCItem& merged)>;

  CloudSaver(platform::Http& http, platform::Logs& logs, Outbox& outbox, platform::AnswerLimits limits = {})
      : http_(http), logs_(logs), outbox_(outbox), limits_(limits) {}

  void SetUrl(std::string url) { url_ = std::move(url); }
  void OnMerged(MergeListener listener) { merged_ = std::move(listener); }

  // Keeps `record` as the newest of `accountId`, in the outbox first.
  void Save(const std::string& accountId, const KCItem& record);
  // A load of the account answered `record` at `revision`: the record to
  // show, merged with a waiting one, never one older than already known.
  KCItem Loaded(const std::string& accountId, const KCItem& record, const std::string& revision);
  // A load found no record (revision "0", or "" from an older service): the
  // waiting record to show, if any; otherwise `fresh` becomes the base.
  std::optional<KCItem> NoRecord(const std::string& accountId, const KCItem& fresh, const std::string& revision);
  // The newest record this device holds of the account (waiting, else the
  // last acknowledged), taking what the outbox holds the first time.
  std::optional<KCItem> Held(const std::string& accountId);
  // The revision of the newest record of the account the service confirmed
  // to this device (loaded or acknowledged); none while unknown.
  std::optional<long long> KnownRevision(const std::string& accountId) const;
  // Whether a record of the account waits to be acknowledged.
  bool Waiting(const std::string& accountId) const;

  // Advances the send in flight and the pause before the next try.
  void Frame(double deltaSeconds);
  // Nothing waits to be sent or acknowledged.
  bool Idle() const;
  // How long saves have been waiting without one landing (0 when idle).
  double UnsavedSeconds() const { return Idle() ? 0 : unsavedSeconds_; }
  // How many saves the service has taken in this run.
  int Landed() const { return landed_; }

 private:
  struct Track {
    std::string accountId;
    std::optional<KCItem> base;
    std::string baseRevision;       // "" when unknown
    std::optional<KCItem> pending;  // newest not acknowledged
    bool restored = false;          // the outbox was read
    int conflictsInRow = 0;
  };
  Track& TrackOf(const std::string& accountId);
  const Track* Find(const std::string& accountId) const;
  void Restore(Track& track);
  // Takes `record` at `revision` as the base unless an older revision.
  bool TakeBase(Track& track, const KCItem& record, const std::string& revision);
  void Keep(Track& track);
  void Finish();
  void Conflict(Track& track, const std::string& body, const std::string& revision);

  platform::Http& http_;
  platform::Logs& logs_;
  Outbox& outbox_;
  platform::AnswerLimits limits_;
  std::string url_;
  MergeListener merged_;
  std::vector<Track> tracks_;  // in the order they began to wait
  std::unique_ptr<platform::HttpExchange> inFlight_;
  std::string inFlightAccount_;
  KCItem sent_;
  double pauseLeft_ = 0;
  double nextPause_ = kFirstPauseSeconds;
  double unsavedSeconds_ = 0;  // since the last save landed or the saver was idle
  int landed_ = 0;
};

}  // namespace kerrow
