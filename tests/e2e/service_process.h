#pragma once
// The real account service binary on a free loopback port with its own
// data folder, for the tests of the app against it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace kerrow::e2e {

class ServiceProcess {
 public:
  ServiceProcess();
  ~ServiceProcess();

  // Starts the service; with `tls` it serves HTTPS with a certificate of a
  // local CA made for the test. `port` 0 picks a free one. False on failure.
  bool Start(bool tls = false, int port = 0);
  // Set before Start: the folder served under /recordings/, and the file
  // that gets one line per request ("" for none).
  QString recordings;
  QString accessLog;
  void Stop();  // SIGTERM and wait
  int Port() const { return port_; }
  QString Origin() const;
  QString CaFile() const { return dir_.filePath("tls/ca.pem"); }
  QString DataFolder() const { return dir_.filePath("data"); }
  std::string Log();

  // One POST with curl-like simplicity, for checking what the service holds.
  struct Reply {
    int status = 0;
    std::string body;
  };
  Reply Post(const std::string& path, const std::string& body);

 private:
  QTemporaryDir dir_;
  QProcess process_;
  bool tls_ = false;
  int port_ = 0;
  std::string log_;
};

}  // namespace kerrow::e2e
