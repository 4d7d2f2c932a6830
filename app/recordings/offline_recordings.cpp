/*
 * Brings every recording missing in the current language onto the device, one at a time. Offer
 * lists the missing films and asks their sizes; Frame adds these up and makes the offer;
 * DownloadAll starts the first film. From then on Frame commits each film and requests its
 * captions, and CaptionsDone moves next_ to the following one. state_ decides what a call may do,
 * and missing_, next_ and doneBytes_ describe the progress. Frame must be called regularly, since
 * all waiting happens there.
 */
#include "recordings/offline_recordings.h"

#include <algorithm>
#include <cstdio>

#include "platform/placeholders.h"
#include "recordings/captions.h"
#include "recordings/recording_lookup.h"

namespace kerrow {

using platform::Element;
using platform::FillPlaceholders;

OfflineRecordings::OfflineRecordings(OfflineWindow& window, GameState& gs, LanguageResolver& lr, VideoCache& cache,
                                     platform::FileDownloads& downloads, ScreenAwake& awake, platform::Logs& logs,
                                     std::string baseAddress, std::int64_t largestRecordingBytes)
    : window_(window),
      gs_(gs),
      lr_(lr),
      cache_(cache),
      files_(cache.files()),
      downloads_(downloads),
      awake_(awake),
      logs_(logs),
      baseAddress_(std::move(baseAddress)),
      largestBytes_(largestRecordingBytes) {}

OfflineRecordings::~OfflineRecordings() {
  if (current_ || captions_) {
    Cancel();
  }
}

// State changes go through here so that the screen hold cannot outlive a download: any state but
// Downloading releases it.
void OfflineRecordings::Enter(State state) {
  state_ = state;
  if (state_ != State::Downloading) hold_.Release();
}

// Counts 1024 * 1024 bytes to the megabyte and rounds to one decimal: 1572864 bytes give 1.5, or
// 1,5 outside English.
std::string OfflineRecordings::Megabytes(std::int64_t bytes) const {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string megabytes = text;
  // English writes 0.3; the other eight languages 0,3.
  if (lr_.GetLanguage() != "EN") std::replace(megabytes.begin(), megabytes.end(), '.', ',');
  return megabytes;
}

// Takes films that have since reached the cache off the offer, and leaves the window alone if
// there are none. Shrinking missing_ is fine in the Offered state, where no probe or download is
// using its indexes.
void OfflineRecordings::RecountOffer() {
  std::size_t before = missing_.size();
  std::erase_if(missing_, [&](const Item& item) { return files_.FileExists(item.localPath); });
  if (missing_.size() == before) return;
  if (missing_.empty()) {
    Enter(State::Ready);
    Show(lr_.FindUIText("offlineReady"), false, false);
    return;
  }
  std::int64_t total = 0;
  // A size of -1 means not yet known and counts as nothing.
  for (const Item& item : missing_) total += std::max<std::int64_t>(item.size, 0);
  Show(FillPlaceholders(lr_.FindUIText("offlineOffer"), {std::to_string(missing_.size()), Megabytes(total)}), true, false);
}

// The ".all" keeps these files apart from those of the single-film player, so both can fetch the
// same film at once without writing to one file.
std::string OfflineRecordings::PartialPath(const Item& item) const {
  return cache_.PartialPathOf(item.code, ".mp4.all.part");
}

std::string OfflineRecordings::CaptionsPartialPath(const Item& item) const {
  return cache_.PartialPathOf(item.code, ".vtt.all.part");
}

// Builds the list anew, except during a download, where it just repaints the progress because
// missing_ and next_ are in use.
void OfflineRecordings::Offer() {
  if (state_ == State::Downloading) {
    ShowProgress();
    return;
  }
  language_ = lr_.GetLanguage();
  missing_.clear();
  probes_.clear();
  // Without a usable recordings address there is nothing to offer (logged at start).
  if (baseAddress_.empty()) return;
  // After a language switch the cache holds the former language's films.
  bool stale = gs_.GetHasLanguageChanged();
  for (const std::string& code : RecordingCodes()) {
    Item item{code, RecordingAddress(baseAddress_, language_, code), {}, -1};
    item.localPath = cache_.PathOf(LocalVideoName(item.url, baseAddress_));
    // After a switch a file of that name does not count as present. It is not deleted here,
    // though: the purge waits until DownloadAll, so looking at the offer costs no films.
    if (!stale && files_.FileExists(item.localPath)) continue;
    missing_.push_back(item);
  }
  if (missing_.empty()) {
    Enter(State::Ready);
    Show(lr_.FindUIText("offlineReady"), false, false);
    return;
  }
  // A size asked once in this scene is not asked again; null stands for it.
  for (Item& item : missing_) {
    auto known = sizeOf_.find(item.url);
    if (known != sizeOf_.end()) item.size = known->second;
    // probes_ gets an entry for every item, even a null one, because Frame pairs probes_[i] with
    // missing_[i].
    probes_.push_back(known != sizeOf_.end() ? nullptr : downloads_.Probe(RequestAddress(item.url)));
  }
  Enter(State::Sizing);
  Show(lr_.FindUIText("offlineStatus"), false, false);
}

// Starts only from a finished offer. After a failure or a stop the press makes a new offer
// instead, and in the other states it does nothing.
void OfflineRecordings::DownloadAll() {
  if (state_ != State::Offered) {
    if (state_ == State::Failed || state_ == State::Idle) Offer();
    return;
  }
  // The listed addresses belong to the language of the offer, so a switch since then calls for a
  // new list.
  if (lr_.GetLanguage() != language_) {
    Offer();
    return;
  }
  // Must precede StartNext, which would otherwise skip films of the former language as already
  // present.
  cache_.PurgeAfterLanguageSwitch(gs_);
  std::string error;
  if (!cache_.MakePartialFolder(error)) {
    Fail(error);
    return;
  }
  hold_ = awake_.Keep();
  Enter(State::Downloading);
  next_ = 0;
  doneBytes_ = 0;
  StartNext();
}

void OfflineRecordings::StartNext() {
  // A film played meanwhile is in the cache already.
  while (next_ < missing_.size() && files_.FileExists(missing_[next_].localPath)) {
    logs_.Info("already on this device: " + missing_[next_].localPath);
    // The skipped film is still part of the total in ShowProgress, so its bytes count as done and
    // the bar can reach its end.
    if (missing_[next_].size > 0) doneBytes_ += missing_[next_].size;
    ++next_;
  }
  if (next_ == missing_.size()) {
    current_.reset();
    Enter(State::Ready);
    logs_.Info("every recording in " + language_ + " is on this device");
    Show(lr_.FindUIText("offlineReady"), false, false);
    return;
  }
  const Item& item = missing_[next_];
  current_ = downloads_.Start(RequestAddress(item.url), PartialPath(item), largestBytes_);
  ShowProgress();
}

void OfflineRecordings::Cancel() {
  if (state_ != State::Downloading) return;
  current_.reset();
  captions_.reset();
  if (next_ < missing_.size()) {
    cache_.Drop(PartialPath(missing_[next_]));
    cache_.Drop(CaptionsPartialPath(missing_[next_]));
  }
  logs_.Info("download of every recording stopped");
  // Leaving Downloading first is essential, as Offer would otherwise only repaint the progress. In
  // the same language the new offer finds its sizes in sizeOf_ and sends no requests.
  Enter(State::Idle);
  Offer();
}

void OfflineRecordings::Fail(const std::string& why, const char* textKey) {
  logs_.Error("download of every recording failed: " + why);
  // Without a request there is no partial file of this run to drop, as when a size is missing.
  // Films saved before the failure stay in the cache.
  if (current_ || captions_) {
    current_.reset();
    captions_.reset();
    if (next_ < missing_.size()) {
      cache_.Drop(PartialPath(missing_[next_]));
      cache_.Drop(CaptionsPartialPath(missing_[next_]));
    }
  }
  Enter(State::Failed);
  Show(lr_.FindUIText(textKey), true, false);
}

void OfflineRecordings::Frame() {
  // A film played from the window comes down by itself: about twice a
  // second the offer counts what is still missing.
  if (state_ == State::Offered && ++framesSinceCount_ >= 30) {
    framesSinceCount_ = 0;
    RecountOffer();
    return;
  }
  if (state_ == State::Sizing) {
    // Waits for all sizes together; a null probe stands for a known size and counts as done.
    if (!std::ranges::all_of(probes_, [](const auto& p) { return !p || p->IsDone(); })) return;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < probes_.size(); ++i) {
      auto& probe = probes_[i];
      if (probe) {
        int status = probe->Status();
        // One missing size fails the whole offer, because the total could not be checked against
        // the free space. Sizes stored before it stay in sizeOf_ and are not asked again.
        if (!probe->Error().empty() || status < 200 || status > 299 || probe->Announced() < 0) {
          probes_.clear();
          Fail("no size for " + missing_[i].url);
          return;
        }
        missing_[i].size = probe->Announced();
        sizeOf_[missing_[i].url] = missing_[i].size;
      }
      total += missing_[i].size;
    }
    probes_.clear();
    for (const Item& item : missing_) {
      if (item.size > largestBytes_) {
        Fail(item.url + " announces " + std::to_string(item.size) + " bytes, more than the " +
                 std::to_string(largestBytes_) + " allowed",
             "recordingTooLarge");
        return;
      }
    }
    // Nothing starts that cannot end: the whole set must fit, with room to spare.
    std::int64_t free = files_.FreeBytes(files_.DataFolder());
    // A negative figure for the free space is taken as unknown and does not stop the offer.
    if (free >= 0 && total + kSpareBytes > free) {
      logs_.Error("every recording needs " + std::to_string(total) + " bytes, " + std::to_string(free) + " are free");
      Enter(State::Failed);
      Show(FillPlaceholders(lr_.FindUIText("offlineNoSpace"),
                            {Megabytes(total), Megabytes(std::max<std::int64_t>(free - kSpareBytes, 0))}),
           false, false);
      return;
    }
    Enter(State::Offered);
    Show(FillPlaceholders(lr_.FindUIText("offlineOffer"), {std::to_string(missing_.size()), Megabytes(total)}), true, false);
    return;
  }
  if (state_ != State::Downloading || (!current_ && !captions_)) return;
  if (lr_.GetLanguage() != language_) {
    Cancel();
    return;
  }
  if (captions_) {
    if (captions_->IsDone()) CaptionsDone();
    return;
  }
  if (!current_->IsDone()) {
    ShowProgress();
    return;
  }
  const Item& item = missing_[next_];
  // The length the size request announced, so a file that changed between the two is not taken.
  std::string failure = cache_.Commit(*current_, PartialPath(item), item.localPath, item.size);
  if (!failure.empty()) {
    // Read before Fail, which destroys current_.
    platform::DownloadFault fault = current_->Fault();
    Fail(item.url + ": " + failure, fault == platform::DownloadFault::kNoSpace    ? "recordingNoSpace"
                                    : fault == platform::DownloadFault::kTooLarge ? "recordingTooLarge"
                                                                                  : "offlineFailed");
    return;
  }
  logs_.Info("saved " + item.localPath);
  // Moves the film's bytes from the running request to the finished sum. With current_ reset next,
  // they are not counted twice.
  doneBytes_ += item.size;
  current_.reset();
  // A set captions_ sends the following frames to the captions branch. next_ stays on this film
  // until they end, so a stop meanwhile drops the right partial files.
  captions_ = downloads_.Start(RequestAddress(CaptionsPath(item.url)), CaptionsPartialPath(item), kLargestCaptionsBytes);
}

void OfflineRecordings::CaptionsDone() {
  const Item& item = missing_[next_];
  // The result is not looked at: missing captions do not stop the rest of the set.
  cache_.CommitCaptions(*captions_, CaptionsPartialPath(item), item.localPath, item.url);
  captions_.reset();
  ++next_;
  StartNext();
}

// Adds the finished films to what the current one has received. With sizes 300 and 100, the first
// done and 50 bytes of the second in, the bar stands at 350 / 400 = 0.875.
void OfflineRecordings::ShowProgress() {
  std::int64_t total = 0;
  for (const Item& item : missing_) total += std::max<std::int64_t>(item.size, 0);
  std::int64_t received = doneBytes_ + (current_ ? current_->Received() : 0);
  double fraction = total > 0 ? std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0) : 0;
  Show(FillPlaceholders(lr_.FindUIText("offlineProgress"), {Megabytes(received), Megabytes(total)}), false, true);
  // Comes after Show, which makes the bar active: ShowBar searches the descendants, and a hidden
  // bar is not among them.
  window_.ShowBar(fraction);
}

void OfflineRecordings::Show(const std::string& text, bool offerButton, bool cancelButton) {
  window_.Show(text, offerButton, cancelButton);
}

void RecordingsOfflineWindow::ShowBar(double fraction) {
  Element window = windows_.FindKind("Recordings");
  for (Element element : windows_.Descendants(window)) {
    if (windows_.NameOf(element) != "offlineBar") continue;
    // Rounds down, so the last cell fills only when the fraction reaches 1.
    int full = static_cast<int>(fraction * kBarCells);
    std::string bar;
    for (int i = 0; i < kBarCells; ++i) bar += i < full ? "\xE2\x96\x88" : "\xE2\x96\x91";  // █ ░
    windows_.SetText(element, bar);
  }
}

void RecordingsOfflineWindow::Show(const std::string& text, bool offerButton, bool cancelButton) {
  Element window = windows_.FindKind("Recordings");
  if (window == platform::kNoElement) return;
  for (Element element : windows_.Descendants(window)) {
    std::string name = windows_.NameOf(element);
    if (name == "offlineStatus") windows_.SetText(element, text);
  }
  // Hidden ones are no descendants: they are found as the window's children.
  for (const char* name : {"offlineButton", "offlineCancelButton", "offlineBar"}) {
    // The bar shares the cancel button's flag, so both are visible only while a download runs.
    bool on = std::string(name) == "offlineButton" ? offerButton : cancelButton;
    Element child = windows_.ChildByName(window, name);
    if (child != platform::kNoElement) windows_.SetActive(child, on);
  }
}

}  // namespace kerrow
