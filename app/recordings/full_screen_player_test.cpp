/*
 * Runs the player against in-memory files and scripted downloads, with no network or screen. A
 * test builds a Player, scripts an answer for each address, calls Press and then Run to let frames
 * pass, and checks what was played, shown, logged and left on disk. Windows and Movies write into
 * one shared list, `seen`, so the order of window and film events can be compared. Most scripts
 * have to be in place before Press, because the download starts inside that call.
 */
#include "recordings/full_screen_player.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_files.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/scripted_downloads.h"
#include "platform/testing/test_device.h"
#include "recordings/recording_lookup.h"

namespace kerrow {
namespace {

using platform::DownloadFault;
using platform::ScriptedDownload;

// Each text differs from its key and from the other, so a message seen in a test shows which key
// was looked up.
const char* kTable =
    "Key;EN\n"
    "recordingTooLarge;TOO LARGE\n"
    "recordingNoSpace;NO SPACE\n";

constexpr const char* kBase = "https://rec.test/";
// Holds exactly one cue, so a cue count of 1 means these captions reached the film and 0 means it
// played without any.
constexpr const char* kVtt = "WEBVTT\n\n00:00.000 --> 00:01.000\nHymn 121.\n";
// The percent-encoded form, under which requests are scripted. The player's log lines carry the
// address unencoded, as the failure test below expects.
const std::string kFilm = "https://rec.test/EN/%C2%A7304.mp4";
const std::string kCaptions = "https://rec.test/EN/%C2%A7304.vtt";

struct Windows : DownloadWindows {
  void OpenProgress() override { seen.push_back("open"); }
  void ShowProgress(int percent) override { percents.push_back(percent); }
  void CloseProgress() override { seen.push_back("close"); }
  void ShowMessage(const std::string& text) override { seen.push_back("message: " + text); }
  bool AskedFromOpenWindow() override { return open; }
  std::vector<std::string> seen;
  // Kept apart from `seen`, so the number of frames a download takes does not change the expected
  // list of events.
  std::vector<int> percents;
  bool open = true;
};

struct Movies : platform::MoviePlayer {
  using MoviePlayer::PlayFullScreen;
  void PlayFullScreen(const std::string& path, platform::Captions captions) override {
    played.push_back(path);
    cues.push_back(captions.cues.size());
    if (order) order->push_back("play");
  }
  // Null until Player's constructor sets it, hence the check before use.
  std::vector<std::string>* order = nullptr;  // shared with the windows, to see what came first
  std::vector<std::string> played;
  std::vector<std::size_t> cues;
};

// The order of the members matters: each is built from ones above it, and `player` comes last
// because Make hands out references to nearly all of them. It is also destroyed first, while what
// it refers to still exists.
struct Player {
  Player() {
    lr.SetLanguage("EN");
    movies.order = &windows.seen;
  }
  platform::MemoryFiles files;
  platform::MemoryLogs logs;
  platform::ScriptedDownloads downloads{files};
  platform::MemoryPreferenceStore store;
  platform::TestDevice device;
  PlayerPrefsController prefs{store};
  GameState gameState{prefs};
  LanguageResolver lr{kTable, FontFamilies{}, gameState, prefs, nullptr};
  VideoCache cache{files, logs};
  ScreenAwake awake{device};
  Windows windows;
  Movies movies;
  std::unique_ptr<FullScreenPlayer> player = Make();

  // The last argument limits a film to 1000 bytes, which the download test finds again in the
  // started request. Calling Make a second time gives a new player on the same files, like a
  // restart of the app.
  std::unique_ptr<FullScreenPlayer> Make() {
    return std::make_unique<FullScreenPlayer>(windows, gameState, cache, downloads, movies, awake, logs, prefs, kBase,
                                              lr, 1000);
  }
  // For code 304 the address built here must equal kFilm once encoded, or the scripted answer
  // would not be found.
  void Press(const std::string& code = "304") { player->DownloadVideoFile(RecordingAddress(kBase, "EN", code)); }
  // Ten frames are more than the longest script here needs, and frames after the end do nothing
  // because the player has no task left.
  void Run(int frames = 10) {
    for (int i = 0; i < frames; ++i) player->Frame();
  }
  std::vector<std::string> Partials() { return files.FilesIn("/data/downloading"); }
};

// With `polls` at 0 the request is done when first looked at. A higher number leaves it running
// after Press, so that a test can check or change things midway.
ScriptedDownload Body(std::string body, int polls = 0) {
  ScriptedDownload d;
  d.body = std::move(body);
  d.polls = polls;
  d.progress = 0.42f;
  return d;
}

TEST(FullScreenPlayerTest, ACachedFilmPlaysAtOnceWithoutADownload) {
  Player p;
  p.files.Put("/data/304.mp4", "film");
  p.files.Put("/data/304.vtt", kVtt);
  p.Press();
  EXPECT_EQ(p.movies.played, std::vector<std::string>{"/data/304.mp4"});
  EXPECT_EQ(p.movies.cues, std::vector<std::size_t>{1});
  EXPECT_TRUE(p.downloads.started.empty());
  // No hold on the screen is left, because the cached path returns before a task is made.
  EXPECT_FALSE(p.device.awake);
}

TEST(FullScreenPlayerTest, AFilmComesDownWithItsCaptionsWhileTheScreenStaysAwakeAndThenPlays) {
  Player p;
  p.downloads.Script(kFilm, Body("film bytes", 3));
  p.downloads.Script(kCaptions, Body(kVtt));
  p.Press();
  EXPECT_TRUE(p.device.awake);
  EXPECT_EQ(p.windows.seen, std::vector<std::string>{"open"});
  ASSERT_EQ(p.downloads.started.size(), 1u);
  EXPECT_EQ(p.downloads.started[0].path, "/data/downloading/304.mp4.part");
  EXPECT_EQ(p.downloads.started[0].largestBytes, 1000);
  // Three polls keep the film unfinished here, so only the partial file may exist.
  EXPECT_FALSE(p.files.FileExists("/data/304.mp4")) << "never in the cache before it is whole";
  p.Run();
  // The scripted progress of 0.42 times 100.
  EXPECT_EQ(p.windows.percents.front(), 42);
  EXPECT_EQ(p.files.At("/data/304.mp4"), "film bytes");
  EXPECT_EQ(p.files.At("/data/304.vtt"), kVtt);
  EXPECT_EQ(p.movies.played, std::vector<std::string>{"/data/304.mp4"});
  EXPECT_EQ(p.movies.cues, std::vector<std::size_t>{1});
  EXPECT_EQ(p.windows.seen, (std::vector<std::string>{"open", "play", "close"}))
      << "the film is on screen before the progress window goes";
  EXPECT_FALSE(p.device.awake);
  EXPECT_FALSE(p.player->Downloading());
  EXPECT_TRUE(p.Partials().empty());
}

TEST(FullScreenPlayerTest, ADownloadThatDidNotEndWholeLeavesNothingAndPlaysNothing) {
  ScriptedDownload cut = Body("half");
  // Four bytes arrive where eight were announced, so the status is fine but the length is not.
  cut.announced = 8;
  ScriptedDownload refused = ScriptedDownload::Status(404);
  ScriptedDownload broken = Body("hal");
  broken.status = 0;
  broken.error = "connection reset";
  ScriptedDownload tooLarge = Body("");
  tooLarge.status = 0;
  tooLarge.error = "announced 5000 bytes";
  tooLarge.fault = DownloadFault::kTooLarge;
  // Differs from tooLarge in the fault alone, which proves that the fault and not the error text
  // picks the message.
  ScriptedDownload noSpace = tooLarge;
  noSpace.fault = DownloadFault::kNoSpace;
  struct Case {
    const char* name;
    ScriptedDownload answer;
    std::string message;
    bool moveFails = false;
  };
  const Case cases[] = {
      {"cut short", cut, ""},
      {"refused", refused, ""},
      {"broken", broken, ""},
      {"too large", tooLarge, "message: TOO LARGE"},
      {"no space", noSpace, "message: NO SPACE"},
      {"cache not writable", Body("film"), "", true},
  };
  for (const Case& c : cases) {
    Player p;
    // The final path fails, not the partial one: the download itself succeeds and the move into
    // the cache is what goes wrong.
    if (c.moveFails) p.files.failing = {"/data/304.mp4"};
    p.downloads.Script(kFilm, c.answer);
    p.Press();
    p.Run();
    EXPECT_FALSE(p.files.FileExists("/data/304.mp4")) << c.name;
    EXPECT_TRUE(p.Partials().empty()) << c.name;
    EXPECT_TRUE(p.movies.played.empty()) << c.name;
    EXPECT_FALSE(p.device.awake) << c.name;
    EXPECT_EQ(p.downloads.started.size(), 1u) << c.name << ": no captions for a film that failed";
    // The message comes after "close", since the progress window goes before the player is told
    // why.
    std::vector<std::string> seen{"open", "close"};
    if (!c.message.empty()) seen.push_back(c.message);
    EXPECT_EQ(p.windows.seen, seen) << c.name;
    EXPECT_TRUE(std::ranges::any_of(p.logs.lines, [](const std::string& l) {
      // The literal is split after \xA7 because the digits of 304 would otherwise be read as part
      // of the hex escape.
      return l.starts_with("ERROR download of https://rec.test/EN/\xC2\xA7" "304.mp4 failed: ");
    })) << c.name;
    // The next press asks the network again.
    p.downloads.Script(kFilm, Body("film"));
    p.downloads.Script(kCaptions, Body(kVtt));
    // Without this the retry of the last case would fail at the same move again.
    p.files.failing.clear();
    p.Press();
    p.Run();
    EXPECT_EQ(p.movies.played, std::vector<std::string>{"/data/304.mp4"}) << c.name;
  }
}

TEST(FullScreenPlayerTest, AFilmWithoutUsableCaptionsPlaysWithoutThemAndOlderOnesGo) {
  ScriptedDownload cut = Body("WEBVTT");
  // Six bytes of an announced hundred: captions that start well but are cut short.
  cut.announced = 100;
  for (const ScriptedDownload& captions : {ScriptedDownload::Status(404), cut, Body("not captions at all")}) {
    Player p;
    p.files.Put("/data/304.vtt", kVtt);  // of a film once cached
    p.downloads.Script(kFilm, Body("film"));
    p.downloads.Script(kCaptions, captions);
    p.Press();
    p.Run();
    EXPECT_EQ(p.movies.played, std::vector<std::string>{"/data/304.mp4"});
    EXPECT_EQ(p.movies.cues, std::vector<std::size_t>{0});
    EXPECT_TRUE(p.Partials().empty());
    // Only answers that did not arrive whole must remove the older file. For the body that arrived
    // whole but is not captions, the test asks just for zero cues.
    if (captions.status != 200 || captions.announced == 100) {
      EXPECT_FALSE(p.files.FileExists("/data/304.vtt"));
    }
  }
}

TEST(FullScreenPlayerTest, AFilmWhoseWindowClosedIsKeptButNotPlayed) {
  Player p;
  // Two polls keep the film coming after Press, which leaves time to close the window.
  p.downloads.Script(kFilm, Body("film", 2));
  p.downloads.Script(kCaptions, Body(kVtt));
  p.Press();
  p.windows.open = false;
  p.Run();
  EXPECT_EQ(p.files.At("/data/304.mp4"), "film");
  EXPECT_TRUE(p.movies.played.empty());
  EXPECT_TRUE(p.logs.Has("INFO kept /data/304.mp4 without playing it: its window has closed"));
  EXPECT_FALSE(p.device.awake);
}

TEST(FullScreenPlayerTest, ASecondCodeDropsTheFirstDownloadWithItsPartialFile) {
  Player p;
  p.Press("304");  // never answered
  p.Run(2);
  p.downloads.Script("https://rec.test/EN/%C2%A7311.mp4", Body("other"));
  p.downloads.Script("https://rec.test/EN/%C2%A7311.vtt", ScriptedDownload::Status(404));
  p.Press("311");
  // The abort happens inside the second Press, before any further frame.
  EXPECT_EQ(p.downloads.aborted, 1);
  EXPECT_FALSE(p.files.FileExists("/data/downloading/304.mp4.part"));
  p.Run();
  EXPECT_EQ(p.movies.played, std::vector<std::string>{"/data/311.mp4"});
  // The first "open" and "close" belong to 304, the rest to 311.
  EXPECT_EQ(p.windows.seen, (std::vector<std::string>{"open", "close", "open", "play", "close"}));
  EXPECT_FALSE(p.device.awake);
  // Checks that the hold of the dropped download went too, not just that of the finished one.
  EXPECT_EQ(p.awake.Holds(), 0);
}

TEST(FullScreenPlayerTest, TheFirstPlayAfterALanguageSwitchEmptiesTheTopLevelOfTheCache) {
  Player p;
  p.files.Put("/data/304.mp4", "German film");
  p.files.Put("/data/304.vtt", "German captions");
  // Lies in a subfolder, which the purge must leave alone.
  p.files.Put("/data/Resources/EN/intro.txt", "bundle");
  p.gameState.SetHasLanguageChaged(true);
  p.downloads.Script(kFilm, Body("English film"));
  p.downloads.Script(kCaptions, Body(kVtt));
  p.Press();
  p.Run();
  EXPECT_EQ(p.files.At("/data/304.mp4"), "English film");
  EXPECT_EQ(p.files.At("/data/Resources/EN/intro.txt"), "bundle");
  EXPECT_TRUE(p.logs.Has("INFO /data/304.vtt"));
  // The press uses the flag up, so later plays keep the films fetched since.
  EXPECT_FALSE(p.gameState.GetHasLanguageChanged());
}

TEST(FullScreenPlayerTest, PartialFilesOfAnEarlierRunAndOfAPlayerDroppedMidwayGo) {
  Player p;
  p.files.Put("/data/downloading/120.mp4.part", "half");
  // The new player is built before the old one is destroyed, and its constructor clears the
  // partial files.
  p.player = p.Make();
  EXPECT_TRUE(p.Partials().empty());
  // Nothing is scripted, so the download is still running when the player is destroyed.
  p.Press();
  EXPECT_TRUE(p.device.awake);
  p.player.reset();
  EXPECT_EQ(p.downloads.aborted, 1);
  EXPECT_TRUE(p.Partials().empty());
  EXPECT_FALSE(p.device.awake);
}

}  // namespace
}  // namespace kerrow
