// Signed storage requests against a server that checks signatures: moto
// with its IAM checks on, after the set-up steps it lets through unchecked.

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>

#include "qt/moto_stand.h"
#include "qt/qt_object_storage.h"

namespace kerrow::qt {
namespace {

constexpr const char* kBucket = "kerrow-texts";
// moto rebuilds the signed address from a partly decoded form, so it
// checks non-ASCII and reserved characters against its own encoding
// rather than S3's; the signer's table covers those against botocore.
constexpr const char* kKey = "EN/a b.txt";

struct Answer {
  int status = 0;
  QByteArray body;
};

// Sends a GET and blocks in a local event loop until the reply finishes or 20 seconds pass.
// Without an HTTP answer the status attribute is unset and converts to 0, so a timeout shows up as
// a failed status comparison. Error replies keep their body, which the refusal check reads.
Answer Send(QNetworkAccessManager& manager, const QNetworkRequest& request) {
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
  reply->deleteLater();
  return answer;
}

// Googletest builds a new fixture for each test, so each one gets its own server and its own count
// of unchecked actions.
class SignedRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(moto_.Error(), "");
    nlohmann::json steps = nlohmann::json::array({
        {{"op", "bucket"}, {"bucket", kBucket}},                      // two actions
        {{"op", "put"}, {"bucket", kBucket}, {"key", kKey}, {"bodyHex", "6f6b"}},  // one
        {{"op", "role-credentials"}, {"role", "reader"}},             // three
    });
    nlohmann::json results = moto_.Run(steps);
    ASSERT_TRUE(results.is_array()) << "the set-up failed";
    for (const auto& result : results) ASSERT_FALSE(result.contains("error")) << result.dump();
    // Results are read by the position of their step: index 2 is the role-credentials step, so a
    // step inserted before it shifts this index.
    keys_.accessKeyId = results[2]["accessKeyId"];
    keys_.secretAccessKey = results[2]["secretAccessKey"];
    keys_.sessionToken = results[2]["sessionToken"];
    std::string error;
    target_ = *S3TargetFor(moto_.Endpoint(), kBucket, "us-east-1", error);
  }

  static QProcessEnvironment Checking() {
    QProcessEnvironment environment;
    // The sum of the set-up steps, 2 + 1 + 3 = 6, so checking begins with the first request of the
    // test itself. Change this number together with the steps in SetUp.
    environment.insert("INITIAL_NO_AUTH_ACTION_COUNT", "6");
    return environment;
  }

  MotoStand moto_{Checking()};
  aws::Credentials keys_;
  S3Target target_;
  QNetworkAccessManager manager_;
};

TEST_F(SignedRequestTest, TheServerAcceptsTheSignatureAndRefusesAWrongSecret) {
  auto now = std::chrono::system_clock::now();

  Answer got = Send(manager_, SignedNetworkRequest(target_, GetObjectRequest(target_, kKey), keys_, "us-east-1", now));
  EXPECT_EQ(got.status, 200) << got.body.toStdString();
  // The set-up stored the bytes 6f 6b, which are "ok".
  EXPECT_EQ(got.body, "ok");

  // The space in "E b" makes the signature cover an encoded character in this request as well.
  Answer listed =
      Send(manager_, SignedNetworkRequest(target_, ListObjectVersionsRequest(target_, {kBucket, 2, "E b", ""}),
                                          keys_, "us-east-1", now));
  EXPECT_EQ(listed.status, 200) << listed.body.toStdString();
  platform::VersionPage page;
  std::string error;
  EXPECT_TRUE(ParseVersionPage(listed.body, page, error)) << error;

  aws::Credentials wrong = keys_;
  // Only the secret changes. The key ID and session token stay those the server issued, so the
  // refusal comes from the signature and not from unknown credentials.
  wrong.secretAccessKey += "x";
  Answer refused =
      Send(manager_, SignedNetworkRequest(target_, GetObjectRequest(target_, kKey), wrong, "us-east-1", now));
  EXPECT_EQ(refused.status, 403);
  std::string code, message;
  // Asserted, since `code` is worth comparing only once the error body has been parsed.
  ASSERT_TRUE(ParseServiceError(refused.body, code, message)) << refused.body.toStdString();
  EXPECT_EQ(code, "SignatureDoesNotMatch");
}

}  // namespace
}  // namespace kerrow::qt
