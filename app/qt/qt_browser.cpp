/*
 * Hands an address to the desktop's browser and returns false, with the reason logged, when the
 * address does not parse or the desktop does not open it.
 */
#include "qt/qt_browser.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace kerrow::qt {

QUrl QtBrowser::UrlFor(std::string_view address) {
  // Strict parsing makes a malformed address invalid instead of mending it.
  return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
}

bool QtBrowser::OpenAddress(std::string_view address) {
  QUrl url = UrlFor(address);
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
