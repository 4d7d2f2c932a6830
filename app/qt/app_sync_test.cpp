// The app's start scene copies the text bundles in the background, against
// moto_server standing in for the storage and the identity pool.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "qt/moto_stand.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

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

}  // namespace
}  // namespace kerrow::qt
