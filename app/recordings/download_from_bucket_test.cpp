#include "recordings/download_from_bucket.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(DownloadFromBucketTest, KeysThatCouldLeaveTheResourcesFolderAreRefused) {
  struct Case {
    std::string_view key;
    bool inside;
  };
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
