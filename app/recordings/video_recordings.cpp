/*
 * Plays the most recently written film of the cache inside a window and hands films to the
 * full-screen player. Start finds the film, attaches the embedded player and loads its captions;
 * the button handlers then act on that player and do nothing if there is none. The captions
 * setting lives in the preferences, so both players start from the same choice. Buttons are found
 * by name among the descendants of the element, and their pictures are changed together with the
 * state they show.
 */
#include "recordings/video_recordings.h"

#include <algorithm>

#include "recordings/captions.h"

namespace kerrow {

VideoRecordings::VideoRecordings(platform::Element element, platform::WindowLayer& windows,
                                 platform::EmbeddedVideos& videos, platform::MoviePlayer& movies,
                                 platform::Files& files, platform::Logs& logs, PlayerPrefsController& prefs)
    : Behaviour("VideoRecordings", element),
      windows_(windows),
      videos_(videos),
      movies_(movies),
      files_(files),
      logs_(logs),
      prefs_(prefs) {}

void VideoRecordings::Start() {
  // Only recordings: a stray file in the cache is no film.
  std::string newest;
  std::chrono::system_clock::time_point newestTime{};
  for (const std::string& path : files_.FilesIn(files_.DataFolder())) {
    // The length is checked first because `size() - 4` would wrap round for a shorter path.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp4") != 0) continue;
    auto written = files_.LastWriteTime(path);
    // A file whose time cannot be read is passed over. The first readable one is taken whatever
    // its time, and of two equal times the earlier in the list stays.
    if (written && (newest.empty() || *written > newestTime)) {
      newest = path;
      newestTime = *written;
    }
  }
  // With no film to show the whole element is hidden, and no player is attached.
  if (newest.empty()) {
    windows_.SetActive(ElementId(), false);
    return;
  }
  platform::Element screen = windows_.ChildByName(ElementId(), "videoScreen");
  // A layout without a "videoScreen" child gets the video on the element itself.
  videoPlayer_ = videos_.Attach(screen == platform::kNoElement ? ElementId() : screen);
  if (!videoPlayer_) return;
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "fullScreenButton") windows_.SetPicture(element, kFullScreenSprite);
  }
  // At the end of the film the button has to offer play again, as no press of it has changed the
  // picture.
  videoPlayer_->OnEnd([this] { ChangeIconToPlay(); });
  videoPlayer_->SetSource(newest);
  std::vector<platform::Caption> cues = CaptionsBeside(files_, logs_, newest);
  // As in the full-screen player: no caption button for a film without captions.
  if (cues.empty()) {
    for (platform::Element element : windows_.Descendants(ElementId())) {
      if (windows_.NameOf(element) == "captionsButton") windows_.SetActive(element, false);
    }
  }
  videoPlayer_->SetCaptions(std::move(cues));
  ShowCaptions(prefs_.GetCaptionsOn());
  ChangeIconToPlay();
}

// Sets the player and the button picture in one place so that they cannot disagree. It does not
// save the choice; callers that change it do so first.
void VideoRecordings::ShowCaptions(bool shown) {
  if (videoPlayer_) videoPlayer_->ShowCaptions(shown);
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "captionsButton") {
      windows_.SetPicture(element, shown ? kCaptionsOnSprite : kCaptionsOffSprite);
    }
  }
}

void VideoRecordings::ToggleCaptions() {
  if (!videoPlayer_) return;
  bool shown = !prefs_.GetCaptionsOn();
  prefs_.SaveCaptionsOn(shown);
  ShowCaptions(shown);
}

void VideoRecordings::FullScreen() {
  if (!videoPlayer_) return;
  std::string url = videoPlayer_->Source();
  logs_.Info(url);
  // Paused first, or the film in the window would run on beneath the full-screen one.
  videoPlayer_->Pause();
  ChangeIconToPlay();
  platform::Captions captions = CaptionsFor(files_, logs_, prefs_, url);
  // A switch in the full-screen player shows here too when it closes.
  captions.toggled = [this, alive = std::weak_ptr<bool>(alive_)](bool shown) {
    if (alive.expired()) return;
    prefs_.SaveCaptionsOn(shown);
    ShowCaptions(shown);
  };
  movies_.PlayFullScreen(url, std::move(captions));
}

// Needs no embedded player, so it works for a film that Start did not choose.
void VideoRecordings::PlayVideoUrl(const std::string& url) {
  movies_.PlayFullScreen(url, CaptionsFor(files_, logs_, prefs_, url));
}

void VideoRecordings::ChangeIconToPlay() {
  for (platform::Element element : windows_.Descendants(ElementId())) {
    if (windows_.NameOf(element) == "PauseButton") windows_.SetPicture(element, playButton);
  }
}

// The player's own state decides, not the picture, so a film that has ended or was paused by
// FullScreen starts again on the next press.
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
  // Steps of a tenth, held at full volume: 0.95 goes to 1.0 and not to 1.05.
  if (videoPlayer_) videoPlayer_->SetVolume(std::min(videoPlayer_->Volume() + 0.1f, 1.0f));
}

void VideoRecordings::VolumeDown() {
  // Held at silence in the same way: 0.05 goes to 0 and not below.
  if (videoPlayer_) videoPlayer_->SetVolume(std::max(videoPlayer_->Volume() - 0.1f, 0.0f));
}

}  // namespace kerrow
