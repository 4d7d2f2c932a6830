/*
 * Checks range parsing, path resolution and date conversion through the public functions alone.
 * Ranges run from a table without any file, while paths are resolved against a real temporary tree
 * with links, because the outcome depends on the file system. The date cases compare fixed texts
 * with known epoch seconds.
 */
#include "http/recordings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace kerrow::http {
namespace {

TEST(RecordingsTest, RangeHeaderForms) {
  struct Case {
    const char* header;
    uint64_t size;
    RangeKind kind;
    uint64_t first, last;
  };
  // `first` and `last` count only for kPartial; elsewhere the zeros are fillers. "bytes=0-0,100-"
  // on 10 bytes drops its second range and still succeeds, and the number of twenty nines is over
  // ParseNumber's 19 digits.
  const std::vector<Case> cases = {
      {"bytes=0-0", 10, RangeKind::kPartial, 0, 0},
      {"bytes=2-5", 10, RangeKind::kPartial, 2, 5},
      {"bytes=2-", 10, RangeKind::kPartial, 2, 9},
      {"bytes=-3", 10, RangeKind::kPartial, 7, 9},
      {"bytes=-30", 10, RangeKind::kPartial, 0, 9},
      {"bytes=5-100", 10, RangeKind::kPartial, 5, 9},
      {"bytes=10-", 10, RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=-0", 10, RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=5-2", 10, RangeKind::kWhole, 0, 0},
      {"bytes=1-2,4-5", 10, RangeKind::kPartial, 1, 5},
      {"bytes=4-5, 1-2", 10, RangeKind::kPartial, 1, 5},
      {"bytes=0-0,100-", 10, RangeKind::kPartial, 0, 0},
      {"bytes=20-30,-0", 10, RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=0-0,200-300", 1000, RangeKind::kWhole, 0, 0},
      {"bytes=,", 10, RangeKind::kWhole, 0, 0},
      {"BYTES=-2", 10, RangeKind::kPartial, 8, 9},
      {"bytes=a-b", 10, RangeKind::kWhole, 0, 0},
      {"bytes=99999999999999999999-", 10, RangeKind::kWhole, 0, 0},
      {"items=1-2", 10, RangeKind::kWhole, 0, 0},
      {"", 10, RangeKind::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    ByteRange r;
    RangeKind kind = ParseRange(c.header, c.size, &r);
    EXPECT_EQ(kind, c.kind) << c.header;
    if (kind == RangeKind::kPartial) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

TEST(RecordingsTest, ResolvesOnlyRegularFilesInsideTheRoot) {
  kerrow::testing::TempDir dir;
  std::string root = dir.path() + "/root";
  std::filesystem::create_directories(root + "/EN");
  // The literal is split because a hex escape takes every hex digit after it: "\xA750" would be
  // read as one character.
  std::ofstream(root + "/EN/\xC2\xA7" "50.mp4") << "x";
  std::ofstream(root + "/EN/a b.mp4") << "x";
  std::ofstream(dir.path() + "/outside.mp4") << "x";
  // Both links sit inside the root; only where they end differs, and that alone must decide.
  std::filesystem::create_symlink(root + "/EN/a b.mp4", root + "/EN/inner-link.mp4");
  std::filesystem::create_symlink(dir.path() + "/outside.mp4", root + "/EN/outer-link.mp4");
  std::filesystem::path file;
  EXPECT_TRUE(ResolveRecording(root, "EN/%C2%A750.mp4", &file));
  EXPECT_EQ(file.filename(), "\xC2\xA7" "50.mp4");
  EXPECT_TRUE(ResolveRecording(root, "EN/a%20b.mp4", &file));
  EXPECT_TRUE(ResolveRecording(root, "EN/inner-link.mp4", &file));
  // The outside file exists, so the ".." paths are refused for their segments and not for a
  // missing target. "EN" is refused as a folder.
  for (const char* path : {"EN/outer-link.mp4", "../outside.mp4", "EN/../../outside.mp4", "EN",
                           "EN/", "", "EN//a%20b.mp4", "./EN/a%20b.mp4", "EN%2Fa%20b.mp4",
                           "EN/a%20b.mp4%00", "EN/%", "EN/%4", "EN/missing.mp4"}) {
    EXPECT_FALSE(ResolveRecording(root, path, &file)) << path;
  }
}

TEST(RecordingsTest, HttpDatesRoundTrip) {
  EXPECT_EQ(FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(ParseHttpDate("Tue, 14 Nov 2023 22:13:20 GMT"), 1700000000);
  EXPECT_EQ(ParseHttpDate(FormatHttpDate(1234567890)), 1234567890);
  EXPECT_EQ(ParseHttpDate("yesterday"), -1);
  // The obsolete forms a recipient must read too.
  EXPECT_EQ(ParseHttpDate("Tuesday, 14-Nov-23 22:13:20 GMT"), 1700000000);
  EXPECT_EQ(ParseHttpDate("Tue Nov 14 22:13:20 2023"), 1700000000);
  // asctime pads a day below ten with a space, which %e accepts.
  EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
  // Read in 2024, "94" would first mean 2094, more than 50 years ahead, so a century comes off.
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
  // A valid date with text after it is no date: the whole string must be used up.
  EXPECT_EQ(ParseHttpDate("Tue, 14 Nov 2023 22:13:20 GMT trailing"), -1);
  EXPECT_EQ(ContentTypeFor("x/\xC2\xA7" "1.MP4"), "video/mp4");
  EXPECT_EQ(ContentTypeFor("EN/\xC2\xA7" "304.vtt"), "text/vtt; charset=utf-8");
}

}  // namespace
}  // namespace kerrow::http
