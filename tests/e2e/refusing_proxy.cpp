/*
 * Sits between a client and the service on loopback, collecting each connection's bytes until
 * MessageLength finds a whole request. That request is then either answered here with 503 or
 * passed to Forward, which opens a new service connection for it and blocks until the answer is
 * in.
 */
#include "refusing_proxy.h"

#include <QTcpSocket>
#include <memory>

namespace kerrow::e2e {

namespace {

// The length of the whole message at the start of `bytes`, or -1 while it
// is not complete (messages with Content-Length only, as both sides send).
qsizetype MessageLength(const QByteArray& bytes) {
  qsizetype end = bytes.indexOf("\r\n\r\n");
  if (end < 0) return -1;
  QByteArray head = bytes.left(end).toLower();
  qsizetype at = head.indexOf("content-length:");
  qsizetype length = 0;
  if (at >= 0) {
    qsizetype lineEnd = head.indexOf("\r\n", at);
    if (lineEnd < 0) lineEnd = head.size();
    // The 15 is the length of "content-length:". Without that header the length stays 0, so the
    // message ends at the blank line.
    length = head.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
  }
  // With the blank line found at 40 and a length of 5, 49 bytes are needed: 40 + 4 + 5.
  return bytes.size() >= end + 4 + length ? end + 4 + length : -1;
}

}  // namespace

RefusingProxy::RefusingProxy(int servicePort) : servicePort_(servicePort) {
  // Port 0 lets the system pick a free port, which Origin reads back.
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One read may bring several requests or part of one. Whole ones are cut off the front in
        // order, and a rest stays in the buffer for the next read.
        for (qsizetype length = MessageLength(*buffer); length > 0; length = MessageLength(*buffer)) {
          QByteArray request = buffer->left(length);
          buffer->remove(0, length);
          // Other requests leave the flag set; the first matching save clears it, so later saves
          // are forwarded.
          if (refuseNextSave_ && request.startsWith("POST /prod/saveusersettings ")) {
            refuseNextSave_ = false;
            ++refused_;
            QByteArray body = R"({"code": "serviceBusy", "error": "the service is busy"})";
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
          } else {
            socket->write(Forward(request));
          }
          socket->flush();
        }
      });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

QByteArray RefusingProxy::Forward(const QByteArray& request) {
  QTcpSocket service;
  service.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(servicePort_));
  if (!service.waitForConnected(5000)) return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
  service.write(request);
  // Each wait has its own ten seconds; when one runs out, whatever has arrived so far is returned,
  // possibly nothing.
  QByteArray answer;
  while (MessageLength(answer) < 0 && service.waitForReadyRead(10000)) answer += service.readAll();
  return answer;
}

}  // namespace kerrow::e2e
