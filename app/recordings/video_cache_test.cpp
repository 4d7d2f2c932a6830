#include "recordings/video_cache.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_files.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/scripted_downloads.h"
#include "platform/testing/test_device.h"
#include "recordings/screen_awake.h"

namespace kerrow {
namespace {

using platform::ScriptedDownload;

TEST(VideoCacheTest, ABodyEntersTheCacheOnlyWholeWithA2xxStatusAndNoError) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::int64_t announced;
    std::string error;
    std::int64_t expected;
    std::string refusal;
  };
  // `expected` is -1 where the announced length decides. In the case that passes 5, a body of 4
  // bytes is refused although the transfer and status are in order.
  const Case cases[] = {
      {"whole", 200, "film", -2, "", -1, ""},
      {"partial content taken up again", 206, "film", -2, "", -1, ""},
      {"no length announced", 200, "film", -1, "", -1, ""},
      {"cut short", 200, "fi", 4, "", -1, "body of 2 bytes, 4 announced"},
      {"longer than announced", 200, "film!", 4, "", -1, "body of 5 bytes, 4 announced"},
      {"another length than asked before", 200, "film", -2, "", 5, "body of 4 bytes, 5 announced"},
      {"not found", 404, "", -2, "", -1, "HTTP status 404"},
      {"moved", 301, "", -2, "", -1, "HTTP status 301"},
      {"transfer", 0, "fi", -2, "connection reset", -1, "connection reset"},
  };
  for (const Case& c : cases) {
    platform::MemoryFiles files;
    platform::MemoryLogs logs;
    platform::ScriptedDownloads downloads(files);
    VideoCache cache(files, logs);
    std::string error;
    ASSERT_TRUE(cache.MakePartialFolder(error));
    ScriptedDownload answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.announced = c.announced;
    answer.error = c.error;
    downloads.Script("u", answer);
    auto download = downloads.Start("u", cache.PartialPathOf("304.mp4", ".part"), 100);
    // Commit judges a finished download, so the scripted one has to be done before it is handed
    // over.
    ASSERT_TRUE(download->IsDone());
    std::string refusal = cache.Commit(*download, cache.PartialPathOf("304.mp4", ".part"), cache.PathOf("304.mp4"),
                                       c.expected);
    EXPECT_EQ(refusal, c.refusal) << c.name;
    // The film is in the cache exactly when no reason was given.
    EXPECT_EQ(files.FileExists("/data/304.mp4"), c.refusal.empty()) << c.name;
    // Gone in each case: moved when accepted, dropped when refused.
    EXPECT_FALSE(files.FileExists("/data/downloading/304.mp4.part")) << c.name;
  }
}

TEST(VideoCacheTest, APurgeEmptiesOnlyTheTopLevelAndOnlyAfterALanguageSwitch) {
  platform::MemoryFiles files;
  platform::MemoryLogs logs;
  VideoCache cache(files, logs);
  platform::MemoryPreferenceStore store;
  PlayerPrefsController prefs(store);
  GameState gameState(prefs);
  files.Put("/data/304.mp4", "film");
  // This file and the half body below lie in subfolders, which the purge must leave alone.
  files.Put("/data/Resources/EN/a.txt", "bundle");
  files.Put("/data/downloading/120.mp4.part", "half");
  // Removing this path fails, which shows whether the purge carries on past an error.
  files.failing = {"/data/stuck.mp4"};
  files.Put("/data/stuck.mp4", "film");
  // The switch flag is still down, so this first call must not remove anything.
  cache.PurgeAfterLanguageSwitch(gameState);
  EXPECT_TRUE(files.FileExists("/data/304.mp4"));
  gameState.SetHasLanguageChaged(true);
  cache.PurgeAfterLanguageSwitch(gameState);
  EXPECT_FALSE(gameState.GetHasLanguageChanged());
  // Only the file that could not be removed is left in the top level, and the flag has been
  // cleared all the same.
  EXPECT_EQ(files.FilesIn("/data"), std::vector<std::string>{"/data/stuck.mp4"});
  EXPECT_TRUE(files.FileExists("/data/Resources/EN/a.txt"));
  EXPECT_TRUE(files.FileExists("/data/downloading/120.mp4.part"));
  EXPECT_TRUE(logs.Has("INFO /data/304.mp4"));
  EXPECT_TRUE(logs.Has("ERROR injected fault at /data/stuck.mp4"));
}

TEST(ScreenAwakeTest, TheScreenSleepsAgainWhenTheLastHoldGoesHoweverItGoes) {
  platform::TestDevice device;
  ScreenAwake awake(device);
  {
    ScreenAwake::Hold first = awake.Keep();
    EXPECT_TRUE(device.awake);
    ScreenAwake::Hold second = awake.Keep();
    // Two holds become one, so the screen must stay awake.
    first.Release();
    first.Release();  // a second release is nothing
    EXPECT_TRUE(device.awake);
    // A move hands the hold over without touching the count; the source is left empty, and its
    // destructor then lets nothing go.
    ScreenAwake::Hold moved = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_TRUE(moved);
    EXPECT_EQ(awake.Holds(), 1);
    // Keep runs before the assignment, so the count goes 1, 2, 1 and does not touch 0: the device
    // is not told to sleep in between.
    moved = awake.Keep();  // the one it had goes, the new one stays
    EXPECT_EQ(awake.Holds(), 1);
    EXPECT_TRUE(device.awake);
  }
  // The end of the block destroys all three holds, but only `moved` still counts, so the device is
  // released once.
  EXPECT_FALSE(device.awake);
  EXPECT_EQ(awake.Holds(), 0);
}

}  // namespace
}  // namespace kerrow
