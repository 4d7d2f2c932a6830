#include "broken_server.h"

#include <QTcpSocket>

namespace kerrow::e2e {

BrokenServer::BrokenServer(Fault fault) : fault_(fault) {
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        qsizetype lengthAt = buffer->toLower().indexOf("content-length:");
        qsizetype length = lengthAt < 0 ? 0 : buffer->mid(lengthAt + 15, buffer->indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
        if (buffer->size() < end + 4 + length) return;
        requests_.push_back(buffer->mid(end + 4, length).toStdString());
        buffer->clear();
        Answer(socket);
      });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void BrokenServer::Answer(QTcpSocket* socket) {
  QByteArray reply;
  switch (fault_) {
    case Fault::EmptyBody:
      reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      break;
    case Fault::HtmlPage:
      reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: 49\r\nConnection: close\r\n\r\n"
              "<html><body><h1>502 Bad Gateway</h1></body></html>";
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
  socket->disconnectFromHost();
}

}  // namespace kerrow::e2e
