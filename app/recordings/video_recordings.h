#pragma once
// The embedded player of the recordings window: the last recording watched
// on this device, small, with play/pause, volume and the way to full screen.

#include <memory>
#include <string>

#include "case/behaviour.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "platform/video.h"
#include "platform/window_layer.h"

namespace kerrow {

class VideoRecordings : public Behaviour {
 public:
  static constexpr const char* kPlaySprite = "sprites/play_button.svg";
  static constexpr const char* kPauseSprite = "sprites/pause_button.svg";
  static constexpr const char* kFullScreenSprite = "sprites/full_screen.svg";

  VideoRecordings(platform::Element element, platform::WindowLayer& windows, platform::EmbeddedVideos& videos,
                  platform::MoviePlayer& movies, platform::Files& files, platform::Logs& logs);

  // Finds the embedded player on its element and loads the newest file of
  // the video cache; with none the player stays hidden.
  void Start() override;

  void FullScreen();
  void PlayVideoUrl(const std::string& url);
  void ChangeIconToPlay();
  void VolumeUp();
  void VolumeDown();
  // The play/pause button.
  void TogglePlay();

  platform::EmbeddedVideo* videoPlayer() { return videoPlayer_.get(); }
  std::string playButton = kPlaySprite;

 private:
  platform::WindowLayer& windows_;
  platform::EmbeddedVideos& videos_;
  platform::MoviePlayer& movies_;
  platform::Files& files_;
  platform::Logs& logs_;
  std::unique_ptr<platform::EmbeddedVideo> videoPlayer_;
};

}  // namespace kerrow
