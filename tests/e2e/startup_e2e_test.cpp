// Start-up of the real app binary: language from the device, no network,
// and faulty settings files.

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "app_process.h"

namespace kerrow::e2e {
namespace {

QString StoredText(const QJsonObject& prefs, const char* key) {
  return prefs.value(key).toObject().value("text").toString();
}

TEST(StartupE2ETest, LanguageComesFromTheStoreElseFromTheDevice) {
  struct Case {
    const char* locale;
    const char* stored;  // "" for none
    const char* expected;
  } cases[] = {
      {"pt_BR.UTF-8", "", "BR"},
      {"de_DE.UTF-8", "", "DE"},
      {"uk_UA.UTF-8", "", "UA"},
      {"cs_CZ.UTF-8", "", "EN"},
      {"en_GB.UTF-8", "", "EN"},
      {"de_DE.UTF-8", "FR", "FR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + std::string(" stored ") + c.stored);
    AppProcess app;
    if (*c.stored) app.SeedPreferences({{"ln", QJsonObject{{"text", c.stored}}}});
    AppRun run = app.Run(1.0, {QStringLiteral("LC_ALL=%1").arg(c.locale), QStringLiteral("LANG=%1").arg(c.locale)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(StoredText(app.Preferences(), "ln").toStdString(), c.expected);
  }
}

TEST(StartupE2ETest, WithoutNetworkTheNoInternetWindowOpens) {
  if (QProcess::execute("unshare", {"-n", "true"}) != 0) GTEST_SKIP() << "cannot make a network namespace here";
  AppProcess app;
  app.SeedPreferences({{"ln", QJsonObject{{"text", "EN"}}}, {"uid", QJsonObject{{"text", "stored-id"}}}});
  AppRun run = app.Run(1.5, {}, "no_internet", {"unshare", "-n"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string log = app.DebugLog();
  EXPECT_NE(log.find("ERROR THIS IS STARTA"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO NO INTERNET"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO okButton"), std::string::npos) << "each other label is logged before it is filled\n" << log;
  EXPECT_EQ(StoredText(app.Preferences(), "ln").toStdString(), "EN");
  EXPECT_EQ(log.find("stored account"), std::string::npos) << "no account is taken without network";
}

TEST(StartupE2ETest, FaultySettingsFileStopsWithItsName) {
  AppProcess app;
  QString broken = app.DataFolder() + "/broken.json";
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"accountServiceBaseAddress\": ");
  file.close();
  for (const QString& path : {broken, app.DataFolder() + "/missing.json"}) {
    AppRun run = app.Run(0.5, {}, {}, {}, {"--settings", path});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(path.toStdString()), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kerrow::e2e
