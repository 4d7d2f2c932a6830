/*
 * Sets a case file as one rich-text document and draws it page by page, into a PDF or onto images.
 * Typeset builds the document for a given device and DrawPage draws one page's slice of it;
 * SavePdf and Pages both go through these two, so the pictures follow the PDF's layout at their
 * own resolution. SavePdf settles the name, the folder and a free path before it opens the writer,
 * and each failure returns nothing with the reason in `error`.
 */
#include "qt/qt_documents.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QLocale>
#include <QTextDocument>
#include <cmath>
#include <memory>

#include "qt/qt_window_layer.h"

namespace kerrow::qt {

namespace {
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QtDocuments::QtDocuments(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace {

// A table is needed because some codes are not the language part of a locale: "UA" stands for
// uk_UA and "BR" for pt_BR. An unknown code gets the British date form.
QString Locale(const std::string& language) {
  static const std::pair<const char*, const char*> kLocales[] = {
      {"EN", "en_GB"}, {"PL", "pl_PL"}, {"DE", "de_DE"}, {"RU", "ru_RU"}, {"ES", "es_ES"},
      {"FR", "fr_FR"}, {"IT", "it_IT"}, {"UA", "uk_UA"}, {"BR", "pt_BR"}};
  for (auto [code, locale] : kLocales) {
    if (language == code) return QString::fromLatin1(locale);
  }
  return QStringLiteral("en_GB");
}

// The case file laid out by Qt's text layout on pages of `page` pixels at
// `dotsPerInch`: a letterhead in the display face, the sections in the
// typewriter face the screens use.
std::unique_ptr<QTextDocument> Typeset(const platform::CaseFile& file, QSizeF page, QPaintDevice* device) {
  // The device sets the scale of fonts and icons. The layout keeps a pointer to it, so it has to
  // outlive the document.
  const int dotsPerInch = device->logicalDpiY();
  auto document = std::make_unique<QTextDocument>();
  QFont body(QStringLiteral("Courier Prime"));
  body.setPointSizeF(11);
  document->setDefaultFont(body);
  // The margins lie outside `page` already, so one here would be added to them.
  document->setDocumentMargin(0);
  // Point sizes are the printed ones at the device's resolution.
  document->documentLayout()->setPaintDevice(device);
  const QString date = QLocale(Locale(file.language)).toString(QDate::currentDate(), QLocale::LongFormat);
  // A sixth of an inch, close to the height of the body text: 50 pixels at 300 dots per inch, 16
  // at 96.
  const int icon = dotsPerInch / 6;
  // The texts are escaped so that a "<" in a title stays a character. Giving all of them to one
  // arg() call fills the places in a single pass, so a "%2" inside a title is not replaced.
  QString html = QStringLiteral(
                     "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                     "<td><span style=\"font-family:'Bebas Neue'; font-size:30pt; color:#8e1b1b\">%1</span><br>"
                     "<span style=\"font-family:'Bebas Neue'; font-size:18pt; color:#2a2420\">%2</span></td>"
                     "<td align=\"right\" valign=\"bottom\"><span style=\"font-size:10pt; color:#5a4a36\">%3</span></td>"
                     "</tr></table><hr style=\"color:#a3231c\">")
                     .arg(FromUtf8(file.title).toHtmlEscaped(), FromUtf8(file.mission).toHtmlEscaped(), date.toHtmlEscaped());
  for (const auto& section : file.sections) {
    bool hasIcons = false;
    html += QStringLiteral(
                "<p style=\"margin-top:14pt; font-family:'Bebas Neue'; font-size:16pt; color:#8e1b1b\">%1</p>"
                "<p style=\"margin-top:4pt; line-height:130%\">%2</p>")
                .arg(FromUtf8(section.heading).toHtmlEscaped(), LabelRichText(FromUtf8(section.text), icon, &hasIcons));
  }
  document->setHtml(html);
  // The page size divides the layout into pages; pageCount() depends on it.
  document->setPageSize(page);
  return document;
}

// With pages 1000 high, page 2 moves the painter up by 2000 and draws the strip from 2000 to 3000,
// which lands at the top. Restoring matters for the PDF, where one painter serves all pages and
// the shifts would add up.
void DrawPage(QPainter& painter, QTextDocument& document, int index, QSizeF page) {
  painter.save();
  painter.translate(0, -index * page.height());
  document.drawContents(&painter, QRectF(0, index * page.height(), page.width(), page.height()));
  painter.restore();
}

}  // namespace

std::vector<QImage> QtDocuments::Pages(const platform::CaseFile& file, int dotsPerInch) {
  // A4 with the PDF's margins of 15 mm.
  const QSizeF page(dotsPerInch * (210.0 - 30) / 25.4, dotsPerInch * (297.0 - 30) / 25.4);
  const int margin = static_cast<int>(dotsPerInch * 15 / 25.4);
  auto blank = [&] {
    QImage image(QSize(static_cast<int>(page.width()) + 2 * margin, static_cast<int>(page.height()) + 2 * margin),
                 QImage::Format_RGB32);
    // Typeset reads the resolution back from the image, so it has to be set here: 96 dots per inch
    // become 3780 per metre.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dotsPerInch / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dotsPerInch / 0.0254)));
    image.fill(Qt::white);
    return image;
  };
  // Nothing is drawn on this one. It lends the layout its resolution and is declared first so that
  // it outlives the document.
  QImage measure = blank();
  auto document = Typeset(file, page, &measure);
  std::vector<QImage> pages;
  for (int i = 0; i < document->pageCount(); ++i) {
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(margin, margin);
    DrawPage(painter, *document, i, page);
    // The painter has to let go of the image before it is moved into the list.
    painter.end();
    pages.push_back(std::move(image));
  }
  return pages;
}

std::optional<std::string> QtDocuments::SavePdf(std::string_view baseName, const platform::CaseFile& file,
                                                std::string& error) {
  // The name becomes part of a path, so a separator or a dot in it is refused before the disk is
  // touched.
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
  // An existing file is not overwritten: with "case.pdf" taken the next try is "case (2).pdf",
  // then "case (3).pdf".
  for (int n = 2; QFileInfo::exists(path); ++n) path = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));

  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  writer.setResolution(300);
  writer.setTitle(FromUtf8(file.title + " – " + file.mission));
  writer.setCreator(QStringLiteral("Kerrow"));
  QPainter painter;
  if (!painter.begin(&writer)) {
    error = "cannot write " + path.toStdString();
    return std::nullopt;
  }
  // The area inside the margins in the writer's pixels. The painter's origin is its corner, so no
  // shift is needed as in Pages.
  const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
  auto document = Typeset(file, page.size(), &writer);
  // One page after another, each drawn as its slice of the document.
  for (int i = 0; i < document->pageCount(); ++i) {
    // begin() has opened the first page already; a call for it would leave an empty page in front.
    if (i > 0) writer.newPage();
    DrawPage(painter, *document, i, page.size());
  }
  // Ending the painter completes the file, so the check for it comes after.
  painter.end();
  if (!QFileInfo::exists(path)) {
    error = "cannot write " + path.toStdString();
    return std::nullopt;
  }
  return path.toStdString();
}

}  // namespace kerrow::qt
