#pragma once
// "Ready for a table without network": every recording of the current
// language downloaded into the video cache at once, with its total size,
// a progress bar and a way to stop. It names no code.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "recordings/screen_awake.h"
#include "recordings/video_cache.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "platform/video.h"
#include "platform/window_layer.h"
#include "text/language_resolver.h"

namespace kerrow {

// The part of the recordings window the offer speaks through.
class OfflineWindow {
 public:
  virtual ~OfflineWindow() = default;
  // The status line, and which of the offer and stop buttons (with the
  // bar) are shown.
  virtual void Show(const std::string& status, bool offerButton, bool cancelButton) = 0;
  // The bar, `fraction` of it full.
  virtual void ShowBar(double fraction) = 0;
};

// OfflineWindow on the recordings window open in the scene.
class RecordingsOfflineWindow : public OfflineWindow {
 public:
  static constexpr int kBarCells = 24;
  explicit RecordingsOfflineWindow(platform::WindowLayer& windows) : windows_(windows) {}
  void Show(const std::string& status, bool offerButton, bool cancelButton) override;
  void ShowBar(double fraction) override;

 private:
  platform::WindowLayer& windows_;
};

class OfflineRecordings {
 public:
  OfflineRecordings(OfflineWindow& window, GameState& gs, LanguageResolver& lr, VideoCache& cache,
                    platform::FileDownloads& downloads, ScreenAwake& awake, platform::Logs& logs,
                    std::string baseAddress, std::int64_t largestRecordingBytes);

  // Room left free on the device beyond what the recordings take.
  static constexpr std::int64_t kSpareBytes = 64LL << 20;
  static constexpr std::int64_t kLargestCaptionsBytes = 1 << 20;
  ~OfflineRecordings();

  // The recordings window opened: ask the sizes of what is missing.
  void Offer();
  void DownloadAll();
  void Cancel();
  void Frame();

  enum class State { Idle, Sizing, Offered, Downloading, Ready, Failed };
  State state() const { return state_; }

 private:
  struct Item {
    std::string code;
    std::string url;
    std::string localPath;
    std::int64_t size = -1;
  };
  void Show(const std::string& text, bool offerButton, bool cancelButton);
  void ShowProgress();
  void StartNext();
  // Logs `why` and shows the failure text `textKey` (with a try-again offer).
  void Fail(const std::string& why, const char* textKey = "offlineFailed");
  std::string PartialPath(const Item& item) const;
  // Megabytes with one decimal, its mark as the language writes it.
  std::string Megabytes(std::int64_t bytes) const;
  // The offer again once a film of it came down by other means (played).
  void RecountOffer();

  // Enters `state`; the screen may sleep again unless it is a download.
  void Enter(State state);

  OfflineWindow& window_;
  GameState& gs_;
  LanguageResolver& lr_;
  VideoCache& cache_;
  platform::Files& files_;
  platform::FileDownloads& downloads_;
  ScreenAwake& awake_;
  ScreenAwake::Hold hold_;  // while downloading
  platform::Logs& logs_;
  std::string baseAddress_;
  std::int64_t largestBytes_;

  State state_ = State::Idle;
  int framesSinceCount_ = 0;
  std::string language_;
  std::vector<Item> missing_;
  std::vector<std::unique_ptr<platform::FileDownload>> probes_;  // null where the size is known
  std::map<std::string, std::int64_t> sizeOf_;                   // by address, as announced
  std::size_t next_ = 0;
  std::int64_t doneBytes_ = 0;
  std::unique_ptr<platform::FileDownload> current_;
  // The captions of the film just saved; the next film waits for them.
  std::unique_ptr<platform::FileDownload> captions_;
  void CaptionsDone();
  std::string CaptionsPartialPath(const Item& item) const;
};

}  // namespace kerrow
