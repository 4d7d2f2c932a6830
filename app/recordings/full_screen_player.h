#pragma once
// Plays a recording full screen: from the video cache when its file is
// there, else after downloading it with a progress window. Also the
// progress window's behaviour.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "case/behaviour.h"
#include "core/game_state.h"
#include "core/player_prefs_controller.h"
#include "recordings/screen_awake.h"
#include "recordings/video_cache.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "text/language_resolver.h"
#include "platform/video.h"
#include "platform/window_layer.h"

namespace kerrow {

// On the progress window's root: shows `progress` followed by " %" in its
// labels named "progress", every frame.
class LoadingVideoInfo : public Behaviour {
 public:
  LoadingVideoInfo(platform::Element element, platform::WindowLayer& windows)
      : Behaviour("LoadingVideoInfo", element), windows_(windows) {}
  void SetProgress(const std::string& p) { progress = p; }
  void CloseVideoInfo() { windows_.Destroy(ElementId()); }
  void Frame(double deltaSeconds) override;

  std::string progress;

 private:
  platform::WindowLayer& windows_;
};

// What a download shows on the scene's windows.
class DownloadWindows {
 public:
  virtual ~DownloadWindows() = default;
  // The progress window inside the recordings window.
  virtual void OpenProgress() = 0;
  virtual void ShowProgress(int percent) = 0;
  virtual void CloseProgress() = 0;
  // A message window showing `text` as it is.
  virtual void ShowMessage(const std::string& text) = 0;
  // Whether the window the download was asked from is still open (a film
  // whose window closed meanwhile is kept, not played).
  virtual bool AskedFromOpenWindow() = 0;
};

class FullScreenPlayer {
 public:
  FullScreenPlayer(DownloadWindows& windows, GameState& gs, VideoCache& cache, platform::FileDownloads& downloads,
                   platform::MoviePlayer& movies, ScreenAwake& awake, platform::Logs& logs,
                   PlayerPrefsController& prefs, std::string baseAddress, LanguageResolver& lr,
                   std::int64_t largestRecordingBytes);

  static constexpr std::int64_t kLargestCaptionsBytes = 1 << 20;
  ~FullScreenPlayer();  // a running download is dropped with its partial file
  FullScreenPlayer(const FullScreenPlayer&) = delete;
  FullScreenPlayer& operator=(const FullScreenPlayer&) = delete;

  // Plays `url` from the cache, else downloads it first. A download still
  // running is given up for this one.
  void DownloadVideoFile(const std::string& url);
  // Advances a running download.
  void Frame();
  bool Downloading() const { return task_ != nullptr; }

 private:
  struct DownloadVideo {
    std::string url;
    std::string localPath;
    std::string partialPath;
    std::unique_ptr<platform::FileDownload> request;
    // Fetched once the film is whole; the film plays when it ends, with or
    // without them.
    std::string captionsPartial;
    std::unique_ptr<platform::FileDownload> captions;
    ScreenAwake::Hold awake;
  };

  void Step();
  void StepCaptions();
  void Play(const std::string& localPath);
  // The end of a download: plays the film unless its window has closed.
  void Downloaded();
  // Drops the running download with its partial files.
  void Cancel();

  DownloadWindows& windows_;
  GameState& gs_;
  VideoCache& cache_;
  platform::FileDownloads& downloads_;
  platform::MoviePlayer& movies_;
  ScreenAwake& awake_;
  platform::Logs& logs_;
  PlayerPrefsController& prefs_;
  std::string baseAddress_;
  LanguageResolver& lr_;
  std::int64_t largestBytes_;
  std::unique_ptr<DownloadVideo> task_;
};

}  // namespace kerrow
