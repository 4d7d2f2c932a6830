#pragma once
// The object storage on Qt Network: Amazon S3's REST API signed with
// Signature Version 4, and the guest credentials of an Amazon Cognito
// identity pool through its JSON API. The endpoints come from the settings;
// empty means the real services of the region. They must be https://, or
// http:// on a loopback host. Requests to a set endpoint use path-style
// addresses ("/bucket/key").

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

#include "aws/sigv4.h"
#include "platform/object_storage.h"

namespace kerrow::qt {

class QtObjectStorage : public platform::ObjectStorage {
 public:
  // "" for the real services.
  QtObjectStorage(QString s3Endpoint, QString identityEndpoint);
  std::unique_ptr<platform::GuestCredentials> NewGuestCredentials(const std::string& identityPoolId,
                                                                  const std::string& region) override;
  std::unique_ptr<platform::StorageClient> NewClient(platform::GuestCredentials& credentials,
                                                     const std::string& region) override;

  static constexpr int kTransferTimeoutMs = 20000;

 private:
  QString s3Endpoint_;
  QString identityEndpoint_;
  QNetworkAccessManager manager_;
};

// Where the requests for one bucket go.
struct S3Target {
  QString origin;          // "https://host:port"
  std::string host;        // the Host header
  std::string pathPrefix;  // "/bucket" for path-style, "" for a virtual host
};

// The target for `bucket`, or nothing with `error` set for a bad endpoint.
std::optional<S3Target> S3TargetFor(const QString& endpoint, const std::string& bucket, const std::string& region,
                                     std::string& error);
aws::S3Request ListObjectVersionsRequest(const S3Target& target, const platform::ListVersionsRequest& request);
aws::S3Request GetObjectRequest(const S3Target& target, const std::string& key);
// The request with its signature headers, ready for the network.
QNetworkRequest SignedNetworkRequest(const S3Target& target, const aws::S3Request& request,
                                     const aws::Credentials& credentials, const std::string& region,
                                     std::chrono::system_clock::time_point when);

// Reads a ListVersionsResult document. False with `error` set when it is
// not well-formed or not that document.
bool ParseVersionPage(const QByteArray& xml, platform::VersionPage& page, std::string& error);
// Reads the code and message of an S3 Error document; false for anything else.
bool ParseServiceError(const QByteArray& xml, std::string& code, std::string& message);

}  // namespace kerrow::qt
