/*
 * Plays a recording from the video cache, or fetches the film and then its captions first. task_
 * holds everything about the running download and is null when there is none. DownloadVideoFile
 * fills it, Frame moves it on through Step, and Downloaded or Cancel empties it. Within a task, a
 * set `captions` request means that the film is already in the cache. Downloads write to partial
 * paths, so a film takes its cache name only once Commit has accepted it.
 */
#include "recordings/full_screen_player.h"

#include <algorithm>
#include <cmath>

#include "recordings/captions.h"
#include "recordings/recording_lookup.h"

namespace kerrow {

void LoadingVideoInfo::Frame(double /*deltaSeconds*/) {
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.LabelOf(element) == element && windows_.NameOf(element) == "progress") {
      windows_.SetText(element, progress + " %");
    }
  }
}

FullScreenPlayer::FullScreenPlayer(DownloadWindows& windows, GameState& gs, VideoCache& cache,
                                   platform::FileDownloads& downloads, platform::MoviePlayer& movies,
                                   ScreenAwake& awake, platform::Logs& logs, PlayerPrefsController& prefs,
                                   std::string baseAddress, LanguageResolver& lr, std::int64_t largestRecordingBytes)
    : windows_(windows),
      gs_(gs),
      cache_(cache),
      downloads_(downloads),
      movies_(movies),
      awake_(awake),
      logs_(logs),
      prefs_(prefs),
      baseAddress_(std::move(baseAddress)),
      lr_(lr),
      largestBytes_(largestRecordingBytes) {
  cache_.DropPartials();
}

FullScreenPlayer::~FullScreenPlayer() { Cancel(); }

void FullScreenPlayer::DownloadVideoFile(const std::string& url) {
  if (baseAddress_.empty()) {
    logs_.Error("no recordings address to fetch " + url + " from");
    return;
  }
  // Must come before the cache lookup: file names carry no language, so a film in the former
  // language would be found and played.
  cache_.PurgeAfterLanguageSwitch(gs_);
  // One progress window belongs to one download: the earlier one goes.
  if (task_) {
    logs_.Info("download given up for a newer one: " + task_->url);
    Cancel();
    windows_.CloseProgress();
  }
  std::string name = LocalVideoName(url, baseAddress_);
  if (name.empty()) {
    logs_.Error("no cache file name in the recording address " + url);
    return;
  }
  std::string localPath = cache_.PathOf(name);
  if (cache_.files().FileExists(localPath)) {
    logs_.Info("file exist " + localPath);
    Play(localPath);
    return;
  }
  std::string error;
  if (!cache_.MakePartialFolder(error)) {
    logs_.Error(error);
    return;
  }
  auto task = std::make_unique<DownloadVideo>();
  task->url = url;
  task->localPath = localPath;
  // Film 304.mp4 is written to 304.mp4.part. For the captions the path is converted first and
  // ".part" added last, because CaptionsPath works from the film's own name.
  task->partialPath = cache_.PartialPathOf(name, ".part");
  task->captionsPartial = CaptionsPath(cache_.PartialPathOf(name, "")) + ".part";
  // The hold lives in the task, so every way of ending the task also lets the screen sleep again.
  task->awake = awake_.Keep();
  windows_.OpenProgress();
  task->request = downloads_.Start(RequestAddress(url), task->partialPath, largestBytes_);
  task_ = std::move(task);
  Step();
}

void FullScreenPlayer::Frame() {
  if (task_) Step();
}

// Needs a task, and may have destroyed it on return: callers must not touch task_ afterwards
// without checking it.
void FullScreenPlayer::Step() {
  if (task_->captions) {
    StepCaptions();
    return;
  }
  auto& request = *task_->request;
  if (!request.IsDone()) {
    float percent = request.Progress() * 100.0f;
    // The cast drops the fraction: 0.999 becomes 99.9 and shows as 99.
    windows_.ShowProgress(static_cast<int>(std::clamp(percent, 0.0f, 100.0f)));
    return;
  }
  std::string failure = cache_.Commit(request, task_->partialPath, task_->localPath);
  if (!failure.empty()) {
    logs_.Error("download of " + task_->url + " failed: " + failure);
    // Read before Cancel, which destroys the request that `request` refers to.
    platform::DownloadFault fault = request.Fault();
    Cancel();
    windows_.CloseProgress();
    // A network fault is tried again with the next press; these would end
    // the same way, so the player is told why.
    if (fault == platform::DownloadFault::kTooLarge) windows_.ShowMessage(lr_.FindUIText("recordingTooLarge"));
    if (fault == platform::DownloadFault::kNoSpace) windows_.ShowMessage(lr_.FindUIText("recordingNoSpace"));
    return;
  }
  logs_.Info("saved " + task_->localPath);
  task_->request.reset();
  std::string captionsUrl = CaptionsPath(task_->url);
  if (captionsUrl.empty()) {
    Downloaded();
    return;
  }
  task_->captions = downloads_.Start(RequestAddress(captionsUrl), task_->captionsPartial, kLargestCaptionsBytes);
  StepCaptions();
}

void FullScreenPlayer::StepCaptions() {
  auto& request = *task_->captions;
  if (!request.IsDone()) return;
  // Nothing here depends on the outcome: the film is saved already and plays either way.
  cache_.CommitCaptions(request, task_->captionsPartial, task_->localPath, task_->url);
  task_->captions.reset();
  Downloaded();
}

void FullScreenPlayer::Downloaded() {
  // Copied because the reset frees the task and its strings.
  std::string localPath = task_->localPath;
  task_.reset();
  if (!windows_.AskedFromOpenWindow()) {
    windows_.CloseProgress();
    // Full screen over whatever is open now would surprise the player.
    logs_.Info("kept " + localPath + " without playing it: its window has closed");
    return;
  }
  // The film is on screen before the progress window goes.
  Play(localPath);
  windows_.CloseProgress();
}

void FullScreenPlayer::Play(const std::string& localPath) {
  movies_.PlayFullScreen(localPath, CaptionsFor(cache_.files(), logs_, prefs_, localPath));
}

void FullScreenPlayer::Cancel() {
  if (!task_) return;
  // Both requests end before their files are dropped, so nothing is still writing to them. A film
  // already committed stays in the cache, since localPath is not touched.
  task_->request.reset();  // aborts and closes the file
  task_->captions.reset();
  cache_.Drop(task_->partialPath);
  cache_.Drop(task_->captionsPartial);
  task_.reset();
}

}  // namespace kerrow
