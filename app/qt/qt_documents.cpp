#include "qt/qt_documents.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include "qt/qt_window_layer.h"

namespace kerrow::qt {

namespace {
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QtDocuments::QtDocuments(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::optional<std::string> QtDocuments::SavePdf(std::string_view baseName, std::string_view heading,
                                                std::string_view text, std::string& error) {
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_]+$"));
  const QString base = FromUtf8(baseName);
  if (!safe.match(base).hasMatch()) {
    error = "not a document name: " + std::string(baseName);
    return std::nullopt;
  }
  QDir folder(folder_);
  if (!folder.mkpath(QStringLiteral("."))) {
    error = "cannot make the folder " + folder_.toStdString();
    return std::nullopt;
  }
  QString path = folder.filePath(base + QStringLiteral(".pdf"));
  for (int n = 2; QFileInfo::exists(path); ++n) path = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));

  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(150);
  writer.setTitle(FromUtf8(heading));
  writer.setCreator(QStringLiteral("Kerrow"));
  bool hasIcons = false;
  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("Courier Prime"), 11));
  document.setHtml(QStringLiteral("<h2>%1</h2><p>%2</p>")
                       .arg(FromUtf8(heading).toHtmlEscaped(), LabelRichText(FromUtf8(text), 16, &hasIcons)));
  QPainter painter;
  if (!painter.begin(&writer)) {
    error = "cannot write " + path.toStdString();
    return std::nullopt;
  }
  const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
  document.setPageSize(page.size());
  // One page after another, each drawn as its slice of the document.
  const int pages = document.pageCount();
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    painter.save();
    painter.translate(0, -i * page.height());
    document.drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
    painter.restore();
  }
  painter.end();
  if (!QFileInfo::exists(path)) {
    error = "cannot write " + path.toStdString();
    return std::nullopt;
  }
  return path.toStdString();
}

}  // namespace kerrow::qt
