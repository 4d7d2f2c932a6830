/*
 * Works out, restores and saves the size of a window. A size computed from the screen is the
 * starting point, and a kept one replaces it only if it is large enough and fits.
 * RememberWindowSize writes the same two JSON keys that ShowAtRememberedSize reads, so they must
 * change together.
 */
#include "qt/window_size.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>

namespace kerrow::qt {

namespace {

// Below this the canvas text cannot be read; such a size was a slip.
constexpr int kSmallestWidth = 480, kSmallestHeight = 270;

}  // namespace

QSize FirstWindowSize(QSize available) {
  if (available.isEmpty()) return {960, 540};
  // For 1920x1040 the smaller of 1632 and 884 * 16 / 9 = 1571 wins, giving 1571x883; integer
  // division rounds down.
  int width = std::min(available.width() * 85 / 100, available.height() * 85 / 100 * 16 / 9);
  width = std::max(width, kSmallestWidth);
  return {width, width * 9 / 16};
}

void ShowAtRememberedSize(QWidget& window, const QString& file, QSize available, bool phone) {
  if (phone) {
    window.showFullScreen();
    return;
  }
  QSize size = FirstWindowSize(available);
  QFile kept(file);
  if (kept.open(QIODevice::ReadOnly)) {
    QJsonObject object = QJsonDocument::fromJson(kept.readAll()).object();
    // Broken JSON, a missing key or a text reads as 0, which the smallest-size check then rejects.
    QSize remembered(object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt());
    bool fits = available.isEmpty() || (remembered.width() <= available.width() && remembered.height() <= available.height());
    if (remembered.width() >= kSmallestWidth && remembered.height() >= kSmallestHeight && fits) size = remembered;
  }
  window.resize(size);
  window.show();
}

bool RememberWindowSize(const QWidget& window, const QString& file) {
  if (window.isFullScreen()) return true;  // a phone's, or one the player chose: not a size to keep
  QSize size = window.isMaximized() ? window.normalGeometry().size() : window.size();
  QJsonObject object{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
  // QSaveFile replaces the old file only on commit, so a failed write keeps the last size.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
  return out.commit();
}

}  // namespace kerrow::qt
