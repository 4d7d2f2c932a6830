/*
 * Runs the whole sync against an in-memory bucket, file system and log, then checks the files left
 * behind, the requests sent and the lines logged. Each test fills the bucket, sets faults if it
 * needs them and calls Sync::Run, which plays the part of the frame loop. Object times are set
 * relative to the fake files' own clock, so results do not depend on the real time.
 */
#include "recordings/download_from_bucket.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_files.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_object_storage.h"

namespace kerrow {
namespace {

using namespace std::chrono_literals;
using platform::MemoryFiles;
using platform::MemoryLogs;
using platform::MemoryObjectStorage;
using platform::StorageError;

// A bucket, the data folder and the sync between them, run to its end.
struct Sync {
  MemoryObjectStorage bucket;
  MemoryFiles files;
  MemoryLogs logs;
  // Declared last so that it is destroyed first: it holds references to the three objects above.
  std::unique_ptr<DownloadFromBucket> sync;

  void Run() {
    sync = std::make_unique<DownloadFromBucket>(bucket, files, logs, bucket.bucketName, "us-east-1:pool");
    sync->Start();
    // The frame limit turns a sync that never ends into a failed assertion instead of a hanging
    // test.
    for (int frame = 0; frame < 1000 && !sync->IsFinished(); ++frame) sync->Frame();
    ASSERT_TRUE(sync->IsFinished());
  }
  std::string Local(const std::string& key) { return files.At("/data/Resources/" + key); }
  // Matches the start of a line, so a test can leave out the tail of a long message.
  bool HasConsole(const std::string& start) const {
    return std::ranges::any_of(logs.lines, [&](const std::string& l) { return l.starts_with("CONSOLE " + start); });
  }
};

TEST(DownloadFromBucketTest, EveryPageIsListedTwoEntriesAtATimeAndEachNewestBodyCopied) {
  Sync s;
  auto t = s.files.now;
  s.bucket.Put("EN/a.txt", "old a", t - 10h);
  // The second version of the key. Its copy is written before the older version is looked at,
  // which is then passed over because the local file is newer.
  s.bucket.Put("EN/a.txt", "new a", t - 5h);
  s.bucket.Put("EN/b.txt", "b", t - 5h);
  s.bucket.Put("PL/", "", t - 5h);  // a folder marker
  s.bucket.Put("PL/c.txt", "c", t - 5h);
  s.bucket.Put("gone.txt", "was here", t - 9h);
  s.bucket.Delete("gone.txt", t - 8h);
  s.bucket.polls = 2;  // answers come a few frames later
  s.Run();

  EXPECT_EQ(s.Local("EN/a.txt"), "new a");
  EXPECT_EQ(s.Local("EN/b.txt"), "b");
  EXPECT_EQ(s.Local("PL/c.txt"), "c");
  EXPECT_FALSE(s.files.FileExists("/data/Resources/gone.txt"));
  EXPECT_FALSE(s.files.FileExists("/data/Resources/PL/"));
  EXPECT_TRUE(s.logs.Has("INFO folder marker skipped: PL/"));
  // Seven entries, two a page: four listings, each after the last entry of the one before.
  ASSERT_EQ(s.bucket.listings.size(), 4u);
  for (std::size_t i = 0; i < s.bucket.listings.size(); ++i) EXPECT_EQ(s.bucket.listings[i].maxKeys, 2);
  EXPECT_EQ(s.bucket.listings[0].keyMarker, "");
  // The pages are: both versions of EN/a.txt; EN/b.txt and PL/; PL/c.txt and the delete marker of
  // gone.txt; the older version of gone.txt. Each marker names the last key of the page before.
  EXPECT_EQ(s.bucket.listings[1].keyMarker, "EN/a.txt");
  EXPECT_EQ(s.bucket.listings[2].keyMarker, "PL/");
  EXPECT_EQ(s.bucket.listings[3].keyMarker, "gone.txt");
  EXPECT_EQ(s.bucket.poolIds, std::vector<std::string>{"us-east-1:pool"});
  // The older version of the deleted key is asked for and is not there.
  EXPECT_EQ(s.bucket.reads, (std::vector<std::string>{"EN/a.txt", "EN/b.txt", "PL/c.txt", "gone.txt"}));
  // The one console line comes from the failed read of gone.txt; the marker and the version passed
  // over add none.
  EXPECT_EQ(std::ranges::count_if(s.logs.lines, [](const std::string& l) { return l.starts_with("CONSOLE"); }), 1);
}

// The two objects are dated an hour before and an hour after the fake clock, so one loses to its
// local file and the other wins. The single read shows that the kept file's object was not even
// fetched.
TEST(DownloadFromBucketTest, ALocalCopyNewerThanTheObjectIsKeptAndAnOlderOneReplaced) {
  Sync s;
  s.files.Put("/data/Resources/EN/kept.txt", "mine");
  s.files.Put("/data/Resources/EN/stale.txt", "stale");
  auto t = s.files.now;
  s.bucket.Put("EN/kept.txt", "theirs", t - 1h);
  s.bucket.Put("EN/stale.txt", "fresh", t + 1h);
  s.Run();
  EXPECT_EQ(s.Local("EN/kept.txt"), "mine");
  EXPECT_EQ(s.Local("EN/stale.txt"), "fresh");
  EXPECT_EQ(s.bucket.reads, std::vector<std::string>{"EN/stale.txt"});
}

// Page one holds "a" and "b", and the second listing fails. The failed read of "b" costs that one
// file, while the failed listing stops the sync before "c" is seen.
TEST(DownloadFromBucketTest, AFailedListingEndsTheSyncWithWhatCameBeforeKept) {
  Sync s;
  auto t = s.files.now;
  for (const char* key : {"a", "b", "c", "d", "e"}) s.bucket.Put(key, key, t);
  // The index counts from 0, so this is the second listing.
  s.bucket.listingErrors[1] = StorageError{StorageError::Kind::kService, "AccessDenied", "denied"};
  s.bucket.failingKeys = {"b"};
  s.Run();
  EXPECT_EQ(s.Local("a"), "a");
  EXPECT_FALSE(s.files.FileExists("/data/Resources/b"));
  EXPECT_FALSE(s.files.FileExists("/data/Resources/c"));
  EXPECT_EQ(s.bucket.listings.size(), 2u);
  EXPECT_TRUE(s.logs.Has("CONSOLE Error encountered ***. Message:'The specified key does not exist.' when reading object"));
  EXPECT_TRUE(s.logs.Has("CONSOLE Error encountered on server. Message:'denied' when writing an object"));
}

// Guards against endless paging. An empty marker stops the sync after the first page. With the
// fixed marker, the first answer differs from the empty starting marker and a second listing goes
// out; its answer repeats the pair and ends the sync. Hence at most two listings.
TEST(DownloadFromBucketTest, ATruncatedPageThatDoesNotMoveOnEndsTheSync) {
  struct Case {
    const char* name;
    std::function<void(platform::VersionPage&)> tamper;
  };
  const Case cases[] = {
      {"no marker", [](platform::VersionPage& p) { p.nextKeyMarker.clear(); }},
      {"the same marker again",
       [](platform::VersionPage& p) {
         p.isTruncated = true;
         p.nextKeyMarker = "a";
         p.nextVersionIdMarker = "v1";
       }},
  };
  for (const Case& c : cases) {
    Sync s;
    for (const char* key : {"a", "b", "c"}) s.bucket.Put(key, key, s.files.now);
    s.bucket.tamper = c.tamper;
    s.Run();
    EXPECT_LE(s.bucket.listings.size(), 2u) << c.name;
    EXPECT_TRUE(s.HasConsole("Unknown encountered on server. Message:'the listing is truncated but gives no next marker'"))
        << c.name;
  }
}

// The first key is refused before it is read, the second fails while it is being saved. Both are
// logged as console errors, and the third must still arrive.
TEST(DownloadFromBucketTest, AKeyLeavingTheFolderAndAFailedWriteAreFailedCopiesTheRestGoOn) {
  Sync s;
  s.bucket.Put("../escape.txt", "x", s.files.now);
  s.bucket.Put("EN/bad.txt", "x", s.files.now);
  s.bucket.Put("EN/good.txt", "good", s.files.now);
  s.files.failing = {"/data/Resources/EN/bad.txt"};
  s.Run();
  EXPECT_EQ(s.Local("EN/good.txt"), "good");
  EXPECT_TRUE(s.HasConsole("Unknown encountered on server. Message:'the key ../escape.txt leads outside"));
  EXPECT_TRUE(s.HasConsole("Unknown encountered on server. Message:'injected fault at /data/Resources/EN/bad.txt'"));
  // "../escape.txt" under "/data/Resources/" would land directly in "/data", so that folder must
  // hold no files.
  EXPECT_EQ(s.files.FilesIn("/data"), std::vector<std::string>{});
}

TEST(DownloadFromBucketTest, KeysThatCouldLeaveTheResourcesFolderAreRefused) {
  struct Case {
    // A string_view with an explicit length can carry the key with a zero byte, which a C string
    // would cut to "a".
    std::string_view key;
    bool inside;
  };
  // Dots are refused only as a whole segment, so "a..b/..c" is accepted. Backslashes split
  // segments like slashes, whatever the platform.
  const Case cases[] = {
      {"EN/intro.txt", true},
      {"b c§.txt", true},
      {"a..b/..c", true},
      {"deep/er/file", true},
      {"", false},
      {"/etc/passwd", false},
      {"\\server\\share", false},
      {"../escape.txt", false},
      {"EN/../../escape.txt", false},
      {"EN\\..\\..\\escape.txt", false},
      {"..", false},
      {"./a", false},
      {"a//b", false},
      {"folder/", false},
      {"C:escape.txt", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadFromBucket::IsKeyInsideFolder(c.key), c.inside) << c.key;
}

}  // namespace
}  // namespace kerrow
