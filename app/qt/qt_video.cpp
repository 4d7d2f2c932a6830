#include "qt/qt_video.h"

#include <cmath>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <limits>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

#include "qt/qt_touch.h"
#include "qt/qt_window_layer.h"

namespace kerrow::qt {

// ---- downloads

namespace {

class QtFileDownload : public platform::FileDownload {
 public:
  static constexpr qint64 kReadBuffer = 1 << 20;
  // Each resume must have brought bytes since the one before; a link that
  // breaks again at once gives up after these.
  static constexpr int kResumesWithoutProgress = 3;
  static constexpr qint64 kSpareBytes = 16 << 20;  // left free on the device

  // An empty `path` asks for the headers alone.
  QtFileDownload(QNetworkAccessManager& manager, const QUrl& url, const QString& path, int stallMs,
                 std::int64_t largestBytes)
      : manager_(manager), url_(url), file_(path), stallMs_(stallMs), largest_(largestBytes) {
    if (!path.isEmpty() && !file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      Fail(platform::DownloadFault::kTransfer,
           "cannot write " + path.toStdString() + ": " + file_.errorString().toStdString());
      return;
    }
    Send();
  }
  ~QtFileDownload() override {
    Drop();
    file_.close();
  }
  bool IsDone() override { return done_; }
  platform::DownloadFault Fault() override { return fault_; }
  std::string Error() override { return error_; }
  int Status() override { return status_; }
  float Progress() override {
    if (announced_ <= 0) return 0;
    return static_cast<float>(static_cast<double>(received_) / static_cast<double>(announced_));
  }
  std::int64_t Received() override { return received_; }
  std::int64_t Announced() override { return announced_; }

 private:
  bool Headers() const { return file_.fileName().isEmpty(); }

  void Send() {
    QNetworkRequest request(url_);
    request.setTransferTimeout(stallMs_);
    if (received_ > 0) {
      // The rest of the very file begun, or the whole of whatever is there now.
      request.setRawHeader("Range", "bytes=" + QByteArray::number(static_cast<qint64>(received_)) + "-");
      request.setRawHeader("If-Range", validator_);
    }
    reply_ = Headers() ? manager_.head(request) : manager_.get(request);
    // Without a bound the network thread runs ahead of the disk and the
    // body piles up in memory.
    reply_->setReadBufferSize(kReadBuffer);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { Answered(); });
    // The body goes to disk as it comes: memory stays flat whatever its size.
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { Drain(); });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { Finished(); });
  }

  void Drop() {
    if (!reply_) return;
    reply_->disconnect();
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
  }

  void Fail(platform::DownloadFault fault, std::string why) {
    if (done_) return;
    fault_ = fault;
    error_ = std::move(why);
    done_ = true;
    Drop();
    file_.close();
  }

  // The status line and headers of an answer (the first or a resumed one).
  void Answered() {
    int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (status == 206 && received_ > 0) {
      // Only the part from where the file stopped is of use.
      QByteArray range = reply_->rawHeader("Content-Range");
      if (!range.startsWith("bytes " + QByteArray::number(static_cast<qint64>(received_)) + "-")) {
        Fail(platform::DownloadFault::kTransfer, "the resumed part does not start where the file stopped");
      }
      return;
    }
    if (received_ > 0) {
      // A whole answer: the file changed or the server ignores ranges.
      file_.resize(0);
      file_.seek(0);
      received_ = 0;
    }
    status_ = status;
    announced_ = ok ? length : -1;
    validator_ = reply_->rawHeader("ETag");
    if (validator_.isEmpty() || validator_.startsWith("W/")) validator_ = reply_->rawHeader("Last-Modified");
    if (status < 200 || status > 299 || announced_ < 0) return;
    if (announced_ > largest_) {
      Fail(platform::DownloadFault::kTooLarge, "announced " + std::to_string(announced_) +
                                                   " bytes, more than the " + std::to_string(largest_) + " allowed");
      return;
    }
    if (!Headers()) {
      QStorageInfo storage(QFileInfo(file_.fileName()).absolutePath());
      if (storage.isValid() && announced_ + kSpareBytes > storage.bytesAvailable()) {
        Fail(platform::DownloadFault::kNoSpace, "announced " + std::to_string(announced_) + " bytes, " +
                                                    std::to_string(storage.bytesAvailable()) + " free");
      }
    }
  }

  void Drain() {
    if (done_ || !file_.isOpen() || !reply_ || !reply_->isOpen()) return;
    int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty() || status < 200 || status > 299) return;
    if (received_ + chunk.size() > largest_) {
      Fail(platform::DownloadFault::kTooLarge, "more than the " + std::to_string(largest_) + " bytes allowed");
      return;
    }
    if (file_.write(chunk) != chunk.size()) {
      QStorageInfo storage(QFileInfo(file_.fileName()).absolutePath());
      bool full = storage.isValid() && storage.bytesAvailable() < chunk.size() + kSpareBytes;
      Fail(full ? platform::DownloadFault::kNoSpace : platform::DownloadFault::kTransfer,
           "cannot write " + file_.fileName().toStdString() + ": " + file_.errorString().toStdString());
      return;
    }
    received_ += chunk.size();
  }

  void Finished() {
    Drain();
    if (done_) return;
    auto error = reply_->error();
    std::string errorText = reply_->errorString().toStdString();
    int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply_->deleteLater();
    reply_ = nullptr;
    bool broken = error != QNetworkReply::NoError || (announced_ >= 0 && received_ < announced_);
    bool resumable = !Headers() && broken && status_ >= 200 && status_ <= 299 && announced_ > 0 &&
                     received_ > 0 && received_ < announced_ && !validator_.isEmpty() &&
                     (status == 0 || status == 200 || status == 206);
    if (resumable) {
      resumesWithoutProgress_ = received_ > resumedAt_ ? 0 : resumesWithoutProgress_ + 1;
      if (resumesWithoutProgress_ < kResumesWithoutProgress) {
        resumedAt_ = received_;
        Send();
        return;
      }
    }
    file_.close();
    if (error == QNetworkReply::OperationCanceledError) {
      fault_ = platform::DownloadFault::kTransfer;
      error_ = "nothing came for " + std::to_string(stallMs_) + " ms";  // the transfer timeout
    } else if (error != QNetworkReply::NoError) {
      fault_ = platform::DownloadFault::kTransfer;
      error_ = errorText;
    }
    done_ = true;
  }

  QNetworkAccessManager& manager_;
  QUrl url_;
  QFile file_;
  int stallMs_;
  std::int64_t largest_;
  QPointer<QNetworkReply> reply_;  // owned by the manager, which may go first
  QByteArray validator_;  // ETag, else Last-Modified, of the first answer
  bool done_ = false;
  platform::DownloadFault fault_ = platform::DownloadFault::kNone;
  std::string error_;
  int status_ = 0;
  std::int64_t received_ = 0;
  std::int64_t announced_ = -1;
  std::int64_t resumedAt_ = 0;
  int resumesWithoutProgress_ = 0;
};

}  // namespace

QtFileDownloads::QtFileDownloads(int stallMs) : stallMs_(stallMs) {}

std::unique_ptr<platform::FileDownload> QtFileDownloads::Probe(const std::string& url) {
  return std::make_unique<QtFileDownload>(manager_, QUrl::fromEncoded(QByteArray::fromStdString(url)), QString(),
                                          stallMs_, std::numeric_limits<std::int64_t>::max());
}

std::unique_ptr<platform::FileDownload> QtFileDownloads::Start(const std::string& url, const std::string& path,
                                                               std::int64_t largestBytes) {
  return std::make_unique<QtFileDownload>(manager_, QUrl::fromEncoded(QByteArray::fromStdString(url)),
                                          QString::fromStdString(path), stallMs_, largestBytes);
}

// ---- the picture and its captions

// Paints the film's frames itself, with the caption of the moment over the
// lower part of the picture: a grab of the window shows both, and no native
// video window covers the caption. The drawn caption is kept in the
// property "kerrowCaption" ("" when none is drawn).
class FilmView : public QWidget {
 public:
  explicit FilmView(QWidget* parent) : QWidget(parent), sink_(new QVideoSink(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setProperty("kerrowCaption", QString());
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      frame_ = frame.toImage();
      if (position_) SetPosition(position_());
      update();
    });
  }
  QVideoSink* Sink() const { return sink_; }
  // Where the film is, asked at each frame.
  void FollowPosition(std::function<qint64()> position) { position_ = std::move(position); }
  void SetCues(std::vector<platform::Caption> cues) {
    cues_ = std::move(cues);
    Refresh(-1);
  }
  void SetShown(bool shown) {
    shown_ = shown;
    Refresh(at_);
  }
  bool Shown() const { return shown_; }
  void SetPosition(qint64 ms) { Refresh(ms); }
  // A still to show until the film's own frames come.
  void SetPoster(const QImage& image) {
    if (!frame_.isNull() || image.isNull()) return;
    frame_ = image;
    update();
  }
  void Clear() {
    frame_ = QImage();
    Refresh(-1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QRect picture = rect();
    if (!frame_.isNull()) {
      QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
      picture = QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(picture, frame_);
    }
    if (text_.isEmpty()) return;
    // Large enough to read from across a table, two lines at most in view.
    QFont font(QStringLiteral("PT Sans Narrow"));
    font.setBold(true);
    font.setPixelSize(std::max(14, picture.height() / 14));
    painter.setFont(font);
    QFontMetrics metrics(font);
    int margin = std::max(6, picture.height() / 24);
    QRect room(picture.left() + picture.width() / 12, picture.top(), picture.width() * 10 / 12,
               picture.height() - margin);
    QRect box = metrics.boundingRect(room, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text_);
    box = box.adjusted(-margin, -margin / 2, margin, margin / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, margin / 2.0, margin / 2.0);
    painter.fillPath(path, QColor(10, 8, 6, 190));
    painter.setPen(QColor(0xf1, 0xe4, 0xc4));
    painter.drawText(room, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text_);
  }

 private:
  void Refresh(qint64 ms) {
    at_ = ms;
    QString text;
    if (shown_ && ms >= 0) {
      for (const platform::Caption& cue : cues_) {
        if (ms >= cue.startMs && ms < cue.endMs) {
          text = QString::fromStdString(cue.text);
          break;
        }
      }
    }
    if (text == text_) return;
    text_ = text;
    setProperty("kerrowCaption", text_);
    update();
  }

  QVideoSink* sink_;
  QImage frame_;
  std::function<qint64()> position_;
  std::vector<platform::Caption> cues_;
  bool shown_ = true;
  qint64 at_ = -1;
  QString text_;
};

// ---- full-screen playback

namespace {

// Escape leaves the film, as players expect of any full-screen video.
class PlayerWindow : public QWidget {
 public:
  explicit PlayerWindow(std::function<void()> close) : close_(std::move(close)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      close_();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    close_();
  }
  // The canvas's 1080 rows fill a landscape phone's height: a control is a
  // finger wide at the canvas's minimum touch side scaled to this height.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int side = static_cast<int>(std::ceil(height() * kMinTouchSide / 1080.0));
    for (auto* button : findChildren<QPushButton*>()) button->setMinimumSize(side, side);
    for (auto* slider : findChildren<QSlider*>()) slider->setMinimumSize(side, side);
  }

 private:
  std::function<void()> close_;
};

void ShowCaptionsState(QPushButton* button, bool shown) {
  button->setIcon(QIcon(shown ? QStringLiteral(":/content/sprites/captions_on.svg")
                              : QStringLiteral(":/content/sprites/captions_off.svg")));
  button->setProperty("kerrowPicture", shown ? QStringLiteral("sprites/captions_on.svg")
                                             : QStringLiteral("sprites/captions_off.svg"));
}

}  // namespace

QtMoviePlayer::QtMoviePlayer(QWidget& appWindow) : appWindow_(appWindow) {}

// Made at the first film: most runs never show one.
void QtMoviePlayer::Build() {
  // Qt's FFmpeg backend plays the MP4 recordings, also with no audio device
  // and headless; GStreamer's fails without a full plugin set.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");

  auto* window = new PlayerWindow([this] { Close(); });
  window_.reset(window);
  window->setObjectName(QStringLiteral("fullScreenPlayer"));
  window->setWindowTitle(QStringLiteral("Kerrow"));
  window->setAutoFillBackground(true);
  window->setStyleSheet(QStringLiteral(
      "#fullScreenPlayer { background: #000000; }"
      "QPushButton { background: #1a1714; color: #f1e4c4; border: 1px solid #5a4e40; padding: 8px 14px;"
      " min-width: 56px; font-size: 22px; }"
      "QPushButton:focus { border: 2px solid #b3201c; }"
      "QSlider::groove:horizontal { height: 6px; background: #3a332b; }"
      "QSlider::handle:horizontal { width: 18px; margin: -7px 0; background: #f1e4c4; }"
      "QSlider::sub-page:horizontal { background: #b3201c; }"));
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Qt::black);
  window->setPalette(palette);

  player_ = new QMediaPlayer(window);
  audio_ = new QAudioOutput(window);
  // With no audio device the film plays silent: Qt 6.4's FFmpeg renderer
  // crashes writing to a device that is not there.
  if (!QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(audio_);
  video_ = new FilmView(window);
  video_->setObjectName(QStringLiteral("video"));
  video_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  player_->setVideoOutput(video_->Sink());
  video_->FollowPosition([this] { return player_->position(); });

  // Plain glyphs, light on the dark bar, read the same in every language.
  const QString play = QString::fromUtf8("\u25B6"), pause = QString::fromUtf8("\u275A\u275A");
  playPause_ = new QPushButton(pause, window);
  playPause_->setObjectName(QStringLiteral("playPause"));
  position_ = new QSlider(Qt::Horizontal, window);
  position_->setObjectName(QStringLiteral("position"));
  volume_ = new QSlider(Qt::Horizontal, window);
  volume_->setObjectName(QStringLiteral("volume"));
  volume_->setRange(0, 100);
  volume_->setValue(100);
  volume_->setMaximumWidth(220);
  auto* close = new QPushButton(QString::fromUtf8("\u2715"), window);
  close->setObjectName(QStringLiteral("closePlayer"));
  close_ = close;
  captionsButton_ = new QPushButton(window);
  captionsButton_->setObjectName(QStringLiteral("captions"));
  captionsButton_->setIconSize(QSize(40, 40));

  auto* controls = new QHBoxLayout();
  controls->setContentsMargins(24, 12, 24, 18);
  controls->setSpacing(16);
  controls->addWidget(playPause_);
  controls->addWidget(position_, 1);
  controls->addWidget(volume_);
  controls->addWidget(captionsButton_);
  controls->addWidget(close);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(video_, 1);
  layout->addLayout(controls);

  QObject::connect(playPause_, &QPushButton::clicked, window, [this] {
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
    else player_->play();
  });
  QObject::connect(player_, &QMediaPlayer::playbackStateChanged, window, [this, play, pause](QMediaPlayer::PlaybackState s) {
    playPause_->setText(s == QMediaPlayer::PlayingState ? pause : play);
  });
  QObject::connect(player_, &QMediaPlayer::durationChanged, window,
                   [this](qint64 ms) { position_->setRange(0, static_cast<int>(ms)); });
  QObject::connect(player_, &QMediaPlayer::positionChanged, window, [this](qint64 ms) {
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(ms));
  });
  QObject::connect(position_, &QSlider::sliderMoved, window, [this](int ms) { player_->setPosition(ms); });
  QObject::connect(volume_, &QSlider::valueChanged, window,
                   [this](int v) { audio_->setVolume(static_cast<float>(v) / 100.0f); });
  QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, window, [this](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia) Close();
  });
  QObject::connect(close, &QPushButton::clicked, window, [this] { Close(); });
  QObject::connect(captionsButton_, &QPushButton::clicked, window, [this] {
    bool shown = !video_->Shown();
    video_->SetShown(shown);
    ShowCaptionsState(captionsButton_, shown);
    if (captionsToggled_) captionsToggled_(shown);
  });
}

QtMoviePlayer::~QtMoviePlayer() {
  if (player_) player_->stop();
}

bool QtMoviePlayer::IsOpen() const { return window_ && window_->isVisible(); }

void QtMoviePlayer::PlayFullScreen(const std::string& pathOrUrl, platform::Captions captions) {
  if (!window_) Build();
  QString source = QString::fromStdString(pathOrUrl);
  QUrl url = source.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(source) : QUrl(source);
  player_->stop();
  video_->Clear();
  // A film without captions has no caption button.
  captionsButton_->setVisible(!captions.cues.empty());
  video_->SetCues(std::move(captions.cues));
  video_->SetShown(captions.shown);
  ShowCaptionsState(captionsButton_, captions.shown);
  captionsToggled_ = std::move(captions.toggled);
  if (names_) {
    // The glyphs say nothing to a screen reader.
    auto name = [this](const char* key) { return QString::fromStdString(names_(key)); };
    playPause_->setAccessibleName(name("playPause"));
    position_->setAccessibleName(name("filmPosition"));
    volume_->setAccessibleName(name("volume"));
    close_->setAccessibleName(name("closeButton"));
    captionsButton_->setAccessibleName(name("captionsToggle"));
  }
  player_->setSource(url);
  // The whole screen of the app's window, also where no window manager
  // honours the full-screen request.
  if (QScreen* screen = appWindow_.screen() ? appWindow_.screen() : QGuiApplication::primaryScreen()) {
    window_->setGeometry(screen->geometry());
  }
  window_->showFullScreen();
  window_->raise();
  window_->activateWindow();
  playPause_->setFocus(Qt::OtherFocusReason);
  player_->play();
}

void QtMoviePlayer::Close() {
  if (!window_ || !window_->isVisible()) return;
  player_->stop();
  player_->setSource(QUrl());
  video_->Clear();
  captionsToggled_ = nullptr;
  window_->hide();
  appWindow_.raise();
  appWindow_.activateWindow();
}

// ---- embedded films

namespace {

void UseFfmpeg() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

class QtEmbeddedVideo : public platform::EmbeddedVideo {
 public:
  explicit QtEmbeddedVideo(QWidget* host) : host_(host) {
    UseFfmpeg();
    // Owned by the host: they go with its window.
    player_ = new QMediaPlayer(host);
    audio_ = new QAudioOutput(host);
    if (!QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(audio_);
    surface_ = new FilmView(host);
    surface_->setObjectName(QStringLiteral("embeddedVideo"));
    surface_->setGeometry(host->rect());
    surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface_->show();
    surface_->lower();
    player_->setVideoOutput(surface_->Sink());
    // The host outlives this object: its film view and player must not
    // reach back into it once it is gone.
    surface_->FollowPosition([player = QPointer<QMediaPlayer>(player_)] { return player ? player->position() : 0; });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, &connections_,
                     [this](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::EndOfMedia && ended_) ended_();
                     });
  }
  ~QtEmbeddedVideo() override {
    delete preview_;  // its frame would land on a surface no longer ours
    if (host_) player_->stop();
  }
  void SetSource(const std::string& pathOrUrl) override {
    if (!host_) return;
    QString source = QString::fromStdString(pathOrUrl);
    QUrl url = source.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(source) : QUrl(source);
    player_->setSource(url);
    source_ = pathOrUrl;
    ShowFirstPicture(url);
  }
  std::string Source() override { return source_; }
  void Play() override {
    if (host_) player_->play();
  }
  void Pause() override {
    if (host_) player_->pause();
  }
  bool IsPlaying() override { return host_ && player_->playbackState() == QMediaPlayer::PlayingState; }
  float Volume() override { return volume_; }
  void SetVolume(float volume) override {
    volume_ = volume;
    if (host_) audio_->setVolume(volume);
  }
  void OnEnd(std::function<void()> ended) override { ended_ = std::move(ended); }
  void SetCaptions(std::vector<platform::Caption> cues) override {
    if (host_) surface_->SetCues(std::move(cues));
  }
  void ShowCaptions(bool shown) override {
    if (host_) surface_->SetShown(shown);
  }

 private:
  // A paused player shows no frame: a second, silent one reads the first
  // picture, so the screen is not a black box until Play.
  void ShowFirstPicture(const QUrl& url) {
    delete preview_;
    auto* preview = new QMediaPlayer(host_);
    preview_ = preview;
    auto* sink = new QVideoSink(preview);
    preview->setVideoOutput(sink);
    QObject::connect(sink, &QVideoSink::videoFrameChanged, preview, [this, preview](const QVideoFrame& frame) {
      QImage picture = frame.toImage();
      if (picture.isNull()) return;
      surface_->SetPoster(picture);
      preview->stop();
      preview->deleteLater();
    });
    preview->setSource(url);
    preview->play();
  }

  QPointer<QWidget> host_;
  QObject connections_;  // the context of the player's connections to this object
  FilmView* surface_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  QPointer<QMediaPlayer> preview_;  // reads the first picture, then goes
  QAudioOutput* audio_ = nullptr;
  std::string source_;
  float volume_ = 1;  // kept also when no audio device plays it
  std::function<void()> ended_;
};

}  // namespace

std::unique_ptr<platform::EmbeddedVideo> QtEmbeddedVideos::Attach(std::uint64_t screenElement) {
  QWidget* host = windows_.WidgetOf(screenElement);
  if (!host) return nullptr;
  return std::make_unique<QtEmbeddedVideo>(host);
}

}  // namespace kerrow::qt
