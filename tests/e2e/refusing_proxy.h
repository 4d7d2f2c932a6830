#pragma once
// A loopback HTTP proxy in front of the real service that can be told to
// refuse the next progress save with 503, as an overloaded service would;
// every other request goes through unchanged.

#include <QTcpServer>
#include <string>

namespace kerrow::e2e {

class RefusingProxy : public QTcpServer {
 public:
  explicit RefusingProxy(int servicePort);
  QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  // The next save is answered 503 without reaching the service.
  void RefuseNextSave() { refuseNextSave_ = true; }
  int Refused() const { return refused_; }

 private:
  QByteArray Forward(const QByteArray& request);
  int servicePort_;
  bool refuseNextSave_ = false;
  int refused_ = 0;
};

}  // namespace kerrow::e2e
