#pragma once
// A loopback HTTP server that answers every request with one fixed, faulty
// reply: an empty body, an HTML error page, a truncated JSON body, a server
// error, an endless chunked body, a body dripping one byte at a time, one
// far larger than any answer, a redirect elsewhere, or a proxy's page that
// names a KeyError. It records the request bodies it got.

#include <QByteArray>
#include <QTcpServer>
#include <functional>
#include <string>
#include <vector>

namespace kerrow::e2e {

class BrokenServer : public QTcpServer {
 public:
  enum class Fault {
    EmptyBody,
    HtmlPage,
    TruncatedJson,
    ServerError,
    Endless,       // 200, chunked, 64 KiB chunks for as long as it is read
    Dripping,      // 200 with a length, then one byte every dripMs
    Oversize,      // 200, a 50 MB JSON object with a long name
    Redirect,      // 307 to redirectTo, same path
    KeyErrorPage,  // 502 HTML page of a proxy naming a KeyError
  };

  explicit BrokenServer(Fault fault, QString redirectTo = {}, int dripMs = 300);
  QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  void Answer(QTcpSocket* socket, const QByteArray& path);
  void Stream(QTcpSocket* socket, QByteArray head, std::function<QByteArray(qint64 sent)> more);
  Fault fault_;
  QString redirectTo_;
  int dripMs_;
  std::vector<std::string> requests_;
};

}  // namespace kerrow::e2e
