// The pure parts of the Qt storage layer: they need no server and run
// wherever the app builds.

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qt/qt_files.h"
#include "qt/qt_object_storage.h"
#include "qt/qt_services.h"
#include "recordings/download_from_bucket.h"

namespace kerrow::qt {
namespace {

// Checks the storage layer's version-listing parser, local save times, the decision to leave the
// sync off and the S3 address rules. Parser and address rules are called directly on literal
// input. The two sync tests build a DownloadFromBucket over a temporary folder, with wrappers that
// pass calls on to the real logs or storage and remember them, so that a test can read afterwards
// what was logged or asked. The wrappers hold plain references, so the real object is declared
// first and outlives its wrapper. The save-time test changes the time zone of the whole process
// and puts it back at its end.
constexpr const char* kBucket = "kerrow-texts";

// The real logs, with every line kept for the checks.
class RecordingLogs : public platform::Logs {
 public:
  explicit RecordingLogs(platform::Logs& real) : real_(real) {}
  void Info(std::string_view line) override {
    debug.emplace_back(line);
    real_.Info(line);
  }
  void Error(std::string_view line) override {
    debug.emplace_back(line);
    real_.Error(line);
  }
  // Console lines are passed on but not kept, so they never show up in a check of debug.
  void Console(std::string_view format, std::string_view argument) override {
    real_.Console(format, argument);
  }
  // Info and Error lines together, in call order and without their level; each is a copy, since a
  // string_view may not outlive the call.
  std::vector<std::string> debug;

 private:
  platform::Logs& real_;
};

// Forwards to the real storage and counts what it is asked.
class CountingStorage : public platform::ObjectStorage {
 public:
  explicit CountingStorage(platform::ObjectStorage& real) : real_(real) {}
  std::unique_ptr<platform::GuestCredentials> NewGuestCredentials(const std::string& pool,
                                                                  const std::string& region) override {
    ++asked;
    return real_.NewGuestCredentials(pool, region);
  }
  std::unique_ptr<platform::StorageClient> NewClient(platform::GuestCredentials& credentials,
                                                     const std::string& region) override {
    ++asked;
    return real_.NewClient(credentials, region);
  }
  // Raised before the call is passed on, so a request that fails or returns null counts too.
  int asked = 0;

 private:
  platform::ObjectStorage& real_;
};

TEST(VersionPageTest, ReadsVersionsAndDeleteMarkersAndRefusesBrokenAnswers) {
  QByteArray good = R"(<?xml version="1.0" encoding="UTF-8"?>
<ListVersionsResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <Name>b</Name><IsTruncated>true</IsTruncated>
  <NextKeyMarker>k &amp; §</NextKeyMarker><NextVersionIdMarker>v2</NextVersionIdMarker>
  <Version><Key>k &amp; §</Key><VersionId>v1</VersionId><IsLatest>true</IsLatest>
    <LastModified>2026-12-23T13:31:23.250Z</LastModified><Owner><ID>x</ID></Owner></Version>
  <DeleteMarker><Key>gone</Key><VersionId>v3</VersionId><IsLatest>true</IsLatest>
    <LastModified>2026-12-23T13:31:24.000Z</LastModified></DeleteMarker>
</ListVersionsResult>)";
  platform::VersionPage page;
  std::string error;
  ASSERT_TRUE(ParseVersionPage(good, page, error)) << error;
  EXPECT_TRUE(page.isTruncated);
  EXPECT_EQ(page.nextKeyMarker, "k & §");
  EXPECT_EQ(page.nextVersionIdMarker, "v2");
  // Versions and delete markers land in one list in document order, so the marker is at index 1.
  ASSERT_EQ(page.versions.size(), 2u);
  EXPECT_EQ(page.versions[0].key, "k & §");
  EXPECT_FALSE(page.versions[0].isDeleteMarker);
  EXPECT_EQ(page.versions[0].lastModified.time_since_epoch(), std::chrono::milliseconds(1798032683250));
  EXPECT_TRUE(page.versions[1].isDeleteMarker);

  for (const char* broken : {
           "<ListVersionsResult><Version><Key>a</Key>",  // cut off
           "<ListVersionsResult><Version><Key>a</Key><LastModified>yesterday</LastModified></Version>"
           "</ListVersionsResult>",
           "<ListVersionsResult><Version><Key>a</Key></Version></ListVersionsResult>",
           "<Error><Code>AccessDenied</Code></Error>",
           "not xml",
       }) {
    // Cleared each round, so that a message left by the previous input cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(ParseVersionPage(broken, page, error)) << broken;
    EXPECT_NE(error, "") << broken;
  }
}

// The save time of files written at different offsets.
TEST(SaveTimeTest, UsesThePresentOffsetForEveryFile) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may overwrite the text that getenv points to; afterwards old only tells
  // whether TZ was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the new TZ before any local time is worked out.
  tzset();
  QTemporaryDir data;
  QtFiles files(data.path());
  QtLogs realLogs(data.filePath("debug.log"));
  RecordingLogs logs(realLogs);
  QtObjectStorage storage{QString(), QString()};
  DownloadFromBucket sync(storage, files, logs, kBucket, "");
  std::string error;
  ASSERT_TRUE(sync.SaveToFile("w", "winter.txt", error)) << error;
  ASSERT_TRUE(sync.SaveToFile("s", "summer.txt", error)) << error;
  // 2026-01-15 and 2026-07-15, 12:00 UTC: +1 h and +2 h in Berlin then.
  const std::int64_t winter = 1768478400000, summer = 1784116800000;
  for (auto [key, ms] : {std::pair{"winter.txt", winter}, std::pair{"summer.txt", summer}}) {
    QFile file(data.filePath(QStringLiteral("Resources/") + key));
    // ReadWrite opens the saved file without emptying it, and setFileTime needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QFileDevice::FileModificationTime));
  }
  LocalTime w = sync.GetSaveTime(files.DataFolder() + "/Resources/winter.txt");
  LocalTime s = sync.GetSaveTime(files.DataFolder() + "/Resources/summer.txt");
  // The two instants lie exactly 181 days apart. With each file's own seasonal offset the summer
  // time would gain an extra hour and the difference would be 181 days and 1 hour.
  EXPECT_EQ((s - w).count(), summer - winter);
  // The expected offset is asked for at run time, as Berlin's is +1 h or +2 h depending on the day
  // the test runs.
  EXPECT_EQ(w.time_since_epoch(), std::chrono::milliseconds(winter) + PresentUtcOffset());
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(SyncSettingsTest, NoIdentityPoolLeavesTheSyncOff) {
  QTemporaryDir data;
  QtFiles files(data.path());
  QtLogs realLogs(data.filePath("debug.log"));
  RecordingLogs logs(realLogs);
  QtObjectStorage storage{QString(), QString()};
  CountingStorage counted(storage);
  DownloadFromBucket sync(counted, files, logs, kBucket, "");
  sync.Start();
  // Checked straight after Start with no event loop run, so the sync has to be finished by the
  // time Start returns.
  EXPECT_TRUE(sync.IsFinished());
  EXPECT_EQ(counted.asked, 0) << "nothing is asked of the storage";
  // Compares the whole list, so one further Info or Error line would fail as well.
  EXPECT_EQ(logs.debug, std::vector<std::string>{"text bundle sync off: no bucket or identity pool set"});
}

TEST(S3TargetTest, EndpointsAndAddressing) {
  struct Case {
    QString endpoint;
    bool ok;
    QString origin;
    std::string host, prefix;
  };
  // A custom endpoint puts the bucket in the path, after any path of its own: /s3 becomes
  // /s3/kerrow-texts. A default port is dropped (443 for https) while 9000 stays, in origin and
  // host alike. Plain http is accepted for the loopback hosts here and refused for
  // storage.example.com.
  const Case cases[] = {
      {"", true, "https://kerrow-texts.s3.us-east-1.amazonaws.com", "kerrow-texts.s3.us-east-1.amazonaws.com", ""},
      {"http://127.0.0.1:9000", true, "http://127.0.0.1:9000", "127.0.0.1:9000", "/kerrow-texts"},
      {"http://[::1]:9000/", true, "http://[::1]:9000", "[::1]:9000", "/kerrow-texts"},
      {"http://localhost", true, "http://localhost", "localhost", "/kerrow-texts"},
      {"https://storage.example.com:443/s3", true, "https://storage.example.com", "storage.example.com",
       "/s3/kerrow-texts"},
      {"http://storage.example.com", false, "", "", ""},
      {"ftp://127.0.0.1", false, "", "", ""},
      {"not an address", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto target = S3TargetFor(c.endpoint, kBucket, "us-east-1", error);
    ASSERT_EQ(target.has_value(), c.ok) << c.endpoint.toStdString();
    if (!target) {
      // The message has to name the setting, so that whoever reads it knows which value to
      // correct.
      EXPECT_NE(error.find("s3Endpoint"), std::string::npos);
      continue;
    }
    EXPECT_EQ(target->origin, c.origin);
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->pathPrefix, c.prefix);
  }
  std::string error;
  // A dotted bucket goes into the path even on the default host, because a wildcard TLS
  // certificate covers just one label in front of the domain.
  EXPECT_EQ(S3TargetFor("", "dotted.bucket", "us-east-1", error)->pathPrefix, "/dotted.bucket");
}

}  // namespace
}  // namespace kerrow::qt
