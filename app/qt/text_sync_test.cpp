// The text bundle sync on the real Qt layer against moto_server.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qt/moto_stand.h"
#include "qt/qt_files.h"
#include "qt/qt_object_storage.h"
#include "qt/qt_services.h"
#include "recordings/download_from_bucket.h"

namespace kerrow::qt {
namespace {

// Drives DownloadFromBucket from start to finish against a test bucket and checks what it asked
// the storage for, what it wrote to disk and what it logged. The sync gets two wrappers around
// real objects: WatchedStorage counts and records listings and fetches, and RecordingLogs keeps
// the lines while passing them on. The fixture's Sync() pumps the Qt event loop and calls Frame()
// until the sync ends, so the tests look at the records only afterwards. Those storage records
// start afresh with each Sync(), while the kept log lines and the local files build up over a
// whole test.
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
  void Console(std::string_view format, std::string_view argument) override {
    console.push_back(platform::ConsoleLine(format, argument));
    real_.Console(format, argument);
  }
  // Info and Error lines share this list in the order they came, so a check on it cannot tell the
  // two levels apart.
  std::vector<std::string> debug;
  // Holds the line after the argument is put into its format, so the tests compare finished text.
  std::vector<std::string> console;

 private:
  platform::Logs& real_;
};

// Forwards to the real storage and notes what was asked and answered;
// `beforeGet` runs before a GetObject is sent.
class WatchedStorage : public platform::ObjectStorage {
 public:
  explicit WatchedStorage(platform::ObjectStorage& real) : real_(real) {}

  std::unique_ptr<platform::GuestCredentials> NewGuestCredentials(const std::string& pool,
                                                                  const std::string& region) override {
    return real_.NewGuestCredentials(pool, region);
  }
  std::unique_ptr<platform::StorageClient> NewClient(platform::GuestCredentials& credentials,
                                                     const std::string& region) override {
    // The client keeps a reference to this object, so the storage must outlive the clients and
    // calls it hands out.
    return std::make_unique<Client>(*this, real_.NewClient(credentials, region));
  }

  std::vector<platform::ListVersionsRequest> listings;
  std::vector<std::size_t> pageSizes;
  std::vector<std::string> gets;
  // Listings and fetches count together here; a call leaves the count when a poll first finds it
  // done, or when it is destroyed before that.
  int outstanding = 0;
  int mostOutstanding = 0;
  std::function<void(const std::string& key)> beforeGet;

 private:
  // Wraps one request of either kind. The count goes up on construction and down exactly once,
  // with reported_ deciding whether IsDone or the destructor takes it down.
  template <typename Value>
  class Call : public platform::StorageCall<Value> {
   public:
    Call(WatchedStorage& owner, std::unique_ptr<platform::StorageCall<Value>> real,
         std::function<void(Value&)> onDone)
        : owner_(owner), real_(std::move(real)), onDone_(std::move(onDone)) {
      // The increment happens inside the max, so the peak already includes this call: with one
      // call open and a peak of 1, a second one makes both numbers 2.
      owner_.mostOutstanding = std::max(owner_.mostOutstanding, ++owner_.outstanding);
    }
    ~Call() override {
      // A call dropped before a poll saw it finish still has to leave the count; one already
      // reported must not be subtracted twice.
      if (!reported_) --owner_.outstanding;
    }
    bool IsDone() override {
      bool done = real_->IsDone();
      // The sync may poll a finished call repeatedly, so the count and the callback are handled on
      // the first such poll alone. A failed call leaves the count too, but its callback is skipped
      // because it has no result to measure.
      if (done && !reported_) {
        reported_ = true;
        --owner_.outstanding;
        if (!real_->Error().failed()) onDone_(real_->Result());
      }
      return done;
    }
    const platform::StorageError& Error() override { return real_->Error(); }
    Value& Result() override { return real_->Result(); }

   private:
    WatchedStorage& owner_;
    std::unique_ptr<platform::StorageCall<Value>> real_;
    std::function<void(Value&)> onDone_;
    bool reported_ = false;
  };

  class Client : public platform::StorageClient {
   public:
    Client(WatchedStorage& owner, std::unique_ptr<platform::StorageClient> real)
        : owner_(owner), real_(std::move(real)) {}
    std::unique_ptr<platform::StorageCall<platform::VersionPage>> ListObjectVersions(
        const platform::ListVersionsRequest& request) override {
      // Noted before the request goes out, so a listing that fails still appears in listings but
      // adds nothing to pageSizes.
      owner_.listings.push_back(request);
      // The callback reaches the owner through this client, so the client must stay alive until
      // the call has been polled to its end.
      return std::make_unique<Call<platform::VersionPage>>(
          owner_, real_->ListObjectVersions(request),
          [this](platform::VersionPage& page) { owner_.pageSizes.push_back(page.versions.size()); });
    }
    std::unique_ptr<platform::StorageCall<std::string>> GetObject(const std::string& bucket,
                                                                  const std::string& key) override {
      owner_.gets.push_back(key);
      // Runs to completion before the real request is made, which lets a test change the bucket
      // between the listing and the fetch.
      if (owner_.beforeGet) owner_.beforeGet(key);
      return std::make_unique<Call<std::string>>(owner_, real_->GetObject(bucket, key), [](std::string&) {});
    }

   private:
    WatchedStorage& owner_;
    std::unique_ptr<platform::StorageClient> real_;
  };

  platform::ObjectStorage& real_;
};

// Each test gets a new fixture, and with it an empty temporary folder and an identity pool of its
// own.
class TextSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can rely on the server,
    // the folder and the pool.
    ASSERT_EQ(moto_.Error(), "");
    ASSERT_TRUE(data_.isValid());
    pool_ = moto_.MakeIdentityPool();
    ASSERT_NE(pool_, "");
  }

  // One whole sync, frame by frame as the app would run it. False when it
  // does not end within `seconds`.
  bool Sync(double seconds = 30) {
    // A new watcher per sync means its counts describe the latest run only. It is a member so that
    // the test can still read it after the sync itself is gone.
    watched_ = std::make_unique<WatchedStorage>(storage_);
    DownloadFromBucket sync(*watched_, files_, logs_, kBucket, pool_);
    if (beforeGet_) watched_->beforeGet = beforeGet_;
    sync.Start();
    QElapsedTimer clock;
    clock.start();
    // Network replies arrive through the event loop, and Frame() then lets the sync act on them,
    // so both are needed in every round. The time limit keeps a stuck sync from hanging the test.
    while (!sync.IsFinished() && clock.elapsed() < seconds * 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
      sync.Frame();
    }
    // True means only that the sync ended; one that stopped on an error returns true as well.
    return sync.IsFinished();
  }

  std::string Resources() const { return data_.filePath("Resources").toStdString(); }
  std::string Local(const std::string& key) const { return Resources() + "/" + key; }
  std::string ReadLocal(const std::string& key) const {
    QFile file(QString::fromStdString(Local(key)));
    // The marker keeps a file that cannot be opened distinct from an empty one, which reads as an
    // empty string.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }
  // Matches whole lines, not parts of them, and searches everything logged since the test began or
  // since debug was last cleared.
  bool Logged(const std::string& line) const {
    return std::find(logs_.debug.begin(), logs_.debug.end(), line) != logs_.debug.end();
  }
  void SetWriteTime(const std::string& key, std::int64_t epochMs) {
    QFile file(QString::fromStdString(Local(key)));
    // Setting a file time needs an open file, and ReadWrite opens it without cutting off its
    // contents.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC),
                                 QFileDevice::FileModificationTime));
  }
  // Returns the time of the first version listed for the key, or -1 when there is none. The
  // callers save a single version per key, so no choice between versions arises.
  std::int64_t LastModifiedMs(const std::string& key) {
    auto result = moto_.Run(nlohmann::json::array({{{"op", "versions"}, {"bucket", kBucket}}}));
    for (const auto& version : result[0]["versions"]) {
      if (version["key"] == key) return version["epochMs"].get<std::int64_t>();
    }
    return -1;
  }

  // The order of these members matters: the files and the log take their paths from data_, logs_
  // wraps realLogs_, and storage_ needs the endpoint of moto_. The watcher comes after the storage
  // it refers to, so it is destroyed first.
  MotoStand moto_;
  QTemporaryDir data_;
  QtFiles files_{data_.path()};
  QtLogs realLogs_{data_.filePath("debug.log")};
  RecordingLogs logs_{realLogs_};
  QtObjectStorage storage_{moto_.Endpoint(), moto_.Endpoint()};
  std::unique_ptr<WatchedStorage> watched_;
  std::function<void(const std::string&)> beforeGet_;
  std::string pool_;
};

TEST_F(TextSyncTest, ListsFiveVersionsInPagesOfTwoAndCopiesEachKeyOnce) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "first"), "");
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "second"), "");
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "Zażółć gęślą jaźń"), "");
  ASSERT_NE(moto_.Put(kBucket, "b c§.txt", "\xEF\xBB\xBFKey;EN\n"), "");
  ASSERT_NE(moto_.Put(kBucket, "EN/mission 1/intro.txt", "Intro"), "");
  // Nothing has made the folder yet, so the files found later prove that the sync creates it.
  ASSERT_FALSE(QDir(QString::fromStdString(Resources())).exists());

  ASSERT_TRUE(Sync());

  // Five versions at two a page give 2, 2 and 1. By key, the pages are EN/mission 1/intro.txt with
  // a.txt, then a.txt twice, then b c§.txt.
  EXPECT_EQ(watched_->pageSizes, (std::vector<std::size_t>{2, 2, 1}));
  ASSERT_EQ(watched_->listings.size(), 3u);
  EXPECT_EQ(watched_->listings[0].keyMarker, "");
  EXPECT_EQ(watched_->listings[0].maxKeys, 2);
  // The first and the second page both end among the versions of a.txt, so the key alone could not
  // say where to go on; the version marker has to be sent and has to move.
  EXPECT_NE(watched_->listings[1].versionIdMarker, "");
  EXPECT_NE(watched_->listings[2].versionIdMarker, watched_->listings[1].versionIdMarker);
  // Listing order is by key; a.txt shows three times and is fetched once.
  EXPECT_EQ(watched_->gets, (std::vector<std::string>{"EN/mission 1/intro.txt", "a.txt", "b c§.txt"}));
  // Listings are counted as well, so this shows that the sync never has two requests open at once.
  EXPECT_EQ(watched_->mostOutstanding, 1);
  // The text saved last wins, and its Polish letters come through unchanged.
  EXPECT_EQ(ReadLocal("a.txt"), "Zażółć gęślą jaźń");
  EXPECT_EQ(ReadLocal("b c§.txt"), "Key;EN\n");  // no byte-order mark
  EXPECT_EQ(ReadLocal("EN/mission 1/intro.txt"), "Intro");
  EXPECT_TRUE(Logged("created " + Local("a.txt")));
  EXPECT_TRUE(Logged("writed " + Local("a.txt")));
  EXPECT_TRUE(Logged("file exist " + Local("a.txt")));
  EXPECT_EQ(logs_.console, std::vector<std::string>{});
  // moto's guest secret and session token stay out of the logs.
  QFile debugLog(data_.filePath("debug.log"));
  ASSERT_TRUE(debugLog.open(QIODevice::ReadOnly));
  QByteArray written = debugLog.readAll();
  // Shows that the log was really written; otherwise the two checks for absent text would pass on
  // an empty file.
  EXPECT_TRUE(written.contains("writed "));
  EXPECT_FALSE(written.contains("ABCSECRETKEY"));
  EXPECT_FALSE(written.contains("ABC12345"));
}

TEST_F(TextSyncTest, CopiesAgainOnlyForALaterVersion) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "old"), "");
  ASSERT_NE(moto_.Put(kBucket, "b.txt", "stays"), "");
  ASSERT_TRUE(Sync());
  EXPECT_EQ(watched_->gets.size(), 2u);

  ASSERT_TRUE(Sync());
  // Nothing changed in the bucket, so the second run lists it but fetches nothing.
  EXPECT_EQ(watched_->gets, std::vector<std::string>{});

  // The service keeps whole seconds: step past the second of the last save.
  QThread::msleep(1100);
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "new"), "");
  // The first run logged the same line for writing a.txt, so the old lines must go before the
  // checks below can speak for this run.
  logs_.debug.clear();
  ASSERT_TRUE(Sync());
  EXPECT_EQ(watched_->gets, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadLocal("a.txt"), "new");
  EXPECT_TRUE(Logged("path exist " + Local("a.txt")));
  EXPECT_TRUE(Logged("writed " + Local("a.txt")));
  EXPECT_EQ(logs_.console, std::vector<std::string>{});
}

// Pins the boundary of the time comparison: a local file stamped with exactly the object's time is
// kept, and one a single millisecond older is replaced.
TEST_F(TextSyncTest, AFileAsOldAsTheObjectIsNotCopied) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "same.txt", "stored"), "");
  ASSERT_NE(moto_.Put(kBucket, "older.txt", "stored"), "");
  std::int64_t same = LastModifiedMs("same.txt");
  std::int64_t older = LastModifiedMs("older.txt");
  ASSERT_GT(same, 0);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Resources())));
  for (const char* key : {"same.txt", "older.txt"}) {
    QFile file(QString::fromStdString(Local(key)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("local");
  }
  // The times are set after the loop has closed both files, so no later write can move them.
  SetWriteTime("same.txt", same);
  SetWriteTime("older.txt", older - 1);

  ASSERT_TRUE(Sync());
  EXPECT_EQ(watched_->gets, std::vector<std::string>{"older.txt"});
  EXPECT_EQ(ReadLocal("same.txt"), "local");
  EXPECT_EQ(ReadLocal("older.txt"), "stored");
}

TEST_F(TextSyncTest, AKeyLeavingTheFolderIsRefusedAndTheSyncGoesOn) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "..\\escape.txt", "evil"), "");
  ASSERT_NE(moto_.Put(kBucket, "../escape.txt", "evil"), "");
  ASSERT_NE(moto_.Put(kBucket, "ok.txt", "fine"), "");

  ASSERT_TRUE(Sync());
  // The refused keys are never requested; the refusal comes before the fetch, not at the save.
  EXPECT_EQ(watched_->gets, std::vector<std::string>{"ok.txt"});
  EXPECT_EQ(ReadLocal("ok.txt"), "fine");
  // The slash sorts before the backslash, so ../escape.txt is reported first although it was saved
  // second.
  EXPECT_EQ(logs_.console,
            (std::vector<std::string>{
                "Unknown encountered on server. Message:'the key ../escape.txt leads outside the Resources folder' "
                "when reading object",
                "Unknown encountered on server. Message:'the key ..\\escape.txt leads outside the Resources folder' "
                "when reading object"}));
  EXPECT_FALSE(QFile::exists(data_.filePath("escape.txt")));
  // The names come sorted without regard to case, which puts debug.log ahead of Resources.
  // Comparing the whole list also catches a stray file under some other name.
  EXPECT_EQ(QDir(data_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{"debug.log", "Resources"}));
}

TEST_F(TextSyncTest, FolderMarkersAreSkippedWithALineNotRefused) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "EN/", ""), "");
  ASSERT_NE(moto_.Put(kBucket, "EN/1/", ""), "");
  ASSERT_NE(moto_.Put(kBucket, "EN/1/intro.txt", "Intro"), "");
  ASSERT_NE(moto_.Put(kBucket, "../", ""), "");

  ASSERT_TRUE(Sync());
  // Markers are not fetched, yet the file beneath them is saved in its folder.
  EXPECT_EQ(watched_->gets, std::vector<std::string>{"EN/1/intro.txt"});
  EXPECT_EQ(ReadLocal("EN/1/intro.txt"), "Intro");
  EXPECT_TRUE(Logged("folder marker skipped: EN/"));
  EXPECT_TRUE(Logged("folder marker skipped: EN/1/"));
  // A marker that would name a folder outside is still refused.
  EXPECT_EQ(logs_.console,
            std::vector<std::string>{"Unknown encountered on server. Message:'the key ../ leads outside the Resources "
                                     "folder' when reading object"});
}

TEST_F(TextSyncTest, AMissingBucketStopsTheSyncWithTheListingLine) {
  // This test makes no bucket, so the very first listing fails; the sync still counts as finished.
  ASSERT_TRUE(Sync());
  EXPECT_EQ(logs_.console, std::vector<std::string>{"Error encountered on server. Message:'The specified bucket does "
                                                    "not exist' when writing an object"});
  // A failed listing is not tried again.
  EXPECT_EQ(watched_->listings.size(), 1u);
  EXPECT_FALSE(QDir(QString::fromStdString(Resources())).exists());
}

TEST_F(TextSyncTest, AnUnknownIdentityPoolStopsTheSyncAsAnOtherFailure) {
  // The bucket exists, so the pool is the only thing that can fail here.
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  pool_ = "us-east-1:00000000-0000-0000-0000-000000000000";
  ASSERT_TRUE(Sync());
  ASSERT_EQ(logs_.console.size(), 1u);
  // A search limited to position 0 tests for a prefix. Only the two ends of the line are checked,
  // so the wording of the service's message is left open.
  EXPECT_EQ(logs_.console[0].rfind("Unknown encountered on server. Message:'", 0), 0u) << logs_.console[0];
  EXPECT_TRUE(logs_.console[0].ends_with("' when writing an object"));
}

TEST_F(TextSyncTest, AnObjectGoneBeforeItsCopyCostsOnlyThatObject) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "vanishes"), "");
  ASSERT_NE(moto_.Put(kBucket, "b.txt", "stays"), "");
  // Deletes a.txt after it was listed and just before its fetch is sent, so the sync asks for an
  // object that is no longer there.
  beforeGet_ = [this](const std::string& key) {
    if (key == "a.txt") {
      ASSERT_TRUE(moto_.DeleteAllVersions(kBucket, key));
    }
  };

  ASSERT_TRUE(Sync());
  EXPECT_EQ(watched_->gets, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(logs_.console, std::vector<std::string>{
                               "Error encountered ***. Message:'The specified key does not exist.' when reading object"});
  EXPECT_EQ(ReadLocal("a.txt"), "<missing>");
  EXPECT_EQ(ReadLocal("b.txt"), "stays");
}

TEST_F(TextSyncTest, AFailedSaveCostsOnlyThatObject) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "blocked"), "");
  ASSERT_NE(moto_.Put(kBucket, "b.txt", "stays"), "");
  // A folder where the file should go makes the write fail.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Local("a.txt")) + "/inside"));

  ASSERT_TRUE(Sync());
  // Both objects are fetched: the failure of a.txt comes only when it is saved, and b.txt still
  // follows.
  EXPECT_EQ(watched_->gets, (std::vector<std::string>{"a.txt", "b.txt"}));
  ASSERT_EQ(logs_.console.size(), 1u);
  EXPECT_EQ(logs_.console[0].rfind("Unknown encountered on server. Message:'cannot ", 0), 0u) << logs_.console[0];
  EXPECT_TRUE(logs_.console[0].ends_with("' when reading object"));
  EXPECT_EQ(ReadLocal("b.txt"), "stays");
}

TEST_F(TextSyncTest, ASyncDestroyedMidwayLeavesNoRequestBehind) {
  ASSERT_TRUE(moto_.MakeBucket(kBucket));
  ASSERT_NE(moto_.Put(kBucket, "a.txt", "text"), "");
  // The test steps the sync by hand instead of using Sync(), which would run it to the end. The
  // watcher lives outside the block so that its count can be read once the sync is destroyed.
  WatchedStorage watched(storage_);
  {
    DownloadFromBucket sync(watched, files_, logs_, kBucket, pool_);
    sync.Start();
    // Start() alone has already sent one request, and no frame has run to collect its answer.
    ASSERT_EQ(watched.outstanding, 1);
  }
  EXPECT_EQ(watched.outstanding, 0);
  // Half a second of event handling gives a late reply time to arrive; it must lead to no fetch
  // and no console line.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
  EXPECT_EQ(watched.gets, std::vector<std::string>{});
  EXPECT_EQ(logs_.console, std::vector<std::string>{});
}

}  // namespace
}  // namespace kerrow::qt
