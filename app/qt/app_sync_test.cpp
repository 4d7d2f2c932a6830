// The app's start scene copies the text bundles in the background, against
// moto_server standing in for the storage and the identity pool.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "qt/moto_stand.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

// Runs the app against a local storage stand and watches the data folder for the files its
// background copy writes. Both tests fill the bucket, make an identity pool and point the settings
// at them before StartApp, because the copy begins with the start scene. One test then stays where
// it is, and the other moves to the case scene while files are still to come.
class AppSyncTest : public UiFixture {};

TEST_F(AppSyncTest, TheStartSceneCopiesTheBundlesWhileThePlayerSignsIn) {
  MotoStand moto;
  ASSERT_EQ(moto.Error(), "");
  ASSERT_TRUE(moto.MakeBucket("kerrow-texts"));
  ASSERT_NE(moto.Put("kerrow-texts", "EN/1/intro.txt", "Rain over the harbour."), "");
  std::string pool = moto.MakeIdentityPool();
  ASSERT_NE(pool, "");
  SeedText("ln", "EN");
  OverrideSettings({{"s3Endpoint", moto.Endpoint().toStdString()},
                    {"identityEndpoint", moto.Endpoint().toStdString()},
                    {"identityPoolId", pool},
                    {"textBundleBucket", "kerrow-texts"}});
  StartApp();
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u) << "the sign-in screen opens at once; the sync is not awaited";

  // The bundles go below the recordings cache, apart from the preferences and the log.
  QString copy = dataFolder_.filePath("recordings/Resources/EN/1/intro.txt");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(copy); }, 20)) << DebugLog();
  QFile file(copy);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "Rain over the harbour.");
  EXPECT_FALSE(QFile::exists(dataFolder_.filePath("Resources")));
  EXPECT_TRUE(QFile::exists(dataFolder_.filePath("debug.log")));
  EXPECT_FALSE(QFile::exists(dataFolder_.filePath("recordings/debug.log")));
}

TEST_F(AppSyncTest, TheSyncGoesOnWhenThePlayerEntersTheCase) {
  MotoStand moto;
  ASSERT_EQ(moto.Error(), "");
  ASSERT_TRUE(moto.MakeBucket("kerrow-texts"));
  // Several files, so that the copy can still be under way when the scene changes; 5.txt, the last
  // one put, is the one watched below.
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(moto.Put("kerrow-texts", "EN/" + std::to_string(i) + ".txt", "Fog " + std::to_string(i)), "");
  }
  std::string pool = moto.MakeIdentityPool();
  ASSERT_NE(pool, "");
  SeedText("ln", "EN");
  SeedText("uid", "me");
  OverrideSettings({{"s3Endpoint", moto.Endpoint().toStdString()},
                    {"identityEndpoint", moto.Endpoint().toStdString()},
                    {"identityPoolId", pool},
                    {"textBundleBucket", "kerrow-texts"},
                    {"accountServiceBaseAddress", "http://127.0.0.1:9"}});
  StartApp();
  app().gameState().SetUserID("me");
  // The record is set by hand because the account address given above is not meant to supply one,
  // and StartGame needs a record to reach the case scene.
  app().progress().userSettings = FreshKCItem();
  app().progress().userSettings->userID = "me";
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
  // This has to be read before the wait: a file already present here would leave nothing to show
  // that the copy outlives the scene change.
  EXPECT_FALSE(QFile::exists(dataFolder_.filePath("recordings/Resources/EN/5.txt"))) << "not done before the change";
  QString last = dataFolder_.filePath("recordings/Resources/EN/5.txt");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(last); }, 20)) << DebugLog();
}

}  // namespace
}  // namespace kerrow::qt
