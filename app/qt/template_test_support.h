#pragma once
// Shipped templates loaded as the form is written, and widgets drawn, for
// the tests that compare how templates look.

#include <QFile>
#include <QImage>
#include <QString>
#include <QUiLoader>
#include <QWidget>
#include <memory>

namespace kerrow::qt {

// The template `name` as the plain form loader builds it, or null.
inline std::unique_ptr<QWidget> LoadShippedTemplate(const QString& name) {
  QFile file(QStringLiteral(":/content/templates/") + name);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QUiLoader loader;
  return std::unique_ptr<QWidget>(loader.load(&file));
}

inline QImage Drawn(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

}  // namespace kerrow::qt
