/*
 * Checks the event reader alone, without a watcher or network: the table feeds pieces to one
 * reader and compares the revisions gathered over the feeds, and a separate test overruns its
 * buffer.
 */
#include "account/change_watcher.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

// `pieces` are fed in order to the same reader, so a case can cut an event at any byte.
struct FeedCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<long long> revisions;
};

class RevisionEventsTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(RevisionEventsTest, ReadsTheRevisionsOfWholeEventsOnly) {
  RevisionEvents events;
  std::vector<long long> heard;
  for (const std::string& piece : GetParam().pieces) {
    auto some = events.Feed(piece);
    heard.insert(heard.end(), some.begin(), some.end());
  }
  EXPECT_EQ(heard, GetParam().revisions);
}

// The reader must wait for the blank line, which is why the case ending in a single newline
// expects nothing. Negative and quoted revisions are dropped.
INSTANTIATE_TEST_SUITE_P(
    Feeds, RevisionEventsTest,
    ::testing::Values(
        FeedCase{"one", {"event: revision\ndata: {\"revision\":3}\n\n"}, {3}},
        FeedCase{"split_anywhere", {"event: rev", "ision\ndata: {\"revi", "sion\":12}\n", "\n"}, {12}},
        FeedCase{"crlf", {"event: revision\r\ndata: {\"revision\":4}\r\n\r\n"}, {4}},
        FeedCase{"heartbeats_between", {": keep-alive\n\nevent: revision\ndata: {\"revision\":1}\n\n: keep-alive\n\n"}, {1}},
        FeedCase{"two_in_one_piece",
                 {"event: revision\ndata: {\"revision\":5}\n\nevent: revision\ndata: {\"revision\":6}\n\n"}, {5, 6}},
        FeedCase{"unfinished_event_waits", {"event: revision\ndata: {\"revision\":7}\n"}, {}},
        FeedCase{"other_events_and_bad_data",
                 {"event: other\ndata: {\"revision\":8}\n\n", "event: revision\ndata: <html>\n\n",
                  "event: revision\ndata: {\"revision\":-2}\n\n", "event: revision\ndata: {\"revision\":\"9\"}\n\n"},
                 {}},
        FeedCase{"no_space_after_colon", {"event:revision\ndata:{\"revision\":10}\n\n"}, {10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RevisionEventsTest, AnEndlessLineIsDroppedAndTheStreamReadsOnAfterIt) {
  RevisionEvents events;
  // The buffer is emptied at 4097 bytes, so twice here, leaving 1806; the next blank line ends
  // that rest as an event without a name.
  EXPECT_TRUE(events.Feed(std::string(10000, 'x')).empty());
  EXPECT_EQ(events.Feed("\n\nevent: revision\ndata: {\"revision\":2}\n\n"), std::vector<long long>{2});
}

}  // namespace
}  // namespace kerrow
