#include "recordings/video_recordings.h"

#include <algorithm>

namespace kerrow {

VideoRecordings::VideoRecordings(platform::Element element, platform::WindowLayer& windows,
                                 platform::EmbeddedVideos& videos, platform::MoviePlayer& movies,
                                 platform::Files& files, platform::Logs& logs)
    : Behaviour("VideoRecordings", element),
      windows_(windows),
      videos_(videos),
      movies_(movies),
      files_(files),
      logs_(logs) {}

void VideoRecordings::Start() {
  // Only recordings: a stray file in the cache is no film.
  std::string newest;
  std::chrono::system_clock::time_point newestTime{};
  for (const std::string& path : files_.FilesIn(files_.DataFolder())) {
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp4") != 0) continue;
    auto written = files_.LastWriteTime(path);
    if (written && (newest.empty() || *written > newestTime)) {
      newest = path;
      newestTime = *written;
    }
  }
  if (newest.empty()) {
    windows_.SetActive(ElementId(), false);
    return;
  }
  platform::Element screen = windows_.ChildByName(ElementId(), "videoScreen");
  videoPlayer_ = videos_.Attach(screen == platform::kNoElement ? ElementId() : screen);
  if (!videoPlayer_) return;
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "fullScreenButton") windows_.SetPicture(element, kFullScreenSprite);
  }
  videoPlayer_->OnEnd([this] { ChangeIconToPlay(); });
  videoPlayer_->SetSource(newest);
  ChangeIconToPlay();
}

void VideoRecordings::FullScreen() {
  if (!videoPlayer_) return;
  std::string url = videoPlayer_->Source();
  logs_.Info(url);
  videoPlayer_->Pause();
  ChangeIconToPlay();
  movies_.PlayFullScreen(url);
}

void VideoRecordings::PlayVideoUrl(const std::string& url) { movies_.PlayFullScreen(url); }

void VideoRecordings::ChangeIconToPlay() {
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "PauseButton") windows_.SetPicture(element, playButton);
  }
}

void VideoRecordings::TogglePlay() {
  if (!videoPlayer_) return;
  if (videoPlayer_->IsPlaying()) {
    videoPlayer_->Pause();
    ChangeIconToPlay();
    return;
  }
  videoPlayer_->Play();
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "PauseButton") windows_.SetPicture(element, kPauseSprite);
  }
}

void VideoRecordings::VolumeUp() {
  if (videoPlayer_) videoPlayer_->SetVolume(std::min(videoPlayer_->Volume() + 0.1f, 1.0f));
}

void VideoRecordings::VolumeDown() {
  if (videoPlayer_) videoPlayer_->SetVolume(std::max(videoPlayer_->Volume() - 0.1f, 0.0f));
}

}  // namespace kerrow
