/*
 * Runs the service binary as a child process and talks to it over HTTP or HTTPS. Start passes port
 * 0 or a fixed port and learns the real one from a file the service writes; Origin and Post then
 * build on that port, so they need a successful Start first. Output gathers in one log that Stop
 * and Log both add to.
 */
#include "service_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

namespace kerrow::e2e {

// Merging the channels puts error output into the same log, in one stream.
ServiceProcess::ServiceProcess() { process_.setProcessChannelMode(QProcess::MergedChannels); }

ServiceProcess::~ServiceProcess() { Stop(); }

bool ServiceProcess::Start(bool tls, int port) {
  tls_ = tls;
  QStringList arguments{"--listen", "127.0.0.1", "--port", QString::number(port),
                        "--port-file", dir_.filePath("port"), "--metrics-port", "0", "--data-dir", DataFolder(),
                        "--argon2-ops", "1", "--argon2-mem-kib", "8192",
                        "--login-burst", "0", "--register-burst", "0", "--reset-burst", "0",
                        "--access-log", accessLog.isEmpty() ? QStringLiteral("off") : accessLog,
                        "--drain-seconds", "1"};
  if (!recordings.isEmpty()) arguments << "--recordings" << recordings;
  if (tls) {
    if (QProcess::execute(KERROW_LOCAL_TLS, {dir_.filePath("tls")}) != 0) return false;
    arguments << "--tls-cert" << dir_.filePath("tls/server.pem") << "--tls-key" << dir_.filePath("tls/server.key");
  }
  // A port file left by an earlier run would otherwise be read at once and give the old port.
  QFile::remove(dir_.filePath("port"));
  process_.start(KERROW_SERVICE_BINARY, arguments);
  if (!process_.waitForStarted(5000)) return false;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    QFile file(dir_.filePath("port"));
    if (file.open(QIODevice::ReadOnly)) {
      // An empty or unreadable line converts to 0, so the loop tries again until a positive port
      // appears.
      port_ = file.readLine().trimmed().toInt();
      if (port_ > 0) return true;
    }
    // A child that has already exited will write no port, so the rest of the ten seconds is not
    // waited out.
    if (process_.state() == QProcess::NotRunning) break;
    QThread::msleep(20);
  }
  return false;
}

void ServiceProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // Asks for a normal exit first and kills the process only after five seconds.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
  log_ += process_.readAll().toStdString();
}

std::string ServiceProcess::Log() {
  // readAll empties the process's buffer, so the text is appended to keep earlier output.
  log_ += process_.readAll().toStdString();
  return log_;
}

QString ServiceProcess::Origin() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(port_);
}

ServiceProcess::Reply ServiceProcess::Post(const std::string& path, const std::string& body) {
  QNetworkAccessManager manager;
  QNetworkRequest request(QUrl(Origin() + QString::fromStdString(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (tls_) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The test CA is added for this request only, on top of the default ones.
    configuration.addCaCertificates(QSslCertificate::fromPath(CaFile()));
    request.setSslConfiguration(configuration);
  }
  request.setTransferTimeout(10000);
  QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(body));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The local loop keeps the thread's events running until the reply finishes; the transfer
  // timeout ends a stalled one. With no HTTP answer the status is 0.
  loop.exec();
  Reply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll().toStdString();
  reply->deleteLater();
  return out;
}

}  // namespace kerrow::e2e
