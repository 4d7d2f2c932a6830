/*
 * Listens on a free loopback port and answers each complete HTTP request with the fault chosen at
 * construction. The handlers set up in the constructor collect bytes per connection until headers
 * and body are whole, store the body in requests_ and call Answer. Answer writes short replies in
 * one go and hangs up, while long bodies go through Stream, paced by the socket, or through a
 * timer. It all runs from Qt signals, so the server's thread needs a running event loop.
 */
#include "broken_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace kerrow::e2e {

BrokenServer::BrokenServer(Fault fault, QString redirectTo, int dripMs)
    : fault_(fault), redirectTo_(std::move(redirectTo)), dripMs_(dripMs) {
  // Port 0 lets the system pick a free port, which Origin() then reads from serverPort().
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = nextPendingConnection()) {
      // One buffer per connection, kept alive by the handler, because a request can arrive split
      // over several readyRead signals.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        // Header names are case-insensitive, so the search runs on a lowered copy; its positions
        // hold for the original too.
        qsizetype lengthAt = buffer->toLower().indexOf("content-length:");
        // 15 is the length of "content-length:", and the value runs from there to the end of its
        // line: "Content-Length: 42" gives 42. Without the header the body counts as empty.
        qsizetype length = lengthAt < 0 ? 0 : buffer->mid(lengthAt + 15, buffer->indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
        // With the header end at 100 and a body of 20, nothing is answered before 124 bytes are
        // in; the 4 is the blank line.
        if (buffer->size() < end + 4 + length) return;
        requests_.push_back(buffer->mid(end + 4, length).toStdString());
        // The second word of the request line: "POST /a HTTP/1.1" gives "/a".
        QByteArray path = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
        buffer->clear();
        Answer(socket, path);
      });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

// Writes `head`, then whatever `more` gives each time the socket has sent
// what it had, until `more` gives nothing or the peer goes.
void BrokenServer::Stream(QTcpSocket* socket, QByteArray head, std::function<QByteArray(qint64 sent)> more) {
  // Counts only the bytes that came from `more`, not those of `head`.
  auto sent = std::make_shared<qint64>(0);
  auto next = [socket, sent, more] {
    // bytesWritten also fires for partial writes; waiting for an empty buffer keeps no more than
    // one chunk queued, however slowly the peer reads.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
    QByteArray chunk = more(*sent);
    if (chunk.isEmpty()) {
      socket->disconnectFromHost();
      return;
    }
    *sent += chunk.size();
    socket->write(chunk);
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, next);
  // This write sets the chain going: its bytesWritten signal calls next, and each chunk written
  // triggers the one after it.
  socket->write(head);
}

void BrokenServer::Answer(QTcpSocket* socket, const QByteArray& path) {
  QByteArray reply;
  switch (fault_) {
    case Fault::Endless: {
      // HTTP chunk sizes are hexadecimal, so the size line for 65536 spaces reads "10000".
      QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, ' ') + "\r\n";
      // The first chunk is the 5 bytes {"a": and the spaces that follow are legal JSON whitespace,
      // so the document stays open. No zero-length chunk ever ends it.
      Stream(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n",
             [chunk](qint64) { return chunk; });
      return;
    }
    case Fault::Oversize: {
      const qint64 total = 50'000'000;
      const QByteArray opening = "{\"id\": \"a1\", \"name\": \"";
      QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(total) + "\r\n\r\n" + opening;
      Stream(socket, head, [total, opening = opening.size()](qint64 sent) {
        qint64 left = total - opening - sent;
        if (left <= 0) return QByteArray();
        if (left == 2) return QByteArray("\"}");
        // Two bytes are held back for the closing quote and brace: with 100 left this gives 98
        // letters, then the branch above sends the last 2. The body so matches its Content-Length
        // exactly.
        return QByteArray(static_cast<qsizetype>(std::min<qint64>(left - 2, 256 * 1024)), 'N');
      });
      return;
    }
    case Fault::Dripping: {
      // Never silent long enough for a stall to be noticed, never done.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n{");
      // The socket owns the timer, so the drip stops when the socket is deleted after a
      // disconnect.
      auto* timer = new QTimer(socket);
      connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
      timer->start(dripMs_);
      return;
    }
    case Fault::Redirect:
      reply = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo_.toUtf8() + path +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      break;
    case Fault::KeyErrorPage: {
      QByteArray page = "<html><body><h1>502 Bad Gateway</h1><p>upstream raised KeyError</p></body></html>";
      reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " +
              QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
      break;
    }
    case Fault::EmptyBody:
      reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      break;
    case Fault::HtmlPage:
      reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: 49\r\nConnection: close\r\n\r\n"
              "<html><body><h1>502 Bad Gateway</h1></body></html>";
      // The page literal has 50 bytes and the header announces 49, so the final '>' is dropped to
      // make them agree.
      reply.chop(1);
      break;
    case Fault::TruncatedJson:
      // Promises more than it sends, then hangs up.
      reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 120\r\n\r\n"
              "{\"id\": \"a1\", \"name\": \"Ann\", \"scenarioID\": {\"S\"";
      break;
    case Fault::ServerError:
      reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 29\r\n"
              "Connection: close\r\n\r\n{\"error\": \"internal failure\"}";
      break;
  }
  socket->write(reply);
  socket->flush();
  // Closes only after the pending bytes are written, so the reply is not cut short here.
  socket->disconnectFromHost();
}

}  // namespace kerrow::e2e
