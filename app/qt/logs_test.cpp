// The in-memory logs of the logic's tests write a console line exactly as
// the app's logs do.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/testing/memory_logs.h"
#include "qt/qt_services.h"

namespace kerrow::qt {
namespace {

TEST(LogsTest, MemoryLogsFillTheConsoleLineAsTheAppsLogsDo) {
  struct Case {
    const char* format;
    const char* argument;
    const char* line;
  } cases[] = {
      {"Message:'{0}' when reading object", "gone", "Message:'gone' when reading object"},
      {"{0} and again {0}", "x", "x and again x"},
      {"no placeholder", "unused", "no placeholder"},
      {"{0}", "{0}", "{0}"},  // an argument is not filled again
      {"{0}{0}", "", ""},
  };
  QTemporaryDir folder;
  QtLogs real(folder.filePath("debug.log"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    platform::MemoryLogs memory;
    memory.Console(c.format, c.argument);
    testing::internal::CaptureStdout();
    real.Console(c.format, c.argument);
    std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, std::string(c.line) + "\n");
    ASSERT_EQ(memory.lines.size(), 1u);
    EXPECT_EQ(memory.lines[0], "CONSOLE " + std::string(c.line));
  }
}

}  // namespace
}  // namespace kerrow::qt
