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

FullScreenPlayer::FullScreenPlayer(UIManager& ui, GameState& gs, platform::Files& files,
                                   platform::FileDownloads& downloads, platform::MoviePlayer& movies,
                                   ScreenAwake& awake, platform::Logs& logs, PlayerPrefsController& prefs,
                                   std::string baseAddress,
                                   std::function<LoadingVideoInfo*()> progressWindow, LanguageResolver& lr,
                                   std::int64_t largestRecordingBytes, std::function<bool()> windowOpen)
    : ui_(ui),
      gs_(gs),
      files_(files),
      downloads_(downloads),
      movies_(movies),
      awake_(awake),
      logs_(logs),
      prefs_(prefs),
      baseAddress_(std::move(baseAddress)),
      progressWindow_(std::move(progressWindow)),
      lr_(lr),
      largestBytes_(largestRecordingBytes),
      windowOpen_(std::move(windowOpen)) {
  // Left by a run that ended mid-download: never whole, never played.
  for (const std::string& path : files_.FilesIn(PartialFolder())) {
    std::string error;
    if (!files_.RemoveFile(path, error)) logs_.Error(error);
  }
}

FullScreenPlayer::~FullScreenPlayer() {
  if (task_) {
    Cancel();
    awake_.Release();
  }
}

std::string FullScreenPlayer::PartialFolder() const { return files_.DataFolder() + "/downloading"; }

std::string FullScreenPlayer::LocalPath(const std::string& url) const {
  std::string name = LocalVideoName(url, baseAddress_);
  return name.empty() ? std::string() : files_.DataFolder() + "/" + name;
}

void FullScreenPlayer::DownloadVideoFile(const std::string& url) {
  if (baseAddress_.empty()) {
    logs_.Error("no recordings address to fetch " + url + " from");
    return;
  }
  if (gs_.GetHasLanguageChanged()) {
    ui_.DeleteSavedMovies(files_);
    gs_.SetHasLanguageChaged(false);
  }
  // One progress window belongs to one download: the earlier one goes.
  if (task_) {
    logs_.Info("download given up for a newer one: " + task_->url);
    Cancel();
    End();
  }
  std::string localPath = LocalPath(url);
  if (localPath.empty()) {
    logs_.Error("no cache file name in the recording address " + url);
    return;
  }
  if (files_.FileExists(localPath)) {
    logs_.Info("file exist " + localPath);
    Play(localPath);
    return;
  }
  std::string error;
  if (!files_.CreateFolders(PartialFolder(), error)) {
    logs_.Error(error);
    return;
  }
  auto task = std::make_unique<DownloadVideo>();
  task->url = url;
  task->localPath = localPath;
  task->partialPath = PartialFolder() + "/" + LocalVideoName(url, baseAddress_) + ".part";
  task->captionsPartial = CaptionsPath(PartialFolder() + "/" + LocalVideoName(url, baseAddress_)) + ".part";
  awake_.Hold();
  ui_.ShowVideoLoadingInfo();
  task->request = downloads_.Start(RequestAddress(url), task->partialPath, largestBytes_);
  task_ = std::move(task);
  Step();
}

void FullScreenPlayer::Frame() {
  if (task_) Step();
}

void FullScreenPlayer::Step() {
  if (task_->captions) {
    StepCaptions();
    return;
  }
  auto& request = *task_->request;
  if (!request.IsDone()) {
    float percent = request.Progress() * 100.0f;
    int whole = static_cast<int>(std::clamp(percent, 0.0f, 100.0f));
    if (LoadingVideoInfo* info = progressWindow_ ? progressWindow_() : nullptr) {
      info->SetProgress(std::to_string(whole));
    }
    return;
  }
  std::string failure = request.Error();
  int status = request.Status();
  if (failure.empty() && (status < 200 || status > 299)) failure = "HTTP status " + std::to_string(status);
  if (failure.empty() && request.Announced() >= 0 && request.Received() != request.Announced()) {
    failure = "body cut short: " + std::to_string(request.Received()) + " of " +
              std::to_string(request.Announced()) + " bytes";
  }
  std::string error;
  if (failure.empty() && !files_.MoveFile(task_->partialPath, task_->localPath, error)) failure = error;
  if (!failure.empty()) {
    logs_.Error("download of " + task_->url + " failed: " + failure);
    platform::DownloadFault fault = request.Fault();
    Cancel();
    End();
    // A network fault is tried again with the next press; these would end
    // the same way, so the player is told why.
    if (fault == platform::DownloadFault::kTooLarge) ui_.ShowLoginError(lr_.FindUIText("recordingTooLarge"));
    if (fault == platform::DownloadFault::kNoSpace) ui_.ShowLoginError(lr_.FindUIText("recordingNoSpace"));
    return;
  }
  logs_.Info("saved " + task_->localPath);
  task_->request.reset();
  std::string captionsUrl = CaptionsPath(task_->url);
  if (captionsUrl.empty()) {
    std::string localPath = task_->localPath;
    task_.reset();
    Downloaded(localPath);
    End();
    return;
  }
  task_->captions = downloads_.Start(RequestAddress(captionsUrl), task_->captionsPartial, kLargestCaptionsBytes);
  StepCaptions();
}

void FullScreenPlayer::StepCaptions() {
  auto& request = *task_->captions;
  if (!request.IsDone()) return;
  std::string failure = request.Error();
  int status = request.Status();
  if (failure.empty() && (status < 200 || status > 299)) failure = "HTTP status " + std::to_string(status);
  if (failure.empty() && request.Announced() >= 0 && request.Received() != request.Announced()) {
    failure = "body cut short";
  }
  task_->captions.reset();
  std::string error;
  std::string captionsPath = CaptionsPath(task_->localPath);
  if (failure.empty() && !files_.MoveFile(task_->captionsPartial, captionsPath, error)) failure = error;
  if (!failure.empty()) {
    // A film plays without captions; older ones of another film must not stay.
    logs_.Info("no captions for " + task_->url + ": " + failure);
    if (!files_.RemoveFile(task_->captionsPartial, error)) logs_.Error(error);
    if (!files_.RemoveFile(captionsPath, error)) logs_.Error(error);
  }
  std::string localPath = task_->localPath;
  task_.reset();
  Downloaded(localPath);
  End();
}

void FullScreenPlayer::Downloaded(const std::string& localPath) {
  if (windowOpen_ && !windowOpen_()) {
    // Full screen over whatever is open now would surprise the player.
    logs_.Info("kept " + localPath + " without playing it: its window has closed");
    return;
  }
  Play(localPath);
}

void FullScreenPlayer::Play(const std::string& localPath) {
  movies_.PlayFullScreen(localPath, CaptionsFor(files_, logs_, prefs_, localPath));
}

void FullScreenPlayer::Cancel() {
  if (!task_) return;
  task_->request.reset();  // aborts and closes the file
  task_->captions.reset();
  std::string error;
  if (!files_.RemoveFile(task_->partialPath, error)) logs_.Error(error);
  if (!files_.RemoveFile(task_->captionsPartial, error)) logs_.Error(error);
  task_.reset();
}

void FullScreenPlayer::End() {
  if (LoadingVideoInfo* info = progressWindow_ ? progressWindow_() : nullptr) info->CloseVideoInfo();
  awake_.Release();
}

}  // namespace kerrow
