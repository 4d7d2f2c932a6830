#pragma once
// Recordings: a download written straight to a file, and the players.
// All calls on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kerrow::platform {

// Why a download ended without its file, beyond the error text.
enum class DownloadFault {
  kNone,
  kTransfer,  // the network, the server, or the file
  kTooLarge,  // announced or grown past the largest size allowed
  kNoSpace,   // more than the device has free
};

// One GET whose body goes to a file as it arrives. Destroying it aborts the
// transfer and closes the file (the file stays for its owner to remove). A
// transfer that breaks off is taken up again where it stopped (a Range
// request with If-Range, so the rest of another file is never appended).
class FileDownload {
 public:
  virtual ~FileDownload() = default;
  virtual bool IsDone() = 0;
  virtual DownloadFault Fault() = 0;
  virtual std::string Error() = 0;       // transfer error text, "" on success
  virtual int Status() = 0;              // HTTP status, 0 without an answer
  virtual float Progress() = 0;          // 0..1 of the announced length
  virtual std::int64_t Received() = 0;   // bytes written so far
  virtual std::int64_t Announced() = 0;  // Content-Length, -1 when not given
};

class FileDownloads {
 public:
  virtual ~FileDownloads() = default;
  FileDownloads(const FileDownloads&) = delete;
  FileDownloads& operator=(const FileDownloads&) = delete;
  // `url` is sent as given (already percent-encoded); the body replaces
  // whatever is at `path`. A body announced or grown past `largestBytes`, or
  // announced larger than the free space of the file's folder, is refused.
  virtual std::unique_ptr<FileDownload> Start(const std::string& url, const std::string& path,
                                              std::int64_t largestBytes) = 0;
  // Asks only for the headers (HEAD): Announced() gives the size; no file.
  virtual std::unique_ptr<FileDownload> Probe(const std::string& url) = 0;

 protected:
  FileDownloads() = default;
};

// One line of spoken text and the span of the film it is shown in.
struct Caption {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;  // plain text, lines separated by '\n'

  bool operator==(const Caption&) const = default;
};

// The captions of one film: shown or hidden at the start, and told when
// the player's own caption button switches them.
struct Captions {
  std::vector<Caption> cues;
  bool shown = true;
  std::function<void(bool shown)> toggled;
};

// Plays a local file or an address over the whole screen on black, with
// its playback controls; the app's window comes back when it ends.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;
  void PlayFullScreen(const std::string& pathOrUrl) { PlayFullScreen(pathOrUrl, Captions{}); }
  // With no cues the caption button stays hidden.
  virtual void PlayFullScreen(const std::string& pathOrUrl, Captions captions) = 0;

 protected:
  MoviePlayer() = default;
};

// A video shown inside a window, over the element it is attached to. It
// lives as long as that element (afterwards every call is a no-op).
class EmbeddedVideo {
 public:
  virtual ~EmbeddedVideo() = default;
  virtual void SetSource(const std::string& pathOrUrl) = 0;
  virtual std::string Source() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual bool IsPlaying() = 0;
  // The volume of the first audio track, 0..1.
  virtual float Volume() = 0;
  virtual void SetVolume(float volume) = 0;
  // The cue under the film's position is drawn over the picture while shown.
  virtual void SetCaptions(std::vector<Caption> cues) = 0;
  virtual void ShowCaptions(bool shown) = 0;
  // Called once each time the film reaches its end.
  virtual void OnEnd(std::function<void()> ended) = 0;
};

class EmbeddedVideos {
 public:
  virtual ~EmbeddedVideos() = default;
  EmbeddedVideos(const EmbeddedVideos&) = delete;
  EmbeddedVideos& operator=(const EmbeddedVideos&) = delete;
  virtual std::unique_ptr<EmbeddedVideo> Attach(std::uint64_t screenElement) = 0;

 protected:
  EmbeddedVideos() = default;
};

}  // namespace kerrow::platform
