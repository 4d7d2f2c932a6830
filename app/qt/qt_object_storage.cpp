/*
 * Lists object versions and reads objects from S3 or a compatible service, with guest keys from
 * Cognito. A client turns each request into a call object that starts itself in its constructor:
 * it gets an identity and temporary keys if needed, sends the signed GET and takes in the answer.
 * Nothing blocks; replies arrive through Qt's event loop, and IsDone() tells when Error() and
 * Result() are settled. Calls share the network manager and the guest credentials, so keys fetched
 * by one serve the next. Both are held without ownership and must outlive the calls.
 */
#include "qt/qt_object_storage.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>

#include "account/service_origin.h"

namespace kerrow::qt {

namespace {

using platform::StorageError;

// Fetch new keys when the old ones have less than this left.
constexpr auto kRenewBefore = std::chrono::seconds(60);

// The code stays empty, since these failures carry no error code of the storage service.
StorageError Other(std::string message) { return {StorageError::Kind::kOther, "", std::move(message)}; }

// Checks the scheme and returns the URL, or an invalid one with `error` set.
QUrl CheckedEndpoint(const QString& text, const char* setting, std::string& error) {
  QUrl url(text, QUrl::StrictMode);
  bool https = url.scheme() == QLatin1String("https");
  bool http = url.scheme() == QLatin1String("http");
  // Loopback as the account service address has it, decided on the parsed host.
  if (!url.isValid() || url.host().isEmpty() || !(https || (http && IsLoopbackAddress(text.toStdString())))) {
    error = std::string(setting) + " must be an https:// address (http:// only on a loopback host): " +
            text.toStdString();
    return {};
  }
  return url;
}

// Gives the host as it is both signed and sent. The scheme's own port is dropped and another one
// kept: https with port 443 gives "host", with port 9000 "host:9000".
std::string HostHeader(const QUrl& url) {
  QString host = url.host(QUrl::FullyEncoded);
  // QUrl returns an IPv6 address without its brackets; they are put back so that a port can be
  // told from the address.
  if (host.contains(':')) host = '[' + host + ']';
  int port = url.port();
  int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
  if (port != -1 && port != defaultPort) host += ':' + QString::number(port);
  return host.toStdString();
}

// A bucket name that can stand as a DNS label under the service's host.
bool IsVirtualHostName(const std::string& bucket) {
  if (bucket.size() < 3 || bucket.size() > 63) return false;
  for (char c : bucket) {
    // Dots are refused because the service's wildcard certificate covers a single label, so TLS
    // would fail for "my.photos" as a subdomain.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return bucket.front() != '-' && bucket.back() != '-';
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Signed headers must not follow a redirect to another host, and the Host
// header goes out exactly as signed only over HTTP/1.1.
void KeepToThisServer(QNetworkRequest& request) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
}

}  // namespace

// ---- addresses and requests

std::optional<S3Target> S3TargetFor(const QString& endpoint, const std::string& bucket, const std::string& region,
                                     std::string& error) {
  S3Target target;
  if (endpoint.isEmpty()) {
    QString service = QStringLiteral("s3.") + Text(region) + QStringLiteral(".amazonaws.com");
    // Bucket "photos" goes into the host name and leaves pathPrefix empty; "my.photos" keeps the
    // plain service host and gets the prefix "/my.photos".
    if (IsVirtualHostName(bucket)) {
      target.host = bucket + "." + service.toStdString();
    } else {
      target.host = service.toStdString();
      target.pathPrefix = "/" + bucket;
    }
    target.origin = QStringLiteral("https://") + Text(target.host);
    return target;
  }
  QUrl url = CheckedEndpoint(endpoint, "s3Endpoint", error);
  if (!url.isValid()) return std::nullopt;
  target.host = HostHeader(url);
  target.origin = url.scheme() + QStringLiteral("://") + Text(target.host);
  // path() is decoded here, which fits because aws::EncodedPath encodes the whole path later.
  std::string prefix = url.path().toStdString();
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // A configured endpoint gets the bucket in the path, so it needs no DNS name for each bucket.
  // Endpoint path "/store/" and bucket "photos" give "/store/photos".
  target.pathPrefix = prefix + "/" + bucket;
  return target;
}

aws::S3Request ListObjectVersionsRequest(const S3Target& target, const platform::ListVersionsRequest& request) {
  aws::S3Request s3;
  s3.host = target.host;
  // The prefix is empty when the bucket is in the host name, but a request path needs at least
  // "/".
  s3.path = target.pathPrefix.empty() ? "/" : target.pathPrefix;
  s3.query = {{"versions", ""}, {"max-keys", std::to_string(request.maxKeys)}};
  // Without markers the listing starts at its first page; a later page is asked for with the
  // nextKeyMarker and nextVersionIdMarker of the page before.
  if (!request.keyMarker.empty()) s3.query.emplace_back("key-marker", request.keyMarker);
  if (!request.versionIdMarker.empty()) s3.query.emplace_back("version-id-marker", request.versionIdMarker);
  return s3;
}

aws::S3Request GetObjectRequest(const S3Target& target, const std::string& key) {
  aws::S3Request s3;
  s3.host = target.host;
  // Prefix "/photos" and key "a/b c" give "/photos/a/b c", still unencoded. Encoding the key here
  // would encode it twice.
  s3.path = target.pathPrefix + "/" + key;
  return s3;
}

QNetworkRequest SignedNetworkRequest(const S3Target& target, const aws::S3Request& request,
                                     const aws::Credentials& credentials, const std::string& region,
                                     std::chrono::system_clock::time_point when) {
  // The address comes from the same request that is signed below. If the two differed, the service
  // would refuse the signature.
  std::string query = aws::EncodedQuery(request);
  std::string address = target.origin.toStdString() + aws::EncodedPath(request) + (query.empty() ? "" : "?" + query);
  // The address is encoded already; strict parsing keeps every escape as signed.
  QNetworkRequest network(QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode));
  KeepToThisServer(network);
  network.setRawHeader("Host", QByteArray::fromStdString(request.host));
  for (const auto& [name, value] : request.headers) {
    network.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  // setRawHeader replaces a header of the same name, so the values from signing win over those set
  // above.
  for (const auto& [name, value] : aws::SignS3Request(request, credentials, region, when).headers) {
    network.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  return network;
}

// ---- answers

namespace {

std::optional<std::chrono::system_clock::time_point> ParseTime(const QString& text) {
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

bool ParseEntry(QXmlStreamReader& reader, platform::ObjectVersion& entry, std::string& error) {
  bool haveKey = false, haveTime = false;
  // The children may come in any order. Each branch has to consume its whole element, or the next
  // readNextStartElement() would step into its children instead of on to its sibling.
  while (reader.readNextStartElement()) {
    auto name = reader.name();
    if (name == QLatin1String("Key")) {
      entry.key = reader.readElementText().toStdString();
      haveKey = true;
    } else if (name == QLatin1String("VersionId")) {
      entry.versionId = reader.readElementText().toStdString();
    } else if (name == QLatin1String("IsLatest")) {
      entry.isLatest = reader.readElementText() == QLatin1String("true");
    } else if (name == QLatin1String("LastModified")) {
      QString text = reader.readElementText();
      auto time = ParseTime(text);
      if (!time) {
        error = "the listing has a malformed LastModified: " + text.toStdString();
        return false;
      }
      entry.lastModified = *time;
      haveTime = true;
    } else {
      reader.skipCurrentElement();
    }
  }
  // Broken XML is not judged here: it also stops the loop in ParseVersionPage, whose last check
  // reports it.
  if (!reader.hasError() && (!haveKey || !haveTime)) {
    error = "the listing has an entry without Key or LastModified";
    return false;
  }
  return true;
}

}  // namespace

bool ParseVersionPage(const QByteArray& xml, platform::VersionPage& page, std::string& error) {
  // Drops what an earlier page left in the object. After a failure it may hold the entries read up
  // to that point.
  page = {};
  QXmlStreamReader reader(xml);
  // name() is the local name, so a default namespace on the root element makes no difference.
  if (!reader.readNextStartElement() || reader.name() != QLatin1String("ListVersionsResult")) {
    error = reader.hasError() ? "the listing is not well-formed XML: " + reader.errorString().toStdString()
                              : "the answer is no ListVersionsResult";
    return false;
  }
  while (reader.readNextStartElement()) {
    auto name = reader.name();
    if (name == QLatin1String("IsTruncated")) {
      page.isTruncated = reader.readElementText() == QLatin1String("true");
    } else if (name == QLatin1String("NextKeyMarker")) {
      page.nextKeyMarker = reader.readElementText().toStdString();
    } else if (name == QLatin1String("NextVersionIdMarker")) {
      page.nextVersionIdMarker = reader.readElementText().toStdString();
    } else if (name == QLatin1String("Version") || name == QLatin1String("DeleteMarker")) {
      // Versions and delete markers go into one list in the order of the answer; isDeleteMarker
      // tells them apart.
      platform::ObjectVersion entry;
      entry.isDeleteMarker = name == QLatin1String("DeleteMarker");
      if (!ParseEntry(reader, entry, error)) return false;
      page.versions.push_back(std::move(entry));
    } else {
      reader.skipCurrentElement();
    }
  }
  // The loop ends in the same way at the closing tag and at an error. Without this check a listing
  // cut off in the middle would pass for a complete one.
  if (reader.hasError()) {
    error = "the listing is not well-formed XML: " + reader.errorString().toStdString();
    return false;
  }
  return true;
}

// True means a well-formed Error document, even one without Code or Message, so the caller has to
// check for empty texts.
bool ParseServiceError(const QByteArray& xml, std::string& code, std::string& message) {
  QXmlStreamReader reader(xml);
  if (!reader.readNextStartElement() || reader.name() != QLatin1String("Error")) return false;
  while (reader.readNextStartElement()) {
    if (reader.name() == QLatin1String("Code")) {
      code = reader.readElementText().toStdString();
    } else if (reader.name() == QLatin1String("Message")) {
      message = reader.readElementText().toStdString();
    } else {
      reader.skipCurrentElement();
    }
  }
  return !reader.hasError();
}

// ---- credentials

namespace {

// The state that calls with the same credentials share. CallBase fills in the identity and the
// keys, and later calls reuse them. There is no lock, so these calls belong on one thread.
class QtGuestCredentials : public platform::GuestCredentials {
 public:
  QtGuestCredentials(std::string poolId, QUrl identityUrl, std::string endpointError)
      : poolId(std::move(poolId)), identityUrl(std::move(identityUrl)), endpointError(std::move(endpointError)) {}

  bool Fresh() const {
    // Keys that expire at 12:00:00 are fresh at 11:58:59 and no longer at 11:59:00. Before the
    // first fetch the key id is empty, which makes them stale.
    return !keys.accessKeyId.empty() && std::chrono::system_clock::now() + kRenewBefore < expiration;
  }

  const std::string poolId;
  const QUrl identityUrl;
  const std::string endpointError;  // a bad identityEndpoint setting
  // Outlives the keys: a renewal reuses it and skips GetId.
  std::string identityId;
  aws::Credentials keys;
  std::chrono::system_clock::time_point expiration;
};

// One storage call: guest credentials first when they are missing or about
// to expire, then the signed request. Replies are tied to `context_`, so a
// destroyed call hears nothing more.
class CallBase {
 public:
  CallBase(QNetworkAccessManager& manager, QtGuestCredentials* credentials, std::optional<S3Target> target,
           std::string targetError, std::string region)
      : manager_(manager),
        credentials_(credentials),
        target_(std::move(target)),
        targetError_(std::move(targetError)),
        region_(std::move(region)) {}
  virtual ~CallBase() { Abort(); }

 protected:
  // Must be called from the derived constructors, since with fresh keys it reaches the virtual
  // BuildRequest at once. A bad setting fails right here, so a call can be done before its
  // constructor returns.
  void Begin() {
    if (!credentials_) return Fail(Other("the credentials come from another storage"));
    if (!target_) return Fail(Other(targetError_));
    if (credentials_->Fresh()) return SendSigned();
    if (!credentials_->endpointError.empty()) return Fail(Other(credentials_->endpointError));
    if (credentials_->identityId.empty()) {
      PostIdentity("GetId", QJsonObject{{"IdentityPoolId", Text(credentials_->poolId)}},
                   [this](const QJsonObject& answer) {
                     QString id = answer.value(QStringLiteral("IdentityId")).toString();
                     if (id.isEmpty()) return Fail(Other("the identity service gave no identity"));
                     credentials_->identityId = id.toStdString();
                     GetCredentials();
                   });
    } else {
      GetCredentials();
    }
  }

  virtual aws::S3Request BuildRequest(const S3Target& target) = 0;
  // Reads a successful answer into the result; returns the error otherwise.
  virtual StorageError TakeAnswer(const QByteArray& body) = 0;

  // Ends the call in either case: after a good answer SendSigned passes on the result of
  // TakeAnswer, where a default StorageError stands for success.
  void Fail(StorageError error) {
    error_ = std::move(error);
    done_ = true;
  }

  bool done_ = false;
  StorageError error_;

 private:
  void GetCredentials() {
    PostIdentity("GetCredentialsForIdentity", QJsonObject{{"IdentityId", Text(credentials_->identityId)}},
                 [this](const QJsonObject& answer) {
                   QJsonObject keys = answer.value(QStringLiteral("Credentials")).toObject();
                   aws::Credentials fresh{keys.value(QStringLiteral("AccessKeyId")).toString().toStdString(),
                                          keys.value(QStringLiteral("SecretKey")).toString().toStdString(),
                                          keys.value(QStringLiteral("SessionToken")).toString().toStdString()};
                   double expires = keys.value(QStringLiteral("Expiration")).toDouble();
                   // A missing JSON field reads as an empty string or 0, so this also catches an
                   // answer of another shape. The keys held so far are then left as they are.
                   if (fresh.accessKeyId.empty() || fresh.secretAccessKey.empty() || fresh.sessionToken.empty() ||
                       expires <= 0) {
                     return Fail(Other("the identity service's answer holds no complete credentials"));
                   }
                   credentials_->keys = std::move(fresh);
                   // Expiration counts seconds and may have a fraction: 1000.5 becomes 1000500
                   // milliseconds.
                   credentials_->expiration = std::chrono::system_clock::time_point(
                       std::chrono::milliseconds(static_cast<std::int64_t>(expires * 1000)));
                   SendSigned();
                 });
  }

  // Cognito's JSON protocol; these two operations take no signature.
  void PostIdentity(const char* operation, const QJsonObject& body, std::function<void(const QJsonObject&)> next) {
    QNetworkRequest request(credentials_->identityUrl);
    KeepToThisServer(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    request.setRawHeader("X-Amz-Target", QByteArray("AWSCognitoIdentityService.") + operation);
    Send(manager_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
         [this, next = std::move(next)](int status, const QByteArray& answer) {
           // A body that is not JSON gives an empty object; with status 200 the callbacks then
           // miss their fields and fail the call.
           QJsonObject object = QJsonDocument::fromJson(answer).object();
           if (status == 200) return next(object);
           credentials_->identityId.clear();  // a refused identity is not asked again
           QString message = object.value(QStringLiteral("message")).toString();
           if (message.isEmpty()) message = object.value(QStringLiteral("Message")).toString();
           // Keeps what follows the last '#', so "prefix#SomeException" becomes "SomeException"; a
           // type without '#' stays whole. It is used only when neither spelling of the message is
           // there.
           QString type = object.value(QStringLiteral("__type")).toString().section('#', -1);
           if (message.isEmpty()) message = type;
           if (message.isEmpty()) message = QStringLiteral("the identity service answered HTTP %1").arg(status);
           Fail(Other(message.toStdString()));
         });
  }

  void SendSigned() {
    aws::S3Request request = BuildRequest(*target_);
    // Signed at the moment of sending and not when the call was made, because fetching keys may
    // come in between and S3 refuses signatures whose time is too far off.
    QNetworkRequest network =
        SignedNetworkRequest(*target_, request, credentials_->keys, region_, std::chrono::system_clock::now());
    Send(manager_.get(network), [this](int status, const QByteArray& body) {
      if (status >= 200 && status < 300) return Fail(TakeAnswer(body));
      // Redirects are not followed, so a 3xx answer ends here just like 4xx and 5xx.
      StorageError error{StorageError::Kind::kService, "", ""};
      // The text falls back from the message to the code and then to the status, such as "HTTP
      // 503", so it is not left empty.
      if (!ParseServiceError(body, error.code, error.message) || error.message.empty()) {
        error.message = error.code.empty() ? "HTTP " + std::to_string(status) : error.code;
      }
      Fail(std::move(error));
    });
  }

  // Hands the status and body to `then`; a transfer failure ends the call.
  void Send(QNetworkReply* reply, std::function<void(int, const QByteArray&)> then) {
    reply_ = reply;
    QObject::connect(reply, &QNetworkReply::finished, &context_, [this, reply, then = std::move(then)] {
      // Deleted later because this runs inside a signal of the reply itself.
      reply->deleteLater();
      // Cleared before `then`, which may send the next request and store its reply here. Clearing
      // it afterwards would lose that reply, and Abort could no longer stop it.
      reply_ = nullptr;
      int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // Without an HTTP answer the attribute is missing and reads as 0. An answer such as 403 has
      // a status and goes on to `then`, which reads the reason from its body.
      if (status == 0) return Fail(Other(reply->errorString().toStdString()));
      then(status, reply->readAll());
    });
  }

  void Abort() {
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    // abort() emits finished at once. If still connected, it would run the callback on a call
    // whose derived part is already destroyed.
    reply->disconnect(&context_);
    reply->abort();
    reply->deleteLater();
  }

  QNetworkAccessManager& manager_;
  // Not owned, and null when the credentials are of another class; Begin checks for that first.
  QtGuestCredentials* credentials_;
  std::optional<S3Target> target_;
  std::string targetError_;
  std::string region_;
  QObject context_;
  // The manager is the parent of its replies; a QPointer turns null if the manager deletes one
  // first, and Abort then has nothing to do.
  QPointer<QNetworkReply> reply_;
};

class ListCall : public platform::StorageCall<platform::VersionPage>, CallBase {
 public:
  template <typename... Args>
  ListCall(platform::ListVersionsRequest request, Args&&... args)
      : CallBase(std::forward<Args>(args)...), request_(std::move(request)) {
    // Stands in this body and not in CallBase's constructor, because only now are request_ and the
    // overriding BuildRequest in place.
    Begin();
  }
  bool IsDone() override { return done_; }
  const StorageError& Error() override { return error_; }
  platform::VersionPage& Result() override { return page_; }

 private:
  aws::S3Request BuildRequest(const S3Target& target) override { return ListObjectVersionsRequest(target, request_); }
  StorageError TakeAnswer(const QByteArray& body) override {
    std::string error;
    // After an error page_ may hold part of a listing, so Result() counts only when Error()
    // reports none.
    if (!ParseVersionPage(body, page_, error)) return Other(error);
    return {};
  }
  platform::ListVersionsRequest request_;
  platform::VersionPage page_;
};

class GetCall : public platform::StorageCall<std::string>, CallBase {
 public:
  template <typename... Args>
  GetCall(std::string key, Args&&... args) : CallBase(std::forward<Args>(args)...), key_(std::move(key)) {
    // As in ListCall, this has to wait until key_ is set.
    Begin();
  }
  bool IsDone() override { return done_; }
  const StorageError& Error() override { return error_; }
  std::string& Result() override { return body_; }

 private:
  aws::S3Request BuildRequest(const S3Target& target) override { return GetObjectRequest(target, key_); }
  StorageError TakeAnswer(const QByteArray& body) override {
    // The whole object is held in memory; there is no limit on its size here.
    body_ = body.toStdString();
    return {};
  }
  std::string key_;
  std::string body_;
};

class QtStorageClient : public platform::StorageClient {
 public:
  QtStorageClient(QNetworkAccessManager& manager, QtGuestCredentials* credentials, QString endpoint,
                  std::string region)
      : manager_(manager), credentials_(credentials), endpoint_(std::move(endpoint)), region_(std::move(region)) {}

  std::unique_ptr<platform::StorageCall<platform::VersionPage>> ListObjectVersions(
      const platform::ListVersionsRequest& request) override {
    std::string error;
    // A bad endpoint gives no target, and its error text travels into the call, where Begin
    // reports it. The caller thus gets a call object in this case too.
    auto target = S3TargetFor(endpoint_, request.bucketName, region_, error);
    // The call takes its own copies of the request, target and region, so it may outlive this
    // client, but not the manager or the credentials.
    return std::make_unique<ListCall>(request, manager_, credentials_, std::move(target), error, region_);
  }

  std::unique_ptr<platform::StorageCall<std::string>> GetObject(const std::string& bucketName,
                                                                const std::string& key) override {
    std::string error;
    auto target = S3TargetFor(endpoint_, bucketName, region_, error);
    return std::make_unique<GetCall>(key, manager_, credentials_, std::move(target), error, region_);
  }

 private:
  QNetworkAccessManager& manager_;
  QtGuestCredentials* credentials_;
  QString endpoint_;
  std::string region_;
};

}  // namespace

QtObjectStorage::QtObjectStorage(QString s3Endpoint, QString identityEndpoint)
    : s3Endpoint_(std::move(s3Endpoint)), identityEndpoint_(std::move(identityEndpoint)) {
  // Applies to the identity requests as well as the storage requests, so a call to a silent server
  // ends too.
  manager_.setTransferTimeout(kTransferTimeoutMs);
}

std::unique_ptr<platform::GuestCredentials> QtObjectStorage::NewGuestCredentials(const std::string& identityPoolId,
                                                                                 const std::string& region) {
  // A bad endpoint setting is not reported here but stored with the credentials, and the first
  // call that needs keys fails with it. The region matters only while no endpoint is configured.
  std::string error;
  QUrl url = identityEndpoint_.isEmpty()
                 ? QUrl(QStringLiteral("https://cognito-identity.") + Text(region) + QStringLiteral(".amazonaws.com/"))
                 : CheckedEndpoint(identityEndpoint_, "identityEndpoint", error);
  return std::make_unique<QtGuestCredentials>(identityPoolId, url, error);
}

std::unique_ptr<platform::StorageClient> QtObjectStorage::NewClient(platform::GuestCredentials& credentials,
                                                                    const std::string& region) {
  // For credentials of another class the cast gives null, and each call of this client then fails
  // in Begin with a plain error.
  return std::make_unique<QtStorageClient>(manager_, dynamic_cast<QtGuestCredentials*>(&credentials), s3Endpoint_,
                                           region);
}

}  // namespace kerrow::qt
