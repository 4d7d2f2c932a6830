// Exchanges and streams of the Qt HTTP client that outlive the client: its
// manager takes their replies with it, and they must not reach for them.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qt/qt_services.h"

namespace kerrow::qt {
namespace {

TEST(HttpLifetimeTest, ExchangesAndStreamsMayOutliveTheirClient) {
  QTemporaryDir data;
  QtLogs logs(data.filePath("debug.log"));
  auto http = std::make_unique<QtHttp>(QString(), logs);
  // Port 9 on loopback: nobody answers, the replies stay open.
  const std::string url = "http://127.0.0.1:9/prod/loaduser";
  auto post = http->Post(url, "{}", "application/json", platform::AnswerLimits{});
  auto get = http->Get(url, platform::AnswerLimits{});
  auto stream = http->PostStream(url, "{}", "application/json", 5);
  QCoreApplication::processEvents();
  http.reset();
  QCoreApplication::processEvents();
  // Without a guard these would abort replies already freed (the
  // sanitizer build sees it at once).
  post.reset();
  get.reset();
  stream.reset();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kerrow::qt
