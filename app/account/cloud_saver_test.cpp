/*
 * Drives the saver frame by frame against scripted HTTP answers and an in-memory disk. A test
 * scripts the answers, saves a record, runs the clock and looks at the requests sent, the outbox
 * files or the saver's counters. Scripted answers are used in order; a request without one stays
 * in flight, which tests use to hold a send open.
 */
#include "account/cloud_saver.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_durable_files.h"
#include "platform/testing/memory_logs.h"
#include "platform/testing/scripted_http.h"

namespace kerrow {
namespace {

using platform::ScriptedHttp;

constexpr double kFrame = 0.05;

// Records made here differ in puzzle0lead alone, so that field tells which save a request carried.
KCItem Record(const std::string& lead) {
  KCItem record = FreshKCItem();
  record.userID = "A1";
  record.puzzle0lead = Map{lead};
  return record;
}

// Gives "?" when the body cannot be parsed or has no lead, so a test compares unequal instead of
// reading a missing value.
std::string LeadSent(const platform::SentRequest& request) {
  auto record = ParseKCItem(request.body);
  return record && record->puzzle0lead && record->puzzle0lead->S ? *record->puzzle0lead->S : "?";
}

// A saver over scripted HTTP and an outbox in memory, with its own clock.
struct Saver {
  // Kept in this order: the outbox takes the disk and logs, and the saver takes the outbox.
  ScriptedHttp http;
  platform::MemoryLogs logs;
  platform::MemoryDurableFiles disk;
  Outbox outbox{&disk, logs};
  CloudSaver saver{http, logs, outbox};
  double clock = 0;
  std::vector<double> sentAt;

  // Without an address Frame would send nothing.
  Saver() { saver.SetUrl("https://service.test/prod/saveusersettings"); }
  // Runs frames for `seconds`, noting when each request went out (one
  // sent by a save before is noted at the present time).
  void Run(double seconds) {
    // The small margin keeps rounding in the repeated 0.05 steps from adding a frame.
    for (double end = clock + seconds; clock < end - 1e-9; clock += kFrame) {
      while (sentAt.size() < http.sent.size()) sentAt.push_back(clock);
      saver.Frame(kFrame);
      while (sentAt.size() < http.sent.size()) sentAt.push_back(clock);
    }
  }
};

TEST(CloudSaverTest, AFailingSendIsTriedAgainAfterPausesThatDoubleUpToTheLongest) {
  Saver s;
  // Eight failures give eight pauses, 60.5 s in all, so the ninth request goes out within the 70 s
  // run and then waits unanswered.
  for (int i = 0; i < 8; ++i) s.http.ScriptTransferError("connection refused");
  s.saver.Save("A1", Record("x"));
  s.Run(70);
  ASSERT_GE(s.http.sent.size(), 9u);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < 9; ++i) gaps.push_back(s.sentAt[i] - s.sentAt[i - 1]);
  const double expected[] = {0.5, 1, 2, 4, 8, 15, 15, 15};
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 2 * kFrame) << "pause " << i;
  EXPECT_FALSE(s.saver.Idle());
  EXPECT_GT(s.saver.UnsavedSeconds(), 40);
}

TEST(CloudSaverTest, AnAnswerThatLandsEndsTheWaitAndResetsThePause) {
  Saver s;
  s.http.Script(503, "{}");
  s.http.Script(200, "{}", {{"ETag", "\"7\""}});
  s.saver.Save("A1", Record("x"));
  s.Run(2);
  EXPECT_TRUE(s.saver.Idle());
  EXPECT_EQ(s.saver.Landed(), 1);
  EXPECT_EQ(s.saver.KnownRevision("A1"), 7);
  // Once acknowledged, the waiting entry is gone and the record is kept as the last acknowledged
  // one.
  EXPECT_FALSE(s.disk.files.contains("A1.json"));
  EXPECT_TRUE(s.disk.files.contains("A1.last.json"));
  // The next save goes at once, over the revision acknowledged.
  s.saver.Save("A1", Record("y"));
  ASSERT_EQ(s.http.sent.size(), 3u);
  EXPECT_EQ(s.http.sent[2].Header("If-Match"), "\"7\"");
}

TEST(CloudSaverTest, WhichAnswersAreTriedAgainAndWhichRefuseTheRecord) {
  struct Case {
    int status;
    platform::ExchangeFault fault;
    bool triedAgain;
  };
  // A redirect counts by its fault: status 302 alone would be a refusal.
  const Case cases[] = {
      {500, platform::ExchangeFault::kNone, true},      {503, platform::ExchangeFault::kNone, true},
      {429, platform::ExchangeFault::kNone, true},      {0, platform::ExchangeFault::kTransfer, true},
      {0, platform::ExchangeFault::kTooSlow, true},     {302, platform::ExchangeFault::kRedirected, true},
      {400, platform::ExchangeFault::kNone, false},     {403, platform::ExchangeFault::kNone, false},
      {404, platform::ExchangeFault::kNone, false},     {413, platform::ExchangeFault::kNone, false},
  };
  for (const Case& c : cases) {
    Saver s;
    platform::ScriptedAnswer answer;
    answer.status = c.status;
    answer.fault = c.fault;
    answer.body = "{\"message\":\"no\"}";
    s.http.Script(answer);
    s.http.Script(200, "{}", {{"ETag", "\"2\""}});
    s.saver.Save("A1", Record("x"));
    // Long enough for the 0.5 s pause and a second request, so one request here means no retry was
    // made.
    s.Run(3);
    EXPECT_EQ(s.http.sent.size(), c.triedAgain ? 2u : 1u) << c.status;
    EXPECT_TRUE(s.saver.Idle()) << c.status;
    EXPECT_EQ(s.saver.Landed(), c.triedAgain ? 1 : 0) << c.status;
    if (!c.triedAgain) {
      // Set aside for a person to look at, out of the way of the next save.
      EXPECT_FALSE(s.disk.files.contains("A1.json")) << c.status;
      EXPECT_TRUE(s.logs.Has("ERROR the account service refused a progress save with status " +
                             std::to_string(c.status)));
      s.saver.Save("A1", Record("y"));
      EXPECT_EQ(s.http.sent.size(), 2u) << "a refusal starts no pause";
    }
  }
}

TEST(CloudSaverTest, SavesMadeWhileOneIsInFlightAreReplacedByTheNewest) {
  Saver s;
  s.saver.Save("A1", Record("a"));  // no answer yet: it stays in flight
  // b is pending until c replaces it, so it is never sent.
  s.saver.Save("A1", Record("b"));
  s.saver.Save("A1", Record("c"));
  s.Run(1);
  ASSERT_EQ(s.http.sent.size(), 1u);
  s.http.Script(200, "{}", {{"ETag", "\"1\""}});
  s.http.Script(200, "{}", {{"ETag", "\"2\""}});
  s.Run(1);
  ASSERT_EQ(s.http.sent.size(), 2u);
  EXPECT_EQ(LeadSent(s.http.sent[0]), "a");
  EXPECT_EQ(LeadSent(s.http.sent[1]), "c");
  EXPECT_EQ(s.http.sent[1].Header("If-Match"), "\"1\"");
  EXPECT_TRUE(s.saver.Idle());
}

TEST(CloudSaverTest, ASaveDuringAPauseGoesOutWhenThePauseEndsInPlaceOfTheFailedOne) {
  Saver s;
  s.http.Script(500, "{}");
  s.saver.Save("A1", Record("old"));
  // Part of the 0.5 s pause is still left after this.
  s.Run(0.2);
  s.saver.Save("A1", Record("new"));
  EXPECT_EQ(s.http.sent.size(), 1u) << "the pause holds the newer save too";
  s.http.Script(200, "{}", {{"ETag", "\"1\""}});
  s.Run(1);
  ASSERT_EQ(s.http.sent.size(), 2u);
  EXPECT_EQ(LeadSent(s.http.sent[1]), "new");
  EXPECT_TRUE(s.saver.Idle());
}

TEST(CloudSaverTest, NothingGoesOutBeforeTheOutboxHasKeptIt) {
  Saver s;
  // Writes stay unfinished until Drain, so the outbox cannot report the record as kept.
  s.disk.held = true;
  s.saver.Save("A1", Record("x"));
  s.Run(1);
  EXPECT_TRUE(s.http.sent.empty());
  s.disk.Drain();
  // One frame is enough: Frame polls the outbox before it looks for something to send.
  s.Run(kFrame);
  EXPECT_EQ(s.http.sent.size(), 1u);
}

TEST(CloudSaverTest, AConflictIsMergedAndSentAgainOverTheServicesRevision) {
  Saver s;
  // Sets the common base at revision 3. Each side then changes a different field, so the merge can
  // keep both changes.
  s.saver.Loaded("A1", Record("base"), "\"3\"");
  KCItem theirs = Record("base");
  theirs.puzzle1lead = Map{"THEIRS"};
  s.http.Script(412, "{\"record\":" + SerializeKCItem(theirs) + "}", {{"ETag", "\"4\""}});
  s.http.Script(200, "{}", {{"ETag", "\"5\""}});
  KCItem merged;
  s.saver.OnMerged([&](const std::string&, const KCItem& record) { merged = record; });
  s.saver.Save("A1", Record("mine"));
  s.Run(1);
  ASSERT_EQ(s.http.sent.size(), 2u);
  EXPECT_EQ(s.http.sent[0].Header("If-Match"), "\"3\"");
  EXPECT_EQ(s.http.sent[1].Header("If-Match"), "\"4\"");
  auto second = ParseKCItem(s.http.sent[1].body);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->puzzle0lead, Map{"mine"});
  EXPECT_EQ(second->puzzle1lead, Map{"THEIRS"});
  EXPECT_EQ(merged.puzzle1lead, Map{"THEIRS"});
  EXPECT_EQ(s.saver.KnownRevision("A1"), 5);
}

TEST(CloudSaverTest, AServiceThatKeepsAnsweringConflictsIsAskedWithPauses) {
  Saver s;
  // These answers carry a revision but no record, so nothing is merged and the same record is sent
  // again.
  for (int i = 0; i < 6; ++i) s.http.Script(412, "{\"message\":\"conflict\"}", {{"ETag", "\"9\""}});
  s.saver.Save("A1", Record("x"));
  s.Run(2);
  // The quick ones, then one pause of half a second before the fifth.
  ASSERT_GE(s.http.sent.size(), 5u);
  // Requests 1 to 4 go out in neighbouring frames; the fourth conflict in a row exceeds
  // kQuickConflicts.
  EXPECT_LT(s.sentAt[3] - s.sentAt[0], 4 * kFrame);
  EXPECT_NEAR(s.sentAt[4] - s.sentAt[3], 0.5, 2 * kFrame);
}

}  // namespace
}  // namespace kerrow
