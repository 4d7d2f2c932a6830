// Start-up of the real app binary: language from the device, no network,
// and faulty settings files.

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sched.h>

#include "app_process.h"

namespace kerrow::e2e {
namespace {

// An entry is an object holding its value under "text". A missing key or an entry of another shape
// gives an empty string, because Qt's JSON conversions fall back to empty values.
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
    // With an empty `stored` nothing is seeded, so the locale has to decide; in the last case the
    // stored FR must win over de_DE.
    if (*c.stored) app.SeedPreferences({{"ln", QJsonObject{{"text", c.stored}}}});
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the locale of the machine
    // running the tests cannot decide the result.
    AppRun run = app.Run(1.0, {QStringLiteral("LC_ALL=%1").arg(c.locale), QStringLiteral("LANG=%1").arg(c.locale)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(StoredText(app.Preferences(), "ln").toStdString(), c.expected);
  }
}

TEST(StartupE2ETest, WithoutNetworkTheNoInternetWindowOpens) {
  // This test process moves into a network namespace of its own with only
  // loopback: the app it starts sees no network, and a service stand-in on
  // loopback would see any request it sent all the same.
  if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace here";
  // Loopback is down in a new network namespace. The process never moves back, so tests run later
  // in it have no outside network either.
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  // A socket belongs to the namespace it is created in, so the server must come after `unshare`
  // for the app to reach it.
  QTcpServer service;
  ASSERT_TRUE(service.listen(QHostAddress::LocalHost));

  AppProcess app;
  app.SetSettings({{"accountServiceBaseAddress", QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort())}});
  app.SeedPreferences({{"ln", QJsonObject{{"text", "EN"}}}, {"uid", QJsonObject{{"text", "stored-id"}}}});
  AppRun run = app.Run(1.5, {}, "no_internet");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string log = app.DebugLog();
  EXPECT_NE(log.find("ERROR THIS IS STARTA"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO NO INTERNET"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO okButton"), std::string::npos) << "each other label is logged before it is filled\n" << log;
  EXPECT_EQ(StoredText(app.Preferences(), "ln").toStdString(), "EN");
  // The kernel completes connects into the listen queue without an accept, so an attempt made
  // while the app ran can still show up here.
  EXPECT_FALSE(service.waitForNewConnection(200)) << "no account is loaded without network";
}

TEST(StartupE2ETest, FaultySettingsFileStopsWithItsName) {
  AppProcess app;
  // Leaving the lambda destroys `file`, which flushes and closes it before the app reads it.
  // ASSERT_TRUE would not compile here, since it returns without a value.
  auto write = [&](const char* name, const char* text) {
    QString path = app.DataFolder() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  };
  struct Case {
    QString path;
    const char* fault;
  } cases[] = {
      {write("broken.json", "{\"accountServiceBaseAddress\": "), "not valid JSON"},
      {write("typed.json", "{\"muted\": \"yes\"}"), "must be true or false"},
      {write("list.json", "{\"extraCaFile\": [1]}"), "must be a text"},
      {app.DataFolder() + "/missing.json", "cannot be read"},
  };
  for (const auto& c : cases) {
    AppRun run = app.Run(0.5, {}, {}, {}, {"--settings", c.path});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.path.toStdString()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.fault), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kerrow::e2e
