// The change stream through the Qt HTTP client: quiet stretches between
// heartbeats are no end, a stall past the stream's own limit is.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "qt/qt_services.h"

namespace kerrow::qt {
namespace {

// Answers the first request with the head of an event stream and one event,
// then says nothing until told.
class QuietStreamServer {
 public:
  QuietStreamServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      client_ = server_.nextPendingConnection();
      QObject::connect(client_, &QTcpSocket::readyRead, client_, [this] {
        client_->readAll();
        if (answered_) return;
        answered_ = true;
        client_->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        Send("event: revision\ndata: {\"revision\":1}\n\n");
      });
    });
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/prod/watchuser"; }
  void Send(const std::string& event) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", event.size());
    client_->write(size);
    client_->write(event.c_str());
    client_->write("\r\n");
  }

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  bool answered_ = false;
};

void RunFor(int ms, const std::function<bool()>& until = [] { return false; }) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !until()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(HttpStreamTest, AQuietStreamOutlivesTheTransferTimeOutOfAnswersThatEnd) {
  QTemporaryDir data;
  QtLogs logs(data.filePath("debug.log"));
  QtHttp http(QString(), logs, 300);  // answers that end give up after 0.3 s without a byte
  QuietStreamServer server;
  auto stream = http.PostStream(server.Url(), "{}", "application/json", 5);
  std::string got;
  RunFor(3000, [&] { return (got += stream->Take()).find("revision") != std::string::npos; });
  ASSERT_NE(got.find("\"revision\":1"), std::string::npos) << stream->Error();
  RunFor(1500);  // five transfer time-outs of silence, as between two heartbeats
  EXPECT_FALSE(stream->IsDone()) << stream->Error();
  server.Send(": keep-alive\n\n");
  got.clear();
  RunFor(3000, [&] { return !(got += stream->Take()).empty(); });
  EXPECT_EQ(got, ": keep-alive\n\n");
  EXPECT_FALSE(stream->IsDone()) << stream->Error();
}

TEST(HttpStreamTest, AStreamSilentPastItsOwnLimitEnds) {
  QTemporaryDir data;
  QtLogs logs(data.filePath("debug.log"));
  QtHttp http(QString(), logs, 300);
  QuietStreamServer server;
  auto stream = http.PostStream(server.Url(), "{}", "application/json", 1);
  RunFor(4000, [&] { return stream->IsDone(); });
  EXPECT_TRUE(stream->IsDone());
  EXPECT_EQ(stream->Error(), "the stream stalled");
}

}  // namespace
}  // namespace kerrow::qt
