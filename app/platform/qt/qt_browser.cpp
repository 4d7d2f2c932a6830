#include "platform/qt/qt_browser.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace kerrow::qt {

bool QtBrowser::OpenAddress(std::string_view address) {
  // From the encoded form, so that what is already a valid address keeps
  // its commas, slashes and colons as they are.
  QUrl url = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
  if (!url.isValid()) {
    logs_.Error("not an address to open: " + std::string(address));
    return false;
  }
  if (!QDesktopServices::openUrl(url)) {
    logs_.Error("no browser opened " + std::string(address));
    return false;
  }
  return true;
}

}  // namespace kerrow::qt
