#include "qt/qt_services.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>
#include <QLocale>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSoundEffect>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <iostream>
#include <map>
#include <system_error>
#include <vector>

namespace kerrow::qt {

namespace {
QString Key(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
}  // namespace

// ---- preferences

QtPreferenceStore::QtPreferenceStore(QString path, platform::Logs& logs) : path_(std::move(path)), logs_(&logs) {
  QFile file(path_);
  if (!file.exists()) return;  // the first run
  if (!file.open(QIODevice::ReadOnly)) {
    logs_->Error("preferences cannot be read from " + path_.toStdString() + ": " + file.errorString().toStdString());
    return;
  }
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (document.isObject()) {
    values_ = document.object();
  } else {
    // Started afresh; the next change writes a sound file over it.
    logs_->Error("preferences in " + path_.toStdString() + " are no JSON object (" +
                 (error.error != QJsonParseError::NoError ? error.errorString().toStdString() : "another value") +
                 "); the defaults are used");
  }
}

std::int32_t QtPreferenceStore::GetInt(std::string_view key) {
  QJsonValue value = values_.value(Key(key)).toObject().value(QStringLiteral("integer"));
  return value.isDouble() ? static_cast<std::int32_t>(value.toInteger()) : 0;
}

std::string QtPreferenceStore::GetString(std::string_view key) {
  QJsonValue value = values_.value(Key(key)).toObject().value(QStringLiteral("text"));
  return value.isString() ? value.toString().toUtf8().toStdString() : std::string();
}

void QtPreferenceStore::SetInt(std::string_view key, std::int32_t value) {
  Put(Key(key), QJsonObject{{QStringLiteral("integer"), value}});
}

void QtPreferenceStore::SetString(std::string_view key, std::string_view value) {
  Put(Key(key), QJsonObject{{QStringLiteral("text"), Key(value)}});
}

void QtPreferenceStore::Put(const QString& key, const QJsonObject& value) {
  // Every start stores again the language and the account it has just
  // read: what the file holds already is not written and synced twice.
  if (saved_ && values_.value(key) == value) return;
  values_.insert(key, value);
  Save();
}

void QtPreferenceStore::Save() {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  saved_ = false;
  if (!file.open(QIODevice::WriteOnly)) {
    logs_->Error("preferences cannot be written to " + path_.toStdString() + ": " + file.errorString().toStdString());
    return;
  }
  file.write(QJsonDocument(values_).toJson(QJsonDocument::Compact));
  if (!file.commit()) {
    logs_->Error("preferences cannot be written to " + path_.toStdString() + ": " + file.errorString().toStdString());
    return;
  }
  saved_ = true;
}

// ---- resources

std::optional<std::string> QtResourceStore::LoadText(std::string_view path) {
  QFile file(QStringLiteral(":/content/") + Key(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll().toStdString();
}

// ---- device

std::string QtDevice::LanguageName() {
  return QLocale::languageToString(QLocale::system().language()).toStdString();
}

std::string QtDevice::PlatformName() {
#if defined(Q_OS_ANDROID)
  return "Android";
#else
  return QGuiApplication::platformName() == QLatin1String("android") ? "Android" : QSysInfo::productType().toStdString();
#endif
}

void QtDevice::Quit() { QCoreApplication::quit(); }

void QtDevice::Note(const std::string& line) {
  if (logs_) logs_->Info(line);
}

// On a Linux desktop the freedesktop screen saver is asked over the session
// bus; elsewhere, or with no bus, there is nothing to ask.
void QtDevice::KeepAwake(bool on) {
  if (on == awake_) return;
  awake_ = on;
#if defined(Q_OS_LINUX)
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Note(std::string("keep awake ") + (on ? "on" : "off") + ": no session bus, nothing to do");
    return;
  }
  QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                       QStringLiteral("org.freedesktop.ScreenSaver"), bus);
  saver.setTimeout(1000);
  if (on) {
    QDBusReply<uint> reply =
        saver.call(QStringLiteral("Inhibit"), QStringLiteral("kerrow"), QStringLiteral("downloading a recording"));
    if (reply.isValid()) {
      cookie_ = reply.value();
      Note("keep awake on: screen saver inhibited");
    } else {
      Note("keep awake on: the screen saver did not answer (" + reply.error().message().toStdString() + ")");
    }
  } else if (cookie_ != 0) {
    saver.call(QStringLiteral("UnInhibit"), cookie_);
    cookie_ = 0;
    Note("keep awake off: screen saver released");
  }
#else
  Note(std::string("keep awake ") + (on ? "on" : "off") + ": nothing to ask on this platform");
#endif
}

namespace {
// Qt loads every network-information backend it has (GLib's with GIO and
// its kin) at the first reachability question, which the start asks at
// once: loaded beforehand on a thread of its own, they are found loaded.
void LoadNetworkBackends() {
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    QDir plugins(folder + QStringLiteral("/networkinformation"));
    for (const QString& file : plugins.entryList(QDir::Files)) {
      if (!QLibrary::isLibrary(file)) continue;
      QLibrary library(plugins.filePath(file));
      library.load();  // stays loaded once the object goes
    }
  }
}
}  // namespace

QtDevice::QtDevice(platform::Logs* logs) : logs_(logs) {
  try {
    backendsLoaded_ = std::async(std::launch::async, LoadNetworkBackends);
  } catch (const std::system_error&) {
    // Loaded at the first question instead.
  }
}

bool QtDevice::IsNetworkReachable() {
  if (backendsLoaded_.valid()) backendsLoaded_.get();
  static const bool backend = QNetworkInformation::loadDefaultBackend() &&
                              QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability);
  if (backend) {
    auto reachability = QNetworkInformation::instance()->reachability();
    if (reachability != QNetworkInformation::Reachability::Unknown) {
      return reachability != QNetworkInformation::Reachability::Disconnected;
    }
  }
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    if (!interface.addressEntries().isEmpty()) return true;
  }
  return false;
}

// ---- audio

namespace {
class QtSoundSource : public platform::SoundSource {
 public:
  void Play(const std::string& clip) override {
    QUrl url(QStringLiteral("qrc:/content/") + QString::fromStdString(clip));
    if (effect_.source() != url) effect_.setSource(url);
    effect_.stop();
    effect_.play();
  }

 private:
  QSoundEffect effect_;
};

class SilentSource : public platform::SoundSource {
 public:
  void Play(const std::string&) override {}
};
}  // namespace

std::unique_ptr<platform::SoundSource> QtAudio::NewSource() {
  if (muted_) return std::make_unique<SilentSource>();
  return std::make_unique<QtSoundSource>();
}

// ---- random numbers

int QtRandom::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return QRandomGenerator::global()->bounded(minInclusive, maxExclusive);
}

// ---- logs

QtLogs::QtLogs(const QString& logFile) : file_(logFile) {
  QDir().mkpath(QFileInfo(logFile).absolutePath());
  if (!file_.open(QIODevice::Append | QIODevice::Text)) {
    std::cerr << "debug log cannot be opened at " << logFile.toStdString() << "\n";
  }
}

void QtLogs::Write(const char* level, std::string_view line) {
  std::string text = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() + " " + level + " " +
                     std::string(line) + "\n";
  std::cerr << text;
  if (file_.isOpen()) {
    file_.write(text.data(), static_cast<qint64>(text.size()));
    file_.flush();
  }
}

void QtLogs::Info(std::string_view line) { Write("INFO", line); }
void QtLogs::Error(std::string_view line) { Write("ERROR", line); }

void QtLogs::Console(std::string_view format, std::string_view argument) {
  std::cout << platform::ConsoleLine(format, argument) << std::endl;
}

// ---- HTTP

namespace {
// Bounds what the network thread reads ahead of `reply`'s reader. The bound
// reaches the network thread only once the request has started there, and
// a POST starts later, from the event loop: set before that it would be
// lost and the answer read as fast as it comes, so it is set again once
// the start has run and again with the answer's head.
void BoundReadAhead(QNetworkReply* reply, qint64 bytes) {
  reply->setReadBufferSize(bytes);
  QTimer::singleShot(0, reply, [reply, bytes] { reply->setReadBufferSize(bytes); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, bytes] { reply->setReadBufferSize(bytes); });
}

// Keeps the body only while it stays within its limit, and gives up an
// answer that takes longer than allowed as a whole: the transfer time-out
// of the manager catches stalls, not a server that drips.
class QtExchange : public platform::HttpExchange {
 public:
  QtExchange(QNetworkReply* reply, const platform::AnswerLimits& limits) : reply_(reply), limits_(limits) {
    // The network thread must not run ahead of the limit.
    BoundReadAhead(reply, 256 * 1024);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this](qint64 received, qint64 total) {
      progress_ = total > 0 ? static_cast<float>(received) / static_cast<float>(total) : 0.0f;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
      bool ok = false;
      qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
      if (ok && announced > limits_.largestBytes) GiveUp(platform::ExchangeFault::kTooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { Take(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { Finished(); });
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, reply, [this] { GiveUp(platform::ExchangeFault::kTooSlow); });
    deadline_.start(std::chrono::seconds(limits_.wholeSeconds));
  }
  ~QtExchange() override {
    if (reply_) {
      reply_->disconnect();
      reply_->abort();
      reply_->deleteLater();
    }
  }
  bool IsDone() override { return done_; }
  std::string Body() override { return body_; }
  std::string Error() override { return error_; }
  int Status() override { return status_; }
  float Progress() override { return progress_; }
  platform::ExchangeFault Fault() override { return fault_; }
  std::string Header(const std::string& name) override {
    auto it = headers_.find(QByteArray::fromStdString(name).toLower());
    return it == headers_.end() ? std::string() : it->second.toStdString();
  }

 private:
  void Take() {
    if (done_) return;
    QByteArray chunk = reply_->readAll();
    if (static_cast<std::int64_t>(received_) + chunk.size() > limits_.largestBytes) {
      GiveUp(platform::ExchangeFault::kTooLarge);
      return;
    }
    // Kept as it came and joined at the end: a growing string would hold
    // its old and its new copy at once, up to twice the limit.
    received_ += static_cast<std::size_t>(chunk.size());
    if (!chunk.isEmpty()) pieces_.push_back(std::move(chunk));
  }

  // One piece after another into the body, each let go once copied.
  void Join() {
    body_.reserve(received_);
    for (QByteArray& piece : pieces_) {
      body_.append(piece.constData(), static_cast<std::size_t>(piece.size()));
      piece = QByteArray();
    }
    pieces_.clear();
  }

  void Finished() {
    if (done_) return;
    Take();
    if (done_) return;
    Join();
    deadline_.stop();
    done_ = true;
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    progress_ = 1.0f;
    for (const auto& [name, value] : reply_->rawHeaderPairs()) headers_[name.toLower()] = value;
    if (status_ >= 300 && status_ < 400) {
      // The request is not sent on to where the answer points: a sign-in
      // would hand the password, a load the account ID to another origin.
      fault_ = platform::ExchangeFault::kRedirected;
      error_ = "the account service answered with a redirect (" + std::to_string(status_) + "), not followed";
      body_.clear();
      return;
    }
    // An HTTP error status still delivered its body: only a failed transfer is an error.
    if (reply_->error() != QNetworkReply::NoError && status_ == 0) {
      fault_ = platform::ExchangeFault::kTransfer;
      error_ = reply_->errorString().toStdString();
    }
  }

  void GiveUp(platform::ExchangeFault fault) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    fault_ = fault;
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    error_ = fault == platform::ExchangeFault::kTooLarge
                 ? "the answer is larger than " + std::to_string(limits_.largestBytes) + " bytes"
                 : "the answer did not end within " + std::to_string(limits_.wholeSeconds) + " s";
    body_.clear();
    body_.shrink_to_fit();
    pieces_.clear();
    received_ = 0;
    progress_ = 1.0f;
    reply_->disconnect();
    reply_->abort();
  }

  // The manager owns the reply and may go first.
  QPointer<QNetworkReply> reply_;
  platform::AnswerLimits limits_;
  QTimer deadline_;
  std::map<QByteArray, QByteArray> headers_;
  bool done_ = false;
  std::string body_;
  std::vector<QByteArray> pieces_;
  std::size_t received_ = 0;
  std::string error_;
  int status_ = 0;
  float progress_ = 0;
  platform::ExchangeFault fault_ = platform::ExchangeFault::kNone;
};

QNetworkRequest AccountRequest(const std::string& url) {
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

// A streamed answer: what arrives is kept until taken. A stall longer than
// the given time (no event, no heartbeat) ends it, as does a redirect.
class QtStream : public platform::HttpStream {
 public:
  static constexpr qsizetype kLargestUntaken = 64 * 1024;

  QtStream(QNetworkReply* reply, int stallSeconds) : reply_(reply) {
    BoundReadAhead(reply, kLargestUntaken);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
      status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status_ >= 300 && status_ < 400) End("the account service answered with a redirect, not followed");
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { Read(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
      Read();
      status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      End(reply_->error() != QNetworkReply::NoError ? reply_->errorString().toStdString() : "the stream ended");
    });
    stall_.setInterval(std::chrono::seconds(stallSeconds));
    stall_.setSingleShot(true);
    QObject::connect(&stall_, &QTimer::timeout, reply, [this] { End("the stream stalled"); });
    stall_.start();
  }
  ~QtStream() override {
    if (!reply_) return;
    reply_->disconnect();
    reply_->abort();
    reply_->deleteLater();
  }
  std::string Take() override { return std::exchange(received_, std::string()); }
  bool IsDone() override { return done_; }
  int Status() override { return status_; }
  std::string Error() override { return error_; }

 private:
  void Read() {
    if (done_) return;
    stall_.start();
    QByteArray chunk = reply_->readAll();
    // Nobody takes it: an answer that is no stream of small events.
    if (static_cast<qsizetype>(received_.size()) + chunk.size() > kLargestUntaken) {
      End("the stream sent more than it should");
      return;
    }
    received_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
  }
  void End(const std::string& why) {
    if (done_) return;
    done_ = true;
    error_ = why;
    stall_.stop();
    reply_->disconnect();
    reply_->abort();
  }

  QPointer<QNetworkReply> reply_;  // owned by the manager, which may go first
  QTimer stall_;
  std::string received_;
  std::string error_;
  int status_ = 0;
  bool done_ = false;
};
}  // namespace

QtHttp::QtHttp(const QString& extraCaFile, platform::Logs& logs, int transferTimeoutMs) {
  if (!extraCaFile.isEmpty()) {
    auto certificates = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
    if (certificates.isEmpty()) {
      logs.Error("no certificate could be read from " + extraCaFile.toStdString());
    } else {
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.addCaCertificates(certificates);
      QSslConfiguration::setDefaultConfiguration(configuration);
    }
  }
  manager_.setTransferTimeout(transferTimeoutMs);
}

std::unique_ptr<platform::HttpExchange> QtHttp::Post(const std::string& url, const std::string& body,
                                                     const std::string& contentType,
                                                     const platform::AnswerLimits& limits,
                                                     const platform::HttpHeaders& headers) {
  QNetworkRequest request = AccountRequest(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(contentType));
  for (const auto& [name, value] : headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  return std::make_unique<QtExchange>(manager_.post(request, QByteArray::fromStdString(body)), limits);
}

std::unique_ptr<platform::HttpStream> QtHttp::PostStream(const std::string& url, const std::string& body,
                                                         const std::string& contentType, int stallSeconds) {
  QNetworkRequest request = AccountRequest(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(contentType));
  request.setRawHeader("Accept", "text/event-stream");
  // The manager's transfer time-out is for answers that end, and a request
  // without one of its own gets the manager's: an idle stream between two
  // heartbeats would be cut. The stream's own stall timer ends it first.
  request.setTransferTimeout((stallSeconds + 5) * 1000);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  return std::make_unique<QtStream>(manager_.post(request, QByteArray::fromStdString(body)), stallSeconds);
}

std::unique_ptr<platform::HttpExchange> QtHttp::Get(const std::string& url, const platform::AnswerLimits& limits) {
  return std::make_unique<QtExchange>(manager_.get(AccountRequest(url)), limits);
}

}  // namespace kerrow::qt
