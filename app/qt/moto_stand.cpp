/*
 * Runs a local moto_server process for tests and drives it through a Python helper process. The
 * constructor tries ports until the server accepts a connection, and leaves either a port or an
 * error text behind. The shorthand calls each build a one-step JSON array, which Run stamps with
 * the server's address and hands to the helper. They read the first result of the reply, so the
 * server must be up before they are used.
 */
#include "qt/moto_stand.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace kerrow::qt {

namespace {

// Port 0 lets the system choose. The probe stops listening on return, which frees the port for the
// server but also for other processes, hence the caller's retries.
int FreeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

}  // namespace

nlohmann::json RunAwsHelper(const nlohmann::json& steps) {
  QProcess helper;
  helper.start(QStringLiteral(KERROW_PYTHON), {QStringLiteral(KERROW_AWS_TEST_HELPER)});
  if (!helper.waitForStarted(10000)) return nullptr;
  helper.write(QByteArray::fromStdString(steps.dump()));
  // Closing the channel gives the helper the end of its input once the steps are written.
  helper.closeWriteChannel();
  if (!helper.waitForFinished(60000) || helper.exitCode() != 0) {
    fprintf(stderr, "aws helper failed: %s\n", helper.readAllStandardError().constData());
    return nullptr;
  }
  // With exceptions off, malformed output yields a discarded value instead of a throw. Like null,
  // it fails the callers' is_array() test.
  return nlohmann::json::parse(helper.readAllStandardOutput().toStdString(), nullptr, false);
}

MotoStand::MotoStand(const QProcessEnvironment& extra) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Inserted last, so a variable in `extra` replaces the inherited one of the same name.
  environment.insert(extra);
  server_.setProcessEnvironment(environment);
  server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server_.setStandardOutputFile(QProcess::nullDevice());
  // The server goes when the test does, even when the test crashes.
  server_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
    int port = FreeLoopbackPort();
    server_.start(QStringLiteral(KERROW_MOTO_SERVER),
                  {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port)});
    if (!server_.waitForStarted(10000)) {
      error_ = "moto_server does not start: " + server_.errorString().toStdString();
      return;
    }
    QElapsedTimer clock;
    clock.start();
    // A started process may not listen yet, so connections are tried until one succeeds. If the
    // server exits early, the state check ends the wait long before 30 seconds.
    while (clock.elapsed() < 30000 && server_.state() == QProcess::Running) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
      if (socket.waitForConnected(200)) {
        port_ = port;
        break;
      }
      QThread::msleep(100);
    }
    if (port_ == 0) {  // the port was taken meanwhile, or the server hangs
      server_.kill();
      // The same QProcess is started again in the next attempt, so the old process has to be gone
      // first.
      server_.waitForFinished(5000);
    }
  }
  error_ = port_ == 0 ? "moto_server does not answer on loopback" : "";
}

MotoStand::~MotoStand() {
  if (server_.state() != QProcess::NotRunning) {
    server_.kill();
    server_.waitForFinished(5000);
  }
}

nlohmann::json MotoStand::Run(nlohmann::json steps) {
  // `steps` is a copy, so the caller's array doesn't get the endpoint.
  for (auto& step : steps) step["endpoint"] = Endpoint().toStdString();
  return RunAwsHelper(steps);
}

bool MotoStand::MakeBucket(const std::string& bucket) {
  auto result = Run(nlohmann::json::array({{{"op", "bucket"}, {"bucket", bucket}}}));
  return result.is_array() && !result[0].contains("error");
}

std::string MotoStand::Put(const std::string& bucket, const std::string& key, const std::string& body) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, because a byte from 0x80 up could be negative as plain char and index outside the
  // table. "ok" becomes "6f6b".
  for (unsigned char c : body) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0f];
  }
  auto result = Run(nlohmann::json::array({{{"op", "put"}, {"bucket", bucket}, {"key", key}, {"bodyHex", hex}}}));
  if (!result.is_array() || result[0].contains("error")) return "";
  // An empty string therefore means either a failed step or a result without a version ID.
  return result[0].value("versionId", "");
}

bool MotoStand::DeleteAllVersions(const std::string& bucket, const std::string& key) {
  auto result = Run(nlohmann::json::array({{{"op", "delete-all-versions"}, {"bucket", bucket}, {"key", key}}}));
  return result.is_array() && !result[0].contains("error");
}

std::string MotoStand::MakeIdentityPool() {
  auto result = Run(nlohmann::json::array({{{"op", "pool"}}}));
  if (!result.is_array() || result[0].contains("error")) return "";
  return result[0].value("identityPoolId", "");
}

}  // namespace kerrow::qt
