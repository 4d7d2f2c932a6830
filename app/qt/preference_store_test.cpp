// The preference file: what cannot be read or written is logged, and the
// app goes on with what it has.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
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
}

}  // namespace
}  // namespace kerrow::qt
