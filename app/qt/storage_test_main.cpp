// Runs the tests inside a Qt event loop, without a display.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
