// The preference file: what cannot be read or written is logged, and the
// app goes on with what it has.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qt/qt_services.h"

namespace kerrow::qt {
namespace {

class KeptLogs : public platform::Logs {
 public:
  void Info(std::string_view line) override { info.emplace_back(line); }
  void Error(std::string_view line) override { errors.emplace_back(line); }
  void Console(std::string_view, std::string_view) override {}
  std::vector<std::string> info, errors;
};

TEST(PreferenceStoreTest, AFirstRunLogsNothingAndAChangeIsKept) {
  QTemporaryDir dir;
  KeptLogs logs;
  QtPreferenceStore(dir.filePath("preferences.json"), logs).SetString("ln", "PL");
  EXPECT_EQ(QtPreferenceStore(dir.filePath("preferences.json"), logs).GetString("ln"), "PL");
  EXPECT_EQ(logs.errors, std::vector<std::string>{});
}

TEST(PreferenceStoreTest, AFileThatIsNoJsonObjectIsLoggedAndReplacedByTheNextChange) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  for (const char* broken : {"{\"ln\": {\"text\": \"PL\"", "[1, 2]", ""}) {
    SCOPED_TRACE(broken);
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(broken);
    }
    KeptLogs logs;
    QtPreferenceStore store(path, logs);
    EXPECT_EQ(store.GetString("ln"), "");
    ASSERT_EQ(logs.errors.size(), 1u);
    EXPECT_NE(logs.errors[0].find(path.toStdString()), std::string::npos) << logs.errors[0];
    store.SetInt("muted", 1);
    KeptLogs again;
    EXPECT_EQ(QtPreferenceStore(path, again).GetInt("muted"), 1);
    EXPECT_EQ(again.errors, std::vector<std::string>{});
  }
}

TEST(PreferenceStoreTest, AFailedWriteIsLoggedAndTheValueStaysForThisRun) {
  QTemporaryDir dir;
  // The folder of the file is a file: nothing can be written there.
  {
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  KeptLogs logs;
  QtPreferenceStore store(dir.filePath("blocked/preferences.json"), logs);
  store.SetString("uid", "a1b2c3");
  EXPECT_EQ(store.GetString("uid"), "a1b2c3");
  ASSERT_EQ(logs.errors.size(), 1u);
  EXPECT_NE(logs.errors[0].find("cannot be written"), std::string::npos) << logs.errors[0];

  // The same value again is written once the folder is there: the file never held it.
  ASSERT_TRUE(QFile::remove(dir.filePath("blocked")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
  store.SetString("uid", "a1b2c3");
  EXPECT_EQ(logs.errors.size(), 1u);
  EXPECT_EQ(QtPreferenceStore(dir.filePath("blocked/preferences.json"), logs).GetString("uid"), "a1b2c3");
}

// A write replaces the file (a new inode); one that would change nothing is left out.
TEST(PreferenceStoreTest, OnlyAChangedValueRewritesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  auto inode = [&] {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : ino_t{0};
  };
  KeptLogs logs;
  {
    QtPreferenceStore store(path, logs);
    store.SetString("ln", "EN");
    store.SetInt("uid", 1234);
  }
  QtPreferenceStore store(path, logs);
  struct Step {
    const char* what;
    std::function<void()> set;
    bool rewrites;
  };
  const Step steps[] = {
      {"the same text", [&] { store.SetString("ln", "EN"); }, false},
      {"the same integer", [&] { store.SetInt("uid", 1234); }, false},
      {"another text", [&] { store.SetString("ln", "DE"); }, true},
      {"the integer as a text", [&] { store.SetString("uid", "1234"); }, true},
      {"a new key", [&] { store.SetInt("textSize", 125); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ino_t before = inode();
    ASSERT_NE(before, ino_t{0});
    // Keeps the old inode taken, so that a rewrite cannot get the same number.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    step.set();
    EXPECT_EQ(inode() != before, step.rewrites);
  }
  QtPreferenceStore reread(path, logs);
  EXPECT_EQ(reread.GetString("ln"), "DE");
  EXPECT_EQ(reread.GetString("uid"), "1234");
  EXPECT_EQ(reread.GetInt("textSize"), 125);
  EXPECT_EQ(logs.errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace kerrow::qt
