#pragma once
// A local stand-in of S3 and Cognito for the storage tests: moto_server on
// a free loopback port, prepared through the botocore helper. It dies with
// the test process.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <string>

#include <nlohmann/json.hpp>

namespace kerrow::qt {

class MotoStand {
 public:
  // `extra`: environment for the server (e.g. INITIAL_NO_AUTH_ACTION_COUNT).
  explicit MotoStand(const QProcessEnvironment& extra = {});
  ~MotoStand();
  MotoStand(const MotoStand&) = delete;
  MotoStand& operator=(const MotoStand&) = delete;

  // "" when the server is up; otherwise why not.
  const std::string& Error() const { return error_; }
  QString Endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

  // Runs the helper's steps against this server (each step gets the
  // endpoint). Their results, or null when the helper failed.
  nlohmann::json Run(nlohmann::json steps);
  // Shorthands on one bucket.
  bool MakeBucket(const std::string& bucket);
  std::string Put(const std::string& bucket, const std::string& key, const std::string& body);  // version ID
  bool DeleteAllVersions(const std::string& bucket, const std::string& key);
  std::string MakeIdentityPool();

 private:
  QProcess server_;
  int port_ = 0;
  std::string error_;
};

// Runs the botocore helper on `steps`; null when it failed.
nlohmann::json RunAwsHelper(const nlohmann::json& steps);

}  // namespace kerrow::qt
