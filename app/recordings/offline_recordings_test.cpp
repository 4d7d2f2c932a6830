/*
 * Drives OfflineRecordings frame by frame against files, downloads and a device held in memory.
 * The Offline fixture scripts a film of a quarter megabyte and its captions for each of the eleven
 * EN codes, while Window keeps what the player would see. The usual path is Offer, a frame that
 * gathers the sizes, DownloadAll, then frames until the state settles. Scripting an address again
 * between those steps changes what the next request for it meets.
 */
#include "recordings/offline_recordings.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_files.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/scripted_downloads.h"
#include "platform/testing/test_device.h"
#include "recordings/recording_lookup.h"

namespace kerrow {
namespace {

using platform::ScriptedDownload;
using State = OfflineRecordings::State;

// The header row names the languages, and {0} and {1} mark where counts and megabytes go, so the
// texts the tests expect can be worked out from here.
const char* kTable =
    "Key;EN;PL\n"
    "offlineStatus;ASKING;PYTAM\n"
    "offlineOffer;{0} films, {1} MB;{0} filmow, {1} MB\n"
    "offlineProgress;{0} of {1} MB;{0} z {1} MB\n"
    "offlineReady;READY;GOTOWE\n"
    "offlineFailed;FAILED;BLAD\n"
    "offlineNoSpace;need {0} MB, {1} MB free;potrzeba {0} MB, wolne {1} MB\n"
    "recordingTooLarge;TOO LARGE;ZA DUZE\n"
    "recordingNoSpace;NO SPACE;BRAK MIEJSCA\n";

constexpr const char* kBase = "https://rec.test/";
constexpr std::int64_t kMiB = 1 << 20;

struct Window : OfflineWindow {
  void Show(const std::string& status, bool offerButton, bool cancelButton) override {
    shown.push_back(status);
    offer = offerButton;
    cancel = cancelButton;
  }
  void ShowBar(double fraction) override { bar = fraction; }
  std::vector<std::string> shown;
  bool offer = false, cancel = false;
  // Stays -1 until the first ShowBar, a value no filled part of a bar would have.
  double bar = -1;
};

// Every recording of a language, its film and captions scripted.
struct Offline {
  Offline() {
    lr.SetLanguage("EN");
    for (const std::string& code : RecordingCodes()) {
      ScriptedDownload film;
      // Eleven of these make 2.75 MB, the total the test of free space relies on.
      film.body = std::string(kMiB / 4, 'f');
      downloads.Script(Film(code), film);
      ScriptedDownload captions;
      captions.body = "WEBVTT\n";
      downloads.Script(Captions(code), captions);
    }
  }
  static std::string Film(const std::string& code, const char* lang = "EN") {
    return RequestAddress(RecordingAddress(kBase, lang, code));
  }
  static std::string Captions(const std::string& code) {
    std::string film = Film(code);
    // Captions share the film's address up to the ending: the four characters ".mp4" give way to
    // ".vtt".
    return film.substr(0, film.size() - 4) + ".vtt";
  }
  // The default is enough frames for the whole set, films and captions, to reach Ready or Failed.
  void Run(int frames = 200) {
    for (int i = 0; i < frames; ++i) offline.Frame();
  }
  std::size_t Cached() {
    // FilesIn lists one level only, so bodies still waiting in "/data/downloading" are not
    // counted.
    return std::ranges::count_if(files.FilesIn("/data"), [](const std::string& p) { return p.ends_with(".mp4"); });
  }

  // The order of these members matters: `offline` refers to others above it, so it is built last
  // and destroyed first, and its Hold is gone before `awake` is.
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
  Window window;
  OfflineRecordings offline{window, gameState, lr, cache, downloads, awake, logs, kBase, 10 * kMiB};
};

TEST(OfflineRecordingsTest, TheOfferCountsWhatIsMissingAndItsSizeWithoutNamingACode) {
  Offline o;
  // One of the eleven is on the device already, which leaves ten sizes to ask: 10 x 0.25 MB = 2.5
  // MB.
  o.files.Put("/data/304.mp4", "cached");
  o.offline.Offer();
  EXPECT_EQ(o.offline.state(), State::Sizing);
  EXPECT_EQ(o.window.shown.back(), "ASKING");
  EXPECT_EQ(o.downloads.probed.size(), RecordingCodes().size() - 1);
  o.Run(1);
  EXPECT_EQ(o.offline.state(), State::Offered);
  EXPECT_EQ(o.window.shown.back(), "10 films, 2.5 MB");
  EXPECT_TRUE(o.window.offer);
  // A second look asks no size again; PL writes a decimal comma.
  o.lr.SetLanguage("PL");
  // PL films have addresses of their own, so they need their own answers. At twice the size the
  // ten missing ones make 10 x 0.5 MB, shown as "5,0".
  for (const std::string& code : RecordingCodes()) {
    ScriptedDownload film;
    film.body = std::string(kMiB / 2, 'f');
    o.downloads.Script(Offline::Film(code, "PL"), film);
  }
  o.offline.Offer();
  o.Run(1);
  EXPECT_EQ(o.window.shown.back(), "10 filmow, 5,0 MB");
}

TEST(OfflineRecordingsTest, DownloadingAllBringsEachFilmWithItsCaptionsWhileTheScreenStaysAwake) {
  Offline o;
  o.offline.Offer();
  o.Run(1);
  o.offline.DownloadAll();
  EXPECT_EQ(o.offline.state(), State::Downloading);
  EXPECT_TRUE(o.device.awake);
  EXPECT_TRUE(o.window.cancel);
  // A film played meanwhile is not fetched again.
  o.files.Put("/data/311.mp4", "played meanwhile");
  // 311 is the last code and was put there after DownloadAll began, so it can only be noticed
  // while the frames run.
  o.Run();
  EXPECT_EQ(o.offline.state(), State::Ready);
  EXPECT_EQ(o.window.shown.back(), "READY");
  EXPECT_FALSE(o.device.awake);
  EXPECT_EQ(o.Cached(), RecordingCodes().size());
  EXPECT_EQ(o.files.At("/data/311.mp4"), "played meanwhile");
  EXPECT_TRUE(o.files.FileExists("/data/304.vtt"));
  EXPECT_TRUE(o.files.FilesIn("/data/downloading").empty());
  // 311 is skipped and moves no bar, so the last value dates from the start of 304, with nine of
  // eleven equal films done.
  EXPECT_DOUBLE_EQ(o.window.bar, 9.0 / 11);  // as the last film began
  EXPECT_TRUE(o.logs.Has("INFO already on this device: /data/311.mp4"));
  // Opening the window again offers nothing.
  o.offline.Offer();
  EXPECT_EQ(o.offline.state(), State::Ready);
}

TEST(OfflineRecordingsTest, AFilmThatFailsEndsTheDownloadWithItsPartialFileGone) {
  struct Case {
    const char* name;
    ScriptedDownload answer;
    std::string shown;
  };
  ScriptedDownload changed;
  changed.body = std::string(kMiB / 8, 'x');  // another length than the size asked
  ScriptedDownload broken = ScriptedDownload::Status(0);
  broken.error = "connection reset";
  // Differs from `broken` in the fault alone, which proves that NO SPACE is chosen by the fault
  // and not by the error text.
  ScriptedDownload noSpace = broken;
  noSpace.fault = platform::DownloadFault::kNoSpace;
  const Case cases[] = {
      {"another length", changed, "FAILED"},
      {"broken", broken, "FAILED"},
      {"no space", noSpace, "NO SPACE"},
  };
  for (const Case& c : cases) {
    Offline o;
    o.offline.Offer();
    o.Run(1);
    // Replaced only after the sizes were gathered: 256 KB is on record for this film, and the
    // download now breaks or brings 128 KB. 304 is tenth in the list, so nine films come down
    // before the failure.
    o.downloads.Script(Offline::Film("304"), c.answer);
    o.offline.DownloadAll();
    o.Run();
    EXPECT_EQ(o.offline.state(), State::Failed) << c.name;
    EXPECT_EQ(o.window.shown.back(), c.shown) << c.name;
    EXPECT_TRUE(o.window.offer) << c.name;
    EXPECT_FALSE(o.files.FileExists("/data/304.mp4")) << c.name;
    EXPECT_TRUE(o.files.FilesIn("/data/downloading").empty()) << c.name;
    EXPECT_FALSE(o.device.awake) << c.name;
  }
}

TEST(OfflineRecordingsTest, NothingStartsWhenTheSetCannotFitOrASizeIsUnknown) {
  {
    Offline o;
    o.files.freeBytes = 66 * kMiB;  // 2.75 MB needed, with 64 MB to spare
    o.offline.Offer();
    o.Run(1);
    EXPECT_EQ(o.offline.state(), State::Failed);
    // The need of 2.75 MB is rounded to 2.8, and the free space is given without the 64 MB kept in
    // reserve: 66 - 64 = 2.0.
    EXPECT_EQ(o.window.shown.back(), "need 2.8 MB, 2.0 MB free");
    // Unlike a download that broke off, a set that cannot fit is not offered again.
    EXPECT_FALSE(o.window.offer);
  }
  {
    Offline o;
    o.downloads.Script(Offline::Film("120"), ScriptedDownload::Status(404));
    o.offline.Offer();
    o.Run(1);
    EXPECT_EQ(o.offline.state(), State::Failed);
    EXPECT_EQ(o.window.shown.back(), "FAILED");
    // One size that cannot be learnt stops the whole set before a single film is requested.
    EXPECT_TRUE(o.downloads.started.empty());
  }
  {
    Offline o;
    ScriptedDownload huge;
    // One megabyte over the limit of 10 MB that the fixture passes in.
    huge.announced = 11 * kMiB;
    o.downloads.Script(Offline::Film("120"), huge);
    o.offline.Offer();
    o.Run(1);
    EXPECT_EQ(o.window.shown.back(), "TOO LARGE");
  }
}

TEST(OfflineRecordingsTest, StoppingDropsThePartialFileLetsTheScreenSleepAndOffersAgain) {
  Offline o;
  o.offline.Offer();
  o.Run(1);
  ScriptedDownload slow;
  slow.body = std::string(kMiB / 4, 'f');
  // Far more polls than the three frames run below, so the film is still under way when Cancel
  // comes.
  slow.polls = 1000;
  slow.progress = 0.5f;
  o.downloads.Script(Offline::Film(RecordingCodes()[0]), slow);
  o.offline.DownloadAll();
  o.Run(3);
  // Half of the first of eleven equal films: 0.5 / 11, about 0.045.
  EXPECT_NEAR(o.window.bar, 0.5 / 11, 1e-6);
  // Noted before Cancel, so that a size asked again for the renewed offer would show as a higher
  // count.
  std::size_t probes = o.downloads.probed.size();
  o.offline.Cancel();
  EXPECT_EQ(o.downloads.aborted, 1);
  EXPECT_TRUE(o.files.FilesIn("/data/downloading").empty());
  EXPECT_FALSE(o.device.awake);
  // Zero also rules out a hold let go twice, which would leave the count at -1.
  EXPECT_EQ(o.awake.Holds(), 0);
  o.Run(1);
  EXPECT_EQ(o.offline.state(), State::Offered);
  EXPECT_EQ(o.downloads.probed.size(), probes) << "sizes asked once are known";
}

}  // namespace
}  // namespace kerrow
