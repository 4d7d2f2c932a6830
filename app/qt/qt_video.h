#pragma once
// Recordings on Qt: downloads written to a file as they arrive, and the
// full-screen player on Qt Multimedia.

#include <QNetworkAccessManager>
#include <QPointer>
#include <functional>
#include <QWidget>
#include <memory>

#include "platform/video.h"

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;

namespace kerrow::qt {
class FilmView;
}

namespace kerrow::qt {

class QtFileDownloads : public platform::FileDownloads {
 public:
  // A transfer that sends nothing for `stallMs` is given up.
  explicit QtFileDownloads(int stallMs = kStallMs);
  std::unique_ptr<platform::FileDownload> Start(const std::string& url, const std::string& path,
                                                std::int64_t largestBytes) override;
  std::unique_ptr<platform::FileDownload> Probe(const std::string& url) override;

  static constexpr int kStallMs = 20000;

 private:
  QNetworkAccessManager manager_;
  int stallMs_;
};

// Black, over the whole screen, with play/pause, position, volume and a
// close button; Escape closes it too, and so does the end of the film.
class QtMoviePlayer : public platform::MoviePlayer {
 public:
  // `appWindow` gets the focus back when the player closes.
  explicit QtMoviePlayer(QWidget& appWindow);
  ~QtMoviePlayer() override;
  using platform::MoviePlayer::PlayFullScreen;
  void PlayFullScreen(const std::string& pathOrUrl, platform::Captions captions) override;
  // Where the controls' names for screen readers come from: the text of a
  // key in the player's language, asked each time a film opens.
  void SetNames(std::function<std::string(const std::string& key)> names) { names_ = std::move(names); }

  // What the tests look at.
  QWidget* Window() const { return window_.get(); }
  QMediaPlayer* Player() const { return player_; }  // null before the first film
  bool IsOpen() const;
  void Close();

 private:
  void Build();

  QWidget& appWindow_;
  std::unique_ptr<QWidget> window_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  FilmView* video_ = nullptr;
  QPushButton* playPause_ = nullptr;
  QPushButton* captionsButton_ = nullptr;
  std::function<void(bool)> captionsToggled_;
  QSlider* position_ = nullptr;
  QSlider* volume_ = nullptr;
  QPushButton* close_ = nullptr;
  std::function<std::string(const std::string& key)> names_;
};

class QtWindowLayer;

// Films inside windows: a video surface over the element's own widget.
class QtEmbeddedVideos : public platform::EmbeddedVideos {
 public:
  explicit QtEmbeddedVideos(QtWindowLayer& windows) : windows_(windows) {}
  std::unique_ptr<platform::EmbeddedVideo> Attach(std::uint64_t screenElement) override;

 private:
  QtWindowLayer& windows_;
};

}  // namespace kerrow::qt
