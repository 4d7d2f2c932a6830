// The recordings on the headless Qt layer: a code typed as players type it,
// downloaded from the real service's recordings folder with a progress
// window, played full screen, played again from the cache, the cache
// emptied after a language switch; and servers that cut or stall a body.
// The scenes as the setup makes them, with their captions in both players.

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <memory>

#include "case/ui_manager.h"
#include "qt/ui_fixture.h"
#include "progress/aws_resources_controller.h"
#include "recordings/captions.h"
#include "recordings/full_screen_player.h"
#include "service_process.h"

namespace kerrow::qt {
namespace {

// The two bytes are the UTF-8 form of the section sign. Here it stands before the code in the
// English store names and not in the German ones, and a logged request path shows it as %C2%A7.
const QString kSection = QString::fromUtf8("\xC2\xA7");

// One short H.264/AAC clip, made once for the whole run.
// The lightest grey of a picture, sampled on a grid: 0 for a black one.
int BrightestGrey(const QImage& image) {
  // Every fourth pixel in both directions is enough to tell a black surface from a film picture: a
  // 320x180 image gives 80 x 45 = 3600 samples. An empty image has no rows, so it also yields 0.
  int brightest = 0;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) brightest = std::max(brightest, qGray(image.pixel(x, y)));
  }
  return brightest;
}

// The clip is made on the first call and its path kept in a static, so later tests reuse the file.
// The folder is static too, since a QTemporaryDir deletes its contents when it is destroyed. After
// a failure the path stays empty and the next call tries again.
QString SampleClip() {
  static QTemporaryDir dir;
  static QString clip;
  if (!clip.isEmpty()) return clip;
  QString path = dir.filePath("clip.mp4");
  // This call blocks until ffmpeg ends, and gives a negative code when the program cannot be
  // started or crashes. The moving test pattern matters: the window's player is later checked for
  // a picture that differs from its first one.
  int code = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=44100", "-t", "3", "-c:v", "libx264",
                                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
  // An exit code of 0 is not taken as enough; an empty file counts as a failure as well.
  if (code == 0 && QFileInfo(path).size() > 0) clip = path;
  return clip;
}

// Scene 311 as the setup makes it, in the four languages shown on the
// screens: `<dir>/<LANG>/[§]311.mp4` with its .vtt. Made once for the run.
// The clips the build made from the scene scripts; empty when it made none.
QString SceneClips() {
  // The folder is fixed at build time. Its .scenes entry marks that the clips were made, so a
  // folder without it gives an empty path, as a missing folder does.
  QDir dir(KERROW_SCENE_CLIPS);
  return dir.exists(".scenes") ? dir.path() : QString();
}

// The cues of a caption file as the players show them, voice tags dropped.
std::vector<platform::Caption> CuesOf(const QString& path) {
  // A file that cannot be opened and one that does not parse both end as an empty list, and the
  // parse error is dropped. Callers therefore check the number of cues before they index them.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::string error;
  return ParseWebVtt(file.readAll().toStdString(), error).value_or(std::vector<platform::Caption>{});
}

// Answers every GET with a 200 that announces `length` bytes, sends half of
// them, then hangs up (`stall` false) or goes silent (`stall` true).
class CutServer : public QTcpServer {
 public:
  CutServer(qint64 length, bool stall) : length_(length), stall_(stall) {
    // Port 0 lets the system pick a free port, which Base() then reads back, so servers of several
    // tests do not collide.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          QByteArray request = socket->readAll();
          if (!request.contains("\r\n\r\n")) return;
          QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                            QByteArray::number(length_) + "\r\n\r\n";
          // A HEAD gets the full announced length and is not counted, so the size queries made
          // when the window opens do not disturb the counts the tests compare.
          if (request.startsWith("HEAD ")) {  // the size alone
            socket->write(head);
            return;
          }
          ++requests;
          socket->write(head);
          // With a length of 400000 this sends 200000 bytes, which the progress note shows as 50
          // %. The header still promises the whole length, so the client can tell that the body is
          // incomplete.
          socket->write(QByteArray(length_ / 2, 'x'));
          socket->flush();
          // disconnectFromHost() closes after the pending bytes have been written, so the client
          // does receive its half. When stalling, the socket stays open and silent, and the
          // client's own stall limit has to end the wait.
          if (!stall_) socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(serverPort()) + "/store/"; }
  int requests = 0;  // GETs

 private:
  qint64 length_;
  bool stall_;
};

// Serves one body with an ETag and Last-Modified and honours Range with
// If-Range. Its faults: the first GET is cut after `cutAt` bytes; after the
// cut the file changes (`changes`, another ETag and body); a body with no
// length that never ends; a length far beyond any device. It keeps each
// GET's Range and If-Range headers.
class RangeServer : public QTcpServer {
 public:
  // CutOnce and ChangedAfterCut share the path through Range and If-Range in Answer(). Huge and
  // Endless are answered before that, so their requests are not recorded in `gets`.
  enum class Fault { CutOnce, ChangedAfterCut, Endless, Huge };

  RangeServer(QByteArray body, Fault fault) : body_(std::move(body)), fault_(fault) {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        // Each connection gathers its request in its own buffer, because a header may arrive in
        // several pieces. The lambda holds the shared pointer, so the buffer lives as long as the
        // connection to the signal.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          if (!buffer->contains("\r\n\r\n")) return;
          Answer(socket, *buffer);
          // Emptied after the answer, so that the next request on a kept-open connection starts
          // clean.
          buffer->clear();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(serverPort()) + "/store/"; }
  // The body as it is now: after the cut of ChangedAfterCut this is the reversed one, which is
  // what a finished download has to equal.
  QByteArray Body() const { return body_; }
  struct Get {
    QByteArray range, ifRange;
  };
  std::vector<Get> gets;

 private:
  // Matches a line that starts with the name and a colon, without regard to case, so asking for
  // "Range" does not pick up "If-Range". Lines are split at the line feed, and trimmed() removes
  // the carriage return left at the end. A header that is absent gives an empty value.
  static QByteArray Header(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.split('\n'))
      if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
    return {};
  }

  void Answer(QTcpSocket* socket, const QByteArray& request) {
    const bool head = request.startsWith("HEAD ");
    if (fault_ == Fault::Huge) {
      // The announced size alone, 900000000000000 bytes, has to be enough for the client to
      // refuse. A GET gets 64 KiB of body and the socket is left open.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 900000000000000\r\n\r\n");
      if (!head) socket->write(QByteArray(64 * 1024, 'x'));
      return;
    }
    if (fault_ == Fault::Endless) {
      // Without a Content-Length the body lasts until the connection closes, so the client cannot
      // know the size beforehand and has to count what arrives.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n\r\n");
      if (head) return;
      // The next 256 KiB are queued only when the earlier ones have left, which keeps the socket's
      // buffer from growing without end. bytesWritten calls this again each time, and the direct
      // call below starts the chain.
      auto more = [socket] {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
          socket->write(QByteArray(256 * 1024, 'x'));
      };
      connect(socket, &QTcpSocket::bytesWritten, socket, more);
      more();
      return;
    }
    // The film alone: its captions are asked for after it.
    if (!request.left(request.indexOf("\r\n")).contains(".mp4")) {
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    // Recorded for the film's GETs only: HEADs and caption requests do not count, so a download
    // that is cut once and resumed leaves exactly two entries.
    if (!head) gets.push_back({Header(request, "Range"), Header(request, "If-Range")});
    QByteArray range = Header(request, "Range");
    QByteArray common = "Content-Type: video/mp4\r\nETag: " + tag_ +
                        "\r\nLast-Modified: Tue, 14 Nov 2023 22:13:20 GMT\r\nAccept-Ranges: bytes\r\n";
    qint64 from = 0;
    // The range is honoured only when If-Range names the tag the server has now; otherwise `from`
    // stays 0 and the whole body goes out with a 200. For "bytes=100000-" the text after the first
    // six characters is "100000-", and the part before the dash gives 100000.
    if (range.startsWith("bytes=") && Header(request, "If-Range") == tag_) from = range.mid(6).split('-')[0].toLongLong();
    QByteArray part = body_.mid(from);
    QByteArray status = from > 0 ? "206 Partial Content" : "200 OK";
    if (from > 0) {
      // The last position is inclusive, hence the minus one: resuming a body of 200000 bytes at
      // 100000 gives "bytes 100000-199999/200000", while Content-Length below is the 100000 bytes
      // still to come.
      common += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(body_.size() - 1) +
                "/" + QByteArray::number(body_.size()) + "\r\n";
    }
    socket->write("HTTP/1.1 " + status + "\r\n" + common + "Content-Length: " + QByteArray::number(part.size()) +
                  "\r\n\r\n");
    // Returning before the cut keeps a HEAD from using it up; the one break is saved for the first
    // GET of the film.
    if (head) return;
    if (!cut_ && (fault_ == Fault::CutOnce || fault_ == Fault::ChangedAfterCut)) {
      // Half the body, then the link breaks.
      cut_ = true;
      socket->write(part.left(part.size() / 2));
      socket->flush();
      socket->disconnectFromHost();
      // The change comes after the first half was queued from the old body. Reversing keeps the
      // length the same, so the size cannot give the change away: the new tag can. The resumed GET
      // still names "v1", does not match "v2", and gets the whole new body.
      if (fault_ == Fault::ChangedAfterCut) {
        std::reverse(body_.begin(), body_.end());
        tag_ = "\"v2\"";
      }
      return;
    }
    socket->write(part);
  }

  QByteArray body_;
  Fault fault_;
  QByteArray tag_ = "\"v1\"";
  bool cut_ = false;
};

// The ground for the recordings tests: a temporary store of films, a service process that can
// serve it, and an app opened on the recordings window. A test picks the server by the base
// address it hands to OpenRecordings(), then types codes with Play() and reads the outcome from
// the windows, the cache folder, the debug log and the service's access log. StartService() has to
// run before `base_` is used.
class RecordingsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    clip_ = SampleClip();
    // A fatal failure in SetUp() keeps the test body from running, so no test goes on without a
    // film.
    ASSERT_FALSE(clip_.isEmpty()) << "ffmpeg could not make a sample clip";
    // 304 in English and German, 50 in English; 311 is missing from the store.
    for (auto [folder, name] : {std::pair{"EN", kSection + "304.mp4"}, std::pair{"DE", QString("304.mp4")},
                                std::pair{"EN", kSection + "50.mp4"}}) {
      // mkpath() also succeeds for a folder that exists, which the second English film relies on.
      ASSERT_TRUE(QDir().mkpath(store_.filePath(folder)));
      ASSERT_TRUE(QFile::copy(clip_, store_.filePath(QString(folder) + "/" + name)));
    }
  }

  void StartService() {
    // The folder and the log path are set before the start, so that the process is launched with
    // them.
    service_.recordings = store_.path();
    service_.accessLog = store_.filePath("access.log");
    ASSERT_TRUE(service_.Start()) << service_.Log();
    // The trailing slash belongs to the address: without it the app refuses the address, as a test
    // below checks.
    base_ = service_.Origin().toStdString() + "/recordings/";
  }

  // Signs "me" in with a fresh record and opens the recordings window.
  void OpenRecordings(const std::string& base, const std::string& language = "EN",
                      const nlohmann::json& more = nlohmann::json::object()) {
    // Preferences and settings are written before StartApp(), so that the app finds them when it
    // starts.
    SeedText("ln", language);
    SeedText("uid", "me");
    // The account address is a local port apart from the recordings service. The player's record
    // does not come from there: it is put in place by hand once the app runs.
    nlohmann::json settings{{"accountServiceBaseAddress", "http://127.0.0.1:9"}, {"recordingsBaseAddress", base}};
    // Merged last, so a test can add a setting such as the largest size or replace one of the two
    // addresses.
    settings.update(more);
    OverrideSettings(settings);
    StartApp();
    app().gameState().SetUserID("me");
    app().progress().userSettings = FreshKCItem();
    app().progress().userSettings->userID = "me";
    app().gameState().SetCurrentScenario(1);
    // Windows left open by the start are closed first, so the click on StartGame meets the bare
    // scene.
    ui().CloseAll();
    Click("StartGame");
    Frames(2);
    ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
    Click("ShowRecordings");
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(OpenKind("Recordings").size(), 1u);
  }

  void Play(const std::string& typed) {
    Type("Text", typed);
    Click("PlayVideo");
  }
  QString Cache() const { return dataFolder_.filePath("recordings"); }
  // Files of the top level alone: the folders "downloading" and "Resources" are not listed. A
  // cache folder that does not exist yet gives an empty list.
  QStringList CacheFiles() const { return QDir(Cache()).entryList(QDir::Files); }
  // Downloads under way carry the suffix .part and lie in their own folder, apart from the
  // finished films.
  QStringList Partial() const { return QDir(Cache() + "/downloading").entryList(QDir::Files); }
  // The notice for an unknown code and the progress window are both of the kind BadEntry, so they
  // are told apart by name.
  int Windows(const std::string& name) {
    int n = 0;
    for (auto window : OpenKind("BadEntry")) n += windows().NameOf(window) == name;
    return n;
  }
  // Counts the access log's lines for exactly this path. The path has to be given percent-encoded,
  // as the log holds it. A log that cannot be opened counts as no requests, so a test that expects
  // 0 also passes without one.
  int Requests(const std::string& path) {
    QFile log(store_.filePath("access.log"));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    // GETs only: opening the window asks the sizes (HEAD) of what is not cached.
    QByteArray get = "\"method\":\"GET\",\"path\":\"" + QByteArray::fromStdString(path) + "\"";
    for (const QByteArray& line : log.readAll().split('\n')) n += line.contains(get);
    return n;
  }
  QtMoviePlayer& Movies() const { return runtime_->Movies(); }
  LanguageResolver& lr() { return app().languageResolver(); }
  // Either sign is enough: a partial file on disk, or the progress window, which already opens
  // with the request.
  bool Downloading() {
    // The scene's player is reached the way the play button reaches it.
    return Partial().size() > 0 || Windows("loadingVideoInfoPrefab") > 0;
  }
  // Waits for the film to run: playing, its position moving on.
  void ExpectPlaying(const QString& file) {
    // The wait covers both the window and its player, because the lines below dereference the
    // player.
    ASSERT_TRUE(WaitUntil([&] { return Movies().IsOpen() && Movies().Player(); }, 10));
    EXPECT_EQ(Movies().Player()->source(), QUrl::fromLocalFile(file));
    // Being in the playing state is not enough; the position has to pass 200 ms, which shows that
    // the film really advances.
    ASSERT_TRUE(WaitUntil([&] { return Movies().Player()->playbackState() == QMediaPlayer::PlayingState &&
                                       Movies().Player()->position() > 200; }, 15))
        << "state " << Movies().Player()->playbackState() << " status " << Movies().Player()->mediaStatus()
        << " error " << Movies().Player()->errorString().toStdString();
  }
  QWidget* FilmView() const { return Movies().Window()->findChild<QWidget*>("video"); }
  QWidget* CaptionButton() const { return Movies().Window()->findChild<QWidget*>("captions"); }
  // A missing view gives "?", so it cannot be mistaken for a view that shows no caption, which
  // gives an empty text.
  static QString Caption(QWidget* view) { return view ? view->property("kerrowCaption").toString() : "?"; }
  void CloseFilm() {
    // Escape is sent to the player's window itself, and the frames after it let the app act on the
    // key before the check.
    QTest::keyClick(Movies().Window(), Qt::Key_Escape);
    Frames();
    EXPECT_FALSE(Movies().IsOpen());
  }

  QString clip_;
  QTemporaryDir store_;
  e2e::ServiceProcess service_;
  std::string base_;
};

TEST_F(RecordingsTest, UnknownCodesTurnRedAndOpenOneNoticeEachEditingGreysThem) {
  OpenRecordings("http://127.0.0.1:9/recordings/");
  auto* field = qobject_cast<QLineEdit*>(Widget("Text"));
  ASSERT_NE(field, nullptr);
  // Neither is a known code: the first has leading zeros before 50, the second has the letter O in
  // place of the zero of 304. Each press opens a notice of its own, hence two.
  for (const char* typed : {"0050", "3O4"}) Play(typed);
  EXPECT_EQ(Windows("videoNotFoundPrefab"), 2);
  EXPECT_EQ(LabelText("recordNotFound"), lr().FindUIText("recordNotFound"));
  auto colour = [&] {
    for (auto element : windows().Descendants(OpenKind("Recordings").front())) {
      if (windows().NameOf(element) == "Text") return windows().TextColour(element);
    }
    // Returned when the field is not found. Channels of -1 lie far from every colour compared
    // below, so the check fails instead of passing by chance.
    return platform::WindowLayer::Colour{-1, -1, -1, -1};
  };
  // Colours travel as 8-bit channels.
  auto near = [](platform::WindowLayer::Colour a, platform::WindowLayer::Colour b) {
    // Half grey cannot be held exactly in eight bits: 128/255 is about 0.502. A tolerance of 0.01
    // covers that rounding and still tells the two colours apart.
    return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f && std::abs(a.b - b.b) < 0.01f &&
           std::abs(a.a - b.a) < 0.01f;
  };
  EXPECT_TRUE(near(colour(), {1, 0, 0, 1}));
  Screenshot("recordings_not_found");
  // Typing again greys the text; the notices stay until dismissed.
  field->setFocus();
  // The key goes through the line edit as a player's would, so the app's own reaction to an edit
  // is what changes the colour.
  QTest::keyClicks(field, "5");
  Frames();
  EXPECT_TRUE(near(colour(), {0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(Windows("videoNotFoundPrefab"), 2);
  EXPECT_TRUE(CacheFiles().isEmpty());
  EXPECT_EQ(DebugLog().find("keep awake on"), std::string::npos) << "an unknown code starts no download";
}

TEST_F(RecordingsTest, DownloadPlaysThenTheCacheThenALanguageSwitchPurgesIt) {
  StartService();
  OpenRecordings(base_);
  // Two unknown codes, then a known one typed with the usual slips.
  Play("999");
  Play("12");
  ASSERT_EQ(Windows("videoNotFoundPrefab"), 2);
  // Spaces between the digits and the section sign in front are dropped before the lookup, so this
  // is code 304.
  Play(" \xC2\xA7 3 0 4 ");
  // Starting a known code clears the notices of the earlier tries.
  EXPECT_EQ(Windows("videoNotFoundPrefab"), 0);
  ASSERT_EQ(Windows("loadingVideoInfoPrefab"), 1) << "the progress window opens with the request";
  EXPECT_EQ(LabelText("loadingVideo"), lr().FindUIText("loadingVideo"));

  // The cached name carries no section sign, although the English store name does.
  QString cached = Cache() + "/304.mp4";
  ExpectPlaying(cached);
  EXPECT_EQ(Windows("loadingVideoInfoPrefab"), 0);
  EXPECT_TRUE(Partial().isEmpty());
  EXPECT_EQ(QFileInfo(cached).size(), QFileInfo(clip_).size());
  // One GET for the film. The sizes asked when the window opened are HEADs and are not counted.
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7304.mp4"), 1) << DebugLog();
  // The "x" only serves to get the folder out of absolutePath(); no such file is written.
  QDir().mkpath(QFileInfo(KERROW_SCREENS_DIR "/x").absolutePath());
  Movies().Window()->grab().save(KERROW_SCREENS_DIR "/recordings_player.png");
  CloseFilm();

  // Again: from the cache, at once, with no request.
  Play("304");
  EXPECT_EQ(Windows("loadingVideoInfoPrefab"), 0);
  ExpectPlaying(cached);
  // The count stays at one, which shows that the second play came from the cache.
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7304.mp4"), 1);
  CloseFilm();

  // A language switch empties the cache's top level at the next play: the
  // text bundles below it, the preferences and the log stay.
  ASSERT_TRUE(QDir().mkpath(Cache() + "/Resources/EN/1"));
  QFile bundle(Cache() + "/Resources/EN/1/intro.txt");
  ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
  bundle.write("Rain.");
  bundle.close();
  QFile stray(Cache() + "/notes.txt");
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  lr().SetLanguage("DE");
  // Changing the language and raising this flag do not touch the files yet; the next Play() does,
  // and lowers the flag again.
  app().gameState().SetHasLanguageChaged(true);
  Play("304");
  EXPECT_FALSE(QFile::exists(Cache() + "/notes.txt"));
  EXPECT_NE(DebugLog().find(Cache().toStdString() + "/notes.txt"), std::string::npos);
  // The German film has the same cached name as the English one. Without the purge the old file
  // would be found and played in the wrong language.
  ExpectPlaying(cached);
  EXPECT_EQ(Requests("/recordings/DE/304.mp4"), 1);
  EXPECT_TRUE(QFile::exists(Cache() + "/Resources/EN/1/intro.txt"));
  EXPECT_FALSE(app().gameState().GetHasLanguageChanged());
  CloseFilm();
  StopApp();
  // The preferences are read back after the app has stopped, so this checks what was stored and
  // not what the app held in memory.
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "me");
  EXPECT_EQ(ReopenedPrefs().GetString("ln"), "DE");
}

TEST_F(RecordingsTest, AMissingRecordingLeavesNoFileAndOnlyALogLine) {
  StartService();
  OpenRecordings(base_);
  Play("311");
  // The progress window closes when the download ends, also on a failure, so its absence marks the
  // end of the try.
  ASSERT_TRUE(WaitUntil([&] { return Windows("loadingVideoInfoPrefab") == 0; }, 10));
  EXPECT_TRUE(CacheFiles().isEmpty());
  EXPECT_TRUE(Partial().isEmpty());
  EXPECT_FALSE(Movies().IsOpen());
  EXPECT_TRUE(OpenKind("BadEntry").empty()) << "the player is told nothing";
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, "\xA7311" would be read as a single oversized escape.
  EXPECT_NE(DebugLog().find("EN/\xC2\xA7" "311.mp4 failed"), std::string::npos) << DebugLog();
  // The next press asks the storage again.
  Play("311");
  ASSERT_TRUE(WaitUntil([&] { return Windows("loadingVideoInfoPrefab") == 0; }, 10));
  // Two requests for two presses: a failed download is not remembered as missing.
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7311.mp4"), 2);
}

TEST_F(RecordingsTest, ARecordingsAddressWithoutItsSlashOrOverPlainHttpFetchesNothing) {
  StartService();
  std::string withoutSlash = base_.substr(0, base_.size() - 1);
  for (const std::string& base : {withoutSlash, std::string("http://recordings.example.org/recordings/")}) {
    SCOPED_TRACE(base);
    OpenRecordings(base);
    EXPECT_NE(DebugLog().find("the recordings address \"" + base + "\" is refused"), std::string::npos) << DebugLog();
    Play("304");
    Frames(5);
    EXPECT_EQ(Windows("loadingVideoInfoPrefab"), 0);
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_EQ(Requests("/recordings/EN/%C2%A7304.mp4"), 0);
    StopApp();
  }
}

TEST_F(RecordingsTest, ACutOrStalledBodyLeavesNoFileAndTheAppGoesOn) {
  for (bool stall : {false, true}) {
    SCOPED_TRACE(stall ? "stalled" : "cut");
    CutServer server(400000, stall);
    // Set before the app starts. With 1.5 seconds of silence allowed, the stalled round ends well
    // within the ten seconds waited below.
    downloadStallMs_ = 1500;
    OpenRecordings(server.Base());
    Play("50");
    ASSERT_TRUE(WaitUntil([&] { return Windows("loadingVideoInfoPrefab") == 0; }, 10));
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_TRUE(Partial().isEmpty());
    EXPECT_FALSE(Movies().IsOpen());
    EXPECT_FALSE(device().awake) << "released whatever the result";
    EXPECT_NE(DebugLog().find("failed"), std::string::npos);
    // Still answering: an unknown code gets its notice.
    Play("1");
    EXPECT_EQ(Windows("videoNotFoundPrefab"), 1);
    // One GET in both rounds. This server sends neither an ETag nor a Last-Modified, and the
    // download is not taken up again; RangeServer sends both and does get a second GET.
    EXPECT_EQ(server.requests, 1);
    StopApp();
  }
}

// A link that breaks mid-way: the download goes on from where it stopped,
// and only with the very file it began; a changed file comes whole.
TEST_F(RecordingsTest, ABrokenDownloadResumesWhereItStoppedAndNeverMixesTwoFiles) {
  QFile clip(clip_);
  ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
  const QByteArray bytes = clip.readAll();
  for (auto fault : {RangeServer::Fault::CutOnce, RangeServer::Fault::ChangedAfterCut}) {
    SCOPED_TRACE(fault == RangeServer::Fault::CutOnce ? "cut" : "changed");
    RangeServer server(bytes, fault);
    OpenRecordings(server.Base());
    Play("50");
    ASSERT_TRUE(WaitUntil([&] { return CacheFiles().contains("50.mp4"); }, 15)) << DebugLog();
    ASSERT_EQ(server.gets.size(), 2u);
    EXPECT_EQ(server.gets[0].range, "");
    // The cut came after half of the bytes, rounded down, and the request for the rest starts at
    // just that offset, so no byte is fetched twice and none is left out.
    EXPECT_EQ(server.gets[1].range, "bytes=" + QByteArray::number(bytes.size() / 2) + "-");
    EXPECT_EQ(server.gets[1].ifRange, "\"v1\"") << "the rest of the file begun, or nothing of it";
    QFile cached(Cache() + "/50.mp4");
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // In the changed round the server's body is the reversed one. A first half kept from the old
    // file would show here.
    EXPECT_TRUE(cached.readAll() == server.Body()) << "byte for byte the file the server has now";
    // The reversed bytes are no longer a film, so only the cut round can be played.
    if (fault == RangeServer::Fault::CutOnce) ExpectPlaying(Cache() + "/50.mp4");
    StopApp();
    // The cache outlives the app. Without this, the second round would find 50.mp4 and ask the
    // server nothing.
    QFile::remove(Cache() + "/50.mp4");
  }
}

// Limits: a recording past the largest size, a body that never ends, one
// larger than the device: each is refused with its reason, nothing stays.
TEST_F(RecordingsTest, ARecordingTooLargeOrWithoutRoomIsRefusedWithItsReason) {
  // Each case reaches a different check. A body of 200000 bytes exceeds a limit of 1000 by its
  // announced length. The endless body announces nothing and passes 4 << 20 = 4194304 bytes only
  // while it arrives. The huge one, 9 x 10^14 bytes, stays below 1 << 62, about 4.6 x 10^18, so
  // the room on the device has to refuse it.
  struct Case {
    RangeServer::Fault fault;
    std::int64_t largest;
    const char* text;
  } cases[] = {
      {RangeServer::Fault::CutOnce, 1000, "recordingTooLarge"},
      {RangeServer::Fault::Endless, 4 << 20, "recordingTooLarge"},
      {RangeServer::Fault::Huge, std::int64_t{1} << 62, "recordingNoSpace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RangeServer server(QByteArray(200000, 'v'), c.fault);
    OpenRecordings(server.Base(), "EN", {{"largestRecordingBytes", c.largest}});
    Play("50");
    ASSERT_TRUE(WaitUntil([&] { return Windows("loadingVideoInfoPrefab") == 0; }, 15));
    // The reason is compared with the app's own text for the key, so the test holds when the
    // wording changes.
    EXPECT_EQ(LabelText("entryError"), lr().FindUIText(c.text));
    Screenshot(std::string("recordings_refused_") + c.text);
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_TRUE(Partial().isEmpty());
    EXPECT_FALSE(device().awake);
    StopApp();
  }
}

// "Download all" is not offered beyond the room the device has.
TEST_F(RecordingsTest, EveryRecordingIsNotOfferedBeyondTheFreeSpace) {
  RangeServer server(QByteArray(), RangeServer::Fault::Huge);
  // The limit is raised beyond the announced sizes, so that the lack of room decides and not the
  // size of a single recording.
  OpenRecordings(server.Base(), "EN", {{"largestRecordingBytes", std::int64_t{1} << 62}});
  // The status shows its plain starting text until the sizes have been asked; any other text means
  // that the answer is in.
  ASSERT_TRUE(WaitUntil([&] { return LabelText("offlineStatus") != lr().FindUIText("offlineStatus"); }, 10));
  std::string text = LabelText("offlineStatus");
  std::string pattern = lr().FindUIText("offlineNoSpace");
  // The numbers put in for the placeholders depend on the device, so only the words before "{0}"
  // are compared.
  EXPECT_EQ(text.substr(0, pattern.find("{0}")), pattern.substr(0, pattern.find("{0}"))) << text;
  EXPECT_EQ(Widget("offlineButton"), nullptr) << "no offer to download";
  Screenshot("recordings_offline_no_space");
  Frames(5);
  EXPECT_TRUE(Partial().isEmpty()) << "nothing started";
  EXPECT_FALSE(device().awake);
}

TEST_F(RecordingsTest, ASecondCodeGivesUpTheRunningDownload) {
  // The server goes silent after half the body, so the first download is still running when the
  // second code is typed.
  CutServer server(400000, /*stall=*/true);
  // A film watched before: the window's player shows beside the download.
  ASSERT_TRUE(QDir().mkpath(Cache()));
  ASSERT_TRUE(QFile::copy(clip_, Cache() + "/120.mp4"));
  OpenRecordings(server.Base());
  Play("50");
  ASSERT_TRUE(WaitUntil([&] { return Partial().size() == 1 && server.requests == 1; }, 10));
  EXPECT_EQ(Partial(), QStringList{"50.mp4.part"});
  EXPECT_TRUE(device().awake) << "the screen stays on while a download runs";
  // Half the announced body has come: the window says so in whole numbers.
  ASSERT_TRUE(WaitUntil([&] { return LabelText("progress") == "50 %"; }, 10)) << LabelText("progress");
  QWidget* note = Widget("loadingVideoInfoPrefab");
  QWidget* player = Widget("lastRecording");
  ASSERT_TRUE(note && player);
  QWidget* canvas = windows().CanvasWidget();
  // The two widgets may have different parents, so both rectangles are brought into the canvas's
  // coordinates before they are compared.
  QRect noteRect(note->mapTo(canvas, QPoint(0, 0)), note->size());
  QRect playerRect(player->mapTo(canvas, QPoint(0, 0)), player->size());
  EXPECT_FALSE(noteRect.intersects(playerRect)) << "the player and its controls leave the progress note clear";
  Screenshot("recordings_progress");
  Play("304");
  EXPECT_EQ(Windows("loadingVideoInfoPrefab"), 1) << "one progress window, the new download's";
  ASSERT_TRUE(WaitUntil([&] { return server.requests == 2; }, 10));
  // The first download's partial file is gone at once, not left for a later clean-up.
  EXPECT_EQ(Partial(), QStringList{"304.mp4.part"});
  StopApp();
  EXPECT_TRUE(Partial().isEmpty()) << "leaving the scene drops the download and its file";
}

TEST_F(RecordingsTest, TheLastRecordingWatchedPlaysInTheWindow) {
  // Without a cached recording the window has no player.
  OpenRecordings("http://127.0.0.1:9/recordings/");
  EXPECT_EQ(Widget("lastRecording"), nullptr);
  StopApp();
  ASSERT_TRUE(QDir().mkpath(Cache()));
  ASSERT_TRUE(QFile::copy(clip_, Cache() + "/120.mp4"));
  QFile stray(Cache() + "/notes.txt");
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  // A half download of an earlier run that ended: removed, never played.
  ASSERT_TRUE(QDir().mkpath(Cache() + "/downloading"));
  // A whole film under the partial name: had it been taken for finished, it would have been
  // playable, so its removal shows that the folder is what decides.
  ASSERT_TRUE(QFile::copy(clip_, Cache() + "/downloading/50.mp4.part"));
  OpenRecordings("http://127.0.0.1:9/recordings/");
  EXPECT_TRUE(Partial().isEmpty());
  QWidget* screen = Widget("videoScreen");
  ASSERT_NE(screen, nullptr);
  auto* player = screen->findChild<QMediaPlayer*>();
  auto* audio = screen->findChild<QAudioOutput*>();
  ASSERT_TRUE(player && audio);
  // The text file beside the film is passed over when the last recording is picked.
  EXPECT_EQ(player->source(), QUrl::fromLocalFile(Cache() + "/120.mp4"));
  EXPECT_EQ(Widget("PauseButton")->property("kerrowPicture").toString(), "sprites/play_button.svg");
  EXPECT_EQ(Widget("captionsButton"), nullptr) << "a film without captions has no caption button";
  QWidget* surface = Widget("embeddedVideo");
  ASSERT_NE(surface, nullptr);
  // An undrawn screen is black and gives 0; a grey above 150 needs the bright parts of the test
  // pattern.
  EXPECT_TRUE(WaitUntil([&] { return BrightestGrey(surface->grab().toImage()) > 150; }, 10))
      << "before it plays, the screen shows the film's first picture";
  EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState) << "and stays paused";
  // Kept to compare with later frames: a frozen first picture would be bright enough, but it would
  // not differ from this one.
  const QImage still = surface->grab().toImage();
  Screenshot("recordings_embedded_paused");

  Click("TogglePlay");
  ASSERT_TRUE(WaitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState &&
                                     player->position() > 200; }, 15));
  EXPECT_EQ(Widget("PauseButton")->property("kerrowPicture").toString(), "sprites/pause_button.svg");
  // The picture moves on with the film: the test pattern changes from frame to frame.
  EXPECT_TRUE(WaitUntil([&] {
    QImage now = surface->grab().toImage();
    return BrightestGrey(now) > 150 && now != still;
  }, 10)) << "the window's player draws the film's frames";
  Screenshot("recordings_embedded");

  // The volume stays within 0..1 whichever way it is pressed.
  Click("VolumeUp");
  EXPECT_FLOAT_EQ(audio->volume(), 1.0f);
  // One press more than the ten steps of 0.1 from 1 to 0. Without the lower bound the eleventh
  // would lead to -0.1.
  for (int i = 0; i < 11; ++i) Click("VolumeDown");
  EXPECT_FLOAT_EQ(audio->volume(), 0.0f);
  Click("VolumeUp");
  EXPECT_NEAR(audio->volume(), 0.1f, 1e-6);

  Click("FullScreen");
  // Going full screen pauses the player in the window, so the film does not run twice at the same
  // time.
  EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
  EXPECT_EQ(Widget("PauseButton")->property("kerrowPicture").toString(), "sprites/play_button.svg");
  ExpectPlaying(Cache() + "/120.mp4");
  EXPECT_NE(DebugLog().find(Cache().toStdString() + "/120.mp4"), std::string::npos);
  CloseFilm();
}

TEST_F(RecordingsTest, ADownloadWhoseWindowClosedIsKeptNotPlayedAndDownloadAllSkipsIt) {
  const QStringList codes{"50", "115", "120", "196", "204", "206", "213", "216", "270", "304", "311"};
  // QFile::copy() does not overwrite. SetUp() has already put 50 and 304 there, so those two
  // copies return false and the results are not checked.
  for (const QString& code : codes) QFile::copy(clip_, store_.filePath("EN/" + kSection + code + ".mp4"));
  StartService();
  OpenRecordings(base_);
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  Play("270");
  // Only the recordings window is destroyed, while the download it started is still running.
  for (auto window : OpenKind("Recordings")) windows().Destroy(window);
  Frames();
  ASSERT_TRUE(OpenKind("Recordings").empty());
  ASSERT_TRUE(WaitUntil([&] { return !Downloading(); }, 20)) << DebugLog();
  EXPECT_TRUE(CacheFiles().contains("270.mp4"));
  EXPECT_FALSE(Movies().IsOpen()) << "nothing opens full screen over the case";
  EXPECT_NE(DebugLog().find("without playing it: its window has closed"), std::string::npos) << DebugLog();
  EXPECT_FALSE(device().awake);

  // The offer, counted before, now finds the film in the cache.
  Click("ShowRecordings");
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  // Placed after the offer was counted and before the click, so the download has to look at the
  // cache again when it comes to this film.
  ASSERT_TRUE(QFile::copy(clip_, Cache() + "/304.mp4")) << "played on this device meanwhile";
  Click("DownloadAllRecordings");
  ASSERT_TRUE(WaitUntil([&] { return LabelText("offlineStatus") == lr().FindUIText("offlineReady"); }, 20))
      << LabelText("offlineStatus") << DebugLog();
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7270.mp4"), 1);
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7304.mp4"), 0) << "cached since the offer: not fetched";
  // Eleven codes: 270 from the closed window, 304 copied in by hand, and the other nine fetched
  // now.
  EXPECT_EQ(CacheFiles().filter(".mp4").size(), 11);
}

TEST_F(RecordingsTest, EveryRecordingOfTheLanguageCanBeKeptForATableWithoutNetwork) {
  const QStringList codes{"50", "115", "120", "196", "204", "206", "213", "216", "270", "304", "311"};
  for (const QString& code : codes) QFile::copy(clip_, store_.filePath("EN/" + kSection + code + ".mp4"));
  // Captions come along where the store has them.
  QFile captions(store_.filePath("EN/" + kSection + "270.vtt"));
  ASSERT_TRUE(captions.open(QIODevice::WriteOnly));
  captions.write("WEBVTT\n\n00:00.000 --> 00:02.000\nNobody sings there any more.\n");
  captions.close();
  StartService();
  ASSERT_TRUE(QDir().mkpath(Cache()));
  // One of the eleven codes is on the device beforehand, which is why the offer below speaks of
  // 10.
  ASSERT_TRUE(QFile::copy(clip_, Cache() + "/304.mp4"));
  OpenRecordings(base_);
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  std::string offer = LabelText("offlineStatus");
  // The size is counted in units of 1024 x 1024 bytes and compared with one decimal, as the offer
  // shows it.
  double megabytes = 10.0 * QFileInfo(clip_).size() / (1024 * 1024);
  EXPECT_NE(offer.find(" 10 "), std::string::npos) << offer;
  EXPECT_NE(offer.find(QString::number(megabytes, 'f', 1).toStdString() + " MB"), std::string::npos) << offer;
  for (const QString& code : codes) {
    EXPECT_EQ(offer.find(code.toStdString() + " "), std::string::npos) << "names no code: " << offer;
  }
  EXPECT_EQ(Widget("offlineCancelButton"), nullptr);

  Click("DownloadAllRecordings");
  ASSERT_TRUE(WaitUntil([&] { return LabelText("offlineStatus") == lr().FindUIText("offlineReady"); }, 20))
      << LabelText("offlineStatus") << DebugLog();
  Screenshot("recordings_offline_ready");
  EXPECT_EQ(CacheFiles().filter(".mp4").size(), 11);
  // The store has captions for one film only. The missing ones do not keep the status from
  // reaching its ready text.
  EXPECT_EQ(CacheFiles().filter(".vtt"), QStringList{"270.vtt"});
  EXPECT_TRUE(Partial().isEmpty());
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7304.mp4"), 0) << "what is cached is not fetched again";
  EXPECT_EQ(Requests("/recordings/EN/%C2%A7270.mp4"), 1);
  EXPECT_FALSE(device().awake);
  // With everything on the device there is nothing left to offer.
  EXPECT_EQ(Widget("offlineButton"), nullptr);

  // Any card's code now plays at once.
  Play("270");
  EXPECT_EQ(Windows("loadingVideoInfoPrefab"), 0);
  ExpectPlaying(Cache() + "/270.mp4");
  ASSERT_TRUE(WaitUntil([&] { return Caption(FilmView()) == "Nobody sings there any more."; }, 10));
  CloseFilm();
}

// The offer follows what the table does meanwhile: a film played from the
// window is no longer counted, and the size is written as the language does.
TEST_F(RecordingsTest, TheOfferCountsLiveAndWritesSizesInTheLanguagesWay) {
  const QStringList codes{"50", "115", "120", "196", "204", "206", "213", "216", "270", "304", "311"};
  for (const QString& code : codes) {
    QFile::copy(clip_, store_.filePath("EN/" + kSection + code + ".mp4"));
    ASSERT_TRUE(QDir().mkpath(store_.filePath("DE")));
    QFile::copy(clip_, store_.filePath("DE/" + code + ".mp4"));
  }
  StartService();
  OpenRecordings(base_);
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  EXPECT_NE(LabelText("offlineStatus").find(" 11 "), std::string::npos) << LabelText("offlineStatus");
  Play("50");
  ASSERT_TRUE(WaitUntil([&] { return Movies().IsOpen(); }, 20)) << DebugLog();
  CloseFilm();
  // The blanks around the number keep the match from hitting digits inside the size.
  ASSERT_TRUE(WaitUntil([&] { return LabelText("offlineStatus").find(" 10 ") != std::string::npos; }, 5))
      << "without reopening the window: " << LabelText("offlineStatus");
  double megabytes = 10.0 * QFileInfo(clip_).size() / (1024 * 1024);
  EXPECT_NE(LabelText("offlineStatus").find(QString::number(megabytes, 'f', 1).toStdString() + " MB"),
            std::string::npos)
      << LabelText("offlineStatus");
  Screenshot("recordings_offer_recounted_en");
  StopApp();

  OpenRecordings(base_, "DE");
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  // The film played above is on the device already.
  std::string german = QString::number(10.0 * QFileInfo(clip_).size() / (1024 * 1024), 'f', 1).replace('.', ',').toStdString();
  EXPECT_NE(LabelText("offlineStatus").find(german + " MB"), std::string::npos) << LabelText("offlineStatus");
  Screenshot("recordings_offer_de");
}

TEST_F(RecordingsTest, StoppingTheDownloadOfEveryRecordingLeavesNoPartialFile) {
  CutServer server(400000, /*stall=*/true);
  // Long enough to look at the running downloads and short enough that the one left over ends by
  // itself within the last wait.
  downloadStallMs_ = 3000;
  OpenRecordings(server.Base());
  ASSERT_TRUE(WaitUntil([&] { return Widget("offlineButton") != nullptr; }, 10)) << LabelText("offlineStatus");
  // The server gives 400000 bytes for each of the eleven recordings: 4400000 / 1048576 is about
  // 4.196, shown as 4.2.
  EXPECT_NE(LabelText("offlineStatus").find("(4.2 MB)"), std::string::npos) << LabelText("offlineStatus");
  Click("DownloadAllRecordings");
  // Half of the first film has come: 200000 / 1048576 is about 0.19, shown as 0.2. The server then
  // goes silent, so the figure stays there.
  ASSERT_TRUE(WaitUntil([&] { return LabelText("offlineStatus").find("0.2 ") != std::string::npos; }, 10))
      << LabelText("offlineStatus");
  EXPECT_NE(Widget("offlineBar"), nullptr);
  EXPECT_TRUE(device().awake);
  Screenshot("recordings_offline_progress");
  EXPECT_EQ(Partial().size(), 1);
  // A code played meanwhile downloads beside it; the screen stays awake
  // until the last of the two ends.
  Play("304");
  ASSERT_TRUE(WaitUntil([&] { return Partial().size() == 2; }, 10));
  Click("CancelAllRecordings");
  // Cancelling removes the partial file of the download of everything and leaves the single one
  // alone.
  EXPECT_EQ(Partial(), QStringList{"304.mp4.part"});
  EXPECT_TRUE(device().awake);
  // No click ends this download: the server stays silent until the limit of 3 seconds gives it up.
  // Only then may the device sleep.
  ASSERT_TRUE(WaitUntil([&] { return Windows("loadingVideoInfoPrefab") == 0; }, 10));
  EXPECT_TRUE(Partial().isEmpty());
  EXPECT_FALSE(device().awake);
  EXPECT_TRUE(CacheFiles().isEmpty());
}

}  // namespace
}  // namespace kerrow::qt

namespace kerrow::qt {
namespace {

TEST_F(RecordingsTest, CaptionsShowAtTheirTimeInBothPlayersAndTheChoiceIsKept) {
  QString scenes = SceneClips();
  ASSERT_FALSE(scenes.isEmpty()) << "the build made no recordings in " KERROW_SCENE_CLIPS;
  for (const char* language : {"EN", "DE", "RU", "UA"}) {
    // Comparing with a std::string compares the letters; two char pointers would compare
    // addresses.
    QString name = QString(language == std::string("EN") ? kSection : "") + "311";
    ASSERT_TRUE(QDir().mkpath(store_.filePath(language)));
    for (const char* ext : {".mp4", ".vtt"}) {
      ASSERT_TRUE(QFile::copy(scenes + "/" + language + "/" + name + ext,
                              store_.filePath(QString(language) + "/" + name + ext)));
    }
  }
  StartService();
  for (const char* language : {"EN", "DE", "RU", "UA"}) {
    SCOPED_TRACE(language);
    // The four languages share the cached name 311.mp4, so a film left from the round before would
    // be played in place of this one's.
    QDir(Cache()).removeRecursively();
    OpenRecordings(base_, language);
    Play("311");
    ExpectPlaying(Cache() + "/311.mp4");
    std::vector<platform::Caption> cues = CuesOf(Cache() + "/311.vtt");
    ASSERT_GE(cues.size(), 2u) << "the captions come down with the film";
    // The second cue is shown while the film is within it, and only then.
    const platform::Caption& second = cues[1];
    ASSERT_TRUE(WaitUntil([&] { return Caption(FilmView()) == QString::fromStdString(second.text); }, 20))
        << Caption(FilmView()).toStdString();
    qint64 at = Movies().Player()->position();
    // The position is read a little after the caption was seen, and the two do not step together,
    // hence 300 ms of slack on both sides.
    EXPECT_GE(at, second.startMs - 300);
    EXPECT_LE(at, second.endMs + 300);
    EXPECT_TRUE(CaptionButton()->isVisible());
    Movies().Window()->grab().save(QString(KERROW_SCREENS_DIR "/recordings_captions_%1.png").arg(language).toLower());
    // The choice to hide captions is tested in English alone. That round comes first and ends with
    // captions switched on again, so the other languages start with them shown.
    if (language != std::string("EN")) {
      CloseFilm();
      StopApp();
      continue;
    }
    // The button hides them; the next film and the next run keep the choice.
    QTest::mouseClick(CaptionButton(), Qt::LeftButton);
    EXPECT_EQ(Caption(FilmView()), "");
    EXPECT_EQ(CaptionButton()->property("kerrowPicture").toString(), "sprites/captions_off.svg");
    CloseFilm();
    Play("311");
    ExpectPlaying(Cache() + "/311.mp4");
    // Some frames pass before the check, so that a caption that wrongly came back would have had
    // time to appear.
    Frames(10);
    EXPECT_EQ(Caption(FilmView()), "");
    CloseFilm();
    StopApp();
    // The setting is stored as a number, 1 for hidden, and read from the reopened preferences
    // after the app has stopped.
    EXPECT_EQ(ReopenedPrefs().GetInt("captionsOff"), 1);

    // The window's player starts hidden too; its button shows them again.
    OpenRecordings(base_, language);
    QWidget* embedded = Widget("embeddedVideo");
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(Widget("captionsButton")->property("kerrowPicture").toString(), "sprites/captions_off.svg");
    Click("ToggleCaptions");
    EXPECT_EQ(Widget("captionsButton")->property("kerrowPicture").toString(), "sprites/captions_on.svg");
    Click("TogglePlay");
    ASSERT_TRUE(WaitUntil([&] { return Caption(embedded) == QString::fromStdString(second.text); }, 20))
        << Caption(embedded).toStdString();
    Screenshot("recordings_embedded_captions");
    // Hidden while the film is within a cue, the text disappears at once and not at the cue's end.
    Click("ToggleCaptions");
    EXPECT_EQ(Caption(embedded), "");
    // Puts the captions back on, which the 0 below confirms and the next languages rely on.
    Click("ToggleCaptions");
    StopApp();
    EXPECT_EQ(ReopenedPrefs().GetInt("captionsOff"), 0);
  }
}

TEST_F(RecordingsTest, AFilmWithoutCaptionsOrWithBrokenOnesPlaysWithout) {
  // 304 has no captions in the store; 50 has a page where they should be.
  QFile broken(store_.filePath("EN/" + kSection + "50.vtt"));
  // Written after SetUp() has made the store's English folder; opening a file for writing does not
  // create folders.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<!DOCTYPE html><html><body>Not here</body></html>");
  broken.close();
  StartService();
  OpenRecordings(base_);
  // Each code goes with the line it should leave in the debug log: one for captions that are
  // absent, one for captions that do not parse.
  struct Case {
    const char* code;
    const char* log;
  };
  for (const Case& c : {Case{"304", "no captions for"}, Case{"50", "captions skipped: "}}) {
    SCOPED_TRACE(c.code);
    Play(c.code);
    ExpectPlaying(Cache() + "/" + c.code + ".mp4");
    Frames(10);
    EXPECT_EQ(Caption(FilmView()), "");
    EXPECT_FALSE(CaptionButton()->isVisible()) << "no button without captions";
    EXPECT_NE(DebugLog().find(c.log), std::string::npos) << DebugLog();
    CloseFilm();
  }
  // The store's refusal for the missing captions is not saved under the caption's name.
  EXPECT_FALSE(QFile::exists(Cache() + "/304.vtt"));
  EXPECT_TRUE(Partial().isEmpty());
  // The log names the cached file, the line and the reason, so a broken caption file can be found
  // from the log alone.
  EXPECT_NE(DebugLog().find(Cache().toStdString() + "/50.vtt: line 1: not a WebVTT file"), std::string::npos);
}

}  // namespace
}  // namespace kerrow::qt
