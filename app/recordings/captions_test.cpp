/*
 * Runs the WebVTT parser on literal texts and compares cues or the start of the error message. The
 * path rule is checked separately, without touching files.
 */
#include "recordings/captions.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

using platform::Caption;

// One text covers a byte-order mark, CRLF endings, a header line, a two-line note, an identifier,
// cue settings, tags and an entity. The second cue has no identifier and uses the form with hours.
TEST(WebVttTest, CuesAreReadWithTheirTimesAndPlainText) {
  const char* text =
      "\xEF\xBB\xBFWEBVTT - Kerrow 304\r\n"
      "Kind: captions\r\n"
      "\r\n"
      "NOTE the hymn board\r\n"
      "spans two lines\r\n"
      "\r\n"
      "1\r\n"
      "00:00.500 --> 00:02.250 line:85%\r\n"
      "<v Tobias>Hymn 121, never sung.</v>\r\n"
      "\r\n"
      "01:00:03.000 --> 01:00:04.000\r\n"
      "Salt &amp; tar,\r\n"
      "<i>and rain</i>.\r\n";
  std::string error;
  auto cues = ParseWebVtt(text, error);
  ASSERT_TRUE(cues) << error;
  EXPECT_EQ(*cues, (std::vector<Caption>{{500, 2250, "Hymn 121, never sung."},
                                         {3603000, 3604000, "Salt & tar,\nand rain."}}));
}

TEST(WebVttTest, AFileThatIsNoWebVttNamesTheLineAtFault) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"no header", "1\n00:01.000 --> 00:02.000\nRain.\n", "line 1:"},
      {"header glued to text", "WEBVTTX\n\n00:01.000 --> 00:02.000\nRain.\n", "line 1:"},
      {"an HTML page", "<!DOCTYPE html><html><body>404</body></html>", "line 1:"},
      {"empty", "", "line 1:"},
      {"cue without timing", "WEBVTT\n\n1\nRain.\n", "line 3:"},
      {"end before start", "WEBVTT\n\n00:05.000 --> 00:02.000\nRain.\n", "line 3:"},
      {"seconds past 59", "WEBVTT\n\n00:61.000 --> 01:02.000\nRain.\n", "line 3:"},
      {"comma for the dot", "WEBVTT\n\n00:00:01,000 --> 00:00:02,000\nRain.\n", "line 3:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ParseWebVtt(c.text, error));
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The header's newline yields a second, empty line, which must not be taken for a cue.
TEST(WebVttTest, AHeaderAloneHasNoCues) {
  std::string error;
  auto cues = ParseWebVtt("WEBVTT\n", error);
  ASSERT_TRUE(cues) << error;
  EXPECT_TRUE(cues->empty());
}

TEST(WebVttTest, TheCaptionsOfAFilmLieBesideIt) {
  EXPECT_EQ(CaptionsPath("/data/recordings/304.mp4"), "/data/recordings/304.vtt");
  EXPECT_EQ(CaptionsPath("/data/recordings/notes.txt"), "");
}

}  // namespace
}  // namespace kerrow
