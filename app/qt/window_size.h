#pragma once
// The size the app's window opens at: what it had when it last closed on
// this desktop, else most of the screen at 16:9; full screen on a phone.

#include <QSize>
#include <QString>

class QWidget;

namespace kerrow::qt {

// The largest 16:9 size within 85 % of `available` in both directions.
QSize FirstWindowSize(QSize available);

// Shows `window` at the size kept in `file` (JSON {"width", "height"}),
// when it fits `available`, else at FirstWindowSize(available); full
// screen when `phone`. An unreadable or odd file is taken as none.
void ShowAtRememberedSize(QWidget& window, const QString& file, QSize available, bool phone);

// Keeps the window's size (its normal one when maximised) in `file`;
// false when it cannot be written.
bool RememberWindowSize(const QWidget& window, const QString& file);

}  // namespace kerrow::qt
