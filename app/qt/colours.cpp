/*
 * Reads and sets the text colour of labels and line edits and the tint of a widget, with the state
 * held in dynamic properties on the widget itself. A text colour is applied by rebuilding the
 * style sheet from a remembered base, so a new colour replaces the last one. AdoptDesignStyle
 * records that base; without it the first SetTextColourOf takes the sheet it finds. Tints go
 * through a graphics effect and leave the style sheet alone.
 */
#include "qt/colours.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVariant>

namespace kerrow::qt {

namespace {

constexpr const char* kBaseStyleProperty = "kerrowBaseStyle";
constexpr const char* kTextColourProperty = "kerrowTextColour";
constexpr const char* kImageColourProperty = "kerrowImageColour";

// Multiplies what a widget draws by a colour, keeping its transparency.
class TintEffect : public QGraphicsEffect {
 public:
  explicit TintEffect(QColor colour) : colour_(colour) {}

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
    QPixmap tinted = source;
    {
      QPainter p(&tinted);
      p.setCompositionMode(QPainter::CompositionMode_Multiply);
      p.fillRect(tinted.rect(), colour_);
      // Multiply also lays the colour into transparent pixels; keeping just the source's alpha
      // cuts them out again.
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      p.drawPixmap(0, 0, source);
    }
    painter->save();
    // Pixmap and offset are already in device coordinates, so the painter's transform must not be
    // applied a second time.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, tinted);
    painter->restore();
  }

 private:
  QColor colour_;
};

// A line edit paints its text with another palette role than a label does.
QPalette::ColorRole TextRole(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) ? QPalette::Text : QPalette::WindowText;
}

// A rule after the template's own that only sets the colour: it wins over
// the template's colour whichever form its style sheet has.
QString WithColour(const QWidget* widget, const QString& base, const QColor& c) {
  QString value = QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
  // A sheet without braces is a bare list of declarations and cannot be followed by a rule, so the
  // colour becomes its last declaration: "color: #2a2420" turns into "color: #2a2420; color:
  // rgba(...);".
  if (!base.contains('{')) {
    QString declarations = base.trimmed();
    if (!declarations.isEmpty() && !declarations.endsWith(';')) declarations += ';';
    return declarations + QStringLiteral(" color: ") + value + ';';
  }
  QString selector = QString::fromLatin1(widget->metaObject()->className());
  // Class and name together outrank a template rule that selects by either one alone.
  if (!widget->objectName().isEmpty()) selector += '#' + widget->objectName();
  return base + QStringLiteral("\n") + selector + QStringLiteral(" { color: ") + value + QStringLiteral("; }");
}

}  // namespace

bool HasTextColour(const QWidget* widget) { return qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget); }

// Call this before the first colour change: afterwards the sheet already holds the set colour,
// which would become part of the base.
void AdoptDesignStyle(QWidget* widget) {
  if (HasTextColour(widget)) widget->setProperty(kBaseStyleProperty, widget->styleSheet());
}

QColor TextColourOf(QWidget* widget) {
  QVariant set = widget->property(kTextColourProperty);
  if (set.isValid()) return set.value<QColor>();
  widget->ensurePolished();
  return widget->palette().color(TextRole(widget));
}

void SetTextColourOf(QWidget* widget, const QColor& colour) {
  widget->setProperty(kTextColourProperty, colour);
  if (!widget->property(kBaseStyleProperty).isValid()) widget->setProperty(kBaseStyleProperty, widget->styleSheet());
  widget->setStyleSheet(WithColour(widget, widget->property(kBaseStyleProperty).toString(), colour));
}

QColor ImageColourOf(const QWidget* widget) {
  QVariant colour = widget->property(kImageColourProperty);
  return colour.isValid() ? colour.value<QColor>() : QColor();
}

void SetImageColourOf(QWidget* widget, const QColor& colour) {
  widget->setProperty(kImageColourProperty, colour);
  // White is the picture as drawn: no effect to pay for.
  widget->setGraphicsEffect(colour == QColor(Qt::white) ? nullptr : new TintEffect(colour));
}

}  // namespace kerrow::qt
