/*
 * Draws label texts whose inline icon markup becomes images. The text with its markup stays in a
 * property of the widget, and the label's own text is rebuilt from it on each render, so a redraw
 * never has to recover markup from HTML. Setting a text stores it and then renders it.
 */
#include "qt/label_rendering.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QVariant>

namespace kerrow::qt {

namespace {
// Label texts live in this property; what the label draws may differ.
constexpr const char* kTextProperty = "kerrowText";
}  // namespace

QString LabelText(const QWidget* label) { return label->property(kTextProperty).toString(); }

void SetLabelText(QLabel* label, const QString& text) {
  label->setProperty(kTextProperty, text);
  RenderLabel(label);
}

// Only fills the property and leaves the drawing as it is. A label rendered before this or
// SetLabelText would come out empty, since rendering reads the property alone.
void AdoptDesignText(QLabel* label) { label->setProperty(kTextProperty, label->text()); }

void RenderLabel(QLabel* label) {
  QString text = LabelText(label);
  bool hasIcons = false;
  // Most texts have no icon to size; the font's metrics cost a lookup.
  QString html = text.contains(QLatin1String("<sprite=")) ? LabelRichText(text, QFontMetrics(label->font()).height(), &hasIcons)
                                                          : QString();
  if (hasIcons) {
    label->setTextFormat(Qt::RichText);
    label->setText(html);
  } else {
    // Plain format keeps something like "<b>" in a text visible as typed instead of letting Qt
    // guess that it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  }
}

QString LabelRichText(const QString& text, int iconPixels, bool* hasIcons) {
  static const QRegularExpression sprite(QStringLiteral("<sprite=\"([A-Za-z0-9_]+)\" index=\\d+>"));
  QString html;
  qsizetype at = 0;
  *hasIcons = false;
  // Escaping comes before the line breaks are replaced; the other way round the inserted <br>
  // would be escaped too.
  auto plain = [&](QStringView part) { html += part.toString().toHtmlEscaped().replace('\n', QStringLiteral("<br>")); };
  for (auto match = sprite.globalMatch(text); match.hasNext();) {
    auto m = match.next();
    plain(QStringView(text).mid(at, m.capturedStart() - at));
    html += QStringLiteral("<img src=\":/content/sprites/%1.svg\" width=\"%2\" height=\"%2\" style=\"vertical-align: middle\">")
                .arg(m.captured(1))
                .arg(iconPixels);
    at = m.capturedEnd();
    *hasIcons = true;
  }
  plain(QStringView(text).mid(at));
  return html;
}

}  // namespace kerrow::qt
