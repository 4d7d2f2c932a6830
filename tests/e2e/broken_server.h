#pragma once
// A loopback HTTP server that answers every request with one fixed, faulty
// reply: an empty body, an HTML error page, a truncated JSON body or a
// server error. It records the request bodies it got.

#include <QByteArray>
#include <QTcpServer>
#include <string>
#include <vector>

namespace kerrow::e2e {

class BrokenServer : public QTcpServer {
 public:
  enum class Fault { EmptyBody, HtmlPage, TruncatedJson, ServerError };

  explicit BrokenServer(Fault fault);
  QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  void Answer(QTcpSocket* socket);
  Fault fault_;
  std::vector<std::string> requests_;
};

}  // namespace kerrow::e2e
