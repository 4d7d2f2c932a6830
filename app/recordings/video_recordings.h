#pragma once
// The embedded player of the recordings window: the last recording watched
// on this device, small, with play/pause, volume and the way to full screen.

#include <memory>
#include <string>

#include "case/behaviour.h"
#include "core/player_prefs_controller.h"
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
  static constexpr const char* kCaptionsOnSprite = "sprites/captions_on.svg";
  static constexpr const char* kCaptionsOffSprite = "sprites/captions_off.svg";

  VideoRecordings(platform::Element element, platform::WindowLayer& windows, platform::EmbeddedVideos& videos,
                  platform::MoviePlayer& movies, platform::Files& files, platform::Logs& logs,
                  PlayerPrefsController& prefs);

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
  // The caption button: shows or hides the captions, here and in the
  // full-screen player, and keeps the choice.
  void ToggleCaptions();

  platform::EmbeddedVideo* videoPlayer() { return videoPlayer_.get(); }
  std::string playButton = kPlaySprite;

 private:
  platform::WindowLayer& windows_;
  platform::EmbeddedVideos& videos_;
  platform::MoviePlayer& movies_;
  platform::Files& files_;
  platform::Logs& logs_;
  PlayerPrefsController& prefs_;
  void ShowCaptions(bool shown);
  std::unique_ptr<platform::EmbeddedVideo> videoPlayer_;
  // The full-screen player may outlive this window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kerrow
